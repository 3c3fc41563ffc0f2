// The stock ledger at the size of a large clinic: 3,000,000 stock lines over three years (four
// fifths course materials, one fifth in 120,000 documents), 30,000 lots of 5,000 materials in 20
// stores, 300 rooms and 20,000 inventory rows, on the real schema with the program's own indexes.
// Through the lot pickers' statement builders, the query class and the grid model: the store lot
// picker filtered by store and material and unfiltered, the room picker, a search; the balances of
// a lot and of a material in a store; the repricing of a course and the binding of a receipt line
// to its lot; the stock overview's lists of a month (documents, movements, the turnover sheet
// from the lines and from the inventory, the stock by lots, the lot turnover); the
// requisition-invoice's lot list of a store and its one-click issue from a lot under "Контроль
// остатков" (the line counted and written under the lot's lock, the totals and the lot list read
// again). Each list beside the
// bare Qt SQL of the same statement, with the ratios and targets printed at the end. SQLite with
// and without statistics always; PostgreSQL too when KARVELIN_TEST_PG names a server (in a schema
// of its own). KARVELIN_BENCH_SCALE (default
// 1) scales every count; KARVELIN_BENCH_EXPLAIN ("sqlite", "pg", any other text: both) prints the
// overview statements' plans first (KARVELIN_BENCH_EXPLAIN_SQL=1: the statements' texts too).
//
//   build/bench/bench_stock [--benchmark_filter=...]
#include "bench/BenchData.h"
#include "bench/BenchLists.h"
#include "bench/BenchReport.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/LibData.h"
#include "schema/LotStock.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"
#include "warehouse/documents/OsbGiv.h"
#include "warehouse/documents/StockDocs.h"
#include "warehouse/ledger/OsfsData.h"
#include "warehouse/ledger/StockLine.h"
#include "warehouse/ledger/StockRoutines.h"
#include "warehouse/lots/ParSelSql.h"
#include "warehouse/overview/OsfsSql.h"

#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace {

const int LineCount = BenchScaled(3000000);
const int DocLineCount = LineCount / 5; // 600,000 lines in documents
const int DocCount = BenchScaled(120000);
const int LotCount = BenchScaled(30000);
const int StuffCount = BenchScaled(5000);
const int StoreCount = 20;
const int RoomCount = 300;
const int InventoryCount = BenchScaled(20000);
const int CourseCount = std::max(1, LineCount * 4 / 5 / 8); // eight materials per course
constexpr int FirstRows = 50;
const char* const PgSchema = "kv_bench_stock";
const QDate Start(2024, 1, 1);

using TBatch = TBenchBatch;

QString D(int day)
{
    return TDialect::StorageText(Start.addDays(day % (3 * 365)));
}

void Analyse(TDatabase& db);

