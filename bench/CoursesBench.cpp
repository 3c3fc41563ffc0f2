// The course module at the size of a large clinic: 1,000,000 courses with 5,000,000 service
// lines, a diagnosis line for every second course and a material line for each, 20,000 services
// priced in 5 tariffs, and one course of 500 lines. Through the module (TOrdsDM, its statement
// builders, the query class and the grid model): the first rows of each of a course's lists, the
// totals of the 500-line course, repricing it by tariff, 20 lines entered by code and marking all
// its lines done; each beside the bare Qt SQL of the same work, with the ratios and targets
// printed at the end. SQLite with and without statistics always; PostgreSQL too when
// KARVELIN_TEST_PG names a server (in a schema of its own). KARVELIN_BENCH_COURSES sets a smaller
// number of courses (lines follow in proportion). The windows: the general course window shown on
// the 500-line course (lists and totals), its OK's store, and the client card's courses page of a
// client with 300 courses. The food service's day list: the courses of ten days become food orders
// (type 106, a table and a place), and the first rows of one day's list through its builder, the
// query class and the grid model, with the index of the food service on ORD_STRT.
//
//   build/bench/bench_courses [--benchmark_filter=...]
#include "bench/BenchData.h"
#include "bench/BenchLists.h"
#include "bench/BenchReport.h"
#include "clients/card/PatCardCourses.h"
#include "clients/orgs/Currencies.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/LibData.h"
#include "core/ui/Dialogs.h"
#include "courses/data/OrdsData.h"
#include "courses/food/FoodData.h"
#include "courses/window/Orv.h"
#include "schema/ProgramIndexes.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int JobCount = 20000;
constexpr int TariffCount = 5;
constexpr int LinesPerCourse = 5;
constexpr int BigLines = 500;
constexpr int FirstRows = 100;
constexpr int PageClient = 9; // a client of 300 courses (the generated ones have 4 each)
constexpr int PageCourses = 300;
constexpr int PageFirstCourse = 20000000; // the keys of that client's courses
const char* const PgSchema = "kv_bench_courses";

int CourseCount()
{
    return BenchCount("KARVELIN_BENCH_COURSES", 1000000);
}
int BigCourse()
{
    return CourseCount() + 1;
}

std::map<TBenchEngine, std::unique_ptr<TLibDM>> Libs;
std::map<TBenchEngine, std::unique_ptr<TOrdsDM>> Modules;

using TBatch = TBenchBatch;

