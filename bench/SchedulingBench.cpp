// The visits at the size of a large clinic: 2,000,000 visits of 150 specialists in 60 rooms over
// about seven years (five a day each, from 09:00 by 40 minutes), their working-hours entries and
// 250,000 clients, on the real schema with the visits module's own indexes. Measured: a day of the
// booking grid (the day's visits through the query class, labelled and placed into the grid's
// cells by the grid engine, with the day's working hours as off-hours marks), a client's visits
// list, the busy check of a new booking, and the visits register (the first rows of its detailed
// list for a day, a month and the whole base in planned-start order, through the lazy grid model,
// and a month's summaries by specialist, client and registrar, these beside the bare SQL of the
// summary as it was written before and of the new one); each beside the bare Qt SQL of the same
// statements, with the ratios printed at the end. The contacts list: 100,000 contacts and tasks of
// the specialists among the visits (which have no state, so the list leaves them out), its first
// rows for the default period and a content search keystroke with the period ticked and unticked.
// The booking grids through their own grid books (statements, reading and placing, no painting):
// the day grid of the measured day, the days grid of 31 days of one specialist, and a booking
// dropped on a free cell (busy check, insert and its audit row). SQLite with and without statistics
// always; PostgreSQL too when KARVELIN_TEST_PG names a server (in a schema of its own). The
// ratios and targets are printed at the end.
// Accommodation: 50,000 stays in 200 rooms after the visits' period, the calendar over both; the
// accommodation grid of 12 and of 31 days (its window query read into the cell model) and the
// accommodation statistics of the default 92 days (the five statements and the counters, the list
// read as the window reads it at a refresh: its first page; and once more with every row of the
// list read, which has no target), each beside the bare SQL.
// KARVELIN_BENCH_VISITS sets another number of visits. KARVELIN_BENCH_EXPLAIN prints the engines'
// plans of the register's and the contacts list's statements (bare and as the pager sends them)
// instead of measuring (KARVELIN_BENCH_EXPLAIN_SQL=1: their texts too); KARVELIN_BENCH_KEYSTROKES
// prints each keystroke's time of the searches, KARVELIN_BENCH_STATEMENTS each accommodation
// statistics statement's.
//
//   build/bench/bench_scheduling [--benchmark_filter=...]
#include "bench/BenchData.h"
#include "bench/BenchLists.h"
#include "bench/BenchReport.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/QueryPager.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BookingChecks.h"
#include "core/shell/MainState.h"
#include "core/shell/UserRights.h"
#include "scheduling/VisData.h"
#include "scheduling/accommodation/StayGrid.h"
#include "scheduling/accommodation/VhssSql.h"
#include "scheduling/contacts/ContactRules.h"
#include "scheduling/grids/BookingGrid.h"
#include "scheduling/grids/VisGridData.h"
#include "scheduling/register/VissSql.h"
#include "schema/ProgramIndexes.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>

