// Card entries and the data storage at the size of a large clinic: 250,000 clients, 2,000,000
// card entries over ten years (one client with 400 of them), 5,000,000 parameter values (one
// entry with 40) and 300,000 stored files with their links, on the real schema with the program's
// own indexes. Through the statement builders, the query class and the grid model: a client's
// records page with the table of an entry, an entry stored with 40 values, a week of the storage,
// and a keystroke in the storage's "Имя:" filter with and without the period. Each list beside
// the bare Qt SQL of the same statement, with the ratios printed at the end. SQLite always;
// PostgreSQL too when KARVELIN_TEST_PG names a server (in a schema of its own).
// KARVELIN_BENCH_SCALE (default 1) scales every count.
//
//   build/bench/bench_records [--benchmark_filter=...]
#include "bench/BenchReport.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/LibData.h"
#include "core/lib/TemplateFields.h"
#include "records/cards/LabPage.h"
#include "records/cards/NotesData.h"
#include "records/storage/FilsData.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

double Scale()
{
    bool ok = false;
    const double s = qEnvironmentVariable("KARVELIN_BENCH_SCALE").toDouble(&ok);
    return ok && s > 0 ? s : 1.0;
}
int Scaled(int n)
{
    return std::max(1, int(n * Scale()));
}

const int ClientCount = Scaled(250000);
const int NoteCount = Scaled(2000000);
const int ValueCount = Scaled(5000000);
const int FileCount = Scaled(300000);
constexpr int ParamCount = 200;
constexpr int BigClient = 1; // the client with 400 entries
constexpr int BigEntries = 400;
constexpr int BigNote = 1; // the entry with 40 values
constexpr int BigValues = 40;
constexpr int FirstRows = 50;
const char* const PgSchema = "kv_bench_records";
const QDate Start(2016, 1, 1);
constexpr int Days = 3650;

std::map<TEngine, std::unique_ptr<TDatabase>> Databases;
std::map<TEngine, std::unique_ptr<TLibDM>> Libs;

class TBatch
{
public:
    TBatch(TDatabase& db, const QString& head, int columns) : FDb(db), FHead(head), FCols(columns)
    {}
    ~TBatch() { Flush(); }
    void Row(const QVariantList& values)
    {
        FValues << values;
        if (++FRows == 500)
            Flush();
    }
    void Flush()
    {
        if (FRows == 0)
            return;
        QStringList one;
        for (int i = 0; i < FCols; ++i)
            one << QStringLiteral("?");
        QStringList many;
        for (int r = 0; r < FRows; ++r)
            many << u'(' + one.join(u',') + u')';
        QSqlQuery q(FDb.Handle());
        q.prepare(FHead + QStringLiteral(" values ") + many.join(u','));
        for (const QVariant& v : FValues)
            q.addBindValue(v);
        if (!q.exec())
            qFatal("insert: %s", qPrintable(q.lastError().text()));
        FValues.clear();
        FRows = 0;
    }

private:
    TDatabase& FDb;
    QString FHead;
    int FCols;
    QVariantList FValues;
    int FRows = 0;
};

QString D(int day, int minutes = 0)
{
    return TDialect::StorageText(
        QDateTime(Start.addDays(day % Days), QTime(8, 0).addSecs(60 * (minutes % 600))));
}

// The week the storage benchmark shows: the last one of the ten years.
QDate WeekEnd()
{
    return Start.addDays(Days - 1);
}

