// Card entries and the data storage at the size of a large clinic: 250,000 clients, 2,000,000
// card entries over ten years (one client with 400 of them), 5,000,000 parameter values (one
// entry with 40) and 300,000 stored files with their links, on the real schema with the program's
// own indexes. Through the statement builders, the query class and the grid model: a client's
// records page with the table of an entry, an entry stored with 40 values, a week of the storage,
// and a keystroke in the storage's "Имя:" filter with and without the period. Each list beside
// the bare Qt SQL of the same statement, with the ratios and targets printed at the end. SQLite
// with and without statistics always;
// PostgreSQL too when KARVELIN_TEST_PG names a server (in a schema of its own).
// KARVELIN_BENCH_SCALE (default 1) scales every count.
//
//   build/bench/bench_records [--benchmark_filter=...]
#include "bench/BenchLists.h"
#include "bench/BenchReport.h"
#include "bench/RecordsBenchData.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/LibData.h"
#include "core/lib/TemplateFields.h"
#include "records/cards/LabPage.h"
#include "records/cards/NotesData.h"
#include "records/storage/FilsData.h"
#include "schema/ProgramIndexes.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// The week the storage benchmark shows: the last one of the ten years.
QDate WeekEnd()
{
    return Start.addDays(Days - 1);
}

TDatabase& Db(TBenchEngine engine)
{
    static const TBenchSource source{QStringLiteral("records"), QStringLiteral("records.db"),
                                     QLatin1String(PgSchema), Generate, [](TDatabase& db) {
                                         // Indexes added since the data was made.
                                         if (!AddProgramIndexes(db).isEmpty())
                                             qFatal("the records indexes could not be created");
                                     }};
    TDatabase& db = BenchDatabase(engine, source);
    UseBenchMainDatabase(engine, db);
    return db;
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

void List_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TSqlText sql = Case(state.range(1));
    RecordMillis(state, CaseName(state.range(1)), "layer",
                 TimeLayerList(state, db, sql.Sql, sql.Params, FirstRows));
}

void List_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TSqlText sql = Case(state.range(1));
    RecordMillis(state, CaseName(state.range(1)), "bare",
                 TimeBareList(state, db, sql.Sql, sql.Params, FirstRows, 8, TQuery::ToBindValue));
}

// An entry stored with its 40 values from the form, undone afterwards.
void StoreEntry_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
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
    RecordMillis(state, "entry stored with 40 values", "layer", total);
}

void StoreEntry_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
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
    RecordMillis(state, "entry stored with 40 values", "bare", total);
}

} // namespace

BENCHMARK(List_Layer)->Apply(OnBenchEnginesWith<6>);
BENCHMARK(List_Bare)->Apply(OnBenchEnginesWith<6>);
BENCHMARK(StoreEntry_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(StoreEntry_Bare)->Apply(OnBenchEnginesWith<1>);

int main(int argc, char** argv)
{
    return RunBenchMain(
        argc, argv, "engine | case", 56,
        [] {
            SetBenchTargets({{"records page (400 entries)", FirstRowsTarget},
                             {"entry table (40 values)", FirstRowsTarget},
                             {"storage week", FirstRowsTarget},
                             {"\"Имя:\"*", KeystrokeTarget},
                             {"entry stored with 40 values", SaveTarget}});
        },
        ReleaseBenchMainDatabase);
}