namespace {

constexpr int Specialists = 150;
constexpr int Clients = 250000;
constexpr int Rooms = 60;
constexpr int PerDay = 5;
const QDate FirstDay(2021, 1, 1);
const char* const PgSchema = "kv_bench_scheduling";

int VisitCount()
{
    return BenchCount("KARVELIN_BENCH_VISITS", 2000000);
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

void Generate(TDatabase& db)
{
    if (db.TableExists(QStringLiteral("PERSONS")) &&
        BenchTableHas(db, QStringLiteral("VISITS"), VisitCount(),
                      QStringLiteral("(VIS_VTY_NO <> 105) and exists (select 1 from PERSONS "
                                     "where PER_NO = VIS_PAT_NO)")) &&
        BenchTableHas(db, QStringLiteral("PERSONS"), Specialists + Clients,
                      QStringLiteral("PER_NO >= 1000")))
        return;
    const QStringList tables = {"PERSONS", "VISITS",    "RECEPTIONS", "CABINETS",
                                "JOBS",    "VISSTATUS", "OPTIONS"};
    RemakeBenchTables(db, tables);
    db.StartTransaction();
    BenchBatched(db, QStringLiteral("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_COLOR)"),
                 4, Rooms, [](QVariantList& row, int i) {
                     row.append(i + 1);
                     row.append(QString::number(101 + i));
                     row.append(QStringLiteral("Кабинет %1").arg(101 + i));
                     row.append((i * 2654435761u) % 16777216);
                 });
    BenchBatched(db, QStringLiteral("insert into JOBS (JOB_NO, JOB_NAME)"), 2, 200,
                 [](QVariantList& row, int i) {
                     row.append(i + 1);
                     row.append(QStringLiteral("Услуга %1").arg(i + 1));
                 });
    BenchBatched(
        db,
        QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_LAS_NAME, "
                       "PER_NO_MED_MAP, PER_CAB_NO)"),
        5, Specialists + Clients, [](QVariantList& row, int i) {
            const bool doc = i < Specialists;
            row.append(1000 + i);
            row.append((doc ? QStringLiteral("Врач %1") : QStringLiteral("Клиент %1")).arg(i));
            row.append((doc ? QStringLiteral("Врач%1") : QStringLiteral("Клиент%1")).arg(i));
            row.append(QStringLiteral("К-%1").arg(i, 6, 10, QChar(u'0')));
            row.append(doc ? QVariant(i % Rooms + 1) : QVariant());
        });
    const int days = DayCount();
    BenchBatched(db,
                 QStringLiteral("insert into RECEPTIONS (RCP_NO, RCP_DOC_NO, RCP_CAB_NO, RCP_STA, "
                                "RCP_FIN)"),
                 5, days * Specialists, [](QVariantList& row, int i) {
                     const QDate day = FirstDay.addDays(i / Specialists);
                     const int doc = i % Specialists;
                     row.append(10000 + i);
                     row.append(1000 + doc);
                     row.append(doc % Rooms + 1);
                     row.append(TDialect::StorageText(QDateTime(day, QTime(9, 0))));
                     row.append(TDialect::StorageText(QDateTime(day, QTime(21, 0))));
                 });
    BenchBatched(
        db,
        QStringLiteral("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_DOC_NO, VIS_PAT_NO, "
                       "VIS_CAB_NO, VIS_JOB_NO, VIS_DATE_PS, VIS_DATE_PF, VIS_ORD, VIS_VST_NO)"),
        10, VisitCount(), [](QVariantList& row, int i) {
            const int perDay = Specialists * PerDay;
            const QDate day = FirstDay.addDays(i / perDay);
            const int doc = (i % perDay) / PerDay;
            const int slot = i % PerDay;
            const QDateTime start(day, QTime(9, 0).addSecs(slot * 40 * 60));
            row.append(100 + i);
            row.append(i % 97 == 0 ? 104 : 100);
            row.append(1000 + doc);
            row.append(1000 + Specialists + int(qint64(i) * 7919 % Clients));
            row.append(doc % Rooms + 1);
            row.append(i % 200 + 1);
            row.append(TDialect::StorageText(start));
            row.append(TDialect::StorageText(start.addSecs(40 * 60)));
            row.append(i % 3 == 0 ? 10 : 5);
            row.append(i % 5 == 0 ? QVariant(101) : QVariant());
        });
    db.Commit();
    db.Cache().clear();
    if (!AddProgramIndexes(db).isEmpty())
        qFatal("the visits indexes could not be created");
    AnalyzeBenchTables(db, tables);
}

TDatabase& Db(TBenchEngine engine)
{
    static const TBenchSource source{QStringLiteral("scheduling"), QStringLiteral("scheduling.db"),
                                     QLatin1String(PgSchema), Generate, [](TDatabase& db) {
                                         // A base made before an index was added gets it now.
                                         AddProgramIndexes(db);
                                     }};
    return BenchDatabase(engine, source);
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

// The bounds of a day (its start and the next day's), bound as `bind` gives them.
QVariantMap DayParams(const QDate& day, TBenchBind bind)
{
    return {{QStringLiteral("Day"), bind(QDateTime(day, QTime(0, 0)))},
            {QStringLiteral("Next"), bind(QDateTime(day.addDays(1), QTime(0, 0)))}};
}

void DayGrid_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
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
        SetBenchStatement(rcp, DayReceptionsSql, DayParams(day, BenchAsIs));
        for (rcp.Open(); !rcp.Eof(); rcp.Next())
            grid.MarkOffHours(rows.value(rcp.Fields(0).AsFloat()), rcp.Fields(1).AsDateTime(),
                              rcp.Fields(2).AsDateTime(), rcp.Fields(3).AsString(), day);
        TQuery q(&db);
        SetBenchStatement(q, DayVisitsSql, DayParams(day, BenchAsIs));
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
        total += Since(start);
    }
    state.counters["visits"] = placed;
    RecordMillis(state, "day grid", "layer", total);
}

void DayGrid_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const QDate day = MeasuredDay();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QVariantMap params = DayParams(day, BenchBindable);
        for (const QString& sql : {DayReceptionsSql, DayVisitsSql})
            if (!ReadBareList(state, db, sql, params, -1))
                return;
        total += Since(start);
    }
    RecordMillis(state, "day grid", "bare", total);
}

const QString ClientVisitsSql = QStringLiteral("select VISITS.*, PER_FULL_NAME, CAB_CODE\n"
                                               "from VISITS\n"
                                               "left join PERSONS on (PER_NO = VIS_DOC_NO)\n"
                                               "left join CABINETS on (CAB_NO = VIS_CAB_NO)\n"
                                               "where (VIS_PAT_NO = :PerNo)\n"
                                               "order by VIS_DATE_PS");

void ClientVisits_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TQuery q(&db);
        q.SetSql(ClientVisitsSql);
        q.SetParam(QStringLiteral("PerNo"), 1000 + Specialists + 4321);
        for (q.Open(); !q.Eof(); q.Next())
            benchmark::DoNotOptimize(q.FieldByName(QStringLiteral("VIS_DATE_PS")).AsDateTime());
        total += Since(start);
    }
    RecordMillis(state, "client's visits", "layer", total);
}

void ClientVisits_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QSqlQuery q(db.Handle());
        if (!ExecBareOrSkip(state, q, ClientVisitsSql,
                            {{QStringLiteral("PerNo"), 1000 + Specialists + 4321}}))
            return;
        while (q.next())
            benchmark::DoNotOptimize(q.value(QStringLiteral("VIS_DATE_PS")).toString());
        total += Since(start);
    }
    RecordMillis(state, "client's visits", "bare", total);
}

// The busy check of a new booking of one specialist at a free time of the measured day.
void BusyCheck_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    SetMainDatabase(&db);
    const QDate day = MeasuredDay();
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(CheckVisitConflict(
            TBusyCheck::SameSpecialist, QStringLiteral("1"), QStringLiteral("1007"),
            QDateTime(day, QTime(21, 30)), QDateTime(day, QTime(22, 0)), 0));
        total += Since(start);
    }
    SetMainDatabase(nullptr);
    RecordMillis(state, "busy check", "layer", total);
}

// --- the visits register ----------------------------------------------------------------------

