// The stock overview's statements on both engines: the plain lists under each filter, and the
// turnover sheet, the stock by lots and the lot turnover on one small ledger.
#include "warehouse/overview/OsfsSql.h"
#include "../StockFixture.h"
#include "OrphanRows.h"
#include "TestSql.h"
#include "schema/ProgramIndexes.h"
#include "warehouse/lots/ParSelSql.h"

#include <functional>

namespace {

// Builds the overview's SQL from filter and option objects, runs it against a small hand-made
// ledger and compares keys or sums with values worked out by hand. Two fixtures hold the data:
// this one has documents, lots and lines for the lists, the lot statements and the query plans,
// and TOsfsTurnover has one material's ledger with inventory snapshots for the turnover sheet.
// Both add their rows in SetUp after the base fixture's, so a changed row there shifts the
// expected numbers in several tests. The parameterised suites run per database engine; the marks,
// views and totals are checked without a database.
class TOsfsSql : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        // A fatal assertion inside the base SetUp only leaves that function, so this check is what
        // stops the inserts below from running on a half-made database.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(CreateTables({"DIVINDEX"}));
        // Store 11 holds store 13 below it.
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_CODE) values (13, 'Склад отделения', "
             "'СО')");
        // Pairs of a store and a store it covers, with every store paired with itself as well. A
        // search with sub-divisions for 11 can therefore find both 11 and 13 through this table;
        // without the (11, 11) row it would lose the store's own lines.
        Exec("insert into DIVINDEX (DVI_MAS_NO, DVI_DET_NO) values (11, 11), (11, 13), (12, 12), "
             "(13, 13)");
        // Group 71 is a top group (parent 0) and 72 lies under it.
        Exec("insert into STFLISTS (SLI_NO, SLI_SLI_NO, SLI_CODE, SLI_NAME) values "
             "(71, 0, '1', 'Перевязка'), (72, 71, '1.1', 'Бинты')");
        Bandage = AddStuff(QStringLiteral("Бинт 5%_x"));
        Gloves = AddStuff(QStringLiteral("Перчатки"));
        // Only the bandage is put in a group, and only in 71. The gloves stay outside, and
        // subgroup 72 stays empty, which the group and subgroup cases count on.
        Exec("insert into STFLIS (SIL_SLI_NO, SIL_STF_NO) values (71, :S)", Key("S", Bandage));
        Receipt = AddDoc("INP", QDate(2026, 3, 1), 0, 11, "П-1");
        Issue = AddDoc("GIV", QDate(2026, 3, 12), 11, 0, "Т-7");
        Move = AddDoc("MOV", QDate(2026, 3, 14), 11, 13, "М-2");
        // The one document with payment form 121. It gets no stock lines, so it can turn up in the
        // document list but adds nothing to the movement counts.
        Hidden = AddDoc("OUT", QDate(2026, 3, 15), 11, 0, "Р-3", 121);
        Lot = AddLot(Bandage, 11, 5);
        // The quantities go in the order received, issued, consumed, and an empty QVariant leaves
        // that column without a value. Then come the store, the room, the document, the payment
        // form and the date, with 0 for no room or no document.
        AddLine(Bandage, Lot, 10, QVariant(), QVariant(), 11, 0, Receipt);
        // Two lines of the same material under one document: a list that joined documents to lines
        // without removing duplicates would show the issue twice. Together they take 5 of the 10
        // received, so the lot keeps 5.
        AddLine(Bandage, Lot, QVariant(), 4, QVariant(), 11, 31, Issue, 120, QDate(2026, 3, 12));
        AddLine(Bandage, Lot, QVariant(), 1, QVariant(), 11, 31, Issue, 120, QDate(2026, 3, 12));
        AddLine(Gloves, 0, 2, QVariant(), QVariant(), 13, 0, Move, 120, QDate(2026, 3, 14));
        // A line with neither lot nor document, consumed in room 32. It shows how the filters
        // treat a movement that has no document type to compare.
        Course = AddLine(Bandage, 0, QVariant(), QVariant(), 3, 11, 32, 0, 120, QDate(2026, 3, 13));
        // Gives the workplace and the client to this one line, so the filters on them must find
        // exactly one row.
        Exec("update ORDSTF set OSF_PLA_NUM = '7', OSF_PAT_NO = 81 where OSF_NO = :N",
             Key("N", Course));
        BreaksInvariant(TInvariant::Totals, "the documents' stored sum is a fixed 10, whatever "
                                            "their lines: only the lists are under test");
        BreaksInvariant(TInvariant::MovePairs, "the move has its arriving line alone");
    }

    // Inserts one document and returns its key, taken from the fixture's NewId counter. A division
    // of 0 is stored as NULL, as for a receipt, which has no source store. The number is read as
    // UTF-8 because it holds Cyrillic letters, while the type is plain Latin text. The sum is 10
    // for all of them.
    qint64 AddDoc(const char* type, const QDate& date, qint64 fr, qint64 to, const char* number,
                  qint64 pmt = 120)
    {
        const qint64 no = NewId++;
        ExecSqlText(QStringLiteral("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_DATE, OSB_NUMBER, "
                                   "OSB_FR_DIV_NO, OSB_TO_DIV_NO, OSB_PMT_NO, OSB_SUM) values "
                                   "(:No, :Type, :Date, :Num, :Fr, :To, :Pmt, 10)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Type"), QLatin1String(type)},
                     {QStringLiteral("Date"), date},
                     {QStringLiteral("Num"), QString::fromUtf8(number)},
                     {QStringLiteral("Fr"), fr == 0 ? QVariant() : QVariant(fr)},
                     {QStringLiteral("To"), to == 0 ? QVariant() : QVariant(to)},
                     {QStringLiteral("Pmt"), pmt}});
        return no;
    }

    // Runs a built statement with its parameters and returns one column as text in row order.
    // Comparing the result with L(...) thus checks the order of the rows as well as which rows
    // came back.
    QStringList Column(const TStockSql& b, const char* field)
    {
        return StatementColumn(Db(), b.Sql, b.Params, QLatin1String(field));
    }
    static QString S(qint64 n) { return QString::number(n); }
    // Turns keys into the text form that Column returns, keeping the order given, so the expected
    // keys must be written in the order the statement sorts by.
    static QStringList L(std::initializer_list<qint64> keys)
    {
        QStringList out;
        for (qint64 k : keys)
            out << S(k);
        return out;
    }

    // Keys of the rows added by SetUp; they are 0 until it has run, so the tests refer to rows by
    // these names and not by fixed numbers.
    qint64 Bandage = 0, Gloves = 0, Receipt = 0, Issue = 0, Move = 0, Hidden = 0, Lot = 0,
           Course = 0;
};

