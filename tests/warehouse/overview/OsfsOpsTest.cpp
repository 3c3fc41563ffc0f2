// The overview's document operations on both engines: the copies, the deletion of documents, the
// administrator's binding of lines to lots; and the print header lines.
#include "warehouse/overview/OsfsOps.h"
#include "../StockFixture.h"
#include "OrphanRows.h"
#include "TestSql.h"
#include "warehouse/overview/OsfsSql.h"

namespace {

// Checks stock document operations against a real database by writing raw rows, calling the
// operation and reading the tables back with SQL. The fixture's helpers insert bare documents and
// lines directly, so a test can set up states that the operations under test did not create.
// Document numbers returned by the insert helper tie lines to their document and are then passed
// to the copy, delete or bind call. The parameterised tests depend on the instantiation near the
// end, while the caption test is a plain one that needs no database and works on an in-memory
// filter state.
class TOsfsOps : public TStockTest
{
protected:
    // Inserts a document header without lines and returns its number, taken from the fixture's
    // shared NewId counter so that rows in one test do not collide. A division passed as 0 is
    // stored as null, so a receipt from outside is written as (0, 11) and an issue as (11, 0).
    qint64 AddDoc(const char* type, const QDate& date, qint64 fr, qint64 to)
    {
        const qint64 no = NewId++;
        ExecSqlText(QStringLiteral("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_DATE, OSB_NUMBER, "
                                   "OSB_FR_DIV_NO, OSB_TO_DIV_NO, OSB_PMT_NO) values (:No, :Type, "
                                   ":Date, 'N', :Fr, :To, 120)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Type"), QLatin1String(type)},
                     {QStringLiteral("Date"), date},
                     {QStringLiteral("Fr"), fr == 0 ? QVariant() : QVariant(fr)},
                     {QStringLiteral("To"), to == 0 ? QVariant() : QVariant(to)}});
        return no;
    }
    int Count(const char* sql, const QVariantMap& p = {})
    {
        // The single value is read as a floating number and cut to int, so this serves sums as
        // well as row counts as long as the quantities are whole.
        return int(SelectFloat(QLatin1String(sql), p));
    }
    QString S(qint64 n) { return QString::number(n); }
};

TEST_P(TOsfsOps, CopiesOfferedForTheirSourceAndMadeWhole)
{
    const struct
    {
        TStockCopy kind;
        const char* offered;
    } offers[] = {{TStockCopy::InpToGiv, "INP"},
                  {TStockCopy::MovToGiv, "MOV"},
                  {TStockCopy::GivToKre, "GIV"}};
    // Crosses the three copies with every document type: each copy must be offered for its own
    // source type and refused for all the others, so a newly added type is covered without editing
    // the test.
    for (const auto& o : offers)
        for (const QString& t : OsfsDocTypes())
            EXPECT_EQ(CopyOfferedFor(o.kind, t), t == QLatin1String(o.offered))
                << o.offered << ' ' << t.toStdString();

    const qint64 stf = AddStuff(QStringLiteral("Бинт"));
    const qint64 inp = AddDoc("INP", QDate(2026, 3, 1), 0, 11);
    for (int q : {3, 5, 7})
        AddLine(stf, 0, q, QVariant(), QVariant(), 11, 0, inp);
    const double giv = Dm->CopyDocument(TStockCopy::InpToGiv, inp);
    EXPECT_EQ(SelectStr("select OSB_TYPE from OSFSBILLS where OSB_NO = :N", Key("N", giv)), "GIV");
    // The copied lines must hold 0, not null, in OSF_STF_DEB, since a null would fail the
    // comparison and drop the line from the count. The quantities 3, 5 and 7 have moved to
    // OSF_STF_GIV.
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = :N and OSF_STF_DEB = 0 and "
                    "OSF_STF_GIV in (3, 5, 7)",
                    Key("N", giv)),
              3);
    // The source receipt keeps its own quantities: 3 + 5 + 7 = 15.
    EXPECT_EQ(Count("select sum(OSF_STF_DEB) from ORDSTF where OSF_OSB_NO = :N", Key("N", inp)),
              15);

    // Copies the copy, so the same 15 passes from OSF_STF_DEB through OSF_STF_GIV to OSF_STF_KRE,
    // with OSF_STF_GIV left at 0.
    const double out = Dm->CopyDocument(TStockCopy::GivToKre, giv);
    EXPECT_EQ(Count("select sum(OSF_STF_KRE) from ORDSTF where OSF_OSB_NO = :N and OSF_STF_GIV = 0",
                    Key("N", out)),
              15);

    const qint64 mov = AddDoc("MOV", QDate(2026, 3, 2), 11, 12);
    AddLine(stf, 0, QVariant(), 4, QVariant(), 11, 0, mov);
    AddLine(stf, 0, 4, QVariant(), QVariant(), 12, 0, mov);
    BreaksInvariant(TInvariant::MovePairs, "the move's two raw lines are not paired: only its copy "
                                           "is under test");
    // The third argument picks the store whose side of the move is copied. Of the two lines, the 4
    // received at store 12 becomes 4 in OSF_STF_GIV there.
    const double arriving = Dm->CopyDocument(TStockCopy::MovToGiv, mov, 12);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = :N and OSF_WAR_NO = 12 and "
                    "OSF_STF_GIV = 4",
                    Key("N", arriving)),
              1);
    // Counting without the store filter shows that the line of store 11 was not brought along.
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = :N", Key("N", arriving)), 1);
}