void Generate(TDatabase& db)
{
    if (BenchTableHas(db, QStringLiteral("ORDSTF"), LineCount))
        return;
    RemakeBenchTables(db,
                      {"ORDSTF", "PARTY", "WARSTF", "OSFSBILLS", "STUFF", "UNITS", "CURRENCY",
                       "DIVISIONS", "CABINETS", "STFLIS", "STFLISTS", "TABLESS"},
                      SchemaSequenceStart);
    db.StartTransaction();
    TBatch(db, QStringLiteral("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA)"), 4)
        .Row(
            {153, QStringLiteral("PAR_NO"), QStringLiteral("PARTY"), QStringLiteral("PAR_NO_SEQ")});
    {
        TBatch c(db, QStringLiteral("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_RATE_USD)"),
                 3);
        c.Row({100, QStringLiteral("руб"), 1});
        c.Row({101, QStringLiteral("USD"), 90});
        TBatch u(db, QStringLiteral("insert into UNITS (UNIT_NO, UNIT_DENOTE)"), 2);
        u.Row({107, QStringLiteral("шт")});
        TBatch d(db, QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_CODE)"), 3);
        for (int i = 1; i <= StoreCount; ++i)
            d.Row({i, QStringLiteral("Склад %1").arg(i), QStringLiteral("С%1").arg(i)});
        TBatch r(db, QStringLiteral("insert into CABINETS (CAB_NO, CAB_NAME, CAB_CODE)"), 3);
        for (int i = 1; i <= RoomCount; ++i)
            r.Row({i, QStringLiteral("Кабинет %1").arg(i), QString::number(100 + i)});
        TBatch s(db,
                 QStringLiteral("insert into STUFF (STUFF_NO, STUFF_CODE, STUFF_NAME, STUFF_PRICE, "
                                "STUFF_UNIT_NO, STUFF_CUR_NO)"),
                 6);
        for (int i = 1; i <= StuffCount; ++i)
            s.Row({i, QStringLiteral("М-%1").arg(i), QStringLiteral("Материал %1").arg(i),
                   1 + i % 97, 107, i % 10 == 0 ? 101 : 100});
        TBatch p(db,
                 QStringLiteral("insert into PARTY (PAR_NO, PAR_CODE, PAR_STF_NO, PAR_DIV_NO, "
                                "PAR_STF_PRC, PAR_CUR_NO, PAR_PMT_NO, PAR_DATE_EX)"),
                 8);
        for (int i = 1; i <= LotCount; ++i)
            p.Row({i, QString::number(i), 1 + i % StuffCount, 1 + i % StoreCount, 1 + i % 97, 100,
                   i % 50 == 0 ? 121 : 120, D(i * 7)});
        TBatch w(
            db,
            QStringLiteral("insert into WARSTF (WSF_NO, WSF_DATE, WSF_STF_NO, WSF_GIVKRE_KIND, "
                           "WSF_WAR_NO, WSF_DEBGIV, WSF_GIVKRE, WSF_STF_PRC, WSF_PMT_NO)"),
            9);
        for (int i = 1; i <= InventoryCount; ++i)
            w.Row({i, D(i), 1 + i % StuffCount, QStringLiteral("И"), 1 + i % StoreCount, i % 40, 0,
                   1 + i % 97, 120});
        TBatch h(db,
                 QStringLiteral("insert into OSFSBILLS (OSB_NO, OSB_NUMBER, OSB_DATE, OSB_TYPE, "
                                "OSB_TO_DIV_NO, OSB_PMT_NO)"),
                 6);
        for (int i = 1; i <= DocCount; ++i)
            h.Row({i, QString::number(i), D(i),
                   i % 3 == 0 ? QStringLiteral("INP") : QStringLiteral("GIV"), 1 + i % StoreCount,
                   120});
    }
    TBatch l(db,
             QStringLiteral("insert into ORDSTF (OSF_NO, OSF_DATE, OSF_STF_NO, OSF_PAR_NO, "
                            "OSF_WAR_NO, OSF_CAB_NO, OSF_STF_DEB, OSF_STF_GIV, OSF_STF_KRE, "
                            "OSF_STF_PRC, OSF_STF_CUR_NO, OSF_PMT_NO, OSF_OSB_NO, OSF_ORD_NO, "
                            "OSF_PAT_NO)"),
             15);
    for (int i = 1; i <= LineCount; ++i) {
        const bool course = i > DocLineCount;
        const int lot = 1 + int((qint64(i) * 7919) % LotCount);
        const int stuff = course ? 1 + (i * 31) % StuffCount : 1 + lot % StuffCount;
        const int kind = i % 3; // documents: receipt, issue to a room, consumption in the room
        const QVariant none;
        l.Row({i, D(i / 3), stuff, course ? none : QVariant(lot), 1 + lot % StoreCount,
               course || kind != 0 ? QVariant(1 + lot % RoomCount) : none,
               !course && kind == 0 ? QVariant(10) : none,
               !course && kind == 1 ? QVariant(6) : none, course || kind == 2 ? QVariant(2) : none,
               1 + lot % 97, 100, 120, course ? none : QVariant(1 + (i - 1) % DocCount),
               course ? QVariant(1 + i % CourseCount) : none,
               course ? QVariant(i % 100000) : none});
    }
    l.Flush();
    db.Commit();
    IndexBenchTables(db, {"ORDSTF", "PARTY", "OSFSBILLS"});
    // Lots made by the benchmark draw keys after the generated ones.
    db.ResetSequence(QStringLiteral("PAR_NO_SEQ"), LotCount + 1);
    if (!EnsureStockIndexes(&db))
        qFatal("the stock indexes could not be created");
    Analyse(db);
}