void Generate(TDatabase& db)
{
    // Without the client page's courses (EnsureWindowTables).
    if (BenchTableHas(db, QStringLiteral("ORDERS"), CourseCount() + 1,
                      QStringLiteral("ORD_NO < %1").arg(PageFirstCourse)))
        return;
    RemakeBenchTables(db, {"TABLESS", "ORDERS", "ORDJOB",    "ORDDIA",   "ORDSTF",
                           "ORDEST",  "JOBS",   "JOBPRICES", "CURRENCY", "TARIFFS",
                           "JOBSTF",  "JOBDIA", "DIAGNOSES", "OBJECTS",  "PERSONS",
                           "STUFF",   "UNITS",  "CABINETS",  "LOG",      "MESSAGES"},
                      10000000);
    db.StartTransaction();
    db.Exec(QStringLiteral(
        "insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values (138, 'ODI_NO', "
        "'ORDDIA', 'ODI_NO_SEQ'), (141, 'OJB_NO', 'ORDJOB', 'OJB_NO_SEQ'), (143, 'OSF_NO', "
        "'ORDSTF', 'OSF_NO_SEQ')"));
    InsertBenchCurrencies(db, true);
    InsertBenchUnit(db);
    {
        TBatch t(db, QStringLiteral("insert into TARIFFS (TRF_NO, TRF_NAME, TRF_ON_OFF)"), 3);
        for (int i = 1; i <= TariffCount; ++i)
            t.Row({i, QStringLiteral("Тариф %1").arg(i), QStringLiteral("+")});
        TBatch j(db,
                 QStringLiteral("insert into JOBS (JOB_NO, JOB_NAME, JOB_DENOTE, "
                                "JOB_NAME_SHORT)"),
                 4);
        TBatch p(db,
                 QStringLiteral("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, "
                                "JPR_COST, JPR_CURRENCY_NO)"),
                 5);
        TBatch n(db,
                 QStringLiteral("insert into JOBSTF (JOBSTF_NO, JOB_MAS_NO, STF_DET_NO, "
                                "STF_QNT)"),
                 4);
        for (int i = 1; i <= JobCount; ++i) {
            j.Row({i, QStringLiteral("Услуга %1").arg(i),
                   QStringLiteral("J") + QString::number(i).rightJustified(5, u'0'),
                   QStringLiteral("У%1").arg(i)});
            for (int t2 = 1; t2 <= TariffCount; ++t2)
                p.Row({(i - 1) * TariffCount + t2, i, t2, 100 + (i % 50) * 10 + t2,
                       100 + (i + t2) % 3});
            if (i % 10 == 0)
                n.Row({i, i, i % 1000 + 1, 1});
        }
        TBatch s(db,
                 QStringLiteral("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_PRICE, "
                                "STUFF_UNIT_NO, STUFF_CUR_NO)"),
                 5);
        for (int i = 1; i <= 1000; ++i)
            s.Row({i, QStringLiteral("Материал %1").arg(i), 5 + i % 20, 1, 100});
        TBatch d(db, QStringLiteral("insert into DIAGNOSES (DIA_NO, DIA_CODE, DIA_TEXT)"), 3);
        TBatch jd(db,
                  QStringLiteral("insert into JOBDIA (JDI_NO, JDI_DIA_NO, JDI_JOB_NO, "
                                 "JDI_JOB_QNT)"),
                  4);
        for (int i = 1; i <= 100; ++i) {
            d.Row({i, QStringLiteral("D%1").arg(i), QStringLiteral("Диагноз %1").arg(i)});
            for (int k = 0; k < 3; ++k)
                jd.Row({i * 3 + k, i, (i * 37 + k) % JobCount + 1, 1});
        }
        TBatch o(db, QStringLiteral("insert into OBJECTS (OBJ_NO, OBJ_CODE, OBJ_NAME)"), 3);
        for (int i = 0; i <= 32; ++i)
            o.Row({i, QString::number(i), QStringLiteral("Зуб %1").arg(i)});
    }
    const QString head =
        QStringLiteral("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, "
                       "OJB_JOB_QNT, OJB_JOB_PRC, OJB_JOB_KO, OJB_DATE, OJB_TRF_NO, "
                       "OJB_JOB_CUR_NO, OJB_ODI_NO, OJB_OBJ_NO, OJB_CHECK)");
    {
        TBatch ord(db,
                   QStringLiteral("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, "
                                  "ORD_STRT, ORD_TYPE, ORD_TRF_NO, ORD_CRN_NO, ORD_PMT_NO, "
                                  "ORD_ARGENCY_FACTOR, ORD_INC_STFS)"),
                   10);
        TBatch job(db, head, 13);
        TBatch dia(db,
                   QStringLiteral("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_PAT_NO, "
                                  "ODI_DIA_NO, ODI_OBJ_NO, ODI_DATE)"),
                   6);
        TBatch stf(db,
                   QStringLiteral("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_PAT_NO, "
                                  "OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE, OSF_STF_PRC, "
                                  "OSF_STF_CUR_NO)"),
                   8);
        qint64 ojb = 1;
        for (int c = 1; c <= BigCourse(); ++c) {
            const int trf = c % TariffCount + 1;
            const QString date = TDialect::StorageText(QDate(2020, 1, 1).addDays(c % 2000));
            ord.Row({c, c % 250000 + 10, 5, date, 101, trf, 100, 120, 1, 0});
            const int lines = c == BigCourse() ? BigLines : LinesPerCourse;
            if (c % 2 == 0 || c == BigCourse())
                dia.Row({c, c, c % 250000 + 10, c % 100 + 1, c % 32 + 1, date});
            for (int l = 0; l < lines; ++l, ++ojb)
                job.Row({ojb, c, c % 250000 + 10, int((ojb * 7919) % JobCount + 1), 1 + l % 3, 150,
                         1, l % 4 == 0 ? QVariant(date) : QVariant(), trf, 100,
                         c % 2 == 0 ? QVariant(c) : QVariant(), c % 32 + 1,
                         c == BigCourse() && l % 50 == 0 ? 1 : 0});
            stf.Row({c, c, c % 250000 + 10, ojb - 1, c % 1000 + 1, 1, 10, 100});
        }
    }
    db.Commit();
    if (!AddProgramIndexes(db).isEmpty())
        qFatal("the course indexes could not be created");
    AnalyzeBenchTables(db, {QStringLiteral("ORDERS"), QStringLiteral("ORDJOB"),
                            QStringLiteral("ORDDIA"), QStringLiteral("ORDSTF"),
                            QStringLiteral("JOBS"), QStringLiteral("JOBPRICES")});
}

