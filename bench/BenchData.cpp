/*
 * Makes and opens the databases that benchmark cases run on, fills and indexes their tables, and
 * prints query plans. BenchDatabase is the centre: it opens a source on an engine at first use,
 * runs its Generate and Prepare, waits for the disk and keeps the connection in a static map for
 * later cases. Rows reach the tables through TBenchBatch, which groups them into multi-row
 * inserts. Failed inserts end the program through qFatal, so no case measures half-made data.
 * Library modules, also held in a static map, have to be released before the databases are closed.
 */
#include "bench/BenchData.h"

#include "core/db/SharedQueries.h"
#include "core/lib/LibData.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <map>

// An unset variable, text that is no number, zero and negative values all end in 1.0.
double BenchScale()
{
    bool ok = false;
    const double s = qEnvironmentVariable("KARVELIN_BENCH_SCALE").toDouble(&ok);
    return ok && s > 0 ? s : 1.0;
}

int BenchScaled(int n)
{
    // The product is cut down to a whole number, so 30 rows at scale 0.01 give 0, which max lifts
    // to 1: no data set becomes empty.
    return std::max(1, int(n * BenchScale()));
}

int BenchCount(const char* variable, int fallback)
{
    // Qt returns 0 for an unset or unreadable variable, so one test covers these and negative
    // numbers. BenchScale is not applied here.
    const int n = qEnvironmentVariableIntValue(variable);
    return n > 0 ? n : fallback;
}

const QStringList& BenchSurnames()
{
    static const QStringList names = {
        QStringLiteral("Иванов"),   QStringLiteral("Петров"),   QStringLiteral("Сидоров"),
        QStringLiteral("Смирнов"),  QStringLiteral("Кузнецов"), QStringLiteral("Попов"),
        QStringLiteral("Васильев"), QStringLiteral("Соколов"),  QStringLiteral("Михайлов"),
        QStringLiteral("Новиков"),  QStringLiteral("Фёдоров"),  QStringLiteral("Морозов"),
        QStringLiteral("Волков"),   QStringLiteral("Алексеев"), QStringLiteral("Лебедев"),
        QStringLiteral("Семёнов"),  QStringLiteral("Егоров"),   QStringLiteral("Павлов"),
        QStringLiteral("Козлов"),   QStringLiteral("Степанов"), QStringLiteral("Николаев"),
        QStringLiteral("Орлов"),    QStringLiteral("Андреев"),  QStringLiteral("Макаров"),
        QStringLiteral("Никитин"),  QStringLiteral("Захаров"),  QStringLiteral("Зайцев"),
        QStringLiteral("Соловьёв"), QStringLiteral("Борисов"),  QStringLiteral("Яковлев")};
    return names;
}

const QStringList& BenchFirstNames()
{
    static const QStringList names = {QStringLiteral("Анна"),  QStringLiteral("Борис"),
                                      QStringLiteral("Вера"),  QStringLiteral("Глеб"),
                                      QStringLiteral("Дарья"), QStringLiteral("Евгений"),
                                      QStringLiteral("Жанна"), QStringLiteral("Игорь")};
    return names;
}

// ---- rows through one prepared statement

namespace {

// For 3 columns and 2 rows the result is the head followed by " values (?,?,?),(?,?,?)". Rows must
// be at least 1, since SQL has no empty values list.
QString InsertSql(const QString& head, int columns, int rows)
{
    QStringList marks;
    for (int i = 0; i < columns; ++i)
        marks << QStringLiteral("?");
    const QString one = u'(' + marks.join(u',') + u')';
    QStringList many;
    for (int r = 0; r < rows; ++r)
        many << one;
    return head + QStringLiteral(" values ") + many.join(u',');
}

} // namespace

int TBenchBatch::RowsPerStatement(TEngine engine, int columns)
{
    // The same 500 rows whatever the number of columns.
    if (engine == TEngine::PostgreSQL)
        return 500;
    // About a hundred placeholders: preparing such a statement stays cheap.
    return std::max(1, 100 / std::max(1, columns));
}