void Generate(TDatabase& db)
{
    QSqlQuery count(db.Handle());
    if (db.TableExists(QStringLiteral("ORDPAS")) &&
        count.exec(QStringLiteral("select count(*) from ORDPAS")) && count.next() &&
        count.value(0).toInt() == ValueCount)
        return;
    const TSchemaDef& schema = Schema463();
    const char* tables[] = {"PERSONS", "NOTES",    "ORDPAS", "FILES",  "FILINN", "PARAMETERS",
                            "PARLIS",  "PARLISTS", "UNITS",  "EREPAR", "TABLESS"};
    for (const char* name : tables) {
        const TTableDef* table = schema.Table(QLatin1String(name));
        if (db.TableExists(QLatin1String(name)))
            db.Exec(QStringLiteral("drop table ") + QLatin1String(name));
        db.Exec(CreateTableSql(*table, db.Engine()));
        for (const TSequenceDef& seq : schema.Sequences)
            if (seq.Table == table->Name) {
                if (db.SequenceExists(seq.Name))
                    db.DropSequence(seq.Name);
                db.CreateSequence(seq.Name, seq.Start);
            }
    }
    db.StartTransaction();
    {
        TBatch t(
            db, QStringLiteral("insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA)"), 4);
        t.Row({135, QStringLiteral("NOTE_NO"), QStringLiteral("NOTES"),
               QStringLiteral("NOTE_NO_SEQ")});
        t.Row({142, QStringLiteral("OPA_NO"), QStringLiteral("ORDPAS"),
               QStringLiteral("OPA_NO_SEQ")});
        t.Row(
            {198, QStringLiteral("FIL_NO"), QStringLiteral("FILES"), QStringLiteral("FIL_NO_SEQ")});
        TBatch p(db,
                 QStringLiteral("insert into PARAMETERS (PAS_NO, PAS_CODE, PAS_NAME, PAS_TYPE, "
                                "PAS_VALMIN, PAS_VALMAX)"),
                 6);
        for (int i = 1; i <= ParamCount; ++i)
            p.Row({i, QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')),
                   QStringLiteral("Показатель %1").arg(i), i % 4 == 0 ? 1 : 3, 1, 10});
        TBatch l(db, QStringLiteral("insert into PARLISTS (PLI_NO, PLI_CODE, PLI_NAME)"), 3);
        l.Row({1, QStringLiteral("F40"), QStringLiteral("Форма из 40 строк")});
        TBatch r(db, QStringLiteral("insert into PARLIS (PIL_NO, PIL_PLI_NO, PIL_PAS_NO, PIL_ROW)"),
                 4);
        for (int i = 1; i <= BigValues; ++i)
            r.Row({i, 1, i, i});
        TBatch c(db,
                 QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, "
                                "PER_CLIENT)"),
                 4);
        for (int i = 1; i <= ClientCount; ++i)
            c.Row({i, QStringLiteral("Клиент %1").arg(i), QStringLiteral("Клиент"),
                   QStringLiteral("Пациент")});
    }
    {
        TBatch n(db,
                 QStringLiteral("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_DATE, NOTE_TYPE, "
                                "NOTE_TITLE, NOTE_DOC_NO, NOTE_PAS_NO, NOTE_VIEW, NOTE_CODE)"),
                 9);
        for (int i = 1; i <= NoteCount; ++i) {
            // The first 400 entries are the big client's; the others spread over everybody.
            const int client = i <= BigEntries ? BigClient : 2 + (i * 7919) % (ClientCount - 1);
            n.Row({i, client, D(i % Days, i),
                   i % 10 == 0 ? QStringLiteral("J") : QStringLiteral("Z"),
                   QStringLiteral("Запись %1").arg(i), 1 + i % 50, 1 + i % ParamCount, 3,
                   QString::number(i % 100)});
        }
    }
    {
        TBatch v(db,
                 QStringLiteral("insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PAS_NO, "
                                "OPA_PAS_TEXT, OPA_PAS_OD, OPA_PIL_NO)"),
                 6);
        for (int i = 1; i <= ValueCount; ++i) {
            const int note = i <= BigValues ? BigNote : 2 + (i * 104729) % (NoteCount - 1);
            v.Row({i, note, 1 + i % ParamCount, QString::number(i % 13), i % 13,
                   i <= BigValues ? QVariant(i) : QVariant()});
        }
    }
    {
        TBatch f(db,
                 QStringLiteral("insert into FILES (FIL_NO, FIL_NAME_SHORT, FIL_NAME_LONG, "
                                "FIL_EXT, FIL_TYPE, FIL_DATE)"),
                 6);
        TBatch k(db, QStringLiteral("insert into FILINN (FIN_FIL_NO, FIN_TAB_NO, FIN_TAB_KEY)"), 3);
        for (int i = 1; i <= FileCount; ++i) {
            const QString name = QStringLiteral("scan%1.pdf").arg(i);
            f.Row({i, name, QStringLiteral("D:/Archive/Клиент %1/").arg(1 + i % ClientCount) + name,
                   QStringLiteral(".PDF"), QStringLiteral("DATA"), D(i * Days / FileCount, i)});
            if (i % 4 != 0)
                k.Row({i, 1 + (i * 31) % NoteCount, QStringLiteral("NOTE")});
        }
    }
    db.Commit();
    for (const TIndexDef& ix : schema.Indexes)
        for (const char* name : tables)
            if (ix.Table == QLatin1String(name))
                db.Exec(CreateIndexSql(ix));
    db.ResetSequence(QStringLiteral("NOTE_NO_SEQ"), NoteCount + 1);
    db.ResetSequence(QStringLiteral("OPA_NO_SEQ"), ValueCount + 1);
    db.ResetSequence(QStringLiteral("FIL_NO_SEQ"), FileCount + 1);
    if (!EnsureRecordIndexes(&db))
        qFatal("the records indexes could not be created");
    if (db.Engine() == TEngine::PostgreSQL)
        for (const char* name : tables)
            db.Exec(QStringLiteral("analyze ") + QLatin1String(name));
    else
        db.Exec(QStringLiteral("analyze"));
}