// The tables the windows read besides the course's own, and the client of 300 courses; made
// once, also in a database generated before the windows were measured.
void EnsureWindowTables(TDatabase& db)
{
    EnsureBenchTables(db,
                      {"PAYMETHODS", "DIVISIONS", "ORGANIZATIONS", "RECEPTIONS", "USERS", "NOTES",
                       "ORDPAS", "POSPER", "PATSALDO", "ENCLOSURES", "ATTACHMENTS"},
                      10000000);
    QSqlQuery count(db.Handle());
    count.exec(QStringLiteral("select count(*) from ORDERS where ORD_PAT_NO = %1").arg(PageClient));
    const bool made = count.next() && count.value(0).toInt() == PageCourses;
    count.finish();
    if (made)
        return;
    db.StartTransaction();
    db.Exec(QStringLiteral("delete from PAYMETHODS"));
    db.Exec(QStringLiteral("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, 'Наличные')"));
    db.Exec(QStringLiteral("delete from PERSONS where PER_NO = 5"));
    db.Exec(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME) values (5, 'Врач')"));
    // The client's operations of courses generated before (the courses themselves are made anew).
    db.Exec(QStringLiteral("delete from PATSALDO where PSA_PER_NO = %1").arg(PageClient));
    {
        TBatch ord(db,
                   QStringLiteral("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, "
                                  "ORD_STRT, ORD_TYPE, ORD_TRF_NO, ORD_CRN_NO, ORD_PMT_NO, "
                                  "ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_PAID)"),
                   11);
        TBatch psa(db, QStringLiteral("insert into PATSALDO (PSA_NO, PSA_ORD_NO, PSA_PER_NO)"), 3);
        for (int i = 0; i < PageCourses; ++i) {
            const int no = PageFirstCourse + i;
            ord.Row({no, PageClient, 5, TDialect::StorageText(QDate(2024, 1, 1).addDays(i)), 101, 1,
                     100, 120, 100 + i, 90 + i,
                     i % 3 == 0 ? QVariant(TDialect::StorageText(QDate(2025, 1, 1))) : QVariant()});
            psa.Row({no, no, PageClient});
        }
    }
    db.Commit();
    AddProgramIndexes(db);
}

TDatabase& Db(TBenchEngine engine)
{
    static const TBenchSource source{QStringLiteral("courses"), QStringLiteral("courses.db"),
                                     QLatin1String(PgSchema), Generate, EnsureWindowTables};
    return BenchDatabase(engine, source);
}

