// Measures the database layer against bare Qt SQL on the same engine and prints the ratios:
// opening a list and showing its first 100 rows through the grid model (against the bare
// LIMIT 100 statement of the same list), going to the last rows of the list, locating a key in
// an open list, and an upper-case prefix search on a name, over a table of 1,000,000 person-like
// rows with Cyrillic names. The layer's cases report the rows it holds in memory afterwards
// (counter "rows_in_memory"). SQLite with and without statistics always; PostgreSQL too when
// KARVELIN_TEST_PG names a server (in a schema of its own).
//
//   build/bench/bench_query [--benchmark_filter=...]
#include "bench/BenchData.h"
#include "bench/BenchReport.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"

#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

const int RowCount = BenchScaled(1000000);
const qint64 FarKey = std::max(1, RowCount * 7 / 10);
// The first 20 surnames and 6 first names of the shared lists.
const QStringList LastNames = BenchSurnames().mid(0, 20);
const QStringList FirstNames = BenchFirstNames().mid(0, 6);

const QString ListSql = QStringLiteral(
    "select PER_NO, PER_LAS_NAME, PER_FIR_NAME, PER_BIRTH, PER_SUM from PERSONS order by PER_NO");

// The upper-case prefix search as the windows write it: a range on the indexed upper-case column.
QString PrefixSql(TEngine engine)
{
    if (engine == TEngine::PostgreSQL)
        return QStringLiteral("select PER_NO, PER_LAS_NAME from PERSONS "
                              "where upper(PER_LAS_NAME) like :Prefix || '%' order by 2");
    return QStringLiteral("select PER_NO, PER_LAS_NAME from PERSONS "
                          "where PER_UP_NAME >= :Prefix and PER_UP_NAME < :Prefix || '\U0010FFFF' "
                          "order by PER_UP_NAME");
}

// The rows made on SQLite, through the batch, with the upper-case copy of the name its prefix
// search reads.
void InsertSQLite(TDatabase& db)
{
    db.StartTransaction();
    {
        TBenchBatch ins(db, QStringLiteral("insert into PERSONS"), 6);
        for (int i = 1; i <= RowCount; ++i) {
            const QString last = LastNames[i % LastNames.size()] + QString::number(i % 997);
            ins.Row({i, last, FirstNames[i % FirstNames.size()], last.toUpper(),
                     TDialect::StorageText(QDate(1950, 1, 1).addDays(i % 20000)), i * 0.25});
        }
    }
    db.Commit();
}

// The same rows made by the server itself.
void InsertPostgreSQL(TDatabase& db)
{
    const QString last = QStringLiteral("ARRAY['") + LastNames.join(QStringLiteral("','")) + "']";
    const QString first = QStringLiteral("ARRAY['") + FirstNames.join(QStringLiteral("','")) + "']";
    db.Exec(QStringLiteral("INSERT INTO PERSONS SELECT i, (%1)[1 + i %% 20] || (i %% 997), "
                           "(%2)[1 + i %% 6], DATE '1950-01-01' + (i %% 20000), i * 0.25 "
                           "FROM generate_series(1, %3) AS i")
                .arg(last, first)
                .arg(RowCount)
                .replace(QStringLiteral("%%"), QStringLiteral("%")));
}