TBenchBatch::TBenchBatch(TDatabase& db, const QString& head, int columns)
    : FDb(db), FHead(head), FCols(columns), FPerStatement(RowsPerStatement(db.Engine(), columns))
{}

// The last rows are written here, so the database, held by reference, must outlive the batch.
TBenchBatch::~TBenchBatch()
{
    Flush();
}

// Values are kept flat, row after row, in the order of the placeholders. At 14 rows per statement,
// 30 rows make two runs of the full statement and leave 2 rows for Flush.
void TBenchBatch::Row(const QVariantList& values)
{
    // A row of the wrong length would shift the values of all rows after it in the statement, so
    // it stops the program before anything is bound.
    if (values.size() != FCols)
        qFatal("insert: %d values for %d columns in %s", int(values.size()), FCols,
               qPrintable(FHead));
    FValues += values;
    if (++FRows < FPerStatement)
        return;
    // Prepared only when the first batch fills up; a batch that stays smaller goes through Flush
    // alone and never pays for this statement.
    if (!FFull) {
        FFull = std::make_unique<QSqlQuery>(FDb.Handle());
        if (!FFull->prepare(InsertSql(FHead, FCols, FPerStatement)))
            qFatal("insert: %s", qPrintable(FFull->lastError().text()));
    }
    Run(*FFull);
}

void TBenchBatch::Flush()
{
    if (FRows == 0)
        return;
    // The rows left over are fewer than the full statement has places for, so they need a
    // statement of their own length. Run then sets the count to 0, which makes a second Flush,
    // such as the destructor's, do nothing.
    QSqlQuery tail(FDb.Handle());
    if (!tail.prepare(InsertSql(FHead, FCols, FRows)))
        qFatal("insert: %s", qPrintable(tail.lastError().text()));
    Run(tail);
}

// The statement must have exactly FRows * FCols placeholders, as both callers ensure. Values and
// count are reset together, so the next Row starts an empty batch.
void TBenchBatch::Run(QSqlQuery& q)
{
    for (int i = 0; i < FValues.size(); ++i)
        q.bindValue(i, FValues.at(i));
    if (!q.exec())
        qFatal("insert: %s", qPrintable(q.lastError().text()));
    FValues.clear();
    FRows = 0;
}

void BenchBatched(TDatabase& db, const QString& head, int columns, int rows,
                  const std::function<void(QVariantList&, int)>& bind)
{
    TBenchBatch batch(db, head, columns);
    QVariantList row;
    for (int i = 0; i < rows; ++i) {
        // bind appends to the row, so what the previous row left must go first, or the length
        // check in Row would fail. The rows of the last, partly filled batch are written when
        // `batch` is destroyed at the end of the function.
        row.clear();
        bind(row, i);
        batch.Row(row);
    }
}

QString BenchClientName(qint64 i, int clients)
{
    // Multiplying by the prime 7919 scatters the numbers: of 1000 clients, number 1 becomes 000919
    // and number 2 becomes 000838. Over 0 to clients - 1 the names stay distinct unless clients is
    // a multiple of 7919; clients must not be 0.
    return QStringLiteral("Клиент %1").arg((i * 7919) % clients, 6, 10, QChar(u'0'));
}

// ---- engines

TBenchEngine BenchEngineOf(const benchmark::State& state)
{
    // The cast is unchecked, so a case has to be registered with an engine as its first argument,
    // as OnBenchEngines does.
    return TBenchEngine(state.range(0));
}

// SQLiteNoStats differs from SQLite in its file only, so both share one dialect.
TEngine EngineKind(TBenchEngine engine)
{
    return engine == TBenchEngine::PostgreSQL ? TEngine::PostgreSQL : TEngine::SQLite;
}

