// Each lot's stored stock: kept by the lines' triggers through inserts, changes, moves, deletes and
// a rollback; computed once for a database made before it; the requisition-invoice's lot list
// read from it (the same rows as the sums of the lines gave, its ties by the lot's key); the
// issue documents' lot lists naming the store as their line grids do.
#include "schema/LotStock.h"
#include "OrphanRows.h"
#include "StockFixture.h"
#include "TestSql.h"
#include "TestUi.h"
#include "core/db/Query.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"
#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/StockDocs.h"

#include <QHeaderView>
#include <QTableView>

namespace {

struct TStock
{
    double Deb = 0, Giv = 0, Kre = 0;
    int Lines = 0;
    bool operator==(const TStock&) const = default;
};

void PrintTo(const TStock& s, std::ostream* os)
{
    *os << "{" << s.Deb << ", " << s.Giv << ", " << s.Kre << ", " << s.Lines << " lines}";
}

class TLotStock : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        if (HasFatalFailure())
            return;
        Bandage = AddStuff(QStringLiteral("Бинт"), 2);
        A = AddLot(Bandage, 11, 3);
        B = AddLot(Bandage, 11, 3);
    }

    TStock Stored(qint64 lot)
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select PST_DEB, PST_GIV, PST_KRE, PST_LINES from PARSTOCK where "
                                "PST_PAR_NO = :Par"));
        q.SetParam(QStringLiteral("Par"), lot);
        q.Open();
        if (q.Eof())
            return {-1, -1, -1, -1}; // no row at all
        return {q.Fields(0).AsFloat(), q.Fields(1).AsFloat(), q.Fields(2).AsFloat(),
                q.Fields(3).AsInteger()};
    }
    int StoredRows() { return Count("select count(*) from PARSTOCK"); }

    qint64 Bandage = 0, A = 0, B = 0;
};