TEST_P(TOsfsOps, DeletingDocumentsTogetherAndTheBackdatedRefusal)
{
    const qint64 stf = AddStuff(QStringLiteral("Бинт"));
    // The back-dating check depends on the current day, so the dates are relative to it rather
    // than fixed.
    const QDate today = QDate::currentDate();
    const qint64 a = AddDoc("INP", today, 0, 11);
    const qint64 b = AddDoc("GIV", today, 11, 0);
    const qint64 old = AddDoc("INP", today.addDays(-3), 0, 11);
    for (qint64 d : {a, b, old})
        AddLine(stf, 0, 1, QVariant(), QVariant(), 11, 0, d, 120, today);

    // A holder of 100083 cannot delete a back-dated document: nothing of the selection goes.
    Rights = {StockRights::NoBackdatedDocuments};
    EXPECT_FALSE(
        DeleteStockDocuments(Db(), {{double(a), today}, {double(old), today.addDays(-3)}}));
    // Document a carries today's date and is deletable on its own, yet it stays because the
    // selection is refused as a whole.
    EXPECT_EQ(Count("select count(*) from OSFSBILLS"), 3);
    EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("задним числом")));

    // The restriction is still in force here, which shows that it stops only back-dated documents.
    // Clearing it before this call would lose that check.
    EXPECT_TRUE(DeleteStockDocuments(Db(), {{double(a), today}, {double(b), today}}));
    EXPECT_EQ(Count("select count(*) from OSFSBILLS"), 1);
    // Lines go with their documents: of three, only the line of the old document is left.
    EXPECT_EQ(Count("select count(*) from ORDSTF"), 1);
    Rights.clear();
    EXPECT_TRUE(DeleteStockDocuments(Db(), {{double(old), today.addDays(-3)}}));
    EXPECT_EQ(Count("select count(*) from ORDSTF"), 0);
}

