// The clients list at the size of a large clinic: 250,000 clients with Russian names, phones,
// addresses and card numbers on the real schema. Through the window's own statement builder, the
// query class and the grid model: the first rows of the list, the saldo total, and one keystroke
// of a name search (from the start and inside the name), a card-number search and a PIN search;
// each beside the bare Qt SQL of the same statement, with the ratios and targets printed at the
// end. SQLite with and without statistics always; PostgreSQL too when KARVELIN_TEST_PG names a
// server (in a schema of its own).
//
//   build/bench/bench_clients [--benchmark_filter=...]
#include "bench/BenchData.h"
#include "bench/BenchLists.h"
#include "bench/BenchReport.h"
#include "clients/list/PatientsData.h"
#include "clients/list/PatientsQuery.h"
#include "core/db/Database.h"
#include "schema/ProgramIndexes.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

const int ClientCount = BenchScaled(250000);
constexpr int FirstRows = 100;
const char* const PgSchema = "kv_bench_clients";

const QStringList& LastNames = BenchSurnames();
const QStringList& FirstNames = BenchFirstNames();
const QStringList Streets = {QStringLiteral("ул. Ленина"), QStringLiteral("пр. Мира"),
                             QStringLiteral("ул. Садовая"), QStringLiteral("ул. Лесная"),
                             QStringLiteral("наб. Речная")};

void Generate(TDatabase& db)
{
    if (BenchTableHas(db, QStringLiteral("PERSONS"), ClientCount))
        return;
    RemakeBenchTables(db, {QStringLiteral("PERSONS"), QStringLiteral("ORGANIZATIONS")});
    db.StartTransaction();
    {
        TBenchBatch org(db, QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME)"), 2);
        for (int i = 1; i <= 200; ++i)
            org.Row({i, QStringLiteral("ООО Организация %1").arg(i)});
        TBenchBatch per(db,
                        QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, "
                                       "PER_FIR_NAME, PER_BIRTH, PER_PHONE1, PER_ADDRESS1, "
                                       "PER_ADDRESS2, PER_NO_MED_MAP, PER_SALDO_RUB, PER_ORG_NO, "
                                       "PER_CLIENT, PER_PMT_NO)"),
                        13);
        for (int i = 1; i <= ClientCount; ++i) {
            const QString last =
                LastNames[i % LastNames.size()] + (i % 3 == 0 ? QStringLiteral("а") : QString());
            const QString first = FirstNames[(i / 7) % FirstNames.size()];
            per.Row({i + 10, last + u' ' + first + u' ' + QString::number(i % 9973), last, first,
                     TDialect::StorageText(QDate(1940, 1, 1).addDays(i % 25000)),
                     QStringLiteral("+7 9%1").arg(i * 7919 % 1000000000, 9, 10, QChar(u'0')),
                     Streets[i % Streets.size()] + QStringLiteral(", д. %1").arg(i % 150),
                     QString(), QStringLiteral("К-%1").arg(i, 7, 10, QChar(u'0')),
                     (i % 41) * 10.0 - 200.0, i % 200 + 1, QStringLiteral("Пациент"),
                     i % 50 == 0 ? 121 : 120});
        }
    }
    db.Commit();
    // The schema's own indexes of the clients.
    if (!AddProgramIndexes(db).isEmpty())
        qFatal("the clients indexes could not be created");
    AnalyzeBenchTables(db, {QStringLiteral("PERSONS")});
}

TDatabase& Db(TBenchEngine engine)
{
    static const TBenchSource source{QStringLiteral("clients"),
                                     QStringLiteral("clients.db"),
                                     QLatin1String(PgSchema),
                                     Generate,
                                     {}};
    return BenchDatabase(engine, source);
}

// The list states measured, by the second argument.
TPatListState Case(int64_t which)
{
    TPatListState s;
    switch (which) {
    case 1: // a name from its start, three letters typed
        s.SearchText = QStringLiteral("сол");
        break;
    case 2: // a name anywhere in it
        s.FromWordStart = false;
        s.SearchText = QStringLiteral("ксеев");
        break;
    case 3: // a card number (inside the column)
        s.Mode = TPatSearchMode::MedCard;
        s.SearchText = QStringLiteral("0123456");
        break;
    case 4: // a PIN
        s.Mode = TPatSearchMode::Pin;
        s.SearchText = QStringLiteral("123456");
        break;
    default: // the whole list
        break;
    }
    return s;
}
const char* CaseName(int64_t which)
{
    static const char* names[] = {"whole list", "name prefix", "name contains", "card number",
                                  "PIN"};
    return names[which];
}

void Record(benchmark::State& state, const std::string& kind, double totalMs)
{
    RecordMillis(state, CaseName(state.range(1)), kind, totalMs);
}

// Through the window's builder, the query class and the grid model: the first rows shown.
void List_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TPatSql sql = BuildPatientsSql(Case(state.range(1)), db.Engine());
    Record(state, "layer", TimeLayerList(state, db, sql.Text, sql.Params, FirstRows));
}

// The same statement through bare Qt SQL.
void List_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TPatSql sql = BuildPatientsSql(Case(state.range(1)), db.Engine());
    Record(state, "bare", TimeBareList(state, db, sql.Text, sql.Params, FirstRows, 14));
}

// The status-bar total and the caption's row count of the same list.
void Totals_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TPatSql sql = BuildPatientsSql(Case(state.range(1)), db.Engine());
    Record(state, "totals",
           TimeListTotals(state, db, sql.Text, sql.Params, {QStringLiteral("PER_SALDO_RUB")}));
}

} // namespace

BENCHMARK(List_Layer)->Apply(OnBenchEnginesWith<5>);
BENCHMARK(List_Bare)->Apply(OnBenchEnginesWith<5>);
BENCHMARK(Totals_Layer)->Apply(OnBenchEnginesWith<5>);

int main(int argc, char** argv)
{
    return RunBenchMain(
        argc, argv, "engine | case", 44,
        [] {
            SetBenchTargets({{"whole list", FirstRowsTarget},
                             {"name prefix", KeystrokeTarget},
                             {"name contains", KeystrokeTarget},
                             {"card number", KeystrokeTarget},
                             {"PIN", KeystrokeTarget}});
        },
        {}, "totals");
}