// Statistics for the planners; on PostgreSQL the vacuum a database in service gets from its
// autovacuum too, so that index-only scans need not visit the rows.
void Analyse(TDatabase& db)
{
    AnalyzeBenchTables(db, {"ORDSTF", "PARTY", "WARSTF", "OSFSBILLS", "STUFF", "DIVISIONS"}, true);
}

int StockIndexCount(TDatabase& db)
{
    QSqlQuery q(db.Handle());
    const bool ok =
        q.exec(db.Engine() == TEngine::SQLite
                   ? QStringLiteral("select count(*) from sqlite_master where type = 'index' and "
                                    "upper(tbl_name) = 'ORDSTF'")
                   : QStringLiteral("select count(*) from pg_indexes where schemaname = "
                                    "current_schema() and upper(tablename) = 'ORDSTF'"));
    return ok && q.next() ? q.value(0).toInt() : 0;
}

// Data generated before the stock module's latest indexes gets them; the overview's documents
// list names their suppliers.
void PrepareStock(TDatabase& db)
{
    const int indexes = StockIndexCount(db);
    if (!EnsureStockIndexes(&db))
        qFatal("the stock indexes could not be created");
    if (StockIndexCount(db) != indexes)
        Analyse(db);
    EnsureBenchTables(db, {QStringLiteral("ORGANIZATIONS")});
    // Each lot's stock as stored, computed once over data made before it.
    EnsureLotStock(db);
    if (!LotStockKept(db))
        qFatal("the lots' stock could not be stored");
    // The stock lines' keys, which the one-click issue draws.
    QSqlQuery q(db.Handle());
    if (q.exec(QStringLiteral("select count(*) from TABLESS where TAB_NO = 143")) && q.next() &&
        q.value(0).toInt() == 0) {
        q.finish();
        q.exec(QStringLiteral("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) "
                              "values (143, 'OSF_NO', 'ORDSTF', 'OSF_NO_SEQ')"));
    }
    q.finish();
    if (q.exec(QStringLiteral("select max(OSF_NO) from ORDSTF")) && q.next()) {
        const qint64 next = q.value(0).toLongLong() + 1;
        q.finish();
        if (db.PeekSequenceValue(QStringLiteral("OSF_NO_SEQ")) < next)
            db.ResetSequence(QStringLiteral("OSF_NO_SEQ"), next);
    }
}

TDatabase& Db(TBenchEngine engine)
{
    static const TBenchSource source{QStringLiteral("stock"), QStringLiteral("stock.db"),
                                     QLatin1String(PgSchema), Generate, PrepareStock};
    TDatabase& db = BenchDatabase(engine, source);
    UseBenchMainDatabase(engine, db);
    return db;
}

// The list statements measured, by the second argument.
TStockSql Case(int64_t which)
{
    switch (which) {
    case 0: { // the store lot picker of a line: its store and material
        TParSelFilter f;
        f.ByDiv = true;
        f.DivNo = 1 + 1234 % StoreCount;
        f.ByStf = true;
        f.StfNo = 1 + 1234 % StuffCount;
        return BuildParSelSql(f);
    }
    case 1: // the store lot picker without filters
        return BuildParSelSql(TParSelFilter{});
    case 2: { // the room picker
        TParCabSelFilter f;
        f.CabNo = 17;
        return BuildParCabSelSql(f);
    }
    default: { // a search in the store lot picker of one store
        TParSelFilter f;
        f.ByDiv = true;
        f.DivNo = 3;
        f.SearchText = QStringLiteral("риал 12");
        return BuildParSelSql(f);
    }
    }
}
const char* CaseName(int64_t which)
{
    static const char* names[] = {"lots of store+material", "all lots", "room picker",
                                  "lot search"};
    return names[which];
}