// The tables the register's list joins that the generated base does not fill.
void EnsureRegisterTables(TDatabase& db)
{
    EnsureBenchTables(db, {"ORDERS", "STATES", "VISTYPES"});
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

// The summaries of a month (and the accommodation statistics of its default period) are to be
// shown within 100 ms, under the speed rules' 150 for a summary.
constexpr TBenchTarget MonthSummaryTarget = TBenchTarget(100);

// A register case: its statement (built for the engine's dialect) through the query class, read
// by `layer`, or bare, its run statement read by `bare` (a failure skips the case).
template <bool Layer, typename S, typename L, typename B>
void RegisterCase(benchmark::State& state, const char* what, S&& build, L&& layer, B&& bare)
{
    TDatabase& db = Db(BenchEngineOf(state));
    EnsureRegisterTables(db);
    const TVissSql sql = build(db.Dialect());
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if constexpr (Layer) {
            TQuery q(&db);
            layer(q, sql);
        } else {
            QSqlQuery q(db.Handle());
            if (!ExecBareOrSkip(state, q, sql.Text, sql.Params, BenchBindable))
                return;
            bare(q);
        }
        total += Since(start);
    }
    RecordMillis(state, what, Layer ? "layer" : "bare", total);
}

template <bool Layer> void RegisterList(benchmark::State& state)
{
    const int period = int(state.range(1));
    RegisterCase<Layer>(
        state, PeriodName(period),
        [period](const TDialect& d) {
            return BuildVissListSql(d, TVissTab::Detailed, RegisterFilters(period));
        },
        [](TQuery& q, const TVissSql& sql) {
            q.SetUniqueKey({QStringLiteral("VIS_NO")}); // as the register's list
            SetBenchStatement(q, sql.Text, sql.Params);
            q.Open();
            TQueryModel model(&q, nullptr, FirstRows);
            const int rows = std::min(model.rowCount(), FirstRows);
            for (int r = 0; r < rows; ++r)
                benchmark::DoNotOptimize(model.data(model.index(r, 1)));
        },
        [](QSqlQuery& q) {
            for (int r = 0; r < FirstRows && q.next(); ++r)
                benchmark::DoNotOptimize(q.value(1));
        });
}

void RegisterList_Layer(benchmark::State& state)
{
    RegisterList<true>(state);
}

void RegisterList_Bare(benchmark::State& state)
{
    RegisterList<false>(state);
}

// A month's summary by specialist, client or registrar (range(1): 0, 1, 2) as the register's
// window reads it, through its builder and the query class; beside it the same month's summary
// as the register read it before its visits were grouped ahead of their persons (the bare case,
// the comparison) and the builder's statement through plain Qt SQL ("new bare").
TVissSvoBy SummaryBy(const benchmark::State& state)
{
    return TVissSvoBy(int(state.range(1)));
}

const char* SummaryName(TVissSvoBy by)
{
    return by == TVissSvoBy::Doc   ? "register summary, a month"
           : by == TVissSvoBy::Pat ? "register summary by clients, a month"
                                   : "register summary by registrars, a month";
}

// The summary's statement as it was, for the month's filters the cases use (its values are the
// builder's): every visit joined to its specialist, client and registrar, then grouped.
TVissSql OldSummarySql(const TDialect& d, TVissSvoBy by)
{
    const QString key = by == TVissSvoBy::Doc   ? QStringLiteral("VIS_DOC_NO")
                        : by == TVissSvoBy::Pat ? QStringLiteral("VIS_PAT_NO")
                                                : QStringLiteral("R.PER_NO");
    // Its days between two moments as they were: a decimal on PostgreSQL.
    const auto days = [&d](const char* later, const char* earlier) {
        return d.Engine() == TEngine::PostgreSQL
                   ? QStringLiteral("(EXTRACT(EPOCH FROM ((%1) - (%2))) / 86400.0)")
                         .arg(QLatin1String(later), QLatin1String(earlier))
                   : d.DaysBetween(QLatin1String(later), QLatin1String(earlier));
    };
    const QString plan = days("VIS_DATE_PF", "VIS_DATE_PS");
    const QString fact = days("VIS_DATE_FF", "VIS_DATE_FS");
    const QString text =
        QStringLiteral(
            "select %1 as PER_NO, (select N.PER_FULL_NAME from PERSONS N where N.PER_NO = %1) as "
            "PER_FULL_NAME, COUNT(VIS_NO) as VIS_COUNT, SUM(%2)*24.0 as HOURS_PLAN, SUM(%3)*24.0 "
            "as HOURS_FACT, SUM(%2)*24.0/COUNT(VIS_NO) as MEAN_PLAN, SUM(%3)*24.0/COUNT(VIS_NO) "
            "as MEAN_FACT\n"
            "from VISITS\n"
            "  join PERSONS D on VIS_DOC_NO = D.PER_NO\n"
            "  join PERSONS P on VIS_PAT_NO = P.PER_NO\n"
            "  left join PERSONS R on VIS_OPE_NO = R.PER_NO\n"
            "where (+VIS_PAT_NO >= :MinPat)\n"
            "and ((VIS_PMT_NO is null) or (VIS_PMT_NO <> 121))\n"
            "and (VIS_DATE_PS >= :DateS) and (VIS_DATE_PS <= :DateF)\n"
            "and (VIS_DATE_PS > :ZeroDate)\n"
            "group by %1\n"
            "order by PER_FULL_NAME")
            .arg(key, plan, fact);
    return {text, BuildVissSvoSql(d, by, RegisterFilters(1)).Params};
}

template <bool Layer> void RegisterSummary(benchmark::State& state)
{
    const TVissSvoBy by = SummaryBy(state);
    RegisterCase<Layer>(
        state, SummaryName(by),
        [by](const TDialect& d) {
            return Layer ? BuildVissSvoSql(d, by, RegisterFilters(1)) : OldSummarySql(d, by);
        },
        [](TQuery& q, const TVissSql& sql) {
            SetBenchStatement(q, sql.Text, sql.Params);
            for (q.Open(); !q.Eof(); q.Next())
                benchmark::DoNotOptimize(q.FieldByName(QStringLiteral("VIS_COUNT")).AsFloat());
        },
        [](QSqlQuery& q) {
            while (q.next())
                benchmark::DoNotOptimize(q.value(2));
        });
}