TDatabase& Db(TEngine engine)
{
    auto& db = Databases[engine];
    if (!db) {
        db =
            std::make_unique<TDatabase>(engine == TEngine::SQLite ? QStringLiteral("records_sqlite")
                                                                  : QStringLiteral("records_pg"));
        if (engine == TEngine::SQLite) {
            db->Open(TConnectionParams::SQLiteFile(
                QDir::temp().filePath(QStringLiteral("karvelin-bench-records.db"))));
        } else {
            db->Open(TConnectionParams::FromPgConnString(qEnvironmentVariable("KARVELIN_TEST_PG")));
            db->Exec(QStringLiteral("create schema if not exists ") + QLatin1String(PgSchema));
            db->Exec(QStringLiteral("set search_path to %1, public").arg(QLatin1String(PgSchema)));
        }
        const auto start = std::chrono::steady_clock::now();
        Generate(*db);
        // Indexes added since the data was made.
        if (!EnsureRecordIndexes(db.get()))
            qFatal("the records indexes could not be created");
        std::fprintf(
            stderr, "%s: data ready in %.0f s\n",
            engine == TEngine::SQLite ? "SQLite" : "PostgreSQL",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    SetMainDatabase(db.get());
    auto& lib = Libs[engine];
    if (!lib)
        lib = std::make_unique<TLibDM>(db.get());
    SetLibDM(lib.get());
    return *db;
}

TEngine EngineOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? TEngine::SQLite : TEngine::PostgreSQL;
}

// The lists measured, by the second argument.
TSqlText Case(int64_t which)
{
    switch (which) {
    case 0: { // a client's records page
        TNotesListState s;
        s.PerNo = BigClient;
        return NotesListSql(s);
    }
    case 1: // the table of an entry
        return OpaListSql(BigNote);
    case 2: { // a week of the storage
        TFilsFilter f;
        f.ByPeriod = true;
        f.From = WeekEnd().addDays(-7);
        f.To = WeekEnd();
        return FilsListSql(f);
    }
    case 3: { // a keystroke in "Имя:" within the week
        TFilsFilter f;
        f.ByPeriod = true;
        f.From = WeekEnd().addDays(-7);
        f.To = WeekEnd();
        f.ByName = true;
        f.Name = QStringLiteral("клиент 12");
        return FilsListSql(f);
    }
    case 4: { // the same keystroke over the whole storage
        TFilsFilter f;
        f.ByName = true;
        f.Name = QStringLiteral("клиент 12");
        return FilsListSql(f);
    }
    default: { // a name no file has, over the whole storage: every path is read
        TFilsFilter f;
        f.ByName = true;
        f.Name = QStringLiteral("нет такого");
        return FilsListSql(f);
    }
    }
}
const char* CaseName(int64_t which)
{
    static const char* names[] = {
        "records page (400 entries)", "entry table (40 values)", "storage week",
        "\"Имя:\" in the week",       "\"Имя:\" without period", "\"Имя:\" found nowhere"};
    return names[which];
}

void Record(benchmark::State& state, const std::string& what, const std::string& kind, double ms)
{
    RecordMillis(state, EngineOf(state), what, kind, ms);
}

void List_Layer(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    const TSqlText sql = Case(state.range(1));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TQuery q(&db);
        q.SetSql(sql.Sql);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        TQueryModel model(&q, nullptr, FirstRows);
        const int rows = std::min(FirstRows, model.rowCount());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < model.columnCount(); ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c)));
        total += Since(start);
    }
    Record(state, CaseName(state.range(1)), "layer", total);
}