// The table of its own (on SQLite with the upper-case name, on PostgreSQL an index on the
// expression), its rows and statistics; a table of the right size is kept.
void Generate(TDatabase& db)
{
    const bool sqlite = db.Engine() == TEngine::SQLite;
    db.Exec(sqlite
                ? QStringLiteral("CREATE TABLE IF NOT EXISTS PERSONS (PER_NO INTEGER PRIMARY KEY, "
                                 "PER_LAS_NAME TEXT, PER_FIR_NAME TEXT, PER_UP_NAME TEXT, "
                                 "PER_BIRTH TEXT, PER_SUM REAL)")
                : QStringLiteral("CREATE TABLE IF NOT EXISTS PERSONS (PER_NO BIGINT PRIMARY KEY, "
                                 "PER_LAS_NAME VARCHAR(60), PER_FIR_NAME VARCHAR(60), "
                                 "PER_BIRTH TIMESTAMP(0), PER_SUM NUMERIC)"));
    if (BenchTableHas(db, QStringLiteral("PERSONS"), RowCount))
        return;
    if (sqlite) {
        db.Exec(QStringLiteral("DELETE FROM PERSONS"));
        InsertSQLite(db);
        db.Exec(
            QStringLiteral("CREATE INDEX IF NOT EXISTS IND_PER_UP_NAME ON PERSONS (PER_UP_NAME)"));
    } else {
        db.Exec(QStringLiteral("TRUNCATE PERSONS"));
        InsertPostgreSQL(db);
        db.Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IND_PER_UP_NAME ON PERSONS "
                               "(upper(PER_LAS_NAME) text_pattern_ops)"));
    }
    AnalyzeBenchTables(db, {QStringLiteral("PERSONS")});
}

TDatabase& Db(TBenchEngine engine)
{
    static const TBenchSource source{QStringLiteral("query"),
                                     QStringLiteral("query.db"),
                                     QStringLiteral("kv_bench_query"),
                                     Generate,
                                     {}};
    return BenchDatabase(engine, source);
}

// A list case through the query class: every iteration opens the list and `use` reads it; the
// rows the layer holds in memory afterwards are the counter "rows_in_memory".
template <typename F> void LayerList(benchmark::State& state, F&& use)
{
    TDatabase& db = Db(BenchEngineOf(state));
    for (auto _ : state) {
        TQuery q(&db);
        q.SetSql(ListSql);
        q.Open();
        use(q);
        state.counters["rows_in_memory"] = double(q.RowsInMemory());
    }
}

// A bare case: every iteration `use` runs its statements on a query, forward only on SQLite.
template <typename F> void BareList(benchmark::State& state, F&& use)
{
    TDatabase& db = Db(BenchEngineOf(state));
    for (auto _ : state) {
        QSqlQuery q(db.Handle());
        q.setForwardOnly(db.Engine() == TEngine::SQLite);
        use(q);
    }
}

// --- open a list and show its first 100 rows ----------------------------------------------------

void OpenFirst100_Layer(benchmark::State& state)
{
    LayerList(state, [](TQuery& q) {
        TQueryModel model(&q, nullptr, 100);
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c)));
    });
}

void OpenFirst100_Bare(benchmark::State& state)
{
    BareList(state, [](QSqlQuery& q) {
        q.exec(ListSql + QStringLiteral(" LIMIT 100"));
        for (int r = 0; r < 100 && q.next(); ++r)
            for (int c = 0; c < 5; ++c)
                benchmark::DoNotOptimize(q.value(c).toString());
    });
}

// --- the last 100 rows of the list (Ctrl+End in a grid) --------------------------------------

void Last100_Layer(benchmark::State& state)
{
    LayerList(state, [](TQuery& q) {
        q.Last();
        for (int r = 0; r < 100; ++r) {
            benchmark::DoNotOptimize(q.FieldByName(QStringLiteral("PER_LAS_NAME")).AsString());
            q.Prior();
        }
    });
}

void Last100_Bare(benchmark::State& state)
{
    BareList(state, [](QSqlQuery& q) {
        q.exec(QStringLiteral("select count(*) from PERSONS"));
        q.next();
        q.exec(QStringLiteral("select PER_NO, PER_LAS_NAME, PER_FIR_NAME, PER_BIRTH, PER_SUM "
                              "from PERSONS order by PER_NO desc LIMIT 100"));
        for (int r = 0; r < 100 && q.next(); ++r)
            benchmark::DoNotOptimize(q.value(1).toString());
    });
}

// --- locate a key ----------------------------------------------------------------------------
// The layer locates in an open list (the reopen-and-locate of every list window); bare SQL
// fetches the one row by its key.

void LocateKey_Layer(benchmark::State& state)
{
    LayerList(state, [&state](TQuery& q) {
        if (!q.Locate(QStringLiteral("PER_NO"), double(state.range(1))))
            state.SkipWithError("key not found");
    });
}