TEST_P(TOsfsOps, AdministratorBindReusesALotAndSkipsConsumption)
{
    const qint64 stf = AddStuff(QStringLiteral("Бинт"));
    const qint64 lot = AddLot(stf, 11, 5);
    const qint64 inp = AddDoc("INP", QDate(2026, 3, 1), 0, 11);
    const qint64 out = AddDoc("OUT", QDate(2026, 3, 2), 11, 0);
    const qint64 receipt = AddLine(stf, 0, 10, QVariant(), QVariant(), 12, 0, inp);
    // Differs from the line above in its price, set below: 5 matches the existing lot, 4 does not.
    const qint64 cheaper = AddLine(stf, 0, 2, QVariant(), QVariant(), 12, 0, inp);
    const qint64 consumed = AddLine(stf, 0, QVariant(), QVariant(), 1, 11, 0, out);
    // This line belongs to no document, so binding has to pass over it.
    const qint64 course = AddLine(stf, 0, QVariant(), QVariant(), 1);
    Exec("update ORDSTF set OSF_STF_PRC = 5 where OSF_NO = :N", Key("N", receipt));
    Exec("update ORDSTF set OSF_STF_PRC = 4 where OSF_NO = :N", Key("N", cheaper));

    // Four lines are passed and two are counted: the receipt lines. The consumption line and the
    // one without a document add nothing.
    EXPECT_EQ(
        BindLinesToLots(Db(), {double(receipt), double(cheaper), double(consumed), double(course)}),
        2);
    EXPECT_EQ(SelectStr("select OSF_PAR_NO from ORDSTF where OSF_NO = :N", Key("N", receipt)),
              S(lot));
    // The line was entered at store 12, but binding moves it to 11, the store of both the lot and
    // the receipt document.
    EXPECT_EQ(SelectStr("select OSF_WAR_NO from ORDSTF where OSF_NO = :N", Key("N", receipt)),
              "11");
    // Kept as text because it is appended to the next query; it must hold a lot number for that
    // SQL to be valid.
    const QString made =
        SelectStr("select OSF_PAR_NO from ORDSTF where OSF_NO = :N", Key("N", cheaper));
    EXPECT_NE(made, S(lot));
    EXPECT_EQ(SelectStr("select PAR_NOTE from PARTY where PAR_NO = " + made),
              "Создана автоматически");
    EXPECT_TRUE(
        SelectStr("select OSF_PAR_NO from ORDSTF where OSF_NO = :N", Key("N", consumed)).isEmpty());
    // A bound line stays with its lot when bound again; unbinding detaches it.
    EXPECT_EQ(BindLinesToLots(Db(), {double(receipt)}), 0);
    // Detaching writes 0 to the lot column, unlike the never-bound consumption line above, which
    // reads as empty.
    UnbindLinesFromLots(Db(), {double(receipt)});
    EXPECT_EQ(SelectStr("select OSF_PAR_NO from ORDSTF where OSF_NO = :N", Key("N", receipt)), "0");
}

// Without this line the TEST_P cases above would have no parameters to run with.
KV_INSTANTIATE_ENGINES(TOsfsOps);

TEST(OsfsPrintHeader, FilterCaptionLinesAndInventoryValues)
{
    // With no filter switched on there are no caption lines, while the print header fills its
    // fields with a dash instead of leaving them empty.
    TOsfsCaptionState s;
    EXPECT_TRUE(BuildFilterCaption(s).isEmpty());
    const TWsfPrintHeader none = WsfPrintHeaderOf(s);
    for (const QString& v :
         {none.Div, none.Pmt, none.Doc, none.Cab, none.Pla, none.DateS, none.DateF})
        EXPECT_EQ(v, "-");

    const struct
    {
        std::function<void(TOsfsCaptionState&)> set;
        QStringList lines;
    } cases[] = {
        {[](auto& c) { c.ByDate = true, c.DateSText = "01.03.2026", c.DateFText = "31.03.2026"; },
         {"За период с: 01.03.2026 по: 31.03.2026"}},
        {[](auto& c) { c.ByDiv = true, c.DivName = "Основной склад"; },
         {"По подразделению: Основной склад"}},
        {[](auto& c) {
             // The filters are set in a different order from the expected lines, so the result
             // must follow the builder's fixed order: period, group, material, payment.
             c.ByPmt = true, c.PmtText = "Наличные";
             c.ByStf = true, c.StfText = "Бинт";
             c.ByGroup = true, c.GroupName = "Перевязка";
             c.ByDate = true, c.DateSText = "1", c.DateFText = "2";
         },
         {"За период с: 1 по: 2", "По группе: Перевязка", "По материалу: Бинт",
          "По форме оплаты: Наличные"}},
        {[](auto& c) {
             c.ByPat = true, c.PatText = "Иванов";
             c.ByPar = true, c.ParText = "105";
             c.ByCab = true, c.CabText = "101";
             c.ByPla = true, c.PlaText = "7";
             c.ByDoc = true, c.DocText = "Петров";
             c.BySubGroup = true, c.SubGroupName = "Бинты";
         },
         {"По подгруппе: Бинты", "По специалисту: Петров", "По помещению: 101",
          "По рабочему месту: 7", "По клиенту: Иванов", "По партии: 105"}},
    };
    for (const auto& c : cases) {
        // A fresh state for each case keeps filters set by one case out of the next.
        TOsfsCaptionState st;
        c.set(st);
        EXPECT_EQ(BuildFilterCaption(st), c.lines);
    }
    // Reuses the empty state from the start with one filter added: its field takes the name, and
    // the specialist's field keeps the dash.
    s.ByDiv = true, s.DivName = "Склад";
    EXPECT_EQ(WsfPrintHeaderOf(s).Div, "Склад");
    EXPECT_EQ(WsfPrintHeaderOf(s).Doc, "-");
}

} // namespace
