// The visits at the size of a large clinic: 2,000,000 visits of 60 specialists over five years
// (about 18 a day each, from 09:00 by 40 minutes), their working-hours entries and 20,000
// clients, on the real schema with the visits module's own indexes. Measured: a day of the
// booking grid (the day's visits through the query class, labelled and placed into the grid's
// cells by the grid engine, with the day's working hours as off-hours marks), a client's visits
// list, the busy check of a new booking, and the visits register (the first rows of its detailed
// list for a day, a month and the whole base in planned-start order, through the lazy grid model,
// and a month's summary by specialist); each beside the bare Qt SQL of the same statements,
// with the ratios printed at the end. The contacts list: 100,000 contacts and tasks of the
// specialists among the visits (which have no state, so the list leaves them out), its first rows
// for the default period and a content search keystroke with the period ticked and unticked. SQLite
// always; PostgreSQL too when KARVELIN_TEST_PG names a server (in a schema of its own).
// KARVELIN_BENCH_VISITS sets another number of visits. KARVELIN_BENCH_EXPLAIN prints the engines'
// plans of the register's and the contacts list's statements (bare and as the pager sends them)
// instead of measuring; KARVELIN_BENCH_KEYSTROKES prints each keystroke's time of the searches.
//
//   build/bench/bench_scheduling [--benchmark_filter=...]
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/QueryPager.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BookingChecks.h"
#include "scheduling/VisData.h"
#include "scheduling/contacts/ContactRules.h"
#include "scheduling/grids/BookingGrid.h"
#include "scheduling/register/VissSql.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int Specialists = 60;
constexpr int Clients = 20000;
constexpr int Rooms = 40;
constexpr int PerDay = 18;
const QDate FirstDay(2021, 1, 1);
const char* const PgSchema = "kv_bench_scheduling";

int VisitCount()
{
    const int n = qEnvironmentVariableIntValue("KARVELIN_BENCH_VISITS");
    return n > 0 ? n : 2000000;
}

int DayCount()
{
    return (VisitCount() + Specialists * PerDay - 1) / (Specialists * PerDay);
}

// A day in the middle of the period.
QDate MeasuredDay()
{
    return FirstDay.addDays(DayCount() / 2);
}

std::map<TEngine, std::unique_ptr<TDatabase>> Databases;
std::map<std::string, double> Millis;

void Batched(TDatabase& db, const QString& head, int columns, int rows,
             const std::function<void(QSqlQuery&, int)>& bind)
{
    constexpr int Batch = 500;
    QStringList marks;
    for (int c = 0; c < columns; ++c)
        marks << QStringLiteral("?");
    const QString one = u'(' + marks.join(u',') + u')';
    const auto prepare = [&](QSqlQuery& q, int count) {
        QStringList many;
        for (int i = 0; i < count; ++i)
            many << one;
        q.prepare(head + QStringLiteral(" values ") + many.join(u','));
    };
    QSqlQuery full(db.Handle());
    prepare(full, Batch);
    int done = 0;
    while (done < rows) {
        const int count = std::min(Batch, rows - done);
        QSqlQuery tail(db.Handle());
        QSqlQuery& q = count == Batch ? full : tail;
        if (count != Batch)
            prepare(tail, count);
        for (int i = 0; i < count; ++i)
            bind(q, done + i);
        if (!q.exec())
            qFatal("insert: %s", qPrintable(q.lastError().text()));
        done += count;
    }
}