// Every way a line moves a lot's stock, step by step: the stored sums and count of both lots
// follow, a line without lot (none or 0) stores nothing, and a rolled back line leaves nothing.
TEST_P(TLotStock, StoredStockFollowsEveryChangeOfTheLines)
{
    qint64 received = 0, issued = 0, consumed = 0;
    struct TStep
    {
        const char* Name;
        std::function<void()> Run;
        TStock A, B;
    };
    const TStock none{-1, -1, -1, -1};
    const QList<TStep> steps = {
        {"received",
         [&] { received = AddLine(Bandage, A, 10, QVariant(), QVariant()); },
         {10, 0, 0, 1},
         none},
        {"issued, nothing consumed",
         [&] { issued = AddLine(Bandage, A, QVariant(), 3, QVariant()); },
         {10, 3, 0, 2},
         none},
        {"consumed",
         [&] { consumed = AddLine(Bandage, A, QVariant(), QVariant(), 1.5); },
         {10, 3, 1.5, 3},
         none},
        {"lines without lot",
         [&] {
             AddLine(Bandage, 0, 5, QVariant(), QVariant());
             Exec("update ORDSTF set OSF_PAR_NO = 0 where OSF_PAR_NO is null");
         },
         {10, 3, 1.5, 3},
         none},
        {"issued quantity changed",
         [&] { Exec("update ORDSTF set OSF_STF_GIV = 4 where OSF_NO = :No", Key("No", issued)); },
         {10, 4, 1.5, 3},
         none},
        {"issue moved to the other lot",
         [&] {
             Exec("update ORDSTF set OSF_PAR_NO = :B where OSF_NO = :No",
                  {{QStringLiteral("B"), B}, {QStringLiteral("No"), issued}});
         },
         {10, 0, 1.5, 2},
         {0, 4, 0, 1}},
        {"receipt moved with a new quantity",
         [&] {
             Exec("update ORDSTF set OSF_PAR_NO = :B, OSF_STF_DEB = 8 where OSF_NO = :No",
                  {{QStringLiteral("B"), B}, {QStringLiteral("No"), received}});
         },
         {0, 0, 1.5, 1},
         {8, 4, 0, 2}},
        {"consumption detached", // as "Открепить от партий" does
         [&] {
             Exec("update ORDSTF set OSF_PAR_NO = NULL where OSF_NO = :No", Key("No", consumed));
         },
         {0, 0, 0, 0},
         {8, 4, 0, 2}},
        {"issue deleted",
         [&] { Exec("delete from ORDSTF where OSF_NO = :No", Key("No", issued)); },
         {0, 0, 0, 0},
         {8, 0, 0, 1}},
        {"another column changed",
         [&] {
             Exec("update ORDSTF set OSF_DATE = :D, OSF_CAB_NO = 31", Key("D", QDate(2026, 4, 1)));
         },
         {0, 0, 0, 0},
         {8, 0, 0, 1}},
        {"a line rolled back",
         [&] {
             Db()->StartTransaction();
             AddLine(Bandage, B, QVariant(), 8, QVariant());
             EXPECT_EQ(Stored(B), (TStock{8, 8, 0, 2}));
             Db()->Rollback();
         },
         {0, 0, 0, 0},
         {8, 0, 0, 1}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Run();
        EXPECT_EQ(Stored(A), step.A);
        EXPECT_EQ(Stored(B), step.B);
        EXPECT_EQ(StoredRows(), (step.A.Lines >= 0 ? 1 : 0) + (step.B.Lines >= 0 ? 1 : 0));
        EXPECT_TRUE(LotStockFaults(*Db()).isEmpty())
            << LotStockFaults(*Db()).join(u'\n').toStdString();
    }
}

// A database made before the stored stock: the login adds it, computes it once from the lines, and
// from then on keeps it; a second time changes nothing.
TEST_P(TLotStock, ADatabaseMadeBeforeGetsItComputedOnce)
{
    if (Db()->Engine() == TEngine::PostgreSQL) {
        Exec("drop trigger PST_OSF_KEEP on ORDSTF");
    } else {
        for (const char* trigger : {"PST_OSF_INS", "PST_OSF_DEL", "PST_OSF_UPD"})
            Db()->Exec(QStringLiteral("drop trigger %1").arg(QLatin1String(trigger)));
    }
    Exec("drop table PARSTOCK");
    ASSERT_FALSE(LotStockKept(*Db()));
    AddLine(Bandage, A, 10, QVariant(), QVariant());
    AddLine(Bandage, A, QVariant(), 4, 1);
    AddLine(Bandage, B, 2.5, QVariant(), QVariant());

    EnsureSchemaAdditions(*Db());
    ASSERT_TRUE(LotStockKept(*Db()));
    EXPECT_EQ(Stored(A), (TStock{10, 4, 1, 2}));
    EXPECT_EQ(Stored(B), (TStock{2.5, 0, 0, 1}));
    AddLine(Bandage, B, QVariant(), 2, QVariant());
    EXPECT_EQ(Stored(B), (TStock{2.5, 2, 0, 2}));

    EnsureSchemaAdditions(*Db());
    EXPECT_EQ(Stored(B), (TStock{2.5, 2, 0, 2}));
    EXPECT_EQ(StoredRows(), 2);
    EXPECT_TRUE(LotStockFaults(*Db()).isEmpty());
}

// The invariant check names a lot whose stored stock differs from its lines, and a lot of lines
// with no stored row.
TEST_P(TLotStock, TheInvariantCheckNamesALotThatDiffers)
{
    BreaksInvariant(TInvariant::LotStock, "the stored stock is changed by hand to show the check");
    AddLine(Bandage, A, 10, QVariant(), QVariant());
    AddLine(Bandage, B, 3, QVariant(), QVariant());
    EXPECT_TRUE(LotStockFaults(*Db()).isEmpty());
    Exec("update PARSTOCK set PST_GIV = 1 where PST_PAR_NO = :A", Key("A", A));
    Exec("delete from PARSTOCK where PST_PAR_NO = :B", Key("B", B));
    const QStringList faults = LotStockFaults(*Db());
    ASSERT_EQ(faults.size(), 1);
    EXPECT_TRUE(faults[0].endsWith(QString::number(A) + QStringLiteral(", ") + QString::number(B)))
        << faults[0].toStdString();
}

// The list as it was before the stock was stored: every lot of the store with lines, its sums over
// its whole history, in the list's order and then by the lot's key.
QString SummedLotsSql(const QString& filter, const QString& order)
{
    return QStringLiteral(
               "select PAR_NO, COALESCE(SUM(OSF_STF_DEB), 0) SUM_DEB, COALESCE(SUM(OSF_STF_GIV), "
               "0) "
               "SUM_GIV, COALESCE(SUM(OSF_STF_DEB), 0) - COALESCE(SUM(OSF_STF_GIV), 0) SUM_AVAIL\n"
               "from PARTY, ORDSTF, STUFF, UNITS, CURRENCY\n"
               "where (PAR_NO = OSF_PAR_NO) and (PAR_STF_NO = STUFF_NO) and (PAR_CUR_NO = "
               "CURRENCY_NO) and (STUFF_UNIT_NO = UNIT_NO) and (PAR_DIV_NO = :DivNo)\n%1"
               "group by PAR_NO, PAR_CODE, PAR_DIV_NO, PAR_STF_NO, PAR_STF_PRC, STUFF_NO, "
               "STUFF_NAME, UNIT_DENOTE, CURRENCY_NO, CUR_DENOTE\n"
               "order by %2, PAR_NO")
        .arg(filter, order);
}

QStringList ListRows(TDatabase* db, const QString& sql, const QVariantMap& params)
{
    TQuery q(db);
    PrepareStatement(q, sql, params);
    QStringList rows;
    for (q.Open(); !q.Eof(); q.Next())
        rows << QStringLiteral("%1: %2 %3 %4")
                    .arg(q.FieldByName(QStringLiteral("PAR_NO")).AsString(),
                         QString::number(q.FieldByName(QStringLiteral("SUM_DEB")).AsFloat()),
                         QString::number(q.FieldByName(QStringLiteral("SUM_GIV")).AsFloat()),
                         QString::number(q.FieldByName(QStringLiteral("SUM_AVAIL")).AsFloat()));
    return rows;
}

// The stored list against the summed one, in each order the window gives it (its own, FIFO, LIFO,
// a title clicked) and with a search: the same rows with the same sums in the same order. Lots
// tie on material and price (made in the reverse of their keys' order); one lot's lines are all
// deleted, one has none, one lies in another store, one is used up.
TEST_P(TLotStock, TheLotListShowsWhatTheLinesSumTo)
{
    const qint64 gauze = AddStuff(QStringLiteral("Марля"), 1);
    const qint64 cotton = AddStuff(QStringLiteral("Вата"), 1);
    Exec("delete from PARTY");
    // Ties made in the reverse order of their keys.
    const qint64 tieHigh = 1500, tieLow = 1400;
    for (const qint64 lot : {tieHigh, tieLow, qint64(1450)})
        Exec("insert into PARTY (PAR_NO, PAR_CODE, PAR_STF_NO, PAR_DIV_NO, PAR_STF_PRC, "
             "PAR_PMT_NO, PAR_CUR_NO) values (:No, 'T', :Stf, 11, 4, 120, 100)",
             {{QStringLiteral("No"), lot}, {QStringLiteral("Stf"), gauze}});
    const qint64 cheap = AddLot(gauze, 11, 2);
    const qint64 cottonLot = AddLot(cotton, 11, 7);
    const qint64 usedUp = AddLot(cotton, 11, 6);
    const qint64 gone = AddLot(cotton, 11, 5);
    AddLot(cotton, 11, 5); // no lines
    const qint64 elsewhere = AddLot(gauze, 12, 4);
    AddLine(gauze, tieHigh, 5, 1.25, QVariant());
    AddLine(gauze, tieLow, 5, QVariant(), QVariant());
    AddLine(gauze, 1450, 2, 2, 1);
    BreaksInvariant(TInvariant::Stock, "lot cheap issues what it never received: the list shows "
                                       "it below zero");
    AddLine(gauze, cheap, QVariant(), 0.5, QVariant());
    AddLine(cotton, cottonLot, 7.5, 2.25, 1);
    AddLine(cotton, usedUp, 3, 3, QVariant());
    const qint64 goneLine = AddLine(cotton, gone, 4, QVariant(), QVariant());
    Exec("delete from ORDSTF where OSF_NO = :No", Key("No", goneLine));
    AddLine(gauze, elsewhere, 9, QVariant(), QVariant(), 12);

    struct TCase
    {
        const char* Order;
        const char* Filter;
        QVariant Search;
    };
    const TCase cases[] = {
        {"STUFF_NAME, PAR_STF_PRC", "", {}},
        {"STUFF_NAME ASC, PAR_NO ASC", "", {}},
        {"STUFF_NAME ASC, PAR_NO DESC", "", {}},
        {"SUM_GIV DESC", "", {}},
        {"STUFF_NAME, PAR_STF_PRC", "  and (UPPER(STUFF_NAME) like :Search)\n",
         QStringLiteral("%АРЛ%")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Order);
        const QString order = QString::fromLatin1(c.Order);
        const QString filter = QString::fromLatin1(c.Filter);
        QVariantMap params{{QStringLiteral("DivNo"), 11}};
        if (c.Search.isValid())
            params.insert(QStringLiteral("Search"), c.Search);
        const QStringList summed = ListRows(Db(), SummedLotsSql(filter, order), params);
        EXPECT_EQ(ListRows(Db(), StoreLotsSql(filter, order), params), summed);
        EXPECT_FALSE(summed.isEmpty());
    }
    // The ties by their keys in the window's own order.
    const QStringList lots =
        StatementColumn(Db(), StoreLotsSql(QString(), QStringLiteral("STUFF_NAME, PAR_STF_PRC")),
                        {{QStringLiteral("DivNo"), 11}}, QStringLiteral("PAR_NO"));
    EXPECT_EQ(lots, QStringList({QString::number(usedUp), QString::number(cottonLot),
                                 QString::number(cheap), QString::number(tieLow),
                                 QStringLiteral("1450"), QString::number(tieHigh)}));
}

// The issue documents' lot lists name the store by the code the line grid shows ("ОС"), not by
// its key; the consumption act's list of what the specialist holds too.
TEST_P(TLotStock, TheIssueDocumentsLotListsNameTheStore)
{
    RegisterRequisitionInvoice();
    RegisterConsumptionAct();
    RegisterWriteOffAct();
    StockState().Options.OurOrgNo = 51;
    AddLine(Bandage, A, 10, QVariant(), QVariant());
    AddLine(Bandage, A, QVariant(), 2, QVariant());
    Exec("update ORDSTF set OSF_DOC_NO = 62 where OSF_STF_GIV is not null");
    TScriptedModalRunner runner;
    double osb = 800;
    for (const char* type : {"GIV", "OUT", "GIO"}) {
        SCOPED_TRACE(type);
        ++osb;
        Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_NUMBER, OSB_DATE, OSB_FR_ORG_NO, "
             "OSB_TO_ORG_NO, OSB_FR_DIV_NO, OSB_TO_PER_NO, OSB_TO_PER_NAME, OSB_PMT_NO) values "
             "(:No, :Type, 'А-1', :D, 51, 51, 11, 62, 'Петров П.П.', 120)",
             {{QStringLiteral("No"), osb},
              {QStringLiteral("Type"), QLatin1String(type)},
              {QStringLiteral("D"), ServerNow().date()}});
        QStringList shown;
        runner.Queue([&](QDialog* d) {
            auto* f = static_cast<TOsbGivForm*>(d);
            EXPECT_TRUE(f->Lots().Locate(QStringLiteral("PAR_NO"), double(A)));
            QAbstractItemModel* m = f->LotsGrid->model();
            for (int col = 0; col < m->columnCount(); ++col)
                if (!f->LotsGrid->isColumnHidden(col) &&
                    m->headerData(col, Qt::Horizontal).toString() == QStringLiteral("Скл"))
                    shown << GridCellText(f->LotsGrid, f->Lots().RecNo() - 1, col);
            return 2;
        });
        OpenStockDocument(osb, nullptr);
        EXPECT_EQ(shown, QStringList({QStringLiteral("ОС")}));
    }
    EXPECT_TRUE(runner.AllUsed());
}

KV_INSTANTIATE_ENGINES(TLotStock);

} // namespace