void RegisterSummaryNewBare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    EnsureRegisterTables(db);
    const TVissSvoBy by = SummaryBy(state);
    const TVissSql sql = BuildVissSvoSql(db.Dialect(), by, RegisterFilters(1));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QSqlQuery q(db.Handle());
        if (!ExecBareOrSkip(state, q, sql.Text, sql.Params, BenchBindable))
            return;
        while (q.next())
            benchmark::DoNotOptimize(q.value(2));
        total += Since(start);
    }
    RecordMillis(state, SummaryName(by), "new bare", total);
}

// --- the contacts list ---------------------------------------------------------------------------

constexpr int Contacts = 100000;

void EnsureContacts(TDatabase& db)
{
    if (db.TableExists(QStringLiteral("STATES")) &&
        BenchTableHas(db, QStringLiteral("VISITS"), Contacts, QStringLiteral("VIS_VTY_NO >= 120")))
        return;
    RemakeBenchTables(db,
                      {"STATES", "VISTYPES", "ORGANIZATIONS", "SETTLEMENTS", "ACTLIS", "POSPER"});
    db.Exec(QStringLiteral("delete from VISITS where VIS_VTY_NO >= 120"));
    db.StartTransaction();
    const int states[] = {0, 2, 3, 5, 7, 10, 15, 20, 23, 25};
    BenchBatched(db, QStringLiteral("insert into STATES (STA_NO, STA_NAME)"), 2, 10,
                 [&states](QVariantList& row, int i) {
                     row.append(states[i]);
                     row.append(QStringLiteral("Состояние %1").arg(states[i]));
                 });
    BenchBatched(db,
                 QStringLiteral("insert into VISTYPES (VTY_NO, VTY_VTY_NO, VTY_CODE, VTY_NAME)"), 4,
                 18, [](QVariantList& row, int i) {
                     row.append(120 + i);
                     row.append(119);
                     row.append(QString::number(120 + i));
                     row.append(QStringLiteral("Тип %1").arg(120 + i));
                 });
    BenchBatched(db, QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME)"), 2, 500,
                 [](QVariantList& row, int i) {
                     row.append(i + 1);
                     row.append(QStringLiteral("Компания %1").arg(i + 1));
                 });
    const int days = DayCount();
    const QStringList words = {QStringLiteral("Позвонить"), QStringLiteral("Встреча с"),
                               QStringLiteral("Отправить счет"), QStringLiteral("Договор для"),
                               QStringLiteral("Презентация для")};
    BenchBatched(
        db,
        QStringLiteral("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_DOC_NO, VIS_AUT_NO, "
                       "VIS_ORG_NO, VIS_STA_NO, VIS_DATE_PS, VIS_DATE_PF, VIS_SOURCE, "
                       "VIS_PLACETO, VIS_DEB)"),
        11, Contacts, [&](QVariantList& row, int i) {
            const QDateTime start(FirstDay.addDays(qint64(i) * days / Contacts),
                                  QTime(9, 0).addSecs((i % 20) * 1800));
            row.append(50000000 + i);
            row.append(120 + i % 18);
            row.append(1000 + i % Specialists);
            row.append(1000 + (i * 7) % Specialists);
            row.append(i % 500 + 1);
            row.append(states[i % 10]);
            row.append(TDialect::StorageText(start));
            row.append(TDialect::StorageText(start.addSecs(3600)));
            row.append(words[i % 5] +
                       QStringLiteral(" компании %1 по заказу %2").arg(i % 500 + 1).arg(i));
            row.append(i % 3 ? QVariant(QStringLiteral("Результат %1").arg(i)) : QVariant());
            row.append(i % 4 * 100.0);
        });
    db.Commit();
    AnalyzeBenchTables(db, {QStringLiteral("VISITS"), QStringLiteral("STATES"),
                            QStringLiteral("VISTYPES"), QStringLiteral("ORGANIZATIONS")});
}

bool TextIndex(TDatabase& db)
{
    AddProgramIndexes(db);
    return ContactsSearchTableExists(&db);
}

// The contacts list's first rows (the grid's first fetch) for a filter.
double ContactsFirstRows(TDatabase& db, const TContactsFilter& filter)
{
    const auto start = std::chrono::steady_clock::now();
    const TContactsSql sql = BuildContactsSql(filter);
    TQuery q(&db);
    q.SetUniqueKey({QStringLiteral("VIS_NO")}); // as the contacts window
    q.SetPageDriver(BuildContactsDriverSql(filter));
    SetBenchStatement(q, sql.Sql, sql.Params);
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
    TDatabase& db = Db(BenchEngineOf(state));
    EnsureContacts(db);
    double total = 0;
    for (auto _ : state)
        total += ContactsFirstRows(db, DefaultContactsFilter());
    RecordMillis(state, "contacts, first rows", "layer", total);
}