// The module on an engine's database, on the 500-line course.
TOrdsDM& Module(TBenchEngine engine)
{
    auto& dm = Modules[engine];
    if (!dm) {
        TDatabase& db = Db(engine);
        SetMainDatabase(&db);
        Libs[engine] = std::make_unique<TLibDM>(&db);
        dm = std::make_unique<TOrdsDM>(&db);
        dm->OpenCourse(BigCourse());
    }
    SetMainDatabase(&Db(engine));
    SetLibDM(Libs[engine].get());
    return *dm;
}

TOrdSql ListSql(int64_t which, double ordNo)
{
    switch (which) {
    case 0:
        return DiaListSql(ordNo);
    case 1:
        return JobListSql(ordNo);
    default:
        return StfListSql(ordNo);
    }
}
const char* ListName(int64_t which)
{
    static const char* names[] = {"diagnoses list", "services list", "materials list"};
    return names[which];
}

// A course's list measured: every iteration the list of another course, read by `read`.
template <typename F> void CourseList(benchmark::State& state, const char* kind, F&& read)
{
    TDatabase& db = Db(BenchEngineOf(state));
    double total = 0;
    int course = 1;
    for (auto _ : state) {
        course = int(qint64(course) * 48271 % CourseCount()) + 1;
        const TOrdSql sql = ListSql(state.range(1), course);
        total += TimedMs([&] { read(db, sql); });
    }
    RecordMillis(state, ListName(state.range(1)), kind, total);
}

void List_Layer(benchmark::State& state)
{
    CourseList(state, "layer", [](TDatabase& db, const TOrdSql& sql) {
        ReadLayerList(db, sql.Text, sql.Params, FirstRows);
    });
}

void List_Bare(benchmark::State& state)
{
    CourseList(state, "bare", [](TDatabase& db, const TOrdSql& sql) {
        QSqlQuery q(db.Handle());
        ExecBare(q, sql.Text, sql.Params);
        ReadBareRows(q, FirstRows);
    });
}

// The statements of a course's totals as the bare work asks them: the service lines' count and
// sums, the same of the lines done, and the materials' sums.
const char* const JobTotalsSql =
    "select COUNT(*), SUM(OJB_JOB_PRC*OJB_JOB_QNT), SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO), "
    "SUM(OJB_JOB_QNT) from ORDJOB where OJB_ORD_NO = ?";
const char* const DoneJobTotalsSql =
    "select COUNT(*), SUM(OJB_JOB_PRC*OJB_JOB_QNT), SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO), "
    "SUM(OJB_JOB_QNT) from ORDJOB where OJB_ORD_NO = ? and OJB_DATE is not null";
const char* const StfTotalsSql =
    "select SUM(OSF_STF_PRC*OSF_STF_KRE), SUM(OSF_STF_KRE) from ORDSTF where OSF_ORD_NO = ?";

// Each statement run on the 500-line course and its row read (its first value kept when `use`).
void BigCourseTotals(QSqlQuery& q, std::initializer_list<const char*> statements, bool use = false)
{
    for (const char* sql : statements) {
        q.prepare(QString::fromLatin1(sql));
        q.addBindValue(BigCourse());
        q.exec();
        q.next();
        if (use)
            benchmark::DoNotOptimize(q.value(0));
    }
}

// The 500-line course's totals stored bare (with its note when one is given).
void StoreBigCourseTotals(QSqlQuery& q, const QString& note = QString())
{
    if (note.isNull()) {
        q.prepare(QStringLiteral("update ORDERS set ORD_TOTAL_PAY = ?, ORD_TOTAL_PRICE = ? "
                                 "where ORD_NO = ?"));
    } else {
        q.prepare(QStringLiteral("update ORDERS set ORD_NOTE = ?, ORD_TOTAL_PAY = ?, "
                                 "ORD_TOTAL_PRICE = ? where ORD_NO = ?"));
        q.addBindValue(note);
    }
    q.addBindValue(1.0);
    q.addBindValue(1.0);
    q.addBindValue(BigCourse());
    q.exec();
}