void Generate(TDatabase& db)
{
    QSqlQuery count(db.Handle());
    if (db.TableExists(QStringLiteral("VISITS")) &&
        count.exec(QStringLiteral("select count(*) from VISITS join PERSONS on (PER_NO = "
                                  "VIS_PAT_NO)")) &&
        count.next() && count.value(0).toInt() == VisitCount())
        return;
    count.finish();
    const TSchemaDef& schema = Schema463();
    for (const char* name :
         {"PERSONS", "VISITS", "RECEPTIONS", "CABINETS", "JOBS", "VISSTATUS", "OPTIONS"}) {
        if (db.TableExists(QLatin1String(name)))
            db.Exec(QStringLiteral("drop table ") + QLatin1String(name));
        db.Exec(CreateTableSql(*schema.Table(QLatin1String(name)), db.Engine()));
    }
    db.StartTransaction();
    Batched(db, QStringLiteral("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_COLOR)"), 4,
            Rooms, [](QSqlQuery& q, int i) {
                q.addBindValue(i + 1);
                q.addBindValue(QString::number(101 + i));
                q.addBindValue(QStringLiteral("Кабинет %1").arg(101 + i));
                q.addBindValue((i * 2654435761u) % 16777216);
            });
    Batched(db, QStringLiteral("insert into JOBS (JOB_NO, JOB_NAME)"), 2, 200,
            [](QSqlQuery& q, int i) {
                q.addBindValue(i + 1);
                q.addBindValue(QStringLiteral("Услуга %1").arg(i + 1));
            });
    Batched(
        db,
        QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, "
                       "PER_NO_MED_MAP, PER_CAB_NO)"),
        5, Specialists + Clients, [](QSqlQuery& q, int i) {
            const bool doc = i < Specialists;
            q.addBindValue(1000 + i);
            q.addBindValue((doc ? QStringLiteral("Врач %1") : QStringLiteral("Клиент %1")).arg(i));
            q.addBindValue((doc ? QStringLiteral("Врач%1") : QStringLiteral("Клиент%1")).arg(i));
            q.addBindValue(QStringLiteral("К-%1").arg(i, 6, 10, QChar(u'0')));
            q.addBindValue(doc ? QVariant(i % Rooms + 1) : QVariant());
        });
    const int days = DayCount();
    Batched(db,
            QStringLiteral("insert into RECEPTIONS (RCP_NO, RCP_DOC_NO, RCP_CAB_NO, RCP_STA, "
                           "RCP_FIN)"),
            5, days * Specialists, [](QSqlQuery& q, int i) {
                const QDate day = FirstDay.addDays(i / Specialists);
                const int doc = i % Specialists;
                q.addBindValue(10000 + i);
                q.addBindValue(1000 + doc);
                q.addBindValue(doc % Rooms + 1);
                q.addBindValue(TDialect::StorageText(QDateTime(day, QTime(9, 0))));
                q.addBindValue(TDialect::StorageText(QDateTime(day, QTime(21, 0))));
            });
    Batched(
        db,
        QStringLiteral("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_DOC_NO, VIS_PAT_NO, "
                       "VIS_CAB_NO, VIS_JOB_NO, VIS_DATE_PS, VIS_DATE_PF, VIS_ORD, VIS_VST_NO)"),
        10, VisitCount(), [](QSqlQuery& q, int i) {
            const int perDay = Specialists * PerDay;
            const QDate day = FirstDay.addDays(i / perDay);
            const int doc = (i % perDay) / PerDay;
            const int slot = i % PerDay;
            const QDateTime start(day, QTime(9, 0).addSecs(slot * 40 * 60));
            q.addBindValue(100 + i);
            q.addBindValue(i % 97 == 0 ? 104 : 100);
            q.addBindValue(1000 + doc);
            q.addBindValue(1000 + Specialists + int(qint64(i) * 7919 % Clients));
            q.addBindValue(doc % Rooms + 1);
            q.addBindValue(i % 200 + 1);
            q.addBindValue(TDialect::StorageText(start));
            q.addBindValue(TDialect::StorageText(start.addSecs(40 * 60)));
            q.addBindValue(i % 3 == 0 ? 10 : 5);
            q.addBindValue(i % 5 == 0 ? QVariant(101) : QVariant());
        });
    db.Commit();
    db.Cache().clear();
    if (!EnsureVisitIndexes(&db))
        qFatal("the visits indexes could not be created");
    db.Exec(db.Engine() == TEngine::PostgreSQL ? QStringLiteral("analyze")
                                               : QStringLiteral("analyze"));
}