// One keystroke of a content search: the text grows by a letter each time.
void ContactsSearch(benchmark::State& state, bool period)
{
    TDatabase& db = Db(BenchEngineOf(state));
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
                         BenchEngineName(BenchEngineOf(state)), period ? "period" : "whole base",
                         length, sum.first / sum.second);
    }
    state.counters["worst_keystroke_ms"] = worst;
    RecordMillis(state, period ? "contacts search, period" : "contacts search, whole base", "layer",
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

// --- the booking grids ----------------------------------------------------------------------

// The tables the grids' statements join that the generated base does not fill, the calendar of
// the days grid, and the settings, log and messages of a booking.
void EnsureGridTables(TDatabase& db)
{
    EnsureBenchTables(db, {"POSPER", "POSITIONS", "DIVISIONS", "ORGANIZATIONS", "DATES", "LOG",
                           "OPTIONS", "MESSAGES"});
    QSqlQuery q(db.Handle());
    if (q.exec(QStringLiteral("select count(*) from DATES")) && q.next() &&
        q.value(0).toInt() == 0) {
        q.finish();
        db.StartTransaction();
        BenchBatched(db, QStringLiteral("insert into DATES (DAT_DATE)"), 1, DayCount() + 62,
                     [](QVariantList& row, int i) {
                         row.append(
                             TDialect::StorageText(QDateTime(FirstDay.addDays(i), QTime(0, 0))));
                     });
        db.Commit();
    }
    q.finish();
    // Bookings draw keys after every generated row's (also in data an older run left).
    if (!db.SequenceExists(QStringLiteral("VIS_NO_SEQ")))
        db.CreateSequence(QStringLiteral("VIS_NO_SEQ"), 100 + qint64(VisitCount()) + 1000);
    if (q.exec(QStringLiteral("select max(VIS_NO) from VISITS")) && q.next())
        db.ResetSequence(QStringLiteral("VIS_NO_SEQ"), q.value(0).toLongLong() + 1);
    q.finish();
    db.Exec(QStringLiteral("delete from OPTIONS where OPT_USE_NO = 1"));
    db.Exec(QStringLiteral("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_VIS_TEST_BUSY) values "
                           "(1, 1, 1)"));
}

TBookingGrid GridColumns()
{
    TBookingGrid grid;
    grid.Columns = BuildAutoColumns(QStringLiteral("09:00"), QStringLiteral("23:00"), 40);
    return grid;
}

// The bare SQL of the same statements: executed and every value of every row read.
bool RunBare(benchmark::State& state, TDatabase& db, const TVissSql& sql)
{
    return ReadBareList(state, db, sql.Text, sql.Params, -1, 0, BenchBindable);
}

TVisDayState DayState()
{
    TVisDayState s;
    s.Date = MeasuredDay();
    return s;
}

TVisDaysState DaysState()
{
    TVisDaysState s;
    s.DateS = MeasuredDay();
    s.DateF = s.DateS.addDays(30);
    s.DocNo = 1007;
    return s;
}

// A booking grid's window through its grid book (made on the grid's columns and `state`), or its
// two statements bare.
template <bool Layer, typename TBook>
void BookingGrid(benchmark::State& state, const char* what, const decltype(TBook::State)& grid,
                 TVissSql (*first)(const decltype(TBook::State)&),
                 TVissSql (*second)(const decltype(TBook::State)&))
{
    TDatabase& db = Db(BenchEngineOf(state));
    EnsureGridTables(db);
    double total = 0;
    size_t visits = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (Layer) {
            TBook book(&db);
            book.Grid = GridColumns();
            book.State = grid;
            book.InitRefreshAll();
            visits = book.Visits.size();
            benchmark::DoNotOptimize(book.Grid.Cell(5, 5));
        } else if (!RunBare(state, db, first(grid)) || !RunBare(state, db, second(grid))) {
            return;
        }
        total += Since(start);
    }
    if (Layer)
        state.counters["visits"] = double(visits);
    RecordMillis(state, what, Layer ? "layer" : "bare", total);
}

template <bool Layer> void VisDayGrid(benchmark::State& state)
{
    BookingGrid<Layer, TVisDayBook>(state, "day grid window", DayState(), ::DayReceptionsSql,
                                    ::DayVisitsSql);
}

template <bool Layer> void VisDaysGrid(benchmark::State& state)
{
    BookingGrid<Layer, TVisDaysBook>(state, "days grid, 31 days", DaysState(), DaysDatesSql,
                                     DaysVisitsSql);
}

// A booking dropped on a free cell after the day's last slot of a specialist: the busy check,
// the insert and its audit row, each booking removed again outside the measured time.
template <bool Layer> void GridBooking(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    EnsureGridTables(db);
    SetMainDatabase(&db);
    MainState().UserNo = 1;
    SetUserFunctionChecker([](int f) { return f == 105010 || f == 105012; });
    EnsureVissDM();
    TVisDayBook book(&db);
    book.Grid = GridColumns();
    book.State = DayState();
    book.InitRefreshAll();
    const int row = 8;
    const int col = book.Grid.Columns.SlotCount() - 1; // 21:40, after every generated visit
    double total = 0;
    for (auto _ : state) {
        QDateTime s, f;
        book.CellRange(col, row, s, f);
        const auto start = std::chrono::steady_clock::now();
        double key = 0;
        if (Layer) {
            if (!book.DropVisitAtCell(col, row, QString(), 0, 1000 + Specialists + 5))
                state.SkipWithError("the booking was not stored");
            key = CellVisitNo(book.Grid.Cell(col, row));
        } else {
            // The same work in bare SQL: the specialist's busy query, the insert, the log row.
            db.StartTransaction();
            QSqlQuery q(db.Handle());
            q.prepare(QStringLiteral("select VIS_NO from VISITS where (VIS_DOC_NO = ?) and "
                                     "(VIS_DATE_PS < ?) and (VIS_DATE_PF > ?)"));
            q.addBindValue(book.RowKeys[row].toDouble());
            q.addBindValue(TDialect::StorageText(f));
            q.addBindValue(TDialect::StorageText(s));
            q.exec();
            benchmark::DoNotOptimize(q.next());
            key = double(db.NextSequenceValue(QStringLiteral("VIS_NO_SEQ")));
            q.prepare(QStringLiteral("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_DOC_NO, "
                                     "VIS_PAT_NO, VIS_CAB_NO, VIS_DATE_PS, VIS_DATE_PF, "
                                     "VIS_PMT_NO) values (?, 100, ?, ?, ?, ?, ?, 0)"));
            q.addBindValue(key);
            q.addBindValue(book.RowKeys[row].toDouble());
            q.addBindValue(1000 + Specialists + 5);
            q.addBindValue(1);
            q.addBindValue(TDialect::StorageText(s));
            q.addBindValue(TDialect::StorageText(f));
            q.exec();
            q.prepare(QStringLiteral("insert into LOG (LOG_DATE, LOG_USER_NO, LOG_TABLE, "
                                     "LOG_TAB_NO, LOG_ACTION, LOG_PAT_NO, LOG_DOC_NO, LOG_FUN_NO, "
                                     "LOG_NOTE) values (?, 1, ?, ?, 'I', ?, ?, 105010, 'note')"));
            q.addBindValue(TDialect::StorageText(QDateTime::currentDateTime()));
            q.addBindValue(VisLogTable);
            q.addBindValue(key);
            q.addBindValue(1000 + Specialists + 5);
            q.addBindValue(book.RowKeys[row].toDouble());
            q.exec();
            db.Commit();
        }
        total += Since(start);
        db.Exec(QStringLiteral("delete from VISITS where VIS_NO = %1").arg(qint64(key)));
        book.Grid.SetCell(col, row, QString());
    }
    db.Exec(QStringLiteral("delete from LOG"));
    FreeVissDM();
    SetUserFunctionChecker(nullptr);
    MainState().UserNo = 0;
    SetMainDatabase(nullptr);
    RecordMillis(state, "booking on a cell", Layer ? "layer" : "bare", total);
}