void LocateKey_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    for (auto _ : state) {
        QSqlQuery q(db.Handle());
        q.prepare(QStringLiteral("select PER_NO, PER_LAS_NAME, PER_FIR_NAME, PER_BIRTH, PER_SUM "
                                 "from PERSONS where PER_NO = ?"));
        q.addBindValue(qint64(state.range(1)));
        q.exec();
        if (!q.next())
            state.SkipWithError("key not found");
    }
}

// --- upper-case prefix search ------------------------------------------------------------------

void PrefixSearch_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TEngine engine = db.Engine();
    for (auto _ : state) {
        TQuery q(&db);
        q.SetSql(PrefixSql(engine));
        q.SetParam(QStringLiteral("Prefix"), QStringLiteral("ИВАНОВ12"));
        q.Open();
        TQueryModel model(&q);
        benchmark::DoNotOptimize(model.data(model.index(0, 1)));
    }
}

void PrefixSearch_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TEngine engine = db.Engine();
    QString sql = PrefixSql(engine);
    sql.replace(QStringLiteral(":Prefix"), QStringLiteral("?"));
    for (auto _ : state) {
        QSqlQuery q(db.Handle());
        q.setForwardOnly(engine == TEngine::SQLite);
        q.prepare(sql);
        for (int i = 0; i < sql.count(u'?'); ++i)
            q.addBindValue(QStringLiteral("ИВАНОВ12"));
        q.exec();
        for (int r = 0; r < 256 && q.next(); ++r)
            benchmark::DoNotOptimize(q.value(1).toString());
    }
}

// Records each run's time ("OpenFirst100/Layer/<engine>[/<key>]") for the table of the ratios
// and targets printed after the console report.
class TRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const QStringList parts = QString::fromStdString(r.benchmark_name()).split(u'/');
            if (parts.size() < 3)
                continue;
            std::string what = parts[0].toStdString();
            if (parts.size() > 3)
                what += " " + parts[3].toStdString();
            BenchMillis()[std::string(BenchEngineName(TBenchEngine(parts[2].toInt()))) + " | " +
                          what + " | " + parts[1].toLower().toStdString()] =
                r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void Register()
{
    using TCase = void (*)(benchmark::State&);
    const std::pair<const char*, TCase> cases[] = {{"OpenFirst100/Layer", OpenFirst100_Layer},
                                                   {"OpenFirst100/Bare", OpenFirst100_Bare},
                                                   {"Last100/Layer", Last100_Layer},
                                                   {"Last100/Bare", Last100_Bare}};
    for (int64_t e : BenchEngineArgs()) {
        const auto unit = benchmark::kMillisecond;
        for (const auto& [name, run] : cases)
            benchmark::RegisterBenchmark(name, run)->Args({e})->Unit(unit);
        for (int64_t key : {int64_t(1000), int64_t(FarKey)}) {
            benchmark::RegisterBenchmark("LocateKey/Layer", LocateKey_Layer)
                ->Args({e, key})
                ->Unit(unit);
            benchmark::RegisterBenchmark("LocateKey/Bare", LocateKey_Bare)
                ->Args({e, key})
                ->Unit(unit);
        }
        benchmark::RegisterBenchmark("PrefixSearch/Layer", PrefixSearch_Layer)
            ->Args({e})
            ->Unit(unit);
        benchmark::RegisterBenchmark("PrefixSearch/Bare", PrefixSearch_Bare)->Args({e})->Unit(unit);
    }
}

} // namespace

int main(int argc, char** argv)
{
    TRatioReporter reporter;
    return RunBenchMain(
        argc, argv, "engine | case", 40,
        [] {
            SetBenchTargets({{"OpenFirst100", FirstRowsTarget},
                             {"Last100", FirstRowsTarget},
                             {"LocateKey*", FirstRowsTarget},
                             {"PrefixSearch", KeystrokeTarget}});
            Register();
        },
        {}, nullptr, &reporter);
}