// The totals of the 500-line course, worked out and stored.
void Totals_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const double total =
        TimedIterations(state, [&] { benchmark::DoNotOptimize(StoreOrdTotals(&db, BigCourse())); });
    RecordMillis(state, "totals (500 lines)", "layer", total);
}

void Totals_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    RecordMillis(state, "totals (500 lines)", "bare", TimedIterations(state, [&] {
                     QSqlQuery q(db.Handle());
                     BigCourseTotals(q, {JobTotalsSql, DoneJobTotalsSql, StfTotalsSql}, true);
                     StoreBigCourseTotals(q);
                 }));
}

void ChgOrdTrf_Layer(benchmark::State& state)
{
    TOrdsDM& dm = Module(BenchEngineOf(state));
    int i = 0;
    RecordMillis(state, "ChgOrdTrf (500 lines)", "layer", TimedIterations(state, [&] {
                     double trf = ++i % TariffCount + 1;
                     dm.ChgOrdTrf(trf);
                 }));
}

void ChgOrdTrf_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        const int trf = ++i % TariffCount + 1;
        total += TimedMs([&] {
            QSqlQuery q(db.Handle());
            q.prepare(QStringLiteral(
                "update ORDJOB set OJB_JOB_PRC = (select P.JPR_COST * CP.CUR_RATE_USD from "
                "JOBPRICES P join CURRENCY CP on (CP.CURRENCY_NO = P.JPR_CURRENCY_NO) where "
                "P.JPR_JOB_NO = ORDJOB.OJB_JOB_NO and P.JPR_TRF_NO = ?), OJB_TRF_NO = ? where "
                "OJB_ORD_NO = ? and (OJB_CHECK is null or OJB_CHECK <> 1)"));
            q.addBindValue(trf);
            q.addBindValue(trf);
            q.addBindValue(BigCourse());
            q.exec();
            q.prepare(QStringLiteral("select COUNT(*), SUM(OJB_JOB_PRC*OJB_JOB_QNT) from ORDJOB "
                                     "where OJB_ORD_NO = ?"));
            q.addBindValue(BigCourse());
            q.exec();
            q.next();
        });
    }
    RecordMillis(state, "ChgOrdTrf (500 lines)", "bare", total);
}

// 20 services by code into the course, priced once; taken out again untimed.
void ByCode_Layer(benchmark::State& state)
{
    TOrdsDM& dm = Module(BenchEngineOf(state));
    TDatabase& db = Db(BenchEngineOf(state));
    double total = 0;
    for (auto _ : state) {
        total += TimedMs([&] {
            db.StartTransaction();
            double trf = dm.OrdNumber(QStringLiteral("ORD_TRF_NO"));
            for (int k = 1; k <= 20; ++k) {
                double job = 0, rate = 0, price = 0;
                QString name;
                LibDM()->GetJobPrcByCode(QStringLiteral("J") +
                                             QString::number(k * 97).rightJustified(5, u'0'),
                                         job, name, rate, price, trf);
                if (job == 0)
                    qFatal("no service with the code");
                dm.InsOjbLine(job, 1, 1, QDate());
            }
            dm.ChgOrdTrf(trf);
            db.Commit();
        });
        state.PauseTiming();
        db.Exec(QStringLiteral("delete from ORDJOB where OJB_ORD_NO = %1 and OJB_NO >= 10000000")
                    .arg(BigCourse()));
        state.ResumeTiming();
    }
    RecordMillis(state, "20 lines by code", "layer", total);
}