// --- accommodation -------------------------------------------------------------------------------

constexpr int Stays = 50000;
constexpr int StayRooms = 200;

// The stays lie after the visits, so the other measurements see none of them.
QDate StayStart()
{
    return FirstDay.addDays(DayCount() + 1);
}

QDate StayDay()
{
    return StayStart().addDays(450);
}

void EnsureStays(TDatabase& db)
{
    AddProgramIndexes(db);
    if (db.TableExists(QStringLiteral("DATES")) &&
        BenchTableHas(db, QStringLiteral("VISITS"), Stays, QStringLiteral("VIS_VTY_NO = 105")))
        return;
    RemakeBenchTables(db, {"DATES", "DIVCAB"});
    db.Exec(QStringLiteral("delete from VISITS where VIS_VTY_NO = 105"));
    db.Exec(QStringLiteral("delete from CABINETS where CAB_TYPE = 3"));
    db.StartTransaction();
    const int days = int(FirstDay.daysTo(StayStart().addDays(1000)));
    BenchBatched(db, QStringLiteral("insert into DATES (DAT_DATE)"), 1, days,
                 [](QVariantList& row, int i) {
                     row.append(TDialect::StorageText(QDateTime(FirstDay.addDays(i), QTime(0, 0))));
                 });
    BenchBatched(db,
                 QStringLiteral("insert into CABINETS (CAB_NO, CAB_CODE, CAB_NAME, CAB_TYPE, "
                                "CAB_COLOR, CAB_PRC_SPR)"),
                 6, StayRooms, [](QVariantList& row, int i) {
                     row.append(5000 + i);
                     row.append(QString::number(1000 + i));
                     row.append(QStringLiteral("Номер %1").arg(1000 + i));
                     row.append(3);
                     row.append((i * 2654435761u) % 16777216);
                     row.append(QString::number(3000 + i % 5 * 500));
                 });
    const auto day = [](const QDate& d) {
        return QVariant(TDialect::StorageText(QDateTime(d, QTime(0, 0))));
    };
    BenchBatched(db,
                 QStringLiteral("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_DOC_NO, VIS_PAT_NO, "
                                "VIS_CAB_NO, VIS_OBR, VIS_ZAP, VIS_ORD, VIS_KON, VIS_DATE_RS, "
                                "VIS_DATE_RF, VIS_DATE_PS, VIS_DATE_PF, VIS_DATE_FS, VIS_DATE_FF, "
                                "VIS_OPE_NO, VIS_PMT_NO, VIS_PAT_NAME)"),
                 18, Stays, [&](QVariantList& row, int i) {
                     const int room = i % StayRooms;
                     const int k = i / StayRooms;
                     const QDate first = StayStart().addDays(k * 18 / 5 + room % 3);
                     const QDate last = first.addDays((k + room) % 4);
                     const int kind = k % 10;
                     const QVariant none;
                     row.append(60000000 + i);
                     row.append(105);
                     row.append(10);
                     row.append(1000 + Specialists + int(qint64(i) * 13 % Clients));
                     row.append(5000 + room);
                     row.append(kind <= 1 ? 1 : 0);
                     row.append(kind >= 1 ? 1 : 0);
                     row.append(kind == 2 ? 2 : kind >= 3 ? 1 : 0);
                     row.append(0);
                     row.append(kind <= 1 ? day(first) : none);
                     row.append(kind <= 1 ? day(last) : none);
                     row.append(kind >= 1 ? day(first) : none);
                     row.append(kind >= 1 ? day(last) : none);
                     row.append(kind >= 2 ? day(first) : none);
                     row.append(kind >= 2 ? day(last) : none);
                     row.append(1000 + i % Specialists);
                     row.append(120);
                     row.append(kind >= 2 ? QStringLiteral("ПРОЖИВАНИЕ") : QStringLiteral("БРОНЬ"));
                 });
    db.Commit();
    // The calendar's index, as the schema has it.
    db.Exec(QStringLiteral("create unique index IND_DAT_DATE on DATES (DAT_DATE)"));
    db.Cache().clear();
    AddProgramIndexes(db);
    if (!AddProgramIndexes(db).isEmpty())
        qFatal("the stays index could not be created");
    AnalyzeBenchTables(
        db, {QStringLiteral("VISITS"), QStringLiteral("DATES"), QStringLiteral("CABINETS")});
}

