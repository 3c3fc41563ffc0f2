#pragma once

// What the benchmark programs share while they make their data (the library karvelin_bench): the
// databases of a program on each engine (SQLite files in the program's own temporary folder, a
// schema of its own on the server KARVELIN_TEST_PG names), the tables of the real schema made
// afresh with their indexes and statistics, rows inserted through one prepared statement, and the
// values bound as the query class binds them.
//
// Every case takes the engine as its first argument: 0 SQLite, 1 PostgreSQL (when
// KARVELIN_TEST_PG is set), 2 SQLite on a copy of the same file without statistics (no ANALYZE:
// a clinic's file before the program has refreshed them), so a plan that needs them shows.

#include "core/db/Database.h"
#include "core/db/Dialect.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;

// KARVELIN_BENCH_SCALE (default 1) scales every count of a program's data.
double BenchScale();
int BenchScaled(int n);
// A count of a program's data that a variable of the environment sets (KARVELIN_BENCH_VISITS and
// the like); `fallback` when it is unset or not a positive number.
int BenchCount(const char* variable, int fallback);

// The names of generated people, for row i the (i % size)th: 30 surnames and 8 first names (a
// program wanting fewer takes the first of them).
const QStringList& BenchSurnames();
const QStringList& BenchFirstNames();
// Client i of `clients`, named "Клиент NNNNNN" in an order of its own, not the keys'.
QString BenchClientName(qint64 i, int clients);

// Rows inserted through one statement prepared once and executed again for every batch of rows
// (on PostgreSQL many rows to a statement, since the server round trips dominate otherwise; on
// SQLite few, since a long VALUES list makes the statement's preparation itself slow).
class TBenchBatch
{
public:
    TBenchBatch(TDatabase& db, const QString& head, int columns);
    ~TBenchBatch();
    TBenchBatch(const TBenchBatch&) = delete;
    TBenchBatch& operator=(const TBenchBatch&) = delete;

    void Row(const QVariantList& values);
    // Writes the rows still held (the destructor does too).
    void Flush();

    // The rows one statement inserts on an engine for a table of `columns` columns.
    static int RowsPerStatement(TEngine engine, int columns);

private:
    void Run(QSqlQuery& q);

    TDatabase& FDb;
    QString FHead;
    int FCols;
    int FPerStatement;
    std::unique_ptr<QSqlQuery> FFull;
    QVariantList FValues;
    int FRows = 0;
};

// `rows` rows of `columns` values each through a batch, the values of row i given by `bind`.
void BenchBatched(TDatabase& db, const QString& head, int columns, int rows,
                  const std::function<void(QVariantList&, int)>& bind);

// The engine of a case's first argument.
enum class TBenchEngine { SQLite = 0, PostgreSQL = 1, SQLiteNoStats = 2 };

TBenchEngine BenchEngineOf(const benchmark::State& state);
TEngine EngineKind(TBenchEngine engine);
const char* BenchEngineName(TBenchEngine engine);
// The first arguments to measure: SQLite, SQLite without statistics, and PostgreSQL when
// KARVELIN_TEST_PG is set.
std::vector<int64_t> BenchEngineArgs();
// Each engine as a case's only argument, in milliseconds.
void OnBenchEngines(benchmark::internal::Benchmark* b);
// Each engine with each of `cases` second arguments, in milliseconds.
void OnBenchEnginesAndCases(benchmark::internal::Benchmark* b, int cases);
// The same with a number of cases known to the program (->Apply(OnBenchEnginesWith<4>)).
template <int Cases> void OnBenchEnginesWith(benchmark::internal::Benchmark* b)
{
    OnBenchEnginesAndCases(b, Cases);
}

// A file's path in the program's own temporary folder (removed when the program ends), or in the
// folder KARVELIN_BENCH_DIR names, where it stays for the next run.
QString BenchFilePath(const QString& fileName);

// A program's database: its connection name and SQLite file name, its PostgreSQL schema, and the
// work that makes its data (given an open database; it finds data already made on a server and
// keeps it). `Prepare`, when set, runs on every opened database after the data is made.
struct TBenchSource
{
    QString Name;
    QString File;
    QString PgSchema;
    std::function<void(TDatabase&)> Generate;
    std::function<void(TDatabase&)> Prepare;
};