void Picker_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TStockSql sql = Case(state.range(1));
    RecordMillis(state, CaseName(state.range(1)), "layer",
                 TimeLayerList(state, db, sql.Sql, sql.Params, FirstRows));
}

void Picker_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TStockSql sql = Case(state.range(1));
    RecordMillis(state, CaseName(state.range(1)), "bare",
                 TimeBareList(state, db, sql.Sql, sql.Params, FirstRows, 10));
}

// The stock overview's lists of one month (the last of the generated three years), through its
// statement builders, by the second argument.
TOsfsFilter OverviewMonth(bool store)
{
    TOsfsFilter f;
    f.ByDate = true;
    f.DateSText = Start.addDays(3 * 365 - 31).toString(QStringLiteral("dd.MM.yyyy"));
    f.DateFText = Start.addDays(3 * 365 - 1).toString(QStringLiteral("dd.MM.yyyy"));
    f.ByDiv = store;
    f.DivNo = 3;
    f.ShowHidden = true;
    return f;
}
TStockSql OverviewCase(int64_t which, const TDialect& dialect)
{
    TOsfsFilter f = OverviewMonth(true);
    switch (which) {
    case 0: // the documents of a month
        return BuildOsbListSql(OverviewMonth(false), {});
    case 1: // the movements of a month
        return BuildOsfListSql(OverviewMonth(false), false);
    case 2: // a search in the lot turnover of the month
        f.SearchText = QStringLiteral("риал 12");
        return BuildParTurnoverSql(f, TParRows::WithMovement);
    case 3: // the turnover sheet of a store, the opening from the lines
        return BuildSvoSql(f, {}, {}, dialect);
    case 4: { // the same from the inventory
        TSvoOptions o;
        o.UseInventory = true;
        return BuildSvoSql(f, o, {}, dialect);
    }
    case 5: { // the stock by lots of a store
        TSclOptions o;
        o.Rows = TLotRows::All;
        return BuildSclSql(f, o, {}, dialect);
    }
    case 6: // the lot turnover of a store with movement in the month
        return BuildParTurnoverSql(f, TParRows::WithMovement);
    case 7: // the turnover sheet without a store
        return BuildSvoSql(OverviewMonth(false), {}, {}, dialect);
    case 8: { // the stock by lots without a store
        TSclOptions o;
        o.Rows = TLotRows::All;
        return BuildSclSql(OverviewMonth(false), o, {}, dialect);
    }
    default: { // the movements of one material (the totals under the list)
        TOsfsFilter m = OverviewMonth(false);
        m.ByStf = true;
        m.StfNo = 1 + 1234 % StuffCount;
        return BuildOsfListSql(m, false);
    }
    }
}
const char* OverviewName(int64_t which)
{
    static const char* names[] = {"overview: documents of a month",
                                  "overview: movements of a month",
                                  "overview: lot turnover search",
                                  "overview: turnover sheet of a store",
                                  "overview: turnover sheet of a store, inventory",
                                  "overview: stock by lots of a store",
                                  "overview: lot turnover of a store",
                                  "overview: turnover sheet, all stores",
                                  "overview: stock by lots, all stores",
                                  "overview: movements of a material"};
    return names[which];
}

// First rows through the query class and the grid model (the material's movements: every row, as
// the totals walk them).
void Overview_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TStockSql sql = OverviewCase(state.range(1), db.Dialect());
    const bool all = state.range(1) == 9;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TQuery q(&db);
        SetBenchStatement(q, sql.Sql, sql.Params);
        q.Open();
        TQueryModel model(&q, nullptr, FirstRows);
        const int rows = all ? q.RecordCount() : std::min(FirstRows, model.rowCount());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < q.FieldCount(); ++c)
                benchmark::DoNotOptimize(q.Value(r, c));
        total += Since(start);
    }
    RecordMillis(state, OverviewName(state.range(1)), "layer", total);
}