TStayWindow StayWindow(int days)
{
    TStayWindow w;
    w.First = StayDay();
    w.Days = days;
    return w;
}

// The statistics' default period: 91 days back and one ahead.
TVhssFilters StayFilters()
{
    TVhssFilters f;
    f.Start = StayDay().addDays(-91);
    f.End = StayDay().addDays(1);
    return f;
}

// The place of the detailed list among the statements: the window names its key.
constexpr size_t StayListStatement = 2;

std::vector<TStaySql> StatisticsStatements(const TDialect& d)
{
    const TVhssFilters f = StayFilters();
    return {ResidentsSql(d, f),
            RoomsSoldSql(d, f),
            StayListSql(d, f, QStringLiteral("CAB_CODE, VIS_DATE_FS, VIS_DATE_PS, VIS_DATE_RS")),
            PersonDaysSql(d, f, QStringLiteral("PER_FULL_NAME")),
            RoomDaysSql(d, f, QStringLiteral("CAB_CODE")),
            StayCountersSql(d, f)};
}

// Runs a statement through Qt SQL alone, its named parameters as positional ones as the query
// class binds them, and reads every value of its first `rows` rows; false with the error given.
bool BareRead(TDatabase& db, const TStaySql& sql, benchmark::State& state,
              qint64 rows = std::numeric_limits<qint64>::max())
{
    static const QRegularExpression name(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QString text = sql.Text;
    QVariantList values;
    for (auto m = name.globalMatch(sql.Text); m.hasNext();) {
        const QVariant v = sql.Params.value(m.next().captured(1));
        values << (v.typeId() == QMetaType::QDateTime
                       ? QVariant(TDialect::StorageText(v.toDateTime()))
                       : v);
    }
    text.replace(name, QStringLiteral("?"));
    QSqlQuery q(db.Handle());
    q.setForwardOnly(true);
    q.prepare(text);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        const std::string error = q.lastError().text().toStdString();
        state.SkipWithError(error.c_str());
        return false;
    }
    const int columns = q.record().count();
    for (qint64 r = 0; r < rows && q.next(); ++r)
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(q.value(c).toString());
    return true;
}

const char* GridName(int days)
{
    return days == 12 ? "accommodation grid, 12 days" : "accommodation grid, 31 days";
}

void StayGrid_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    EnsureStays(db);
    const int days = int(state.range(1));
    double total = 0;
    int cells = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TQuery stays(&db);
        TStayGridModel model;
        model.SetGrid(LoadStayGrid(stays, StayWindow(days), true));
        cells = 0;
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 1; c < model.columnCount(); ++c)
                cells += int(model.Grid().Cell(r, c).size());
        total += Since(start);
    }
    state.counters["strips"] = cells;
    RecordMillis(state, GridName(days), "layer", total);
}

void StayGrid_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    EnsureStays(db);
    const int days = int(state.range(1));
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const TStaySql& sql : {StaysSql(StayWindow(days)), RoomsSql(StayWindow(days))})
            if (!BareRead(db, sql, state))
                return;
        total += Since(start);
    }
    RecordMillis(state, GridName(days), "bare", total);
}

// The rows of the detailed list that a refresh of the window reads: the list's first page (the
// rest as the grid scrolls); every row for the case without a target.
constexpr qint64 StayListFirstPage = 256;

const char* StayStatisticsName(const benchmark::State& state)
{
    return state.range(1) == 0 ? "accommodation statistics, 92 days"
                               : "accommodation statistics, 92 days, whole list";
}

qint64 StayListRows(const benchmark::State& state)
{
    return state.range(1) == 0 ? StayListFirstPage : std::numeric_limits<qint64>::max();
}

// The statistics' statements read whole (the list its first rows as the case asks) through the
// query class, or bare.
template <bool Layer> void StayStatistics(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    EnsureStays(db);
    const qint64 listRows = StayListRows(state);
    double total = 0;
    std::vector<double> each(StatisticsStatements(db.Dialect()).size());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<TStaySql> statements = StatisticsStatements(db.Dialect());
        for (size_t i = 0; i < statements.size(); ++i) {
            const auto statementStart = std::chrono::steady_clock::now();
            const TStaySql& sql = statements[i];
            const qint64 rows =
                i == StayListStatement ? listRows : std::numeric_limits<qint64>::max();
            if constexpr (Layer) {
                TQuery q(&db);
                if (i == StayListStatement)
                    q.SetUniqueKey({QStringLiteral("VIS_NO")}); // as the window's list
                SetBenchStatement(q, sql.Text, sql.Params);
                q.Open();
                // Stepping past the last row asked would load the list's next page, which a
                // refresh of the window does not read.
                for (qint64 r = 0; r < rows && !q.Eof(); ++r) {
                    for (int c = 0; c < q.FieldCount(); ++c)
                        benchmark::DoNotOptimize(q.Fields(c).AsString());
                    if (r + 1 < rows)
                        q.Next();
                }
            } else if (!BareRead(db, sql, state, rows)) {
                return;
            }
            each[i] += Since(statementStart);
        }
        total += Since(start);
    }
    // KARVELIN_BENCH_STATEMENTS: each statement's share.
    if (qEnvironmentVariableIsSet("KARVELIN_BENCH_STATEMENTS"))
        for (size_t i = 0; i < each.size(); ++i)
            std::fprintf(
                stderr, "%s %s %s statement %zu: %.2f ms\n", BenchEngineName(BenchEngineOf(state)),
                StayStatisticsName(state), Layer ? "layer" : "bare", i + 1,
                each[i] / double(std::max<benchmark::IterationCount>(state.iterations(), 1)));
    RecordMillis(state, StayStatisticsName(state), Layer ? "layer" : "bare", total);
}