const char* BenchEngineName(TBenchEngine engine)
{
    switch (engine) {
    case TBenchEngine::SQLite:
        return "SQLite";
    case TBenchEngine::PostgreSQL:
        return "PostgreSQL";
    case TBenchEngine::SQLiteNoStats:
        break;
    }
    return "SQLite no stats";
}

std::vector<int64_t> BenchEngineArgs()
{
    std::vector<int64_t> args{int64_t(TBenchEngine::SQLite), int64_t(TBenchEngine::SQLiteNoStats)};
    // A variable that is set but empty counts as set here.
    if (qEnvironmentVariableIsSet("KARVELIN_TEST_PG"))
        args.push_back(int64_t(TBenchEngine::PostgreSQL));
    return args;
}

void OnBenchEngines(benchmark::internal::Benchmark* b)
{
    for (int64_t e : BenchEngineArgs())
        b->Arg(e);
    b->Unit(benchmark::kMillisecond);
}

void OnBenchEnginesAndCases(benchmark::internal::Benchmark* b, int cases)
{
    // The engine is the outer loop, so one engine's cases run together: with 2 cases the pairs are
    // (0,0), (0,1), (2,0), (2,1), then PostgreSQL's.
    for (int64_t e : BenchEngineArgs())
        for (int c = 0; c < cases; ++c)
            b->Args({e, c});
    b->Unit(benchmark::kMillisecond);
}

// ---- files and databases

QString BenchFilePath(const QString& fileName)
{
    // KARVELIN_BENCH_DIR names a folder that keeps the files between runs (data made once).
    const QString kept = qEnvironmentVariable("KARVELIN_BENCH_DIR");
    if (!kept.isEmpty()) {
        QDir().mkpath(kept);
        return QDir(kept).filePath(fileName);
    }
    // Made on the first call that needs it and shared by all later ones; as a static it is removed
    // only when the program ends.
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("karvelin-bench-XXXXXX")));
    if (!dir.isValid())
        qFatal("the benchmark's temporary folder: %s", qPrintable(dir.errorString()));
    return dir.filePath(fileName);
}

std::unique_ptr<TDatabase> OpenBenchDatabase(TEngine engine, const QString& name,
                                             const QString& file, const QString& pgSchema)
{
    auto db = std::make_unique<TDatabase>(name);
    if (engine == TEngine::SQLite) {
        db->Open(TConnectionParams::SQLiteFile(BenchFilePath(file)));
    } else {
        db->Open(TConnectionParams::FromPgConnString(qEnvironmentVariable("KARVELIN_TEST_PG")));
        // The schema name goes into the text unquoted, so it must be a plain identifier. An
        // existing schema is kept with its data.
        db->Exec(QStringLiteral("create schema if not exists ") + pgSchema);
        // Tables named without a schema are made in the benchmark's own schema, while public is
        // still searched after it. The setting belongs to the connection, so it has to follow
        // Open.
        db->Exec(QStringLiteral("set search_path to %1, public").arg(pgSchema));
    }
    return db;
}