// The same work bare: each service found by its code with its price in the course's tariff and
// its line inserted, then the course repriced by its tariff as the module does it (its
// statement), its sums read and stored, the lines priced in the tariff counted and the course's
// lines read again.
void ByCode_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    double total = 0;
    qint64 key = 90000000;
    for (auto _ : state) {
        total += TimedMs([&] {
            db.StartTransaction();
            QSqlQuery q(db.Handle());
            q.prepare(QStringLiteral("select ORD_TRF_NO, ORD_CRN_NO from ORDERS where ORD_NO = ?"));
            q.addBindValue(BigCourse());
            q.exec();
            q.next();
            const QVariant trf = q.value(0), cur = q.value(1);
            for (int k = 1; k <= 20; ++k) {
                q.prepare(QStringLiteral("select JOB_NO, JPR_COST from JOBS join JOBPRICES on "
                                         "JPR_JOB_NO = JOB_NO where JOB_DENOTE = ? and "
                                         "JPR_TRF_NO = ?"));
                q.addBindValue(QStringLiteral("J") +
                               QString::number(k * 97).rightJustified(5, u'0'));
                q.addBindValue(trf);
                q.exec();
                q.next();
                const QVariant job = q.value(0), price = q.value(1);
                q.prepare(QStringLiteral("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_JOB_NO, "
                                         "OJB_JOB_QNT, OJB_JOB_KO, OJB_JOB_PRC, OJB_TRF_NO) "
                                         "values (?, ?, ?, 1, 1, ?, ?)"));
                q.addBindValue(++key);
                q.addBindValue(BigCourse());
                q.addBindValue(job);
                q.addBindValue(price);
                q.addBindValue(trf);
                q.exec();
            }
            q.prepare(RepriceLinesByTariffSql());
            q.bindValue(QStringLiteral(":OrdCurNo"), cur);
            q.bindValue(QStringLiteral(":OrdTrfNo"), trf);
            q.bindValue(QStringLiteral(":UsdNo"), UsdCurrencyNo);
            q.bindValue(QStringLiteral(":OrdNo"), BigCourse());
            q.exec();
            BigCourseTotals(q, {JobTotalsSql, DoneJobTotalsSql}, true);
            StoreBigCourseTotals(q);
            q.prepare(QStringLiteral("select COUNT(*) from ORDJOB where (OJB_ORD_NO = ?) and "
                                     "(OJB_JOB_NO in (select JPR_JOB_NO from JOBPRICES where "
                                     "JPR_TRF_NO = ?))"));
            q.addBindValue(BigCourse());
            q.addBindValue(trf);
            q.exec();
            q.next();
            const TOrdSql lines = JobListSql(BigCourse());
            ExecBare(q, lines.Text, lines.Params);
            ReadBareRows(q, -1);
            db.Commit();
        });
        state.PauseTiming();
        db.Exec(QStringLiteral("delete from ORDJOB where OJB_NO >= 90000000"));
        state.ResumeTiming();
    }
    RecordMillis(state, "20 lines by code", "bare", total);
}

void DoneAll_Layer(benchmark::State& state)
{
    TOrdsDM& dm = Module(BenchEngineOf(state));
    int i = 0;
    RecordMillis(state, "DoneAllOjbs (500 lines)", "layer", TimedIterations(state, [&] {
                     dm.DoneAllOjbs(QDate(2026, 1, 1).addDays(++i % 300));
                 }));
}

void DoneAll_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        const QString date = TDialect::StorageText(QDate(2026, 1, 1).addDays(++i % 300));
        total += TimedMs([&] {
            QSqlQuery keys(db.Handle());
            keys.prepare(QStringLiteral("select OJB_NO, OJB_CHECK from ORDJOB where OJB_ORD_NO = "
                                        "? order by OJB_DATE, OJB_NO"));
            keys.addBindValue(BigCourse());
            keys.exec();
            QVariantList lines;
            while (keys.next())
                if (keys.value(1).toInt() != 1)
                    lines << keys.value(0);
            db.StartTransaction();
            QSqlQuery q(db.Handle());
            q.prepare(QStringLiteral("update ORDJOB set OJB_DATE = ?, OJB_DOC_NO = 5 where "
                                     "OJB_NO = ? and (OJB_CHECK is null or OJB_CHECK <> 1)"));
            for (const QVariant& line : std::as_const(lines)) {
                q.addBindValue(date);
                q.addBindValue(line);
                q.exec();
            }
            db.Commit();
        });
    }
    RecordMillis(state, "DoneAllOjbs (500 lines)", "bare", total);
}