void StayStatistics_Layer(benchmark::State& state)
{
    StayStatistics<true>(state);
}

void StayStatistics_Bare(benchmark::State& state)
{
    StayStatistics<false>(state);
}

void StayGridArgs(benchmark::internal::Benchmark* b)
{
    for (int64_t e : BenchEngineArgs())
        for (int days : {12, 31})
            b->Args({e, days});
    b->Unit(benchmark::kMillisecond);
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
    if (qEnvironmentVariableIsSet("KARVELIN_BENCH_EXPLAIN_SQL"))
        std::printf("\n%s\n", qPrintable(sql));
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
    for (int64_t engine : BenchEngineArgs()) {
        TDatabase& db = Db(TBenchEngine(engine));
        EnsureRegisterTables(db);
        EnsureContacts(db);
        const bool indexed = TextIndex(db);
        for (int period = 0; period < 3; ++period) {
            const TVissSql sql =
                BuildVissListSql(db.Dialect(), TVissTab::Detailed, RegisterFilters(period));
            PrintPlan(db, PeriodName(period), sql.Text, sql.Params, false);
            PrintPlan(db, PeriodName(period), sql.Text, sql.Params, true);
        }
        for (TVissSvoBy by : {TVissSvoBy::Doc, TVissSvoBy::Pat, TVissSvoBy::Ope}) {
            const TVissSql summary = BuildVissSvoSql(db.Dialect(), by, RegisterFilters(1));
            PrintPlan(db, SummaryName(by), summary.Text, summary.Params, false);
        }
        EnsureGridTables(db);
        for (const TVissSql& sql : {::DayReceptionsSql(DayState()), ::DayVisitsSql(DayState())})
            PrintPlan(db, "day grid window", sql.Text, sql.Params, false);
        EnsureStays(db);
        for (int days : {12, 31})
            for (const TStaySql& sql : {StaysSql(StayWindow(days)), RoomsSql(StayWindow(days))})
                PrintPlan(db, GridName(days), sql.Text, sql.Params, false);
        for (const TStaySql& sql : StatisticsStatements(db.Dialect()))
            PrintPlan(db, "accommodation statistics, 92 days", sql.Text, sql.Params, false);
        TContactsFilter f = DefaultContactsFilter();
        TContactsSql c = BuildContactsSql(f);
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

} // namespace

BENCHMARK(DayGrid_Layer)->Apply(OnBenchEngines);
BENCHMARK(DayGrid_Bare)->Apply(OnBenchEngines);
BENCHMARK(ClientVisits_Layer)->Apply(OnBenchEngines);
BENCHMARK(ClientVisits_Bare)->Apply(OnBenchEngines);
BENCHMARK(BusyCheck_Layer)->Apply(OnBenchEngines);
BENCHMARK(RegisterList_Layer)->Apply(OnBenchEnginesWith<3>);
BENCHMARK(RegisterList_Bare)->Apply(OnBenchEnginesWith<3>);
BENCHMARK(RegisterSummary<true>)->Apply(OnBenchEnginesWith<3>);
BENCHMARK(RegisterSummary<false>)->Apply(OnBenchEnginesWith<3>);
BENCHMARK(RegisterSummaryNewBare)->Apply(OnBenchEnginesWith<3>);
BENCHMARK(ContactsList_Layer)->Apply(OnBenchEngines);
BENCHMARK(ContactsSearchPeriod_Layer)->Apply(OnBenchEngines);
BENCHMARK(ContactsSearchAll_Layer)->Apply(OnBenchEngines);
BENCHMARK(StayGrid_Layer)->Apply(StayGridArgs);
BENCHMARK(StayGrid_Bare)->Apply(StayGridArgs);
BENCHMARK(StayStatistics_Layer)->Apply(OnBenchEnginesWith<2>);
BENCHMARK(StayStatistics_Bare)->Apply(OnBenchEnginesWith<2>);
BENCHMARK(VisDayGrid<true>)->Apply(OnBenchEngines);
BENCHMARK(VisDayGrid<false>)->Apply(OnBenchEngines);
BENCHMARK(VisDaysGrid<true>)->Apply(OnBenchEngines);
BENCHMARK(VisDaysGrid<false>)->Apply(OnBenchEngines);
BENCHMARK(GridBooking<true>)->Apply(OnBenchEngines);
BENCHMARK(GridBooking<false>)->Apply(OnBenchEngines);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("KARVELIN_BENCH_EXPLAIN")) {
        QApplication app(argc, argv);
        InitProcessTimeZone();
        ExplainAll();
        CloseBenchDatabases();
        return 0;
    }
    return RunBenchMain(
        argc, argv, "engine | work", 48,
        [] {
            SetBenchTargets({{"day grid", GridTarget},
                             {"client's visits", FirstRowsTarget},
                             {"busy check", SaveTarget},
                             {"register, *", FirstRowsTarget},
                             {"register summary*", MonthSummaryTarget},
                             {"contacts, first rows", FirstRowsTarget},
                             {"contacts search*", KeystrokeTarget},
                             {"day grid window", GridTarget},
                             {"days grid, 31 days", GridTarget},
                             {"booking on a cell", SaveTarget},
                             {"accommodation grid*", GridTarget},
                             {"accommodation statistics, 92 days", MonthSummaryTarget}});
        },
        {}, "new bare");
}