TEST_P(TOsfsSql, DocumentsUnderEachFilter)
{
    // One row of the table: a label for the failure message, a function that changes a blank pair
    // of filters, and the expected keys in list order.
    struct TCase
    {
        const char* name;
        std::function<void(TOsfsFilter&, TOsbPageFilter&)> set;
        QStringList expected;
    };
    // The cases capture this only where they need a key made at run time, such as Gloves or Move.
    // The expected lists follow the order in which the documents were added, which is also the
    // order of their dates.
    const QList<TCase> cases{
        {"no filter: every type but the hidden payment form", [](auto&, auto&) {},
         L({Receipt, Issue, Move})},
        {"+ ticked shows form 121", [](TOsfsFilter& f, auto&) { f.ShowHidden = true; },
         L({Receipt, Issue, Move, Hidden})},
        {"types",
         [](TOsfsFilter& f, auto&) {
             f.Types = {"INP", "MOV"};
         },
         L({Receipt, Move})},
        {"group: a document of two matching lines once",
         [](TOsfsFilter& f, auto&) {
             // Group 71 holds the bandage, which has lines in the receipt and two in the issue;
             // the move carries only gloves and drops out.
             f.Group = TOsfsGroup::Group;
             f.SliNo = 71;
         },
         L({Receipt, Issue})},
        {"material", [this](TOsfsFilter& f, auto&) { f.ByStf = true, f.StfNo = Gloves; },
         L({Move})},
        {"division alone: source or destination",
         [](TOsfsFilter& f, auto&) { f.ByDiv = true, f.DivNo = 13; }, L({Move})},
        {"division 11 without sub-divisions",
         [](TOsfsFilter& f, auto&) { f.ByDiv = true, f.DivNo = 11; }, L({Receipt, Issue, Move})},
        {"period",
         [](TOsfsFilter& f, auto&) {
             // Both ends belong to the period: the move is dated 14.03, the end date itself, and
             // is still expected, while the receipt of 01.03 is left out.
             f.ByDate = true, f.DateSText = "10.03.2026", f.DateFText = "14.03.2026";
         },
         L({Issue, Move})},
        {"bad start date: no period",
         [](TOsfsFilter& f, auto&) {
             // There is no 31 February, so the text gives no date and the period is dropped: the
             // receipt of 01.03 is back in the list.
             f.ByDate = true, f.DateSText = "31.02.2026", f.DateFText = "14.03.2026";
         },
         L({Receipt, Issue, Move})},
        {"number as escaped text",
         [](auto&, TOsbPageFilter& p) { p.ByNumber = true, p.NumberText = "т-"; }, L({Issue})},
        {"number with a wildcard matches nothing",
         [](auto&, TOsbPageFilter& p) { p.ByNumber = true, p.NumberText = "%"; },
         {}},
        {"ID parsed", [this](auto&, TOsbPageFilter& p) { p.ById = true, p.IdText = S(Move); },
         L({Move})},
        {"bad ID: no condition",
         [](auto&, TOsbPageFilter& p) { p.ById = true, p.IdText = "1 or 1=1"; },
         L({Receipt, Issue, Move})},
        {"combined: type, period and material",
         [this](TOsfsFilter& f, auto&) {
             // The conditions must hold together. The types leave the receipt and the issue, the
             // start on 02.03 removes the receipt of 01.03, and the material is in both, so the
             // issue alone remains.
             f.Types = {"GIV", "INP"};
             f.ByDate = true, f.DateSText = "02.03.2026", f.DateFText = "31.03.2026";
             f.ByStf = true, f.StfNo = Bandage;
         },
         L({Issue})},
    };
    for (const TCase& c : cases) {
        // New filters for each case, so nothing set by one case reaches the next.
        TOsfsFilter f;
        TOsbPageFilter p;
        c.set(f, p);
        EXPECT_EQ(Column(BuildOsbListSql(f, p), "OSB_NO"), c.expected) << c.name;
    }
    // Sub-divisions: store 11 with the stores below it reaches the move's destination alone too.
    TOsfsFilter f;
    f.ByDiv = true, f.DivNo = 11, f.WithChildren = true;
    f.Types = {"MOV"};
    EXPECT_EQ(Column(BuildOsbListSql(f, {}), "OSB_NO"), L({Move}));
}

TEST_P(TOsfsSql, MovementsUnderEachFilter)
{
    // The starting point for the counts below: three lines of the lot, the gloves line of the move
    // and the course line. The assertion is fatal because with any other number here the later
    // counts would mean nothing.
    const QStringList all = Column(BuildOsfListSql({}, false), "OSF_NO");
    ASSERT_EQ(all.size(), 5);
    struct TCase
    {
        // The flag unbound is passed as the second argument of the builder and asks for lines
        // without a lot; count is the number of rows expected.
        const char* name;
        std::function<void(TOsfsFilter&)> set;
        bool unbound;
        int count;
    };
    // Text fields behave in two ways here. A workplace is compared as text, so odd text matches no
    // row and gives 0, while a lot must be a number, so "x" drops the condition and all 5 lines
    // return.
    const QList<TCase> cases{
        {"any type ticked drops the course line",
         [](TOsfsFilter& f) {
             // The receipt line and the two issue lines remain. The move's type is not ticked, and
             // the course line has no document whose type could match.
             f.Types = {"GIV", "INP"};
         },
         false, 3},
        {"workplace as bound text", [](TOsfsFilter& f) { f.ByPla = true, f.PlaText = "7"; }, false,
         1},
        {"workplace text that is no number",
         [](TOsfsFilter& f) { f.ByPla = true, f.PlaText = "7') or ('1'='1"; }, false, 0},
        {"client", [](TOsfsFilter& f) { f.ByPat = true, f.PatNo = 81; }, false, 1},
        {"room", [](TOsfsFilter& f) { f.ByCab = true, f.CabNo = 31; }, false, 2},
        {"lot", [this](TOsfsFilter& f) { f.ByPar = true, f.ParText = S(Lot); }, false, 3},
        {"bad lot text: no condition", [](TOsfsFilter& f) { f.ByPar = true, f.ParText = "x"; },
         false, 5},
        {"not bound to lots", [](TOsfsFilter&) {}, true, 2},
        {"division with sub-divisions",
         [](TOsfsFilter& f) { f.ByDiv = true, f.DivNo = 11, f.WithChildren = true; }, false, 5},
        {"division without", [](TOsfsFilter& f) { f.ByDiv = true, f.DivNo = 11; }, false, 4},
        {"subgroup without materials",
         [](TOsfsFilter& f) {
             // Subgroup 72 exists but has no materials, so the answer is an empty list and not the
             // list without a group condition.
             f.Group = TOsfsGroup::SubGroup;
             f.SliNo = 72;
         },
         false, 0},
        {"period and payment form",
         [](TOsfsFilter& f) {
             // The two issue lines of 12.03 and the course line of 13.03, the last day of the
             // period; the gloves line of 14.03 is outside.
             f.ByDate = true, f.DateSText = "12.03.2026", f.DateFText = "13.03.2026";
             f.ByPmt = true, f.PmtNo = 120;
         },
         false, 3},
    };
    for (const TCase& c : cases) {
        TOsfsFilter f;
        c.set(f);
        EXPECT_EQ(Column(BuildOsfListSql(f, c.unbound), "OSF_NO").size(), c.count) << c.name;
    }
}

TEST_P(TOsfsSql, GroupsAndInventoryRows)
{
    // With no filter the group list gives the top groups only, so 72 is absent here and appears
    // when the subgroups of 71 are asked for.
    EXPECT_EQ(Column(BuildSliListSql({}), "SLI_NO"), L({71}));
    EXPECT_EQ(Column(BuildSubListSql(71), "SLI_NO"), L({72}));
    // Three snapshots that differ in holder, material and payment form: 91 is a store's, 92 a
    // room's with form 121, and 93 belongs to store 13 below store 11.
    Exec("insert into WARSTF (WSF_NO, WSF_WAR_NO, WSF_CAB_NO, WSF_STF_NO, WSF_DATE, WSF_DEBGIV, "
         "WSF_PMT_NO) values (91, 11, null, :A, '2026-03-08', 60, 120), (92, null, 31, :A, "
         "'2026-03-11', 0, 121), (93, 13, null, :B, '2026-03-11', 1, 120)",
         {{"A", Bandage}, {"B", Gloves}});
    // The same filter object is used to the end of the test and gathers conditions, so each
    // expectation below depends on those set before it.
    TOsfsFilter f;
    EXPECT_EQ(Column(BuildWsfListSql(f), "WSF_NO"), L({91, 93}));
    f.ShowHidden = true;
    EXPECT_EQ(Column(BuildWsfListSql(f), "WSF_NO"), L({91, 92, 93}));
    // Row 92 is lost again although form 121 is now shown: it belongs to a room and has no store.
    // Row 93 stays because store 13 is reached through store 11.
    f.ByDiv = true, f.DivNo = 11, f.WithChildren = true;
    EXPECT_EQ(Column(BuildWsfListSql(f), "WSF_NO"), L({91, 93}));
    // Group 71 holds the bandage only, so the gloves' snapshot 93 drops out.
    f.Group = TOsfsGroup::Group, f.SliNo = 71;
    EXPECT_EQ(Column(BuildWsfListSql(f), "WSF_NO"), L({91}));
}