void List_Bare(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    const TSqlText sql = Case(state.range(1));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QSqlQuery q(db.Handle());
        q.setForwardOnly(true);
        q.prepare(sql.Sql);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q.bindValue(u':' + it.key(), TQuery::ToBindValue(it.value()));
        if (!q.exec()) {
            const std::string error = q.lastError().text().toStdString();
            state.SkipWithError(error.c_str());
            break;
        }
        for (int r = 0; r < FirstRows && q.next(); ++r)
            for (int c = 0; c < 8; ++c)
                benchmark::DoNotOptimize(q.value(c).toString());
        total += Since(start);
    }
    Record(state, CaseName(state.range(1)), "bare", total);
}

// An entry stored with its 40 values from the form, undone afterwards.
void StoreEntry_Layer(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    double total = 0;
    for (auto _ : state) {
        db.StartTransaction();
        const auto start = std::chrono::steady_clock::now();
        TQuery udi(&db);
        udi.SetSql(QStringLiteral("select * from NOTES where NOTE_NO = :UdiNo"));
        udi.SetParam(QStringLiteral("UdiNo"), QVariant());
        udi.Open();
        udi.Append();
        const double key = double(db.NextSequenceValue(QStringLiteral("NOTE_NO_SEQ")));
        udi.FieldByName(QStringLiteral("NOTE_NO")).SetValue(key);
        udi.FieldByName(QStringLiteral("NOTE_PER_NO")).SetValue(BigClient);
        udi.FieldByName(QStringLiteral("NOTE_DATE")).SetValue(QDateTime::currentDateTime());
        udi.FieldByName(QStringLiteral("NOTE_TYPE")).SetValue(QStringLiteral("Z"));
        udi.FieldByName(QStringLiteral("NOTE_TITLE")).SetValue(QStringLiteral("Анализ"));
        udi.FieldByName(QStringLiteral("NOTE_PLI_NO")).SetValue(1);
        udi.Post();
        if (!FillOrdPasFromTemplate(false, 1, key, BigClient, 1, QDate::currentDate()))
            state.SkipWithError("the values were not filled");
        total += Since(start);
        db.Rollback();
    }
    Record(state, "entry stored with 40 values", "layer", total);
}

void StoreEntry_Bare(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    double total = 0;
    for (auto _ : state) {
        db.StartTransaction();
        const auto start = std::chrono::steady_clock::now();
        const double key = double(db.NextSequenceValue(QStringLiteral("NOTE_NO_SEQ")));
        QSqlQuery q(db.Handle());
        q.prepare(QStringLiteral("insert into NOTES (NOTE_NO, NOTE_PER_NO, NOTE_DATE, NOTE_TYPE, "
                                 "NOTE_TITLE, NOTE_PLI_NO) values (?, ?, ?, 'Z', 'Анализ', 1)"));
        q.addBindValue(key);
        q.addBindValue(BigClient);
        q.addBindValue(TQuery::ToBindValue(QDateTime::currentDateTime()));
        q.exec();
        QSqlQuery v(db.Handle());
        v.prepare(QStringLiteral("insert into ORDPAS (OPA_NO, OPA_NOTE_NO, OPA_PAT_NO, OPA_PIL_NO, "
                                 "OPA_PAS_NO, OPA_CODE) values (?, ?, ?, ?, ?, ?)"));
        for (int i = 1; i <= BigValues; ++i) {
            v.addBindValue(double(db.NextSequenceValue(QStringLiteral("OPA_NO_SEQ"))));
            v.addBindValue(key);
            v.addBindValue(BigClient);
            v.addBindValue(i);
            v.addBindValue(i);
            v.addBindValue(QString::number(i));
            v.exec();
        }
        total += Since(start);
        db.Rollback();
    }
    Record(state, "entry stored with 40 values", "bare", total);
}

void Args(benchmark::internal::Benchmark* b, int cases)
{
    const int engines = qEnvironmentVariableIsSet("KARVELIN_TEST_PG") ? 2 : 1;
    for (int e = 0; e < engines; ++e)
        for (int c = 0; c < cases; ++c)
            b->Args({e, c});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(List_Layer)->Apply([](auto* b) { Args(b, 6); });
BENCHMARK(List_Bare)->Apply([](auto* b) { Args(b, 6); });
BENCHMARK(StoreEntry_Layer)->Apply([](auto* b) { Args(b, 1); });
BENCHMARK(StoreEntry_Bare)->Apply([](auto* b) { Args(b, 1); });

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InitProcessTimeZone();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintLayerAgainstBare("engine | case", 56);
    SetLibDM(nullptr);
    SetMainDatabase(nullptr);
    Libs.clear();
    Databases.clear();
    benchmark::Shutdown();
    return 0;
}