void Overview_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TStockSql sql = OverviewCase(state.range(1), db.Dialect());
    const bool all = state.range(1) == 9;
    RecordMillis(state, OverviewName(state.range(1)), "bare",
                 TimeBareList(state, db, sql.Sql, sql.Params, all ? -1 : FirstRows, 10));
}

// With KARVELIN_BENCH_EXPLAIN set ("sqlite", "pg" or any other text for both), the plan of each
// overview and picker statement is printed before the measurements: SQLite's query plan,
// PostgreSQL's plan with the times of a real run.
void ExplainOverview(TBenchEngine bench)
{
    TDatabase& db = Db(bench);
    // The overview's statements, then the pickers'.
    for (int64_t which = 0; which < 14; ++which) {
        const TStockSql sql = which < 10 ? OverviewCase(which, db.Dialect()) : Case(which - 10);
        PrintBenchPlan(db, bench,
                       QString::fromUtf8(which < 10 ? OverviewName(which) : CaseName(which - 10)),
                       sql.Sql, sql.Params);
    }
}

// The balances of one lot and of one material in one store.
void Balances(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const bool lot = state.range(1) == 0;
    const QString sql =
        lot ? QStringLiteral("select %1, %2 from ORDSTF where OSF_PAR_NO = :Key")
                  .arg(StockBalance::Store(), StockBalance::OnHand())
            : QStringLiteral(
                  "select %1, %2 from ORDSTF where OSF_STF_NO = :Key and OSF_WAR_NO = :War")
                  .arg(StockBalance::Store(), StockBalance::OnHand());
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TQuery q(&db);
        q.SetSql(sql);
        q.SetParam(QStringLiteral("Key"), 1 + (i * 37) % (lot ? LotCount : StuffCount));
        if (!lot)
            q.SetParam(QStringLiteral("War"), 1 + i % StoreCount);
        q.Open();
        benchmark::DoNotOptimize(q.Fields(0).AsFloat());
        total += Since(start);
        ++i;
    }
    RecordMillis(state, lot ? "lot balance" : "material balance in a store", "layer", total);
}

// The writes: a course repriced, a receipt line bound to its lot; each undone afterwards.
void Writes(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const bool reprice = state.range(1) == 0;
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        db.StartTransaction();
        const auto start = std::chrono::steady_clock::now();
        if (reprice)
            ChgStfPrice(1 + (i * 13) % CourseCount, 101);
        else
            FindOrCreateReceiptLot(&db, QDate(2026, 1, 5), 120, 100, 1 + (i * 3) % 97 + 0.000001,
                                   1 + (i * 11) % StuffCount, 1 + i % StoreCount,
                                   3 * (1 + i % 1000));
        total += Since(start);
        db.Rollback();
        ++i;
    }
    RecordMillis(state, reprice ? "ChgStfPrice of a course" : "FindOrCreateReceiptLot", "layer",
                 total);
}