TDatabase& Db(TEngine engine)
{
    auto& db = Databases[engine];
    if (!db) {
        db = std::make_unique<TDatabase>(engine == TEngine::SQLite
                                             ? QStringLiteral("scheduling_sqlite")
                                             : QStringLiteral("scheduling_pg"));
        if (engine == TEngine::SQLite) {
            db->Open(TConnectionParams::SQLiteFile(
                QDir::temp().filePath(QStringLiteral("karvelin-bench-scheduling.db"))));
        } else {
            db->Open(TConnectionParams::FromPgConnString(qEnvironmentVariable("KARVELIN_TEST_PG")));
            db->Exec(QStringLiteral("create schema if not exists ") + QLatin1String(PgSchema));
            db->Exec(QStringLiteral("set search_path to %1, public").arg(QLatin1String(PgSchema)));
        }
        Generate(*db);
        // A base made before an index was added gets it now.
        EnsureVisitIndexes(db.get());
    }
    return *db;
}

TEngine EngineOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? TEngine::SQLite : TEngine::PostgreSQL;
}

void Record(benchmark::State& state, const std::string& what, const std::string& kind,
            double totalMs)
{
    const std::string key =
        std::string(EngineOf(state) == TEngine::SQLite ? "SQLite" : "PostgreSQL") + " | " + what +
        " | " + kind;
    Millis[key] = totalMs / double(state.iterations());
}

// The day grid's statements: the day's visits with what their cells show, and the day's
// working-hours entries.
const QString DayVisitsSql = QStringLiteral(
    "select VIS_NO, VIS_DOC_NO, VIS_PAT_NO, VIS_PAT_NAME, VIS_DATE_PS, VIS_DATE_PF, VIS_ORD,\n"
    "  P.PER_LAS_NAME, P.PER_NO_MED_MAP, D.PER_LAS_NAME as DOC_LAS_NAME, JOB_NAME, CAB_CODE,\n"
    "  CAB_COLOR, VST_COLOR\n"
    "from VISITS\n"
    "join PERSONS P on (P.PER_NO = VIS_PAT_NO)\n"
    "left join PERSONS D on (D.PER_NO = VIS_DOC_NO)\n"
    "left join JOBS on (JOB_NO = VIS_JOB_NO)\n"
    "left join CABINETS on (CAB_NO = VIS_CAB_NO)\n"
    "left join VISSTATUS on (VST_NO = VIS_VST_NO)\n"
    "where (VIS_DATE_PS >= :Day) and (VIS_DATE_PS < :Next) and (VIS_VTY_NO <> 104)\n"
    "order by VIS_DATE_PS");
const QString DayReceptionsSql =
    QStringLiteral("select RCP_DOC_NO, RCP_STA, RCP_FIN, RCP_STATUS from RECEPTIONS\n"
                   "where (RCP_STA >= :Day) and (RCP_STA < :Next)\n"
                   "order by RCP_DOC_NO");

void DayGrid_Layer(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    const QDate day = MeasuredDay();
    double total = 0;
    int placed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TBookingGrid grid;
        grid.Columns = BuildAutoColumns(QStringLiteral("09:00"), QStringLiteral("23:00"), 40);
        grid.Reset(Specialists);
        QHash<double, int> rows;
        for (int r = 0; r < Specialists; ++r)
            rows.insert(1000 + r, r + 1);
        TQuery rcp(&db);
        rcp.SetSql(DayReceptionsSql);
        rcp.SetParam(QStringLiteral("Day"), QDateTime(day, QTime(0, 0)));
        rcp.SetParam(QStringLiteral("Next"), QDateTime(day.addDays(1), QTime(0, 0)));
        for (rcp.Open(); !rcp.Eof(); rcp.Next())
            grid.MarkOffHours(rows.value(rcp.Fields(0).AsFloat()), rcp.Fields(1).AsDateTime(),
                              rcp.Fields(2).AsDateTime(), rcp.Fields(3).AsString(), day);
        TQuery q(&db);
        q.SetSql(DayVisitsSql);
        q.SetParam(QStringLiteral("Day"), QDateTime(day, QTime(0, 0)));
        q.SetParam(QStringLiteral("Next"), QDateTime(day.addDays(1), QTime(0, 0)));
        q.Open();
        grid.VisitCount = q.RecordCount();
        placed = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            TVisitCellInfo info;
            info.Job = q.Fields(10).AsString();
            info.RoomCode = q.Fields(11).AsString();
            info.DocName = q.Fields(9).AsString();
            info.VisOrd = q.Fields(6).AsString();
            info.StatusColour = q.Fields(13).AsLargeInt();
            info.RoomColour = q.Fields(12).AsLargeInt();
            const double patNo = q.Fields(2).AsFloat();
            const QString label =
                PatientLabel(QStringLiteral("Фамилия"), patNo, q.Fields(7).AsString(),
                             q.Fields(8).AsString(), q.Fields(3).AsString());
            placed += grid.PlaceVisit(rows.value(q.Fields(1).AsFloat()), q.Fields(4).AsDateTime(),
                                      q.Fields(5).AsDateTime(), day,
                                      QString::number(q.Fields(0).AsFloat(), 'f', 0), label, info);
        }
        benchmark::DoNotOptimize(grid.Cell(5, 5));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    }
    state.counters["visits"] = placed;
    Record(state, "day grid", "layer", total);
}