// The turnover sheet of one material on a small ledger of store 11. The period runs from 10.03 to
// 20.03; the lines:
//   01.03 +100 in store, 05.03 30 issued to room 31, 10.03 +10 (the start date),
//   12.03 5 issued to room 31, 15.03 8 consumed in room 31, 25.03 +1000 (after the end).
// Snapshots: 08.03 store 60; 11.03 room 31 on hand 20 and room 32 on hand 99 (one date, two
// holders); 12.03 store 77 / on hand 25; 20.03 (the end date) store 1.
class TOsfsTurnover : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        if (HasFatalFailure())
            return;
        Mat = AddStuff(QStringLiteral("Шприц"));
        // This material's only line is dated 01.02, before the period, so it stands for a material
        // without movement. Its name also sorts before the other one, which the tests on row order
        // use.
        Idle = AddStuff(QStringLiteral("Вата"));
        AddLine(Idle, 0, 5, QVariant(), QVariant(), 11, 0, 0, 120, QDate(2026, 2, 1));
        // Adds a line of the main material in store 11 without lot or document; cab is 0 when no
        // room takes part.
        const auto line = [this](QVariant deb, QVariant giv, QVariant kre, qint64 cab, QDate d) {
            AddLine(Mat, 0, deb, giv, kre, 11, cab, 0, 120, d);
        };
        line(100, {}, {}, 0, QDate(2026, 3, 1));
        line({}, 30, {}, 31, QDate(2026, 3, 5));
        line(10, {}, {}, 0, QDate(2026, 3, 10));
        line({}, 5, {}, 31, QDate(2026, 3, 12));
        line({}, {}, 8, 31, QDate(2026, 3, 15));
        line(1000, {}, {}, 0, QDate(2026, 3, 25));
        Exec("update STUFF set STUFF_MIN_DIV = 75 where STUFF_NO = :M", Key("M", Mat));
        // Adds one inventory snapshot of the main material. The holder is a store or a room, and
        // the other argument is passed empty so that its column becomes NULL. The last two numbers
        // are the quantity in store and the quantity on hand.
        const auto snap = [this](qint64 no, QVariant war, QVariant cab, const char* date,
                                 double store, double onHand) {
            ExecSqlText(QStringLiteral("insert into WARSTF (WSF_NO, WSF_WAR_NO, WSF_CAB_NO, "
                                       "WSF_STF_NO, WSF_DATE, WSF_DEBGIV, WSF_GIVKRE, WSF_PMT_NO) "
                                       "values (:No, :War, :Cab, :Stf, :Date, :Deb, :Giv, 120)"),
                        {{"No", no},
                         {"War", war},
                         {"Cab", cab},
                         {"Stf", Mat},
                         {"Date", QDate::fromString(QLatin1String(date), "dd.MM.yyyy")},
                         {"Deb", store},
                         {"Giv", onHand}});
        };
        snap(91, 11, {}, "08.03.2026", 60, 0);
        snap(92, {}, 31, "11.03.2026", 0, 20);
        snap(93, {}, 32, "11.03.2026", 0, 99);
        snap(94, 11, {}, "12.03.2026", 77, 25);
        snap(95, 11, {}, "20.03.2026", 1, 0);
    }

    // The sheet's figures for one material. Open holds the store and on-hand quantities, Period
    // what was received, issued and consumed, and Close the store, the on-hand and the combined
    // quantities.
    struct TRow
    {
        QString Flag;
        QDate SnapDate;
        double Open[2];
        double Period[3];
        double Close[3];
    };
    // Builds and runs the sheet, then picks out the main material's row, passing over the other.
    // If that row is absent, the result stays all zeros with an empty flag and an invalid date.
    TRow Row(const TOsfsFilter& f, const TSvoOptions& o)
    {
        const TStockSql b = BuildSvoSql(f, o, {}, Db()->Dialect());
        TQuery q(Db());
        PrepareStatement(q, b.Sql, b.Params);
        q.Open();
        TRow r{};
        for (; !q.Eof(); q.Next()) {
            if (q.FieldByName("STUFF_NO").AsFloat() != Mat)
                continue;
            r.Flag = q.FieldByName("FLAG_INV").AsString();
            r.SnapDate = q.FieldByName("SNAP_DATE").AsDate();
            // The opening comes back under the snapshot's column names even when it was summed
            // from the lines, so these two are read in all cases.
            r.Open[0] = q.FieldByName("WSF_DEBGIV").AsFloat();
            r.Open[1] = q.FieldByName("WSF_GIVKRE").AsFloat();
            r.Period[0] = q.FieldByName("SUM_DEB").AsFloat();
            r.Period[1] = q.FieldByName("SUM_GIV").AsFloat();
            r.Period[2] = q.FieldByName("SUM_KRE").AsFloat();
            r.Close[0] = q.FieldByName("DIF_DEBGIV").AsFloat();
            r.Close[1] = q.FieldByName("DIF_GIVKRE").AsFloat();
            r.Close[2] = q.FieldByName("DIF_DEBKRE").AsFloat();
        }
        return r;
    }
    qint64 Mat = 0, Idle = 0;
};