// The requisition-invoice's lot list of a store as the window reads it after every line (whole:
// it goes back to the lot it stood on), and the one-click issue of a unit from a lot of the store
// under "Контроль остатков" with what follows it in the window: the document's totals and the
// lot list read again. Each issue is undone afterwards.
void Issue(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const bool list = state.range(1) == 0;
    const QString lotsSql = StoreLotsSql(QString(), QStringLiteral("STUFF_NAME, PAR_STF_PRC"));
    auto readLots = [&](int store) {
        TQuery q(&db);
        q.SetSql(lotsSql);
        q.SetParam(QStringLiteral("DivNo"), store);
        q.Open();
        int rows = 0;
        for (; !q.Eof(); q.Next())
            ++rows;
        benchmark::DoNotOptimize(rows);
    };
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        const int store = 1 + (i * 7) % StoreCount;
        if (list) {
            const auto start = std::chrono::steady_clock::now();
            readLots(store);
            total += Since(start);
        } else {
            TIssueLineDefaults d;
            d.Kind = TDistributionKind::Issue;
            d.Date = QDate(2026, 1, 5);
            d.OsbNo = 1 + (i * 13) % DocCount;
            d.WarNo = store;
            d.DocNo = 1;
            d.PmtNo = 120;
            d.CurNo = 100;
            d.Quantity = 0.001;
            d.ControlStock = true;
            {
                QSqlQuery lot(db.Handle());
                lot.prepare(QStringLiteral("select PAR_NO, PAR_STF_NO, PAR_STF_PRC from PARTY "
                                           "where PAR_DIV_NO = ? order by PAR_NO"));
                lot.addBindValue(store);
                lot.exec();
                for (int skip = i % 17; lot.next() && skip > 0; --skip) {
                }
                if (lot.isValid()) {
                    d.ParNo = lot.value(0).toDouble();
                    d.StfNo = lot.value(1).toDouble();
                    d.Prc = lot.value(2).toDouble();
                }
            }
            db.StartTransaction();
            const auto start = std::chrono::steady_clock::now();
            QString refusal;
            const double line = InsertIssueLine(&db, d, &refusal);
            benchmark::DoNotOptimize(DocumentTotals(&db, d.OsbNo, QStringLiteral("OSF_STF_GIV")));
            readLots(store);
            total += Since(start);
            // What was issued: the line of the lot with its quantity.
            QSqlQuery issued(db.Handle());
            issued.prepare(QStringLiteral("select OSF_STF_GIV, OSF_PAR_NO from ORDSTF where "
                                          "OSF_NO = ?"));
            issued.addBindValue(line);
            if (line == 0 || !issued.exec() || !issued.next() ||
                std::abs(issued.value(0).toDouble() - d.Quantity) > 1e-9 ||
                issued.value(1).toDouble() != d.ParNo) {
                state.SkipWithError(
                    ("the one-click issue stored no line of its quantity: " + refusal.toStdString())
                        .c_str());
                db.Rollback();
                break;
            }
            issued.finish();
            ReleaseHeldLots(&db);
            db.Rollback();
        }
        ++i;
    }
    RecordMillis(state, list ? "issue: lot list of a store" : "issue: one click from a lot",
                 "layer", total);
}

} // namespace

BENCHMARK(Picker_Layer)->Apply(OnBenchEnginesWith<4>);
BENCHMARK(Picker_Bare)->Apply(OnBenchEnginesWith<4>);
BENCHMARK(Overview_Layer)->Apply(OnBenchEnginesWith<10>);
BENCHMARK(Overview_Bare)->Apply(OnBenchEnginesWith<10>);
BENCHMARK(Balances)->Apply(OnBenchEnginesWith<2>);
BENCHMARK(Writes)->Apply(OnBenchEnginesWith<2>);
BENCHMARK(Issue)->Apply(OnBenchEnginesWith<2>);

int main(int argc, char** argv)
{
    return RunBenchMain(
        argc, argv, "engine | case", 66,
        [] {
            for (TBenchEngine e :
                 {TBenchEngine::SQLite, TBenchEngine::SQLiteNoStats, TBenchEngine::PostgreSQL})
                if (BenchExplains(e))
                    ExplainOverview(e);
            SetBenchTargets({{"lots of store+material", FirstRowsTarget},
                             {"all lots", FirstRowsTarget},
                             {"room picker", FirstRowsTarget},
                             {"lot search", KeystrokeTarget},
                             {"overview: documents of a month", FirstRowsTarget},
                             {"overview: movements of a month", FirstRowsTarget},
                             {"overview: lot turnover search", KeystrokeTarget},
                             {"overview: turnover sheet*", GridTarget},
                             {"overview: stock by lots*", GridTarget},
                             {"overview: lot turnover of a store", GridTarget},
                             {"overview: movements of a material", GridTarget},
                             {"ChgStfPrice of a course", SaveTarget},
                             {"FindOrCreateReceiptLot", SaveTarget},
                             {"issue: lot list of a store", GridTarget},
                             {"issue: one click from a lot", SaveTarget}});
        },
        ReleaseBenchMainDatabase);
}