void DayGrid_Bare(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    const QDate day = MeasuredDay();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const QString& sql : {DayReceptionsSql, DayVisitsSql}) {
            QSqlQuery q(db.Handle());
            q.setForwardOnly(true);
            q.prepare(sql);
            q.bindValue(QStringLiteral(":Day"), TDialect::StorageText(QDateTime(day, QTime(0, 0))));
            q.bindValue(QStringLiteral(":Next"),
                        TDialect::StorageText(QDateTime(day.addDays(1), QTime(0, 0))));
            if (!q.exec()) {
                const std::string error = q.lastError().text().toStdString();
                state.SkipWithError(error.c_str());
                return;
            }
            while (q.next())
                for (int c = 0; c < q.record().count(); ++c)
                    benchmark::DoNotOptimize(q.value(c).toString());
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    }
    Record(state, "day grid", "bare", total);
}

const QString ClientVisitsSql = QStringLiteral("select VISITS.*, PER_FULL_NAME, CAB_CODE\n"
                                               "from VISITS\n"
                                               "left join PERSONS on (PER_NO = VIS_DOC_NO)\n"
                                               "left join CABINETS on (CAB_NO = VIS_CAB_NO)\n"
                                               "where (VIS_PAT_NO = :PerNo)\n"
                                               "order by VIS_DATE_PS");

void ClientVisits_Layer(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TQuery q(&db);
        q.SetSql(ClientVisitsSql);
        q.SetParam(QStringLiteral("PerNo"), 1000 + Specialists + 4321);
        for (q.Open(); !q.Eof(); q.Next())
            benchmark::DoNotOptimize(q.FieldByName(QStringLiteral("VIS_DATE_PS")).AsDateTime());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    }
    Record(state, "client's visits", "layer", total);
}

void ClientVisits_Bare(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QSqlQuery q(db.Handle());
        q.setForwardOnly(true);
        q.prepare(ClientVisitsSql);
        q.bindValue(QStringLiteral(":PerNo"), 1000 + Specialists + 4321);
        if (!q.exec()) {
            const std::string error = q.lastError().text().toStdString();
            state.SkipWithError(error.c_str());
            return;
        }
        while (q.next())
            benchmark::DoNotOptimize(q.value(QStringLiteral("VIS_DATE_PS")).toString());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    }
    Record(state, "client's visits", "bare", total);
}

// The busy check of a new booking of one specialist at a free time of the measured day.
void BusyCheck_Layer(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    SetMainDatabase(&db);
    const QDate day = MeasuredDay();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(CheckVisitConflict(
            TBusyCheck::SameSpecialist, QStringLiteral("1"), QStringLiteral("1007"),
            QDateTime(day, QTime(21, 30)), QDateTime(day, QTime(22, 0)), 0));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    }
    SetMainDatabase(nullptr);
    Record(state, "busy check", "layer", total);
}

// --- the visits register ----------------------------------------------------------------------

// The tables the register's list joins that the generated base does not fill.
void EnsureRegisterTables(TDatabase& db)
{
    for (const char* name : {"ORDERS", "STATES", "VISTYPES"})
        if (!db.TableExists(QLatin1String(name)))
            db.Exec(CreateTableSql(*Schema463().Table(QLatin1String(name)), db.Engine()));
}