// The database of a source on an engine, opened and its data made on first use. The SQLite file
// without statistics is a copy of the SQLite file with its statistics dropped.
TDatabase& BenchDatabase(TBenchEngine engine, const TBenchSource& source);
// What was just written goes to the disk (and PostgreSQL is checkpointed) before the cases go on
// to be measured. The kernel writes generated files back for a minute or more and PostgreSQL's
// checkpointer spreads its writing over minutes; the cases measured meanwhile shared the machine
// with that writing (a month's summaries took up to half as long again as on the same data
// later). Called on data just made, and by a case that rewrites much of it.
void SettleBenchWrites(TDatabase& db);
// Whether a database is the copy without statistics.
bool BenchWithoutStatistics(const TDatabase& db);
// Every database closed, while Qt SQL still exists (at the end of main).
void CloseBenchDatabases();

// A database made the program's main one, as the windows and modules find it, with a library
// module of its own (made on first use); undone by ReleaseBenchMainDatabase before the databases
// close.
void UseBenchMainDatabase(TBenchEngine engine, TDatabase& db);
void ReleaseBenchMainDatabase();

// A database of its own outside the registry (a program measuring a single file).
std::unique_ptr<TDatabase> OpenBenchDatabase(TEngine engine, const QString& name,
                                             const QString& file, const QString& pgSchema);

// The tables dropped and made afresh from the schema. The schema's sequences of them are left
// alone by default (NoBenchSequences), or made afresh starting at `sequenceStart` (at their schema
// start when SchemaSequenceStart).
constexpr qint64 NoBenchSequences = -1;
constexpr qint64 SchemaSequenceStart = 0;
void RemakeBenchTables(TDatabase& db, const QStringList& tables,
                       qint64 sequenceStart = NoBenchSequences);
// The tables of the schema a program reads besides its data, made where they are missing (their
// sequences too when `sequenceStart` is given, where those are missing); whether any was made.
bool EnsureBenchTables(TDatabase& db, const QStringList& tables,
                       qint64 sequenceStart = NoBenchSequences);
// The schema's own indexes of the tables.
void IndexBenchTables(TDatabase& db, const QStringList& tables);
// The reference rows of several programs' data: the currencies 100 "руб" (rate 1) and 101 "USD"
// (90), with `euro` 102 "EUR" (100) too; the unit 1 "шт"; the payment methods 120 "Наличные",
// 121 "Скрытая", 122 "Безналичные" and 123 "ДМС".
void InsertBenchCurrencies(TDatabase& db, bool euro = false);
void InsertBenchUnit(TDatabase& db);
void InsertBenchPayMethods(TDatabase& db);
// The engine's statistics of the tables (on SQLite of the whole file); nothing on the copy without
// statistics. `vacuum`: on PostgreSQL the vacuum a database in service gets from its autovacuum
// too, so that index-only scans need not visit the rows.
void AnalyzeBenchTables(TDatabase& db, const QStringList& tables, bool vacuum = false);
// Whether a table exists with `rows` rows (`where` a condition, or empty).
bool BenchTableHas(TDatabase& db, const QString& table, qint64 rows,
                   const QString& where = QString());

// What the query class binds for a value: dates as the canonical text.
QVariant BenchBindable(const QVariant& v);

// Prints the plan of a statement under a heading: SQLite's query plan, or PostgreSQL's plan with
// the times of a real run (its values written into the text through the driver's own quoting,
// since the driver prepares no EXPLAIN). KARVELIN_BENCH_EXPLAIN_SQL=1 prints the statement's text
// too, SQLite's with its parameters' names.
void PrintBenchPlan(TDatabase& db, TBenchEngine bench, const QString& name, const QString& sql,
                    const QVariantMap& params);
// Whether KARVELIN_BENCH_EXPLAIN asks for the plans of an engine ("sqlite", "pg", or any other
// text for both; PostgreSQL only when KARVELIN_TEST_PG is set).
bool BenchExplains(TBenchEngine bench);

// The milliseconds a piece of work takes.
template <typename F> double TimedMs(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The milliseconds of a piece of work summed over a case's iterations.
template <typename F> double TimedIterations(benchmark::State& state, F&& f)
{
    double total = 0;
    for (auto _ : state)
        total += TimedMs(f);
    return total;
}
