// The registry of records and the standards control at the size of a large clinic: the records
// benchmark's card entries (2,000,000 NOTES, 5,000,000 ORDPAS) and 1,000,000 courses with
// 1,000,000 diagnoses and 5,000,000 service lines over the same ten years. Through the
// statement builders, the query class and the grid model: the registry's default period (today
// and tomorrow), all its records, each filter, a record's value table, the state-query dialog's
// list and values, a month's summaries by standards and by specialists and the month's detail
// list. Each beside the bare Qt SQL of the same statement, with the ratios printed at the end.
// SQLite always; PostgreSQL too when KARVELIN_TEST_PG names a server (in a schema of its own).
// KARVELIN_BENCH_SCALE (default 1) scales every count.
//
//   build/bench/bench_registry [--benchmark_filter=...]
#include "bench/BenchLists.h"
#include "bench/BenchReport.h"
#include "bench/RecordsBenchData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "records/registry/NotsData.h"
#include "records/standards/OdisData.h"
#include "schema/ProgramIndexes.h"

#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

const int OrderCount = BenchScaled(1000000);
const int DiagnosisLines = BenchScaled(1000000);
const int ServiceLines = BenchScaled(5000000);
constexpr int DiagnosisCount = 500;
constexpr int Doctors = 50;

// The registry's "today": the last day of the data.
QDate LastDay()
{
    return Start.addDays(Days - 1);
}

void GenerateCourses(TDatabase& db)
{
    if (BenchTableHas(db, QStringLiteral("ORDJOB"), ServiceLines))
        return;
    const QStringList tables = {"ORDERS", "ORDDIA", "ORDJOB", "DIAGNOSES", "JOBDIA", "DIALIS"};
    RemakeBenchTables(db, tables);
    db.StartTransaction();
    {
        TBatch d(db, QStringLiteral("insert into DIAGNOSES (DIA_NO, DIA_CODE, DIA_TEXT)"), 3);
        TBatch j(db,
                 QStringLiteral("insert into JOBDIA (JDI_NO, JDI_DIA_NO, JDI_JOB_NO, "
                                "JDI_JOB_QNT)"),
                 4);
        TBatch g(db, QStringLiteral("insert into DIALIS (DIL_DLI_NO, DIL_DIA_NO)"), 2);
        for (int i = 1; i <= DiagnosisCount; ++i) {
            d.Row({i, QStringLiteral("D%1").arg(i), QStringLiteral("Диагноз %1").arg(i)});
            for (int k = 0; k < 3; ++k)
                j.Row({i * 3 + k, i, 1 + k, 1 + (i + k) % 3});
            g.Row({1 + i % 10, i});
        }
        TBatch o(db, QStringLiteral("insert into ORDERS (ORD_NO, ORD_PMT_NO, ORD_ORG_NO)"), 3);
        for (int i = 1; i <= OrderCount; ++i)
            o.Row({i, i % 50 == 0 ? 121 : 120, i % 20});
    }
    {
        TBatch a(db,
                 QStringLiteral("insert into ORDDIA (ODI_NO, ODI_DIA_NO, ODI_PAT_NO, ODI_DOC_NO, "
                                "ODI_ORD_NO, ODI_DATE)"),
                 6);
        for (int i = 1; i <= DiagnosisLines; ++i) {
            const int order = 1 + (i * 7) % OrderCount;
            a.Row({i, 1 + (i * 13) % DiagnosisCount, 1 + order % ClientCount, 1 + i % Doctors,
                   order, D(int(qint64(i) * Days / DiagnosisLines), i)});
        }
    }
    {
        TBatch s(db,
                 QStringLiteral("insert into ORDJOB (OJB_NO, OJB_DIA_NO, OJB_JOB_QNT, "
                                "OJB_ORD_NO, OJB_PAT_NO, OJB_DATE)"),
                 6);
        for (int i = 1; i <= ServiceLines; ++i) {
            const int line = 1 + (i - 1) / 5; // five services for each diagnosis line
            const int order = 1 + (line * 7) % OrderCount;
            s.Row({i, 1 + (line * 13) % DiagnosisCount, 1, order, 1 + order % ClientCount,
                   D(int(qint64(line) * Days / DiagnosisLines), line)});
        }
    }
    db.Commit();
    IndexBenchTables(db, tables);
    db.Exec(QStringLiteral("create index if not exists IND_ODI_ORD_NO on ORDDIA (ODI_ORD_NO)"));
    AnalyzeBenchTables(db, tables);
}