// range(1): 0 a day, 1 a month, 2 the whole base.
TVissFilters RegisterFilters(int period)
{
    TVissFilters f;
    const QDate day = MeasuredDay();
    f.ByPeriod = period != 2;
    f.DateS = period == 1 ? QDate(day.year(), day.month(), 1) : day;
    f.DateF = period == 1 ? f.DateS.addMonths(1) : day.addDays(1);
    return f;
}

const char* PeriodName(int period)
{
    return period == 0 ? "register, a day" : period == 1 ? "register, a month" : "register, all";
}

constexpr int FirstRows = 50;

void RegisterList_Layer(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    EnsureRegisterTables(db);
    const TVissSql sql =
        BuildVissListSql(db.Dialect(), TVissTab::Detailed, RegisterFilters(int(state.range(1))));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TQuery q(&db);
        q.SetUniqueKey({QStringLiteral("VIS_NO")}); // as the register's list
        q.SetSql(sql.Text);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        TQueryModel model(&q, nullptr, FirstRows);
        const int rows = std::min(model.rowCount(), FirstRows);
        for (int r = 0; r < rows; ++r)
            benchmark::DoNotOptimize(model.data(model.index(r, 1)));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    }
    Record(state, PeriodName(int(state.range(1))), "layer", total);
}

void RegisterList_Bare(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    EnsureRegisterTables(db);
    const TVissSql sql =
        BuildVissListSql(db.Dialect(), TVissTab::Detailed, RegisterFilters(int(state.range(1))));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QSqlQuery q(db.Handle());
        q.setForwardOnly(true);
        q.prepare(sql.Text);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q.bindValue(u':' + it.key(),
                        it.value().typeId() == QMetaType::QDateTime
                            ? QVariant(TDialect::StorageText(it.value().toDateTime()))
                            : it.value());
        if (!q.exec()) {
            const std::string error = q.lastError().text().toStdString();
            state.SkipWithError(error.c_str());
            return;
        }
        for (int r = 0; r < FirstRows && q.next(); ++r)
            benchmark::DoNotOptimize(q.value(1));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    }
    Record(state, PeriodName(int(state.range(1))), "bare", total);
}

template <bool Layer> void RegisterSummary(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    EnsureRegisterTables(db);
    const TVissSql sql = BuildVissSvoSql(db.Dialect(), TVissSvoBy::Doc, RegisterFilters(1));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if constexpr (Layer) {
            TQuery q(&db);
            q.SetSql(sql.Text);
            for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
                q.SetParam(it.key(), it.value());
            for (q.Open(); !q.Eof(); q.Next())
                benchmark::DoNotOptimize(q.FieldByName(QStringLiteral("VIS_COUNT")).AsFloat());
        } else {
            QSqlQuery q(db.Handle());
            q.setForwardOnly(true);
            q.prepare(sql.Text);
            for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
                q.bindValue(u':' + it.key(),
                            it.value().typeId() == QMetaType::QDateTime
                                ? QVariant(TDialect::StorageText(it.value().toDateTime()))
                                : it.value());
            if (!q.exec()) {
                const std::string error = q.lastError().text().toStdString();
                state.SkipWithError(error.c_str());
                return;
            }
            while (q.next())
                benchmark::DoNotOptimize(q.value(2));
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
    }
    Record(state, "register summary, a month", Layer ? "layer" : "bare", total);
}

void RegisterArgs(benchmark::internal::Benchmark* b)
{
    const int engines = qEnvironmentVariableIsSet("KARVELIN_TEST_PG") ? 2 : 1;
    for (int e = 0; e < engines; ++e)
        for (int period = 0; period < 3; ++period)
            b->Args({e, period});
    b->Unit(benchmark::kMillisecond);
}

// --- the contacts list ---------------------------------------------------------------------------

constexpr int Contacts = 100000;