namespace {

struct TOpened
{
    std::unique_ptr<TDatabase> Db;
};

// By source name and engine.
std::map<std::pair<QString, int>, TOpened>& Opened()
{
    // References into a std::map survive later insertions, and BenchDatabase relies on this when
    // it calls itself while holding one.
    static std::map<std::pair<QString, int>, TOpened> opened;
    return opened;
}

// Databases are recognised by address and not owned. An address left here after its database is
// gone could match a new one.
QSet<const TDatabase*>& WithoutStatistics()
{
    static QSet<const TDatabase*> set;
    return set;
}

void Report(TBenchEngine engine, const TBenchSource& source, double ms)
{
    // Goes to stderr, apart from what the plans print on stdout.
    std::fprintf(stderr, "%s %s: data ready in %.0f s\n", qPrintable(source.Name),
                 BenchEngineName(engine), ms / 1000);
}

// A copy of the SQLite file, its statistics dropped. The copy is read through a connection of
// its own: the benchmark's connection may hold a statement open (a module's list), and SQLite
// copies no file through a connection with a statement in progress.
std::unique_ptr<TDatabase> CopyWithoutStatistics(const TBenchSource& source)
{
    const QString path = BenchFilePath(QStringLiteral("nostats-") + source.File);
    // VACUUM INTO refuses a target that already has content, and a kept folder may still hold the
    // copy of an earlier run.
    QFile::remove(path);
    {
        TDatabase original(source.Name + QStringLiteral("_nostats_from"));
        original.Open(TConnectionParams::SQLiteFile(BenchFilePath(source.File)));
        {
            // The inner block ends the query before its connection is closed.
            QSqlQuery q(original.Handle());
            if (!q.exec(QStringLiteral("vacuum into '%1'").arg(path)))
                qFatal("copy: %s", qPrintable(q.lastError().text()));
        }
        original.Close();
    }
    {
        TDatabase copy(source.Name + QStringLiteral("_nostats_drop"));
        copy.Open(TConnectionParams::SQLiteFile(path));
        // SQLite creates these tables only through ANALYZE, and sqlite_stat4 only in some builds,
        // so each is looked for first. SQLite loads statistics with the schema, so the drop is
        // done on a separate connection, before the one the cases use is opened.
        for (const char* stat : {"sqlite_stat1", "sqlite_stat4"})
            if (copy.TableExists(QLatin1String(stat)))
                copy.Exec(QStringLiteral("drop table ") + QLatin1String(stat));
        copy.Close();
    }
    auto db = std::make_unique<TDatabase>(source.Name + QStringLiteral("_nostats"));
    WithoutStatistics().insert(db.get());
    db->Open(TConnectionParams::SQLiteFile(path));
    return db;
}

} // namespace

TDatabase& BenchDatabase(TBenchEngine engine, const TBenchSource& source)
{
    TOpened& opened = Opened()[{source.Name, int(engine)}];
    if (!opened.Db) {
        const auto start = std::chrono::steady_clock::now();
        if (engine == TBenchEngine::SQLiteNoStats) {
            // The recursion goes one level deep, since the inner call asks for plain SQLite. Its
            // time is counted in the copy's report as well.
            BenchDatabase(TBenchEngine::SQLite, source); // made or opened first
            opened.Db = CopyWithoutStatistics(source);
        } else {
            opened.Db = OpenBenchDatabase(EngineKind(engine),
                                          source.Name + (engine == TBenchEngine::SQLite
                                                             ? QStringLiteral("_sqlite")
                                                             : QStringLiteral("_pg")),
                                          source.File, source.PgSchema);
            // The copy skips this step because it already carries the original's data.
            if (source.Generate)
                source.Generate(*opened.Db);
        }
        // The copy is taken after Prepare has run on the original and then gets its own run, so
        // Prepare must cope with data it has already worked on.
        if (source.Prepare)
            source.Prepare(*opened.Db);
        SettleBenchWrites(*opened.Db);
        Report(engine, source,
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count());
    }
    return *opened.Db;
}

void SettleBenchWrites(TDatabase& db)
{
    // A role that may not ask for a checkpoint leaves the server's writing spread.
    if (db.Engine() == TEngine::PostgreSQL) {
        QSqlQuery q(db.Handle());
        q.exec(QStringLiteral("checkpoint"));
    }
#ifdef Q_OS_UNIX
    ::sync();
#endif
}

bool BenchWithoutStatistics(const TDatabase& db)
{
    return WithoutStatistics().contains(&db);
}

void CloseBenchDatabases()
{
    // The addresses go before the databases they point to. References handed out by BenchDatabase
    // are invalid from here on.
    WithoutStatistics().clear();
    Opened().clear();
}

namespace {

std::map<TBenchEngine, std::unique_ptr<TLibDM>>& Libraries()
{
    static std::map<TBenchEngine, std::unique_ptr<TLibDM>> libs;
    return libs;
}

} // namespace