TEST_P(TOsfsTurnover, OpeningPeriodAndClosingOfEachCase)
{
    struct TCase
    {
        const char* name;
        std::function<void(TOsfsFilter&, TSvoOptions&)> set;
        const char* flag;
        const char* snap;
        // Only the store and on-hand closings are listed; the combined one must be their sum and
        // is checked that way.
        double open[2], period[3], close[2];
    };
    // For store 11 the opening is 100 - 30 + 10 = 80 in store and 30 on hand. The period issues 5
    // and consumes 8, so it closes at 80 - 5 = 75 and 30 + 5 - 8 = 27. With PlusDate the 10 of the
    // start date moves from the opening to the period, 70 + 10 - 5, and the closing is still 75.
    // Without a period the 1000 of 25.03 counts too: 1110 - 35 = 1075.
    const QList<TCase> cases{
        // Without an opening the start date's receipt counts in the period whatever the box
        // says: it is counted once, and the closing is the period's movement.
        {"no holder filter: no opening, the start date in the period",
         [](auto&, auto&) {},
         "",
         "",
         {0, 0},
         {10, 5, 8},
         {5, -3}},
        {"no holder filter, PlusDate: the same",
         [](auto&, TSvoOptions& o) { o.PlusDate = true; },
         "",
         "",
         {0, 0},
         {10, 5, 8},
         {5, -3}},
        {"no period: the whole history once",
         [](TOsfsFilter& f, auto&) { f.ByDate = false, f.ByDiv = true, f.DivNo = 11; },
         "",
         "",
         {0, 0},
         {1110, 35, 8},
         {1075, 27}},
        {"store: the start date in the opening",
         [](TOsfsFilter& f, auto&) { f.ByDiv = true, f.DivNo = 11; },
         "",
         "",
         {80, 30},
         {0, 5, 8},
         {75, 27}},
        {"store: the start date in the period (PlusDate)",
         [](TOsfsFilter& f, TSvoOptions& o) { f.ByDiv = true, f.DivNo = 11, o.PlusDate = true; },
         "",
         "",
         {70, 30},
         {10, 5, 8},
         {75, 27}},
        {"store from the snapshot after the start (12.03); the one on the end date unused",
         [](TOsfsFilter& f, TSvoOptions& o) {
             // The snapshot replaces all that came before it, its own day included: the issue of 5
             // on 12.03 is not counted again. Only the 8 consumed on 15.03 follows, so the sheet
             // closes at 77 in store and 25 - 8 = 17 on hand.
             f.ByDiv = true, f.DivNo = 11, o.UseInventory = true;
         },
         "+",
         "12.03.2026",
         {77, 25},
         {0, 0, 8},
         {77, 17}},
        {"snapshot ending the period is not used: the one of 08.03",
         [](TOsfsFilter& f, TSvoOptions& o) {
             // Moving the end to 12.03 puts that day's snapshot on the end date, so the sheet
             // falls back to 08.03, before the start. The lines after it are then counted: 60 + 10
             // - 5 = 65 in store and 0 + 5 = 5 on hand.
             f.ByDiv = true, f.DivNo = 11, o.UseInventory = true, f.DateFText = "12.03.2026";
         },
         "+",
         "08.03.2026",
         {60, 0},
         {10, 5, 0},
         {65, 5}},
        {"two holders' snapshots on one date: the room's own",
         [](TOsfsFilter& f, TSvoOptions& o) {
             // Choosing a snapshot by material and date alone could take room 32's 99. From room
             // 31's own 20 the result is 20 + 5 - 8 = 17 on hand. The store side is -5 because a
             // room's lines hold the issues to it but no receipts into the store.
             f.ByCab = true, f.CabNo = 31, o.UseInventory = true;
         },
         "+",
         "11.03.2026",
         {0, 20},
         {0, 5, 8},
         {-5, 17}},
        {"room without inventory: from the lines",
         [](TOsfsFilter& f, auto&) { f.ByCab = true, f.CabNo = 31; },
         "",
         "",
         {-30, 30},
         {0, 5, 8},
         {-35, 27}},
        {"inventory asked for, none matches: from the lines",
         [](TOsfsFilter& f, TSvoOptions& o) {
             // Room 33 has neither snapshots nor lines. The empty flag and date show that asking
             // for inventory does not by itself mark the row as taken from one.
             f.ByCab = true, f.CabNo = 33, o.UseInventory = true;
         },
         "",
         "",
         {0, 0},
         {0, 0, 0},
         {0, 0}},
    };
    for (const TCase& c : cases) {
        TOsfsFilter f;
        // The common period is set before the case's own function runs, so a case can still change
        // the end date or switch the period off.
        f.ByDate = true, f.DateSText = "10.03.2026", f.DateFText = "20.03.2026";
        TSvoOptions o;
        // Rows without movement are asked for as well, so the sheet does not hide the material on
        // account of its figures.
        o.Rows = TSvoRows::All;
        c.set(f, o);
        const TRow r = Row(f, o);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.Flag, QLatin1String(c.flag));
        // An invalid date becomes an empty string, which matches the "" that cases without a
        // snapshot give as expected.
        EXPECT_EQ(r.SnapDate.isValid() ? r.SnapDate.toString("dd.MM.yyyy") : QString(),
                  QLatin1String(c.snap));
        EXPECT_DOUBLE_EQ(r.Open[0], c.open[0]);
        EXPECT_DOUBLE_EQ(r.Open[1], c.open[1]);
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(r.Period[i], c.period[i]) << i;
        EXPECT_DOUBLE_EQ(r.Close[0], c.close[0]);
        EXPECT_DOUBLE_EQ(r.Close[1], c.close[1]);
        EXPECT_DOUBLE_EQ(r.Close[2], r.Close[0] + r.Close[1]);
    }
}

TEST_P(TOsfsTurnover, RowsByMovementInThePeriod)
{
    TOsfsFilter f;
    f.ByDate = true, f.DateSText = "10.03.2026", f.DateFText = "20.03.2026";
    // Captures f by reference, so the changes made to the filter further down apply to the next
    // call. The three flags choose which kinds of quantity count as movement.
    const auto rows = [&](TSvoRows kind, bool deb = true, bool giv = true, bool kre = true) {
        TSvoOptions o;
        o.Rows = kind, o.KindDeb = deb, o.KindGiv = giv, o.KindKre = kre;
        const TStockSql b = BuildSvoSql(f, o, {}, Db()->Dialect());
        return StatementColumn(Db(), b.Sql, b.Params, "STUFF_NAME");
    };
    EXPECT_EQ(rows(TSvoRows::WithMovement), QStringList{"Шприц"});
    EXPECT_EQ(rows(TSvoRows::WithoutMovement), QStringList{"Вата"});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The order is by name, with В before Ш.
    EXPECT_EQ(rows(TSvoRows::All), (QStringList{"Вата", "Шприц"}));
    // Only receipts count as movement: the material had one on the start date.
    EXPECT_EQ(rows(TSvoRows::WithMovement, true, false, false), QStringList{"Шприц"});
    // Starting a day later leaves out the receipt of 10.03, and the next one, of 25.03, is after
    // the end. The issue and the consumption still fall in the period, but they do not count when
    // only receipts are ticked.
    f.DateSText = "11.03.2026";
    EXPECT_TRUE(rows(TSvoRows::WithMovement, true, false, false).isEmpty());
    // The search text is in capitals and is only the beginning of the name, so this needs a
    // partial match that ignores case for Cyrillic letters on both engines.
    f.SearchText = "ВАТ";
    EXPECT_EQ(rows(TSvoRows::All), QStringList{"Вата"});
}