// The general course window on the module's course, built and shown off screen.
std::unique_ptr<TOrvForm> ShowCourseWindow()
{
    auto form = std::make_unique<TOrvForm>();
    form->Tag = 2;
    form->setAttribute(Qt::WA_DontShowOnScreen);
    form->show();
    return form;
}

// The general course window on the 500-line course: built and shown, its three lists open and
// the totals worked out; closed without storing.
void Window_Layer(benchmark::State& state)
{
    TOrdsDM& dm = Module(BenchEngineOf(state));
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dm.OpenCourse(BigCourse());
        state.ResumeTiming();
        total += TimedMs([&] {
            const auto form = ShowCourseWindow();
            benchmark::DoNotOptimize(form->TotalPayL->text());
            form->done(2);
        });
    }
    RecordMillis(state, "course window shown (500 lines)", "layer", total);
}

void Window_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const double total = TimedIterations(state, [&] {
        QSqlQuery q(db.Handle());
        q.prepare(QStringLiteral("select * from ORDERS where ORD_NO = ?"));
        q.addBindValue(BigCourse());
        q.exec();
        q.next();
        for (int which = 0; which < 3; ++which) {
            const TOrdSql sql = ListSql(which, BigCourse());
            QSqlQuery l(db.Handle());
            ExecBare(l, sql.Text, sql.Params);
            ReadBareRows(l, FirstRows);
        }
        BigCourseTotals(q, {JobTotalsSql, StfTotalsSql});
    });
    RecordMillis(state, "course window shown (500 lines)", "bare", total);
}

// OK of the shown window on a changed course: the totals, the change log and the row stored.
void WindowOk_Layer(benchmark::State& state)
{
    TOrdsDM& dm = Module(BenchEngineOf(state));
    TDatabase& db = Db(BenchEngineOf(state));
    double total = 0;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dm.OpenCourse(BigCourse());
        auto form = ShowCourseWindow();
        dm.SetOrdValue(QStringLiteral("ORD_NOTE"), QStringLiteral("Комментарий %1").arg(++i));
        form->Modified();
        state.ResumeTiming();
        total += TimedMs([&] {
            db.StartTransaction();
            form->OKBtn->click();
            dm.UdiQuery().Post();
            db.Commit();
        });
        if (form->result() != 1)
            qFatal("the course window did not store the course");
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    RecordMillis(state, "course window OK store", "layer", total);
}

void WindowOk_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    int i = 0;
    const double total = TimedIterations(state, [&] {
        db.StartTransaction();
        QSqlQuery q(db.Handle());
        BigCourseTotals(q, {JobTotalsSql, DoneJobTotalsSql, StfTotalsSql});
        StoreBigCourseTotals(q, QStringLiteral("Комментарий %1").arg(++i));
        db.Commit();
    });
    RecordMillis(state, "course window OK store", "bare", total);
}

// The client card's courses page of a client with 300 courses: list, totals and programmes.
void Page_Layer(benchmark::State& state)
{
    Module(BenchEngineOf(state));
    const double total = TimedIterations(state, [&] {
        TPatCardCourses page(PageClient, true);
        benchmark::DoNotOptimize(page.OrdSumKoE->text());
    });
    RecordMillis(state, "courses page (300 courses)", "layer", total);
}