void EnsureContacts(TDatabase& db)
{
    QSqlQuery count(db.Handle());
    if (db.TableExists(QStringLiteral("STATES")) &&
        count.exec(QStringLiteral("select count(*) from VISITS where VIS_VTY_NO >= 120")) &&
        count.next() && count.value(0).toInt() == Contacts)
        return;
    count.finish();
    const TSchemaDef& schema = Schema463();
    for (const char* name :
         {"STATES", "VISTYPES", "ORGANIZATIONS", "SETTLEMENTS", "ACTLIS", "POSPER"}) {
        if (db.TableExists(QLatin1String(name)))
            db.Exec(QStringLiteral("drop table ") + QLatin1String(name));
        db.Exec(CreateTableSql(*schema.Table(QLatin1String(name)), db.Engine()));
    }
    db.Exec(QStringLiteral("delete from VISITS where VIS_VTY_NO >= 120"));
    db.StartTransaction();
    const int states[] = {0, 2, 3, 5, 7, 10, 15, 20, 23, 25};
    Batched(db, QStringLiteral("insert into STATES (STA_NO, STA_NAME)"), 2, 10,
            [&states](QSqlQuery& q, int i) {
                q.addBindValue(states[i]);
                q.addBindValue(QStringLiteral("Состояние %1").arg(states[i]));
            });
    Batched(db, QStringLiteral("insert into VISTYPES (VTY_NO, VTY_VTY_NO, VTY_CODE, VTY_NAME)"), 4,
            18, [](QSqlQuery& q, int i) {
                q.addBindValue(120 + i);
                q.addBindValue(119);
                q.addBindValue(QString::number(120 + i));
                q.addBindValue(QStringLiteral("Тип %1").arg(120 + i));
            });
    Batched(db, QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME)"), 2, 500,
            [](QSqlQuery& q, int i) {
                q.addBindValue(i + 1);
                q.addBindValue(QStringLiteral("Компания %1").arg(i + 1));
            });
    const int days = DayCount();
    const QStringList words = {QStringLiteral("Позвонить"), QStringLiteral("Встреча с"),
                               QStringLiteral("Отправить счет"), QStringLiteral("Договор для"),
                               QStringLiteral("Презентация для")};
    Batched(db,
            QStringLiteral("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_DOC_NO, VIS_AUT_NO, "
                           "VIS_ORG_NO, VIS_STA_NO, VIS_DATE_PS, VIS_DATE_PF, VIS_SOURCE, "
                           "VIS_PLACETO, VIS_DEB)"),
            11, Contacts, [&](QSqlQuery& q, int i) {
                const QDateTime start(FirstDay.addDays(qint64(i) * days / Contacts),
                                      QTime(9, 0).addSecs((i % 20) * 1800));
                q.addBindValue(50000000 + i);
                q.addBindValue(120 + i % 18);
                q.addBindValue(1000 + i % Specialists);
                q.addBindValue(1000 + (i * 7) % Specialists);
                q.addBindValue(i % 500 + 1);
                q.addBindValue(states[i % 10]);
                q.addBindValue(TDialect::StorageText(start));
                q.addBindValue(TDialect::StorageText(start.addSecs(3600)));
                q.addBindValue(words[i % 5] +
                               QStringLiteral(" компании %1 по заказу %2").arg(i % 500 + 1).arg(i));
                q.addBindValue(i % 3 ? QVariant(QStringLiteral("Результат %1").arg(i))
                                     : QVariant());
                q.addBindValue(i % 4 * 100.0);
            });
    db.Commit();
    db.Exec(QStringLiteral("analyze"));
}

bool TextIndex(TDatabase& db)
{
    db.Cache().remove(QStringLiteral("contacts.search"));
    return EnsureContactsSearchIndex(&db);
}