// A period's sheet without an opening sums each material's lines as its rows are read: the same
// sums as a plain grouped statement over the period's lines (the start date included, as there
// is no opening to hold it), under the hidden payment form, a client and the document types.
TEST_P(TOsfsTurnover, PeriodSumsWithoutAnOpeningAreThePlainGroupedSums)
{
    // A line of form 121 inside the period makes showing or hiding that form change the sum: 5 + 7
    // = 12 issued with it, 5 without.
    AddLine(Mat, 0, QVariant(), 7, QVariant(), 11, 31, 0, 121, QDate(2026, 3, 14));
    // Dated on the end date and placed in another store: it must be counted, since the end day is
    // included and no store is chosen.
    AddLine(Idle, 0, QVariant(), QVariant(), 4, 12, 31, 0, 120, QDate(2026, 3, 20));
    AddLine(Idle, 0, 3, QVariant(), QVariant(), 12, 0, 0, 120, QDate(2026, 3, 21)); // after the end
    // The client is set only on the lines that issue something. Under the client filter the
    // material therefore shows 12 issued, and neither its receipt nor its consumption.
    Exec("update ORDSTF set OSF_PAT_NO = 501 where OSF_STF_NO = :M and OSF_STF_GIV is not null",
         Key("M", Mat));
    struct TCase
    {
        const char* name;
        std::function<void(TOsfsFilter&, TSvoOptions&)> set;
        // Text added to the join condition of the plain statement, hence the leading "and". In a
        // where clause it would remove the materials without matching lines, which the sheet lists
        // with zeros.
        const char* plainConds;
    };
    const QList<TCase> cases{
        {"every line of the period from its start date", [](auto&, auto&) {}, ""},
        {"the start date in the period with the box ticked too",
         [](auto&, TSvoOptions& o) { o.PlusDate = true; }, ""},
        {"hidden payment form left out", [](TOsfsFilter& f, auto&) { f.ShowHidden = false; },
         " and (COALESCE(OSF_PMT_NO, 0) <> 121)"},
        {"a client", [](TOsfsFilter& f, auto&) { f.ByPat = true, f.PatNo = 501; },
         " and (OSF_PAT_NO = 501)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOsfsFilter f;
        f.ByDate = true, f.DateSText = "10.03.2026", f.DateFText = "20.03.2026";
        // Form 121 is shown by default here, so the plain statement needs no condition on the form
        // except in the case that hides it.
        f.ShowHidden = true;
        TSvoOptions o;
        o.Rows = TSvoRows::All;
        c.set(f, o);
        const TStockSql sheet = BuildSvoSql(f, o, {}, Db()->Dialect());
        // One string per row with the material's key and its three sums. Both lists are built in
        // the same format and sorted by name, so the comparison covers values, rows and order at
        // once.
        QStringList sums;
        TQuery q(Db());
        PrepareStatement(q, sheet.Sql, sheet.Params);
        for (q.Open(); !q.Eof(); q.Next())
            sums << QStringLiteral("%1:%2:%3:%4")
                        .arg(q.FieldByName("STUFF_NO").AsString())
                        .arg(q.FieldByName("SUM_DEB").AsFloat())
                        .arg(q.FieldByName("SUM_GIV").AsFloat())
                        .arg(q.FieldByName("SUM_KRE").AsFloat());
        QStringList plain;
        TQuery p(Db());
        // The upper bound is the day after the end date with a strict "less than", which takes in
        // all of 20.03 whatever time of day a line carries. The left join keeps the materials with
        // no lines, and COALESCE turns their empty sums into 0.
        PrepareStatement(
            p,
            QStringLiteral("select STUFF_NO, COALESCE(SUM(OSF_STF_DEB), 0) D, "
                           "COALESCE(SUM(OSF_STF_GIV), 0) G, COALESCE(SUM(OSF_STF_KRE), 0) K "
                           "from STUFF left join ORDSTF on (OSF_STF_NO = STUFF_NO) and "
                           "(OSF_DATE >= :From) and (OSF_DATE < :To)%1 group by STUFF_NO, "
                           "STUFF_NAME order by STUFF_NAME, STUFF_NO")
                .arg(QLatin1String(c.plainConds)),
            {{"From", QDate(2026, 3, 10)}, {"To", QDate(2026, 3, 21)}});
        for (p.Open(); !p.Eof(); p.Next())
            plain << QStringLiteral("%1:%2:%3:%4")
                         .arg(p.Fields(0).AsString())
                         .arg(p.Fields(1).AsFloat())
                         .arg(p.Fields(2).AsFloat())
                         .arg(p.Fields(3).AsFloat());
        EXPECT_EQ(sums, plain);
    }
    // The document types: only the lines of a document of a ticked type.
    TOsfsFilter f;
    f.ByDate = true, f.DateSText = "10.03.2026", f.DateFText = "20.03.2026";
    f.ShowHidden = true;
    // The lines of this ledger belong to no document, so a ticked type must leave them all out.
    f.Types = {QStringLiteral("INP")};
    TSvoOptions o;
    o.Rows = TSvoRows::All;
    const TStockSql sheet = BuildSvoSql(f, o, {}, Db()->Dialect());
    TQuery q(Db());
    PrepareStatement(q, sheet.Sql, sheet.Params);
    // Counting the rows makes sure the loop ran: both materials are still listed, with zero sums,
    // and an empty sheet would otherwise pass.
    int rows = 0;
    for (q.Open(); !q.Eof(); q.Next(), ++rows)
        EXPECT_DOUBLE_EQ(q.FieldByName("SUM_GIV").AsFloat() + q.FieldByName("SUM_KRE").AsFloat(),
                         0);
    EXPECT_EQ(rows, 2);
}

TEST(OsfsMarks, MinimumViewsAndTotals)
{
    // The closing equal to the minimum marks; a zero minimum marks only in print.
    const struct
    {
        double min, closing;
        bool screen, print;
    } marks[] = {{75, 75, true, true},
                 {75, 76, false, false},
                 {0, 0, false, true},
                 {0, -1, false, true},
                 {0, 3, false, false}};
    // A closing at or under a positive minimum is marked in both places. With a minimum of 0 the
    // screen leaves even a closing of -1 unmarked, while the print marks 0 and -1 but not 3.
    for (const auto& m : marks) {
        EXPECT_EQ(SvoBelowMinimum(m.min, m.closing, false), m.screen) << m.min << ' ' << m.closing;
        EXPECT_EQ(SvoBelowMinimum(m.min, m.closing, true), m.print) << m.min << ' ' << m.closing;
    }
    TOsfsFilter f;
    f.ByDiv = true;
    EXPECT_EQ(SvoMinimumOf(f).MinColumn, "STUFF_MIN_DIV");
    EXPECT_EQ(SvoMinimumOf(f).HeaderMessage, 1220);
    // The filter now has both the division and the room. The room decides: the closing compared
    // becomes the one on hand and the header message changes. This same f is used again for the
    // views below.
    f.ByCab = true;
    EXPECT_EQ(SvoMinimumOf(f).ClosingColumn, "DIF_GIVKRE");
    EXPECT_EQ(SvoMinimumOf(f).HeaderMessage, 1222);
    EXPECT_EQ(SvoMinimumOf(TOsfsFilter{}).HeaderMessage, 0);

    // The print's marks: the store side by the division, the on-hand side by each holder filter
    // with its own minimum; the name with either. Values: minimums of the store, specialist,
    // room and workplace, then the store and on-hand closings.
    const struct
    {
        // The filters set for the case: division, specialist, room and workplace.
        bool div, doc, cab, pla;
        TSvoRowValues v;
        bool store, onHand;
    } prints[] = {
        {true, false, false, false, {50, 0, 0, 0, 40, 99}, true, false},
        {true, false, false, false, {50, 0, 0, 0, 51, -5}, false, false},
        {true, false, false, false, {0, 0, 0, 0, 0, 0}, true, false}, // zero minimum, zero stock
        {false, true, false, false, {99, 5, 0, 0, 0, 5}, false, true},
        {false, false, true, false, {0, 9, 3, 0, 0, 4}, false, false}, // the room's own minimum
        {false, false, false, true, {0, 0, 0, 4, 0, 4}, false, true},
        {true, true, false, false, {10, 10, 0, 0, 10, 10}, true, true},
        {false, false, false, false, {99, 99, 99, 99, 0, 0}, false, false},
    };
    // In the room case the on-hand 4 is above the room's minimum of 3, so there is no mark
    // although the specialist's minimum is 9. In the second case an on-hand of -5 is ignored, as
    // only the division is chosen.
    for (const auto& p : prints) {
        TOsfsFilter pf;
        pf.ByDiv = p.div;
        pf.ByDoc = p.doc;
        pf.ByCab = p.cab;
        pf.ByPla = p.pla;
        const TSvoPrintMarks m = SvoPrintMarksOf(pf, p.v);
        // The four flags are printed as digits, so a failure names its case, for example 1000 for
        // the division alone.
        EXPECT_EQ(m.Store, p.store) << p.div << p.doc << p.cab << p.pla;
        EXPECT_EQ(m.OnHand, p.onHand) << p.div << p.doc << p.cab << p.pla;
        EXPECT_EQ(m.Name(), p.store || p.onHand);
    }

    // Views: "Вид 2" keeps the store side for the division alone, the holder side for one holder.
    TOsfsFilter div;
    div.ByDiv = true;
    // The second argument selects "Вид 2". For a division it keeps the store's opening and the
    // receipts and hides the on-hand opening and the consumption; for a specialist it is the other
    // way round.
    TSvoView v = SvoViewOf(div, true);
    EXPECT_TRUE(v.StoreOpen && !v.OnHandOpen && v.Deb && !v.Kre);
    TOsfsFilter doc;
    doc.ByDoc = true;
    v = SvoViewOf(doc, true);
    EXPECT_TRUE(!v.StoreOpen && v.OnHandOpen && !v.Deb && v.Kre);
    v = SvoViewOf(f, true); // division and room: no opening shown
    EXPECT_TRUE(!v.StoreOpen && !v.OnHandOpen && v.Deb && v.Kre);
    // Without "Вид 2" the same pair of filters hides none of these columns.
    v = SvoViewOf(f, false);
    EXPECT_TRUE(v.StoreOpen && v.OnHandOpen && v.Deb && v.Kre);

    // Totals: quantities only under a material or lot filter; mixed currencies flagged.
    const QList<TOsfTotalsLine> lines{
        {10, 0, 0, 100, 0, 0, "руб"}, {0, 4, 0, 0, 40, 0, ""}, {0, 0, 1, 0, 0, 10, "USD"}};
    TOsfsFilter none;
    // The last two arguments are the openings in store and on hand. With no material chosen the
    // quantities stay 0, since adding up different materials has no meaning, but the money is
    // still totalled: 100 + 40 + 10 = 150.
    TOsfTotals t = ComputeOsfTotals(lines, none, 5, 2);
    EXPECT_EQ(t.Deb + t.Giv + t.Kre, 0);
    EXPECT_DOUBLE_EQ(t.SumDeb + t.SumGiv + t.SumKre, 150);
    EXPECT_TRUE(t.MixedCurrencies);
    TOsfsFilter stf;
    stf.ByStf = true;
    // Leaves out the USD line. The store closes at 5 + 10 - 4 = 11 and the on-hand side at 2 + 4 -
    // 0 = 6. The line with an empty currency does not count as a second one, so nothing is
    // flagged.
    t = ComputeOsfTotals(lines.mid(0, 2), stf, 5, 2);
    EXPECT_DOUBLE_EQ(t.StoreClose, 11);
    EXPECT_DOUBLE_EQ(t.OnHandClose, 6);
    EXPECT_FALSE(t.MixedCurrencies);
}

// The overview's sums and its movements read the stock lines through the stock module's indexes:
// the sums of a store and of its lots from the index alone, a period's movements in the order of
// the date's index (the first rows come before the whole period is read).
TEST_P(TOsfsSql, StatementsReadTheLinesByTheirIndexes)
{
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty());
    // The second call starts with an empty cache and meets the indexes made by the first, so
    // adding them has to be repeatable.
    Db()->Cache().clear();
    ASSERT_TRUE(AddProgramIndexes(*Db()).isEmpty()); // already there: nothing fails
    if (Db()->Engine() != TEngine::SQLite)
        return; // PostgreSQL chooses by its statistics
    // Asks SQLite how it would run a statement and joins the steps into one text. The checks below
    // search for SQLite's own wording, so a change of that wording can fail them without any
    // change in the statements.
    const auto plan = [&](const TStockSql& b) {
        return StatementColumn(Db(), QStringLiteral("explain query plan ") + b.Sql, b.Params,
                               QStringLiteral("detail"))
            .join(u'\n');
    };
    TOsfsFilter f;
    f.ByDate = true;
    f.DateSText = "01.03.2026";
    f.DateFText = "31.03.2026";
    const QString movements = plan(BuildOsfListSql(f, false));
    EXPECT_TRUE(movements.contains(QStringLiteral("INDEX IND_OSF_DATE")))
        << movements.toStdString();
    // SQLite writes this when an index already delivers the rows in the order of the leading sort
    // terms and only the remaining terms need sorting within equal values, so the whole period is
    // not sorted first.
    EXPECT_TRUE(movements.contains(QStringLiteral("RIGHT PART OF ORDER BY")))
        << movements.toStdString();
    f.ByDiv = true;
    f.DivNo = 11;
    const QString svo = plan(BuildSvoSql(f, {}, {}, Db()->Dialect()));
    // "Covering" means the index holds all the columns the statement needs from the table, so its
    // rows are not read. Adding a column to these sums that the index lacks would end that and
    // fail the check.
    EXPECT_TRUE(svo.contains(QStringLiteral("COVERING INDEX IND_OSF_WAR_QNT")))
        << svo.toStdString();
    const QString scl = plan(BuildSclSql(f, {}, {}, Db()->Dialect()));
    EXPECT_TRUE(scl.contains(QStringLiteral("COVERING INDEX IND_OSF_PAR_DATE_QNT")))
        << scl.toStdString();
    // The room picker: a room's lines without a visit to the rows.
    TParCabSelFilter room;
    room.CabNo = 31;
    const QString cab = plan(BuildParCabSelSql(room));
    EXPECT_TRUE(cab.contains(QStringLiteral("COVERING INDEX IND_OSF_CAB_QNT")))
        << cab.toStdString();

    // The sheet of a month of every store sums each material's month from the material's index
    // as its rows are read (no grouped pass over the month before the first row), also under the
    // statistics of a large clinic's file (3,000,000 lines of 5,000 materials).
    Exec("analyze");
    Exec("delete from sqlite_stat1 where tbl = 'ORDSTF'");
    // In each text the first number is the rows in the index, and the next ones are the average
    // rows that share the first column, the first two columns and so on. For the material index
    // 3,000,000 / 5,000 = 600. The count of averages has to follow the columns of the index.
    Exec("insert into sqlite_stat1 (tbl, idx, stat) values "
         "('ORDSTF', 'IND_OSF_STF_NO', '3000000 600 1'), "
         "('ORDSTF', 'IND_OSF_DATE', '3000000 2740'), "
         "('ORDSTF', 'IND_OSF_WAR_NO', '3000000 150000 600'), "
         "('ORDSTF', 'IND_OSF_WAR_QNT', '3000000 150000 600 1 1 1 1 1'), "
         "('ORDSTF', 'IND_OSF_PAR_DATE_QNT', '3000000 100 5 5 5 5 5'), "
         "('ORDSTF', 'IND_OSF_PAR_QNT', '3000000 100 100 100 100'), "
         "('ORDSTF', 'IND_OSF_CAB_QNT', '3000000 10000 200 130 130 130 130 130')");
    // Makes SQLite load the statistics table again without gathering new figures; until then the
    // open connection would plan with what it had loaded before.
    Exec("analyze sqlite_schema");
    f.ByDiv = false;
    const QString month = plan(BuildSvoSql(f, {}, {}, Db()->Dialect()));
    // The sum is a subquery run for the material being read, so the first rows can appear before
    // the other materials are summed.
    EXPECT_TRUE(month.contains(QStringLiteral("CORRELATED SCALAR SUBQUERY")))
        << month.toStdString();
    // The material and both ends of the period must all be used inside the index. With the
    // material alone, each row would read that material's whole history, about 600 lines under
    // these statistics.
    EXPECT_TRUE(month.contains(
        QStringLiteral("INDEX IND_OSF_STF_NO (OSF_STF_NO=? AND OSF_DATE>? AND OSF_DATE<?)")))
        << month.toStdString();
    // The date index would mean reading the whole month across all materials, and a temporary tree
    // would mean grouping or sorting before the first row comes out.
    EXPECT_FALSE(month.contains(QStringLiteral("IND_OSF_DATE"))) << month.toStdString();
    EXPECT_FALSE(month.contains(QStringLiteral("TEMP B-TREE"))) << month.toStdString();
    // So does the stock by lots of every store, lot by lot from the lot's index.
    const QString lots = plan(BuildSclSql(f, {}, {}, Db()->Dialect()));
    // There is only an upper bound on the date, because the lines before the start are needed too:
    // they make up the lot's opening.
    EXPECT_TRUE(lots.contains(
        QStringLiteral("COVERING INDEX IND_OSF_PAR_DATE_QNT (OSF_PAR_NO=? AND OSF_DATE<?)")))
        << lots.toStdString();
    // "Materialize" would mean that a subquery is worked out in full and stored before the lots
    // are read.
    EXPECT_FALSE(lots.contains(QStringLiteral("MATERIALIZE"))) << lots.toStdString();
    // With the store chosen again, the large statistics must not draw the planner away from the
    // store's covering index.
    f.ByDiv = true;
    const QString store = plan(BuildSvoSql(f, {}, {}, Db()->Dialect()));
    EXPECT_TRUE(store.contains(QStringLiteral("COVERING INDEX IND_OSF_WAR_QNT")))
        << store.toStdString();
}