void Page_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    TCoursesFilter f;
    f.PerNo = PageClient;
    const TCoursesSql sql = BuildCoursesSql(f);
    const double total = TimedIterations(state, [&] {
        QSqlQuery q(db.Handle());
        ExecBare(q, sql.Text, sql.Params);
        double sum = 0;
        while (q.next()) {
            for (int c = 0; c < q.record().count(); ++c)
                benchmark::DoNotOptimize(q.value(c).toString());
            sum += q.value(12).toDouble();
        }
        benchmark::DoNotOptimize(sum);
    });
    RecordMillis(state, "courses page (300 courses)", "bare", total);
}

// The day measured: the middle of the generated period; its courses and those of the nine days
// after it are food orders.
QDate FoodDay()
{
    return QDate(2020, 1, 1).addDays(1000);
}
void EnsureFoodOrders(TDatabase& db)
{
    AddProgramIndexes(db);
    TQuery q(&db);
    q.SetSql(QStringLiteral("update ORDERS set ORD_TYPE = 106, ORD_CAB_NO = 1, ORD_PLA_NO = 2 "
                            "where (ORD_STRT >= :From) and (ORD_STRT < :To) and (ORD_TYPE = 101)"));
    q.SetParam(QStringLiteral("From"), QDateTime(FoodDay(), QTime(0, 0)));
    q.SetParam(QStringLiteral("To"), QDateTime(FoodDay().addDays(10), QTime(0, 0)));
    q.ExecSql();
}
TOrdSql FoodSql()
{
    TFoodListFilter f;
    f.Day = FoodDay();
    return FoodListSql(f);
}

void FoodList_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    EnsureFoodOrders(db);
    const TOrdSql sql = FoodSql();
    const double total =
        TimedIterations(state, [&] { ReadLayerList(db, sql.Text, sql.Params, FirstRows); });
    RecordMillis(state, "food orders of a day", "layer", total);
}

void FoodList_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    EnsureFoodOrders(db);
    const TOrdSql sql = FoodSql();
    // SQLite keeps dates as their storage text.
    const TBenchBind bind = db.Engine() == TEngine::SQLite ? BenchBindable : BenchAsIs;
    const double total = TimedIterations(state, [&] {
        QSqlQuery q(db.Handle());
        ExecBare(q, sql.Text, sql.Params, bind);
        if (ReadBareRows(q, FirstRows) == 0)
            qFatal("food orders: the bare list is empty");
    });
    RecordMillis(state, "food orders of a day", "bare", total);
}

} // namespace

BENCHMARK(List_Layer)->Apply(OnBenchEnginesWith<3>);
BENCHMARK(List_Bare)->Apply(OnBenchEnginesWith<3>);
BENCHMARK(Totals_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(Totals_Bare)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(ChgOrdTrf_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(ChgOrdTrf_Bare)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(ByCode_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(ByCode_Bare)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(DoneAll_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(DoneAll_Bare)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(Window_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(Window_Bare)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(WindowOk_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(WindowOk_Bare)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(Page_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(Page_Bare)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(FoodList_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(FoodList_Bare)->Apply(OnBenchEnginesWith<1>);

int main(int argc, char** argv)
{
    // Messages of the module (a verified line when all are marked done) go to the error output.
    return RunBenchMain(
        argc, argv, "engine | work", 48,
        [] {
            SetBenchTargets({{"services list", FirstRowsTarget},
                             {"diagnoses list", FirstRowsTarget},
                             {"materials list", FirstRowsTarget},
                             {"totals (500 lines)", SaveTarget},
                             {"ChgOrdTrf (500 lines)", SaveTarget},
                             {"20 lines by code", SaveTarget},
                             {"DoneAllOjbs (500 lines)", SaveTarget},
                             {"course window shown (500 lines)", GridTarget},
                             {"course window OK store", SaveTarget},
                             {"courses page (300 courses)", FirstRowsTarget},
                             {"food orders of a day", FirstRowsTarget}});
        },
        [] {
            Modules.clear();
            SetLibDM(nullptr);
            Libs.clear();
            SetMainDatabase(nullptr);
        });
}