void UseBenchMainDatabase(TBenchEngine engine, TDatabase& db)
{
    SetMainDatabase(&db);
    // One module is kept per engine, built over the first database given. An engine must therefore
    // keep the same database until ReleaseBenchMainDatabase.
    auto& lib = Libraries()[engine];
    if (!lib)
        lib = std::make_unique<TLibDM>(&db);
    SetLibDM(lib.get());
}

void ReleaseBenchMainDatabase()
{
    // Both global pointers are cleared first, so nothing can find a module that is being
    // destroyed.
    SetLibDM(nullptr);
    SetMainDatabase(nullptr);
    // The modules go before their connections.
    Libraries().clear();
}

// ---- tables

namespace {

// A wrong table name in a benchmark ends the program here, so callers can use the reference
// without a check.
const TTableDef& SchemaTable(const QString& name)
{
    const TTableDef* table = Schema463().Table(name);
    if (!table)
        qFatal("no table %s in the schema", qPrintable(name));
    return *table;
}

// The schema's sequences of a table starting at `start` (at their schema start when
// SchemaSequenceStart); one that exists is made afresh when `afresh`, else left as it is.
void MakeBenchSequences(TDatabase& db, const TTableDef& table, qint64 start, bool afresh)
{
    if (start == NoBenchSequences)
        return;
    for (const TSequenceDef& seq : Schema463().Sequences) {
        if (seq.Table != table.Name)
            continue;
        if (db.SequenceExists(seq.Name)) {
            if (!afresh)
                continue;
            db.DropSequence(seq.Name);
        }
        // A start of 1000 begins the table's sequences at 1000, while 0 (SchemaSequenceStart)
        // takes each one's own start.
        db.CreateSequence(seq.Name, start == SchemaSequenceStart ? seq.Start : start);
    }
}

} // namespace

// Existing rows are lost, and the indexes go with the table. They are not made again here:
// IndexBenchTables does that, more cheaply once the rows are in.
void RemakeBenchTables(TDatabase& db, const QStringList& tables, qint64 sequenceStart)
{
    for (const QString& name : tables) {
        const TTableDef& table = SchemaTable(name);
        if (db.TableExists(name))
            db.Exec(QStringLiteral("drop table ") + name);
        db.Exec(CreateTableSql(table, db.Engine()));
        MakeBenchSequences(db, table, sequenceStart, true);
    }
}

bool EnsureBenchTables(TDatabase& db, const QStringList& tables, qint64 sequenceStart)
{
    bool made = false;
    for (const QString& name : tables) {
        // A table already there is left wholly alone: neither its columns nor its sequences are
        // looked at.
        if (db.TableExists(name))
            continue;
        const TTableDef& table = SchemaTable(name);
        db.Exec(CreateTableSql(table, db.Engine()));
        MakeBenchSequences(db, table, sequenceStart, false);
        made = true;
    }
    return made;
}

void IndexBenchTables(TDatabase& db, const QStringList& tables)
{
    // The loop runs over the schema's indexes, so a listed table that has none is passed over
    // without an error.
    for (const TIndexDef& index : Schema463().Indexes)
        if (tables.contains(index.Table, Qt::CaseInsensitive))
            db.Exec(CreateIndexSql(index));
}

void AnalyzeBenchTables(TDatabase& db, const QStringList& tables, bool vacuum)
{
    if (BenchWithoutStatistics(db))
        return;
    if (db.Engine() == TEngine::SQLite) {
        db.Exec(QStringLiteral("analyze"));
        return;
    }
    // PostgreSQL refuses VACUUM inside a transaction, so with `vacuum` no transaction may be open.
    for (const QString& name : tables)
        db.Exec((vacuum ? QStringLiteral("vacuum analyze ") : QStringLiteral("analyze ")) + name);
}

void InsertBenchCurrencies(TDatabase& db, bool euro)
{
    // The euro row continues the same values list, hence its leading comma. The keys are fixed, so
    // a second call would insert the same ones again.
    db.Exec(QStringLiteral("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, "
                           "CUR_RATE_USD) values (100, 'руб', 'Рубль', 1), (101, 'USD', "
                           "'Доллар', 90)") +
            (euro ? QStringLiteral(", (102, 'EUR', 'Евро', 100)") : QString()));
}