// The stock by lots and the lot turnover.
TEST_P(TOsfsSql, StockByLotsOpeningAndRelations)
{
    // A lot received before the start and never issued keeps its stock as the opening.
    const qint64 old = AddLot(Gloves, 11, 3);
    AddLine(Gloves, old, 7, QVariant(), QVariant(), 11, 0, 0, 120, QDate(2026, 2, 1));
    const qint64 zero = AddLot(Gloves, 11, 3); // received and issued in the period: 0
    AddLine(Gloves, zero, 5, QVariant(), QVariant(), 11, 0, 0, 120, QDate(2026, 3, 12));
    AddLine(Gloves, zero, QVariant(), 5, QVariant(), 11, 31, 0, 120, QDate(2026, 3, 12));
    TOsfsFilter f;
    f.ByDate = true, f.DateSText = "10.03.2026", f.DateFText = "20.03.2026";
    f.ByStf = true, f.StfNo = Gloves;
    // The defaults are part of the test: only lots with a balance above zero are listed. That is
    // why one row is expected below although two lots match the material.
    TSclOptions o;
    o.Rows = TLotRows::All;
    const TStockSql b = BuildSclSql(f, o, {}, Db()->Dialect());
    TQuery q(Db());
    PrepareStatement(q, b.Sql, b.Params);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("PAR_NO").AsString(), S(old));
    // Opening and closing are both 7: the only line is dated 01.02, before the start, and nothing
    // moved in the period.
    EXPECT_DOUBLE_EQ(q.FieldByName("SUMDEBGIV1").AsFloat(), 7);
    EXPECT_DOUBLE_EQ(q.FieldByName("SUMDEBGIV2").AsFloat(), 7);
    // There must be no second row: the other lot received 5 and issued 5, so its closing is 0.
    q.Next();
    EXPECT_TRUE(q.Eof());

    // The closings are 7 and 0, which tells all six relations apart except "> 0" from "<> 0". Text
    // that is not one of the known relations gives no rows, instead of being put into the
    // statement or ignored.
    const struct
    {
        const char* relation;
        QStringList lots;
    } relations[] = {{"> 0", L({old})},      {"<> 0", L({old})},  {"< 0", {}},
                     {"= 0", L({zero})},     {"<= 0", L({zero})}, {">= 0", L({old, zero})},
                     {"> 0; drop table", {}}};
    for (const auto& r : relations) {
        o.Relation = QLatin1String(r.relation);
        // Both sides are sorted as text because only the set of lots matters here, not the order
        // in which they are listed.
        QStringList got = Column(BuildSclSql(f, o, {}, Db()->Dialect()), "PAR_NO");
        got.sort();
        QStringList want = r.lots;
        want.sort();
        EXPECT_EQ(got, want) << r.relation;
    }
    o.Relation = "> 0";
    // The two conditions exclude each other on this data: the lot with a balance did not move, and
    // the lot that moved has no balance.
    o.Rows = TLotRows::WithMovement;
    EXPECT_TRUE(Column(BuildSclSql(f, o, {}, Db()->Dialect()), "PAR_NO").isEmpty());
    // Without the balance condition the movement alone decides, so the lot with closing 0 appears
    // here and the older one under "without movement".
    o.OnlyWithBalance = false;
    EXPECT_EQ(Column(BuildSclSql(f, o, {}, Db()->Dialect()), "PAR_NO"), L({zero}));
    o.Rows = TLotRows::WithoutMovement;
    EXPECT_EQ(Column(BuildSclSql(f, o, {}, Db()->Dialect()), "PAR_NO"), L({old}));
    // An empty start date: no period, the whole history, not a failure.
    f.DateSText.clear();
    // Over the whole history the closings are still 7 and 0, so with the balance condition back on
    // only the older lot is listed.
    o.Rows = TLotRows::All;
    o.OnlyWithBalance = true;
    EXPECT_EQ(Column(BuildSclSql(f, o, {}, Db()->Dialect()), "PAR_NO"), L({old}));
}