// The contacts list's first rows (the grid's first fetch) for a filter.
double ContactsFirstRows(TDatabase& db, const TContactsFilter& filter)
{
    const auto start = std::chrono::steady_clock::now();
    const TSqlText sql = BuildContactsSql(filter);
    TQuery q(&db);
    q.SetUniqueKey({QStringLiteral("VIS_NO")}); // as the contacts window
    q.SetSql(sql.Sql);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    int rows = 0;
    for (; !q.Eof() && rows < 60; q.Next(), ++rows)
        benchmark::DoNotOptimize(q.FieldByName(QStringLiteral("VIS_SOURCE")).AsString());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

TContactsFilter DefaultContactsFilter()
{
    TContactsFilter f;
    f.From = MeasuredDay().addDays(-15);
    f.To = MeasuredDay().addDays(15);
    return f;
}

void ContactsList_Layer(benchmark::State& state)
{
    TDatabase& db = Db(EngineOf(state));
    EnsureContacts(db);
    double total = 0;
    for (auto _ : state)
        total += ContactsFirstRows(db, DefaultContactsFilter());
    Record(state, "contacts, first rows", "layer", total);
}

// One keystroke of a content search: the text grows by a letter each time.
void ContactsSearch(benchmark::State& state, bool period)
{
    TDatabase& db = Db(EngineOf(state));
    EnsureContacts(db);
    const QString text = QStringLiteral("заказу 4321");
    const bool indexed = TextIndex(db);
    double total = 0;
    int n = 0;
    std::map<int, std::pair<double, int>> byLength;
    for (auto _ : state) {
        TContactsFilter f = DefaultContactsFilter();
        f.ByPeriod = period;
        f.Search = text.left(1 + n++ % text.size());
        const auto begin = std::chrono::steady_clock::now();
        f.TextIndex = indexed && UseContactsSearchIndex(&db, f);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count() +
            ContactsFirstRows(db, f);
        total += ms;
        byLength[int(f.Search.size())].first += ms;
        ++byLength[int(f.Search.size())].second;
    }
    // The slowest keystroke tells more than the mean.
    double worst = 0;
    for (const auto& [length, sum] : byLength) {
        worst = std::max(worst, sum.first / sum.second);
        if (qEnvironmentVariableIsSet("KARVELIN_BENCH_KEYSTROKES"))
            std::fprintf(stderr, "%s %s letters %d: %.2f ms\n",
                         EngineOf(state) == TEngine::SQLite ? "SQLite" : "PostgreSQL",
                         period ? "period" : "whole base", length, sum.first / sum.second);
    }
    state.counters["worst_keystroke_ms"] = worst;
    Record(state, period ? "contacts search, period" : "contacts search, whole base", "layer",
           total);
}

void ContactsSearchPeriod_Layer(benchmark::State& state)
{
    ContactsSearch(state, true);
}

void ContactsSearchAll_Layer(benchmark::State& state)
{
    ContactsSearch(state, false);
}

// --- the plans ----------------------------------------------------------------------------------

// The engine's plan of a statement with its bound values, as the pager sends it (its order made
// total) or bare; printed when KARVELIN_BENCH_EXPLAIN is set.
void PrintPlan(TDatabase& db, const char* title, const QString& text, const QVariantMap& params,
               bool paged)
{
    QString sql = text;
    if (paged) {
        TPagedSelect select = TPagedSelect::Analyse(text);
        QSqlQuery d(db.Handle());
        d.prepare(select.Describe());
        for (auto it = params.begin(); it != params.end(); ++it)
            d.bindValue(u':' + it.key(),
                        it.value().typeId() == QMetaType::QDateTime
                            ? QVariant(TDialect::StorageText(it.value().toDateTime()))
                            : it.value());
        d.exec();
        // The lists name the visit's key as unique: the order is made total by it.
        QStringList names;
        for (int i = 0; i < d.record().count(); ++i)
            names << d.record().fieldName(i).toUpper();
        std::vector<TPagedSelect::TOrderColumn> order;
        const bool plain = select.OrderColumns(names, db.Engine(), &order);
        const int key = int(names.indexOf(QStringLiteral("VIS_NO")));
        std::vector<int> ties;
        if (std::none_of(order.begin(), order.end(),
                         [key](const TPagedSelect::TOrderColumn& c) { return c.Column == key; }))
            ties.push_back(key + 1);
        select.SetTieColumns(ties, plain && order.back().Descending);
        sql = select.Page(d.record().count(), 0, FirstRows);
    }
    QSqlQuery q(db.Handle());
    if (db.Engine() == TEngine::SQLite) {
        q.prepare(QStringLiteral("explain query plan ") + sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.bindValue(u':' + it.key(),
                        it.value().typeId() == QMetaType::QDateTime
                            ? QVariant(TDialect::StorageText(it.value().toDateTime()))
                            : it.value());
    } else {
        // PostgreSQL prepares no EXPLAIN: the bench's own values are written into the text.
        QStringList names = params.keys();
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& name : names) {
            const QVariant v = params.value(name);
            const QString literal =
                v.typeId() == QMetaType::QDateTime
                    ? u'\'' + TDialect::StorageText(v.toDateTime()) + QStringLiteral("'::timestamp")
                : v.typeId() == QMetaType::QString
                    ? u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\''
                    : v.toString();
            sql.replace(u':' + name, literal);
        }
        sql = QStringLiteral("explain (analyze, costs off, timing off) ") + sql;
    }
    std::printf("\n== %s | %s%s\n", db.Engine() == TEngine::SQLite ? "SQLite" : "PostgreSQL", title,
                paged ? " (paged)" : "");
    if (!(db.Engine() == TEngine::SQLite ? q.exec() : q.exec(sql))) {
        std::printf("%s\n", qPrintable(q.lastError().text()));
        return;
    }
    while (q.next())
        std::printf("%s\n", qPrintable(q.value(q.record().count() - 1).toString()));
}

void ExplainAll()
{
    for (TEngine engine : {TEngine::SQLite, TEngine::PostgreSQL}) {
        if (engine == TEngine::PostgreSQL && !qEnvironmentVariableIsSet("KARVELIN_TEST_PG"))
            continue;
        TDatabase& db = Db(engine);
        EnsureRegisterTables(db);
        EnsureContacts(db);
        const bool indexed = TextIndex(db);
        for (int period = 0; period < 3; ++period) {
            const TVissSql sql =
                BuildVissListSql(db.Dialect(), TVissTab::Detailed, RegisterFilters(period));
            PrintPlan(db, PeriodName(period), sql.Text, sql.Params, false);
            PrintPlan(db, PeriodName(period), sql.Text, sql.Params, true);
        }
        TContactsFilter f = DefaultContactsFilter();
        TSqlText c = BuildContactsSql(f);
        PrintPlan(db, "contacts, first rows", c.Sql, c.Params, true);
        for (bool period : {true, false})
            for (const char* text : {"з", "зак", "заказу 4321"}) {
                f.ByPeriod = period;
                f.Search = QString::fromUtf8(text);
                f.TextIndex = indexed && UseContactsSearchIndex(&db, f);
                c = BuildContactsSql(f);
                const std::string title = std::string("contacts search ") +
                                          (period ? "period '" : "all '") + text + "'" +
                                          (f.TextIndex ? " indexed" : "");
                PrintPlan(db, title.c_str(), c.Sql, c.Params, true);
            }
    }
}

void Args(benchmark::internal::Benchmark* b)
{
    const int engines = qEnvironmentVariableIsSet("KARVELIN_TEST_PG") ? 2 : 1;
    for (int e = 0; e < engines; ++e)
        b->Args({e});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(DayGrid_Layer)->Apply(Args);
BENCHMARK(DayGrid_Bare)->Apply(Args);
BENCHMARK(ClientVisits_Layer)->Apply(Args);
BENCHMARK(ClientVisits_Bare)->Apply(Args);
BENCHMARK(BusyCheck_Layer)->Apply(Args);
BENCHMARK(RegisterList_Layer)->Apply(RegisterArgs);
BENCHMARK(RegisterList_Bare)->Apply(RegisterArgs);
BENCHMARK(RegisterSummary<true>)->Apply(Args);
BENCHMARK(RegisterSummary<false>)->Apply(Args);
BENCHMARK(ContactsList_Layer)->Apply(Args);
BENCHMARK(ContactsSearchPeriod_Layer)->Apply(Args);
BENCHMARK(ContactsSearchAll_Layer)->Apply(Args);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InitProcessTimeZone();
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsSet("KARVELIN_BENCH_EXPLAIN")) {
        ExplainAll();
        Databases.clear();
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-40s %10s %10s %8s\n", "engine | work", "layer ms", "bare ms", "ratio");
    for (const auto& [key, ms] : Millis) {
        if (key.size() < 8 || key.compare(key.size() - 8, 8, " | layer") != 0)
            continue;
        const std::string base = key.substr(0, key.size() - 8);
        const double bare = Millis.count(base + " | bare") ? Millis[base + " | bare"] : 0;
        std::printf("%-40s %10.2f %10.2f %8.2f\n", base.c_str(), ms, bare,
                    bare > 0 ? ms / bare : 0.0);
    }
    std::fflush(stdout);
    Databases.clear(); // before the application's end
    benchmark::Shutdown();
    return 0;
}