void InsertBenchUnit(TDatabase& db)
{
    db.Exec(QStringLiteral("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (1, 'шт')"));
}

void InsertBenchPayMethods(TDatabase& db)
{
    db.Exec(QStringLiteral("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, "
                           "'Наличные'), (121, 'Скрытая'), (122, 'Безналичные'), (123, 'ДМС')"));
}

bool BenchTableHas(TDatabase& db, const QString& table, qint64 rows, const QString& where)
{
    if (!db.TableExists(table))
        return false;
    QSqlQuery q(db.Handle());
    // The count must match exactly, so data left half-made by a broken run, or made at another
    // scale, counts as absent. A failing query also gives false.
    const bool has = q.exec(QStringLiteral("select count(*) from ") + table +
                            (where.isEmpty() ? QString() : QStringLiteral(" where ") + where)) &&
                     q.next() && q.value(0).toLongLong() == rows;
    // An open statement keeps SQLite from dropping the table.
    q.finish();
    return has;
}

QVariant BenchBindable(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return TDialect::StorageText(v.toDateTime());
    if (v.typeId() == QMetaType::QDate)
        return TDialect::StorageText(v.toDate());
    return v;
}

void PrintBenchPlan(TDatabase& db, TBenchEngine bench, const QString& name, const QString& sql,
                    const QVariantMap& params)
{
    QSqlQuery q(db.Handle());
    bool done = false;
    if (db.Engine() == TEngine::SQLite) {
        if (qEnvironmentVariableIsSet("KARVELIN_BENCH_EXPLAIN_SQL"))
            std::printf("%s\n", qPrintable(sql));
        q.prepare(QStringLiteral("explain query plan ") + sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.bindValue(u':' + it.key(), BenchBindable(it.value()));
        done = q.exec();
    } else {
        QString text = sql;
        QStringList names = params.keys();
        // Longest names first: if :D1 were replaced before :D10, the text ":D10" would become the
        // value of D1 followed by a stray 0.
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& key : names) {
            const QVariant v = BenchBindable(params.value(key));
            // The field takes the value's type, from which the driver decides how to quote it.
            QSqlField field(key, v.metaType());
            field.setValue(v);
            text.replace(u':' + key, db.Handle().driver()->formatValue(field));
        }
        if (qEnvironmentVariableIsSet("KARVELIN_BENCH_EXPLAIN_SQL"))
            std::printf("%s\n", qPrintable(text));
        // ANALYZE really executes the statement, so one that changes rows would change the
        // benchmark's data.
        done = q.exec(QStringLiteral("explain (analyze, buffers) ") + text);
    }
    std::printf("\n== %s: %s\n", BenchEngineName(bench), qPrintable(name));
    // Unlike a failed insert, a failed plan is only printed and the program goes on.
    if (!done) {
        std::printf("error: %s\n", qPrintable(q.lastError().text()));
    } else {
        // SQLite returns id, parent, an unused column and then the readable detail; PostgreSQL
        // returns one column of text.
        const int column = db.Engine() == TEngine::SQLite ? 3 : 0;
        while (q.next())
            std::printf("%s\n", qPrintable(q.value(column).toString()));
    }
    std::fflush(stdout);
}

bool BenchExplains(TBenchEngine bench)
{
    const QString explain = qEnvironmentVariable("KARVELIN_BENCH_EXPLAIN");
    if (explain.isEmpty())
        return false;
    // Each engine is switched off only by the other's word, so "1" asks for both. The copy without
    // statistics follows SQLite.
    if (bench == TBenchEngine::PostgreSQL)
        return explain != QLatin1String("sqlite") && qEnvironmentVariableIsSet("KARVELIN_TEST_PG");
    return explain != QLatin1String("pg");
}