// The stock by lots of every store, walked in the order of the names or of the lots, sums each
// lot's lines as it reads the lot; in any other order all lines are grouped by lot first. Both
// give the same rows, with the payment form and the period's bounds applied to each lot's lines.
TEST_P(TOsfsSql, StockByLotsOfAllStoresSummedLotByLot)
{
    // This lot has lines before the start, inside the period, of form 121 and after the end, so a
    // bound or form condition missing from the per-lot sums changes at least one expected number.
    const qint64 gloves = AddLot(Gloves, 12, 3);
    AddLine(Gloves, gloves, 7, QVariant(), QVariant(), 12, 0, 0, 120, QDate(2026, 2, 1));
    AddLine(Gloves, gloves, QVariant(), 2, QVariant(), 12, 31, 0, 120, QDate(2026, 3, 11));
    AddLine(Gloves, gloves, 1, QVariant(), QVariant(), 12, 0, 0, 121, QDate(2026, 3, 11));
    AddLine(Gloves, gloves, 3, QVariant(), QVariant(), 12, 0, 0, 120, QDate(2026, 3, 25));
    const qint64 unused = AddLot(Gloves, 11, 4); // no lines at all

    using TSums = std::map<QString, QList<double>>;
    // Collects the four figures under the lot's key. The map drops the row order on purpose, so
    // that results sorted in different ways can be compared.
    const auto sums = [this](const TOsfsFilter& f, const TSclOptions& o, const TOsfsOrder& order) {
        const TStockSql b = BuildSclSql(f, o, order, Db()->Dialect());
        TQuery q(Db());
        PrepareStatement(q, b.Sql, b.Params);
        q.Open();
        TSums out;
        for (; !q.Eof(); q.Next())
            out[q.FieldByName("PAR_NO").AsString()] = {
                q.FieldByName("SUMDEBGIV1").AsFloat(), q.FieldByName("SUMDEB").AsFloat(),
                q.FieldByName("SUMGIV").AsFloat(), q.FieldByName("SUMDEBGIV2").AsFloat()};
        return out;
    };
    const struct
    {
        const char* name;
        bool period, hidden;
        QList<double> gloves; // opening, received, issued, closing
        QList<double> fixtureLot;
    } cases[] = {
        {"period", true, false, {7, 0, 2, 5}, {10, 0, 5, 5}},
        {"period, hidden form shown", true, true, {7, 1, 2, 6}, {10, 0, 5, 5}},
        {"no period: the whole history", false, false, {0, 10, 2, 8}, {0, 10, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOsfsFilter f;
        // The dates are filled in even when the period is off, so the last case also shows that
        // they are ignored then.
        f.ByDate = c.period, f.DateSText = "10.03.2026", f.DateFText = "20.03.2026";
        f.ShowHidden = c.hidden;
        TSclOptions o;
        o.Rows = TLotRows::All;
        o.OnlyWithBalance = false;
        const TSums walked = sums(f, o, {});
        EXPECT_EQ(walked.at(S(gloves)), c.gloves);
        EXPECT_EQ(walked.at(S(Lot)), c.fixtureLot);
        // A lot without lines must still be listed, with zeros and not empty values; at() throws
        // if it is missing, which fails the test.
        EXPECT_EQ(walked.at(S(unused)), QList<double>({0, 0, 0, 0}));
        EXPECT_EQ(sums(f, o, {QStringLiteral("PAR_NO")}), walked);
        // Sorting by this field takes the grouped form of the statement, so equality here ties the
        // two forms together; the default order and PAR_NO use the lot-by-lot form.
        EXPECT_EQ(sums(f, o, {QStringLiteral("PAR_STF_PRC")}), walked);
        o.OnlyWithBalance = true; // "> 0"
        TSums positive = walked;
        // The expected rows are derived from the full result by dropping those whose closing, the
        // fourth figure, is not above zero. The unused lot goes this way.
        std::erase_if(positive, [](const auto& row) { return row.second[3] <= 0; });
        EXPECT_EQ(sums(f, o, {}), positive);
    }
}

TEST_P(TOsfsSql, LotTurnoverModes)
{
    // A lot without lines next to the fixture's lot, which has three. The modes are told apart by
    // these two.
    const qint64 empty = AddLot(Gloves, 12, 3);
    TOsfsFilter f;
    EXPECT_EQ(Column(BuildParTurnoverSql(f, TParRows::Empty), "PAR_NO"), L({empty}));
    EXPECT_EQ(Column(BuildParTurnoverSql(f, TParRows::All), "PAR_NO").size(), 2);
    // The lot's last lines are from 12.03. The course line of 13.03 is inside the period but
    // belongs to no lot, so it must not count as movement of one.
    f.ByDate = true, f.DateSText = "13.03.2026", f.DateFText = "20.03.2026";
    EXPECT_TRUE(Column(BuildParTurnoverSql(f, TParRows::WithMovement), "PAR_NO").isEmpty());
    f.DateSText = "01.03.2026";
    const TStockSql b = BuildParTurnoverSql(f, TParRows::WithMovement);
    TQuery q(Db());
    PrepareStatement(q, b.Sql, b.Params);
    q.Open();
    ASSERT_FALSE(q.Eof());
    // In store 10 - 5 = 5, and on hand the 5 issued with nothing consumed from the lot.
    EXPECT_DOUBLE_EQ(q.FieldByName("SUMDEBGIV").AsFloat(), 5);
    EXPECT_DOUBLE_EQ(q.FieldByName("SUMGIVKRE").AsFloat(), 5);
    f.SearchKind = TOsfsSearch::ParCode, f.SearchText = S(Lot);
    EXPECT_EQ(Column(BuildParTurnoverSql(f, TParRows::WithMovement), "PAR_NO"), L({Lot}));
    // The lot number is not a number here, so the condition is dropped and the row stays, unlike a
    // text search, which would find nothing.
    f.SearchKind = TOsfsSearch::ParNo, f.SearchText = "abc";
    EXPECT_EQ(Column(BuildParTurnoverSql(f, TParRows::WithMovement), "PAR_NO"), L({Lot}));
    // Expiry marks at +3 and +4 days with the default 3.
    const QDate today(2026, 3, 10);
    // The last day of the margin is included: with 3 days, 13.03 is marked on 10.03 and 14.03 is
    // not.
    EXPECT_TRUE(ExpiryHighlighted(today.addDays(3), today, 3));
    EXPECT_FALSE(ExpiryHighlighted(today.addDays(4), today, 3));
}

// On PostgreSQL the turnover sheet of a period and the stock by lots sum each listed row's own
// lines (a lateral join), so that a sheet walked by name shows its first rows without a grouped
// pass over every line first: the same rows, columns and order as the statement SQLite runs
// (grouped, or summed per material for a period without an opening), under each kind of filter.
TEST_P(TOsfsTurnover, PostgresSumsPerRowGiveTheGroupedRows)
{
    if (Db()->Engine() != TEngine::PostgreSQL)
        return; // SQLite runs the grouped statement itself
    // Only the text of the statement is built for SQLite; it is then run on the same PostgreSQL
    // database, so both forms read the same lines and any difference comes from the SQL.
    const TDialect grouped(TEngine::SQLite);
    const qint64 lot = AddLot(Mat, 11, 4);
    // The lot has lines before the start, in the period, of form 121 and after the end, so each
    // part of the per-row sums has something to take or leave.
    AddLine(Mat, lot, 9, QVariant(), QVariant(), 11, 0, 0, 120, QDate(2026, 2, 20));
    AddLine(Mat, lot, QVariant(), 2, QVariant(), 11, 31, 0, 120, QDate(2026, 3, 11));
    AddLine(Mat, lot, QVariant(), 3, QVariant(), 11, 31, 0, 121, QDate(2026, 3, 12));
    AddLine(Mat, lot, 4, QVariant(), QVariant(), 11, 0, 0, 120, QDate(2026, 3, 28));
    const qint64 other = AddLot(Idle, 12, 2);
    AddLine(Idle, other, 6, QVariant(), QVariant(), 12, 0, 0, 120, QDate(2026, 3, 14));
    AddLot(Idle, 11, 1); // no lines
    // Joins all columns of each row by position, so a column added, dropped or moved in only one
    // of the two forms shows up as a difference.
    const auto rows = [&](const TStockSql& b) {
        QStringList out;
        TQuery q(Db());
        PrepareStatement(q, b.Sql, b.Params);
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < q.FieldCount(); ++i)
                row << q.Fields(i).AsString();
            out << row.join(u'|');
        }
        return out;
    };
    // Looks in PostgreSQL's plan for grouping by a column of the stock lines under the alias o.
    // Renaming that alias in the builders would make this find nothing and the checks below pass
    // without testing anything.
    const auto groupKeys = [&](const TStockSql& b) {
        return StatementPlanLines(Db(), b.Sql, b.Params)
            .join(u'\n')
            .contains(QStringLiteral("Group Key: o.osf_"), Qt::CaseInsensitive);
    };
    struct TCase
    {
        const char* name;
        std::function<void(TOsfsFilter&, TSvoOptions&, TSclOptions&)> set;
    };
    const QList<TCase> cases{
        {"all stores", [](auto&, auto&, auto&) {}},
        {"store", [](TOsfsFilter& f, auto&, auto&) { f.ByDiv = true, f.DivNo = 11; }},
        {"store, start date in the period",
         [](TOsfsFilter& f, TSvoOptions& o, auto&) {
             f.ByDiv = true, f.DivNo = 11, o.PlusDate = true;
         }},
        {"store from the inventory",
         [](TOsfsFilter& f, TSvoOptions& o, auto&) {
             f.ByDiv = true, f.DivNo = 11, o.UseInventory = true;
         }},
        {"room from the inventory",
         [](TOsfsFilter& f, TSvoOptions& o, auto&) {
             f.ByCab = true, f.CabNo = 31, o.UseInventory = true;
         }},
        {"hidden payment form left out",
         [](TOsfsFilter& f, auto&, auto&) { f.ShowHidden = false, f.ByDiv = true, f.DivNo = 11; }},
        {"material", [this](TOsfsFilter& f, auto&, auto&) { f.ByStf = true, f.StfNo = Mat; }},
        {"only rows with movement",
         [](auto&, TSvoOptions& o, TSclOptions& l) {
             o.Rows = TSvoRows::WithMovement, l.Rows = TLotRows::WithMovement;
         }},
        {"every lot, any balance", [](auto&, auto&, TSclOptions& l) { l.OnlyWithBalance = false; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOsfsFilter f;
        f.ByDate = true, f.DateSText = "10.03.2026", f.DateFText = "20.03.2026";
        // Form 121 is shown unless a case hides it, so its line takes part in most comparisons.
        f.ShowHidden = true;
        TSvoOptions o;
        o.Rows = TSvoRows::All;
        TSclOptions l;
        l.Rows = TLotRows::All;
        // Keeps the lots with a zero closing, such as the one without lines, so the two forms are
        // also compared on rows that have nothing to sum.
        l.Relation = QStringLiteral(">= 0");
        c.set(f, o, l);
        // Sorted by name and by key, since the order of the rows is part of what must agree.
        for (const TOsfsOrder& order :
             {TOsfsOrder{}, TOsfsOrder{QStringLiteral("STUFF_NO"), true}}) {
            const TStockSql svo = BuildSvoSql(f, o, order, Db()->Dialect());
            EXPECT_EQ(rows(svo), rows(BuildSvoSql(f, o, order, grouped)));
            EXPECT_FALSE(groupKeys(svo));
        }
        for (const TOsfsOrder& order : {TOsfsOrder{}, TOsfsOrder{QStringLiteral("PAR_NO"), true},
                                        TOsfsOrder{QStringLiteral("PAR_STF_PRC"), false}}) {
            const TStockSql scl = BuildSclSql(f, l, order, Db()->Dialect());
            const QStringList got = rows(scl);
            EXPECT_EQ(got, rows(BuildSclSql(f, l, order, grouped)));
            // Sorting by this field with neither a store nor a material chosen is the one
            // combination whose plan is not checked, because there the lines may be grouped first.
            // The rows are compared all the same.
            if (order.Field != u"PAR_STF_PRC" || f.ByDiv || f.ByStf) {
                EXPECT_FALSE(groupKeys(scl));
            }
        }
    }
}

// TEST_P only defines the test bodies; these two lines create the runs on the engines. A new
// parameterised fixture needs its own line here.
KV_INSTANTIATE_ENGINES(TOsfsSql);
KV_INSTANTIATE_ENGINES(TOsfsTurnover);

} // namespace