TDatabase& Db(TBenchEngine engine)
{
    // The records benchmark's data, with the courses added.
    static const TBenchSource source{QStringLiteral("registry"), QStringLiteral("registry.db"),
                                     QLatin1String(PgSchema),
                                     [](TDatabase& db) {
                                         Generate(db);
                                         GenerateCourses(db);
                                     },
                                     [](TDatabase& db) {
                                         if (!AddProgramIndexes(db).isEmpty())
                                             qFatal("the indexes could not be created");
                                     }};
    TDatabase& db = BenchDatabase(engine, source);
    SetMainDatabase(&db);
    return db;
}

// A filter within the registry's default period (today and tomorrow).
TNotsFilter InPeriod(TNotsFilter f)
{
    f.ByPeriod = true;
    f.From = LastDay();
    f.To = LastDay().addDays(1);
    return f;
}

TOdisFilter Month()
{
    TOdisFilter f;
    f.MainDivision = false;
    f.To = LastDay();
    f.From = LastDay().addDays(-30);
    return f;
}

struct TCase
{
    const char* Name;
    std::function<TSqlText()> Sql;
    const char* Key; // the list's unique key, for reading in pages
};

using TSetFilter = void (*)(TNotsFilter&);

// The filter of every record (of the default period when `period`), as `set` sets it further.
TNotsFilter Filter(bool period, TSetFilter set)
{
    TNotsFilter f = period ? InPeriod({}) : TNotsFilter();
    if (set)
        set(f);
    return f;
}

// The registry's list of such a filter.
TCase Notes(const char* name, bool period, TSetFilter set = nullptr)
{
    return {name, [=] { return NotsListSql(Filter(period, set)); }, "NOTE_NO"};
}

const std::vector<TCase>& Cases()
{
    static const std::vector<TCase> cases{
        Notes("registry, default period", true),
        Notes("registry, every record", false),
        Notes("registry, client", false,
              [](auto& f) {
                  f.ByClient = true;
                  f.PerNo = BigClient;
              }),
        Notes("registry, specialist", false,
              [](auto& f) {
                  f.ByDoc = true;
                  f.DocNo = 7;
              }),
        Notes("registry, type", false,
              [](auto& f) {
                  f.ByType = true;
                  f.PliNo = 1;
              }),
        Notes("registry, ID записи", false,
              [](auto& f) {
                  f.ById = true;
                  f.IdKind = 1;
                  f.IdText = QStringLiteral("12345");
              }),
        Notes("registry, classes Z and F", true, [](auto& f) { f.ClassZ = f.ClassF = true; }),
        {"record's value table", [] { return NotsOpaSql({}, BigNote); }, "OPA_NO"},
        {"value rows of a parameter in a period",
         [] {
             const TSetFilter set = [](auto& f) {
                 f.ByForm = false;
                 f.ByParameter = true;
                 f.PasNo = 5;
             };
             return NotsOpaSql(Filter(true, set), 0);
         },
         "OPA_NO"},
        {"state-query dialog, list", [] { return NotOpaSelListSql({}); }, "NOTE_NO"},
        {"state-query dialog, values", [] { return NotOpaSelValuesSql(BigNote); }, "OPA_NO"},
        {"standards summary, month", [] { return OdisSummarySql(Month()); }, "DIA_NO"},
        {"specialists summary, month", [] { return OdisDoctorsSql(Month()); }, "PER_NO"},
        {"detail list, month", [] { return OdisDetailSql(Month()); }, "ODI_NO"},
    };
    return cases;
}

void List_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TCase& c = Cases()[size_t(state.range(1))];
    const TSqlText sql = c.Sql();
    RecordMillis(
        state, c.Name, "layer",
        TimeLayerList(state, db, sql.Sql, sql.Params, FirstRows, {QString::fromLatin1(c.Key)}));
}

void List_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TCase& c = Cases()[size_t(state.range(1))];
    const TSqlText sql = c.Sql();
    RecordMillis(state, c.Name, "bare",
                 TimeBareList(state, db, sql.Sql, sql.Params, FirstRows, 0, TQuery::ToBindValue));
}

void Args(benchmark::internal::Benchmark* b)
{
    OnBenchEnginesAndCases(b, int(Cases().size()));
}

} // namespace

BENCHMARK(List_Layer)->Apply(Args);
BENCHMARK(List_Bare)->Apply(Args);

int main(int argc, char** argv)
{
    return RunBenchMain(
        argc, argv, "engine | case", 56,
        [] {
            SetBenchTargets({{"registry*", FirstRowsTarget},
                             {"record's value table", FirstRowsTarget},
                             {"value rows of a parameter in a period", FirstRowsTarget},
                             {"state-query dialog*", FirstRowsTarget},
                             {"standards summary, month", GridTarget},
                             {"specialists summary, month", GridTarget},
                             {"detail list, month", FirstRowsTarget}});
        },
        [] { SetMainDatabase(nullptr); });
}
