// The services register and the payroll at the size of a large clinic: 5,000,000 service lines
// over ten years in 1,000,000 courses of 250,000 clients, 80 specialists with their staffing rows,
// 3,000 services in 100 groups, two currencies and a year of working hours, on the real schema.
// Measured through the statements' builders and the program's query (the first rows of a list as
// a grid reads them, or the whole of a summary), beside the same statement through plain Qt SQL:
// the detailed register of a day, a month and of no period; each summary and the payroll's views,
// summaries and general statement for a month; a client's lines; and the bulk fill of empty
// prices once. SQLite with and without statistics always; PostgreSQL too when KARVELIN_TEST_PG
// names a server (in a schema of its own). The ratios and targets are printed at the end.
// KARVELIN_BENCH_LINES sets another number of lines (the rest scales with it);
// KARVELIN_BENCH_EXPLAIN prints the summaries' plans first (see Explain).
//
//   build/bench/bench_services [--benchmark_filter=...]
#include "bench/BenchData.h"
#include "bench/BenchReport.h"
#include "core/db/Dialect.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/ui/ListTotals.h"
#include "finance/payroll/OslsData.h"
#include "finance/payroll/OslsSql.h"
#include "finance/services/OjbsData.h"
#include "finance/services/OjbsSql.h"
#include "schema/ProgramIndexes.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int Specialists = 80;
constexpr int Services = 3000;
constexpr int Groups = 100;
constexpr int FirstRows = 50;
// A month's summaries and totals of the register and the payroll: read whole within 100 ms warm.
constexpr TBenchTarget MonthSummaryTarget = static_cast<TBenchTarget>(100);
const QDate Day(2025, 6, 17);
const QDate MonthFrom(2025, 6, 1), MonthTo(2025, 6, 30);
const char* const PgSchema = "kv_bench_services";

qint64 Lines()
{
    return BenchCount("KARVELIN_BENCH_LINES", 5000000);
}
qint64 Courses()
{
    return std::max<qint64>(Lines() / 5, 1);
}
qint64 Clients()
{
    return std::max<qint64>(Lines() / 20, 1);
}

void Exec(TDatabase& db, const QString& sql)
{
    QSqlQuery q(db.Handle());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql.left(200)), qPrintable(q.lastError().text()));
}

// "insert into <table> (<columns>) select <values over i> from 1..n", i counting from 1.
void Fill(TDatabase& db, const QString& table, const QString& columns, const QString& values,
          qint64 n)
{
    if (db.Engine() == TEngine::SQLite)
        Exec(db, QStringLiteral("insert into %1 (%2) with recursive S(i) as (select 1 union all "
                                "select i + 1 from S where i < %3) select %4 from S")
                     .arg(table, columns)
                     .arg(n)
                     .arg(values));
    else
        Exec(
            db,
            QStringLiteral(
                "insert into %1 (%2) select %4 from generate_series(cast(1 as bigint), %3) as S(i)")
                .arg(table, columns)
                .arg(n)
                .arg(values));
}

// A moment `days` (an expression) after 1 January 2016 at `hour` (an expression).
QString Moment(TEngine engine, const QString& days, const QString& hour)
{
    if (engine == TEngine::SQLite)
        return QStringLiteral("datetime('2016-01-01 00:00:00', (%1) || ' days', (%2) || ' hours')")
            .arg(days, hour);
    return QStringLiteral("(timestamp '2016-01-01 00:00:00' + (%1) * interval '1 day' + (%2) * "
                          "interval '1 hour')")
        .arg(days, hour);
}

// Integer division: the series counts in 64-bit integers on both engines.
QString IntDiv(TEngine, const QString& a, const QString& b)
{
    return QStringLiteral("((%1) / (%2))").arg(a, b);
}

void Generate(TDatabase& db)
{
    const TEngine e = db.Engine();
    // Data kept on a server from an earlier run is taken when the bulk fill has not rewritten
    // it since (the fill gives line 1 its fee for specialist 1): a month's summaries are measured
    // on the lines as generated, and again after the fill.
    if (BenchTableHas(db, QStringLiteral("ORDJOB"), Lines()) &&
        BenchTableHas(db, QStringLiteral("DIVISIONS"), 1) &&
        BenchTableHas(db, QStringLiteral("ORDJOB"), 1,
                      QStringLiteral("(OJB_NO = 1) and (OJB_DOC_PRC = 0)")))
        return;
    const QStringList tables = {
        "ORDJOB",        "ORDERS",   "JOBS",      "CURRENCY", "PERSONS",     "POSPER",
        "JOBLIS",        "JOBLISTS", "DIAGNOSES", "OBJECTS",  "RECEPTIONS",  "TARIFFS",
        "ORGANIZATIONS", "DIVINDEX", "JOBPRICES", "ORDSTF",   "PREFERENCES", "DIVISIONS"};
    RemakeBenchTables(db, tables);
    db.StartTransaction();
    Exec(db, QStringLiteral("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_RATE_USD) values "
                            "(100, 'руб.', 1), (101, 'USD', 90)"));
    Exec(db, QStringLiteral("insert into TARIFFS (TRF_NO, TRF_CODE, TRF_NAME) values (1, 'T', "
                            "'Основной')"));
    // The one division of every staffing row.
    Exec(db, QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_COLOR) values (1, "
                            "'Отделение', 255)"));
    Fill(db, QStringLiteral("PERSONS"),
         QStringLiteral("PER_NO, PER_FULL_NAME, PER_STAFF_TARIF, PER_ORG_NO"),
         QStringLiteral("i, 'Специалист ' || i, 0.2, 0"), Specialists);
    Fill(db, QStringLiteral("PERSONS"), QStringLiteral("PER_NO, PER_FULL_NAME, PER_ORG_NO"),
         QStringLiteral("1000 + i, 'Клиент ' || i, 0"), Clients());
    // Every fourth specialist has two staffing rows.
    Fill(db, QStringLiteral("POSPER"),
         QStringLiteral("PRP_NO, PRP_PER_NO, PRP_PRC_HOUR, PRP_DIV_NO"),
         QStringLiteral("i, 1 + ((i - 1) % %1), 300, 1").arg(Specialists),
         Specialists + Specialists / 4);
    Fill(db, QStringLiteral("JOBS"),
         QStringLiteral("JOB_NO, JOB_NAME, JOB_DENOTE, JOB_UET, JOB_TYPE, JOB_CODE1, JOB_CODE2, "
                        "JOB_STFS_COST, JOB_STFS_K"),
         QStringLiteral("i, 'Услуга ' || i, 'У' || i, i % 4, case when i % 10 = 0 then 'Т' else "
                        "'У' end, 'A' || (i % 50), 'X' || i, 10, 0.5"),
         Services);
    Fill(db, QStringLiteral("JOBPRICES"),
         QStringLiteral("JPR_NO, JPR_JOB_NO, JPR_TRF_NO, JPR_COST, JPR_CURRENCY_NO, JPR_COST_DOC, "
                        "JPR_COST_MED, JPR_COST_ME3, JPR_COST_ME4"),
         QStringLiteral("i, i, 1, 100 + i % 90, 100, 30, 10, 0, 0"), Services);
    Fill(db, QStringLiteral("JOBLISTS"), QStringLiteral("JLI_NO, JLI_CODE, JLI_NAME"),
         QStringLiteral("i, 'G' || i, 'Группа ' || i"), Groups);
    // Each service in its group, every third one in the next group too.
    Fill(db, QStringLiteral("JOBLIS"), QStringLiteral("JIL_JLI_NO, JIL_JOB_NO"),
         QStringLiteral("1 + (i % %1), i").arg(Groups), Services);
    Fill(db, QStringLiteral("JOBLIS"), QStringLiteral("JIL_JLI_NO, JIL_JOB_NO"),
         QStringLiteral("1 + ((3 * i + 1) % %1), 3 * i").arg(Groups), Services / 3);
    const qint64 courses = Courses();
    const QString courseDay = IntDiv(e, QStringLiteral("i * 3650"), QString::number(courses));
    Fill(db, QStringLiteral("ORDERS"),
         QStringLiteral("ORD_NO, ORD_PAT_NO, ORD_PMT_NO, ORD_ORG_NO, ORD_DIV_NO, ORD_PAID, "
                        "ORD_STRT"),
         QStringLiteral("i, 1000 + 1 + (i * 48271) % %1, case when i % 20 = 0 then 121 else 1 "
                        "end, 0, 1, case when i % 5 = 0 then null else %2 end, %3")
             .arg(Clients())
             .arg(Moment(e, courseDay, QStringLiteral("18")),
                  Moment(e, courseDay, QStringLiteral("8"))),
         courses);
    // Five lines a course on its day; every hundredth line belongs to no course.
    const QString ord =
        QStringLiteral("(1 + %1)").arg(IntDiv(e, QStringLiteral("i - 1"), QStringLiteral("5")));
    const QString day = IntDiv(e, ord + QStringLiteral(" * 3650"), QString::number(courses));
    Fill(db, QStringLiteral("ORDJOB"),
         QStringLiteral("OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_DOC_NO, OJB_MED_NO, OJB_ME3_NO, "
                        "OJB_ME4_NO, OJB_JOB_NO, OJB_JOB_QNT, OJB_JOB_PRC, OJB_JOB_KO, "
                        "OJB_JOB_CUR_NO, OJB_CUR_RATE, OJB_USD_RATE, OJB_DATE, OJB_TRF_NO, "
                        "OJB_CHECK, OJB_DOC_KO, OJB_MED_KO, OJB_DOC_PRC, OJB_MED_PRC"),
         QStringLiteral("i, case when i % 100 = 0 then null else %1 end, 1000 + 1 + (%1 * 48271) "
                        "% %2, 1 + (%1 * 31) % %3, case when i % 2 = 0 then 1 + (i * 7) % %3 else "
                        "0 end, 0, 0, 1 + (i * 48271) % %4, 1 + i % 3, case when i % 97 = 0 then "
                        "0 else 100 + i % 50 * 10 end, 0.9, case when i % 10 = 0 then 101 else "
                        "100 end, case when i % 10 = 0 then 90 else 1 end, 90, %5, 1, 0, 1, 1, "
                        "0, 0")
             .arg(ord)
             .arg(Clients())
             .arg(Specialists)
             .arg(Services)
             .arg(Moment(e, day, QStringLiteral("8 + i % 10"))),
         Lines());
    // A year of working hours: each specialist six hours a day.
    Fill(db, QStringLiteral("RECEPTIONS"), QStringLiteral("RCP_NO, RCP_DOC_NO, RCP_STA, RCP_FIN"),
         QStringLiteral("i, 1 + (i - 1) % %1, %2, %3")
             .arg(Specialists)
             .arg(Moment(e,
                         IntDiv(e, QStringLiteral("i - 1"), QString::number(Specialists)) +
                             QStringLiteral(" + 3287"),
                         QStringLiteral("9")),
                  Moment(e,
                         IntDiv(e, QStringLiteral("i - 1"), QString::number(Specialists)) +
                             QStringLiteral(" + 3287"),
                         QStringLiteral("15"))),
         Specialists * 365);
    db.Commit();
    IndexBenchTables(db, tables);
    SetMainDatabase(&db);
    // The schema's own indexes (IND_OJB_ORD_NO among them: a line's course).
    if (!AddProgramIndexes(db).isEmpty())
        qFatal("indexes");
    // With the vacuum a database in service gets: a line's client is looked up in the key alone.
    AnalyzeBenchTables(db, {"ORDJOB", "ORDERS", "PERSONS", "RECEPTIONS", "POSPER", "JOBLIS"}, true);
}

TDatabase& Db(TBenchEngine engine)
{
    static const TBenchSource source{QStringLiteral("services"), QStringLiteral("services.db"),
                                     QLatin1String(PgSchema), Generate, [](TDatabase& db) {
                                         SetMainDatabase(&db);
                                         AddProgramIndexes(db);
                                     }};
    TDatabase& db = BenchDatabase(engine, source);
    SetMainDatabase(&db);
    return db;
}

// The statement through the program's query, reading `rows` rows (all when negative); a list of
// lines read in pages by its key, and through the key-only driver when one is given, as the
// register's window reads it.
int ThroughLayer(TDatabase& db, const QString& sql, const QVariantMap& params, int rows,
                 const QString& driver = {})
{
    TQuery q(&db);
    if (!driver.isEmpty()) {
        q.SetUniqueKey({QStringLiteral("OJB_NO")});
        q.SetPageDriver(driver);
    }
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    int n = 0;
    for (; !q.Eof() && (rows < 0 || n < rows); q.Next())
        ++n;
    return n;
}

// The same through plain Qt SQL, forward only.
int Bare(TDatabase& db, const QString& sql, const QVariantMap& params, int rows)
{
    QString text = sql;
    QSqlQuery q(db.Handle());
    q.setForwardOnly(true);
    QVariantList values;
    // Named values become positional ones, in the order they appear.
    static const QRegularExpression name(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QString out;
    qsizetype last = 0;
    for (auto m = name.globalMatch(text); m.hasNext();) {
        const auto hit = m.next();
        out += text.mid(last, hit.capturedStart() - last) + u'?';
        values << params.value(hit.captured(1));
        last = hit.capturedEnd();
    }
    out += text.mid(last);
    if (rows >= 0 && !out.contains(QLatin1String(" limit ")))
        out += QStringLiteral(" limit %1").arg(rows);
    q.prepare(out);
    for (const QVariant& v : values)
        q.addBindValue(v.typeId() == QMetaType::QDateTime && db.Engine() == TEngine::SQLite
                           ? QVariant(TDialect::StorageText(v.toDateTime()))
                           : v);
    if (!q.exec())
        qFatal("%s", qPrintable(q.lastError().text()));
    int n = 0;
    while ((rows < 0 || n < rows) && q.next())
        ++n;
    return n;
}

void Case(benchmark::State& state, const std::string& what, const TOjbsSql& sql, int rows,
          const QString& driver = {})
{
    TDatabase& db = Db(BenchEngineOf(state));
    double layer = 0, bare = 0;
    int n = 0;
    for (auto _ : state) {
        layer += TimedMs([&] { n = ThroughLayer(db, sql.Sql, sql.Params, rows, driver); });
        bare += TimedMs([&] { Bare(db, sql.Sql, sql.Params, rows); });
    }
    RecordMillis(state, what, "layer", layer);
    RecordMillis(state, what, "bare", bare);
    state.counters["rows"] = n;
}

// The register's filter for a period, for the engine the case runs on.
TOjbsFilter Register(TEngine engine, const QDate& from, const QDate& to, bool byDate = true)
{
    TOjbsFilter f;
    f.Links = OjbsLinksFor(engine);
    f.ByDate = byDate;
    f.From = from;
    f.To = to;
    return f;
}

// The register's filter of the month measured, for the engine of a case.
TOjbsFilter RegisterMonth(const benchmark::State& s)
{
    return Register(EngineKind(BenchEngineOf(s)), MonthFrom, MonthTo);
}

// The payroll's filter of the month measured, for an engine.
TOslsFilter Payroll(TEngine engine)
{
    TOslsFilter f;
    f.From = MonthFrom;
    f.To = MonthTo;
    f.Engine = engine;
    f.DateIndex = true; // the generator makes the services' indexes
    return f;
}
TOslsFilter Payroll(const benchmark::State& s)
{
    return Payroll(EngineKind(BenchEngineOf(s)));
}

const TOjbCurrency Roubles{100, 100, 101, QStringLiteral("руб.")};

// A month's summaries are measured on the data as generated, and again after the bulk fill of
// empty prices has rewritten nearly every line (AfterFill).
std::string Named(const char* what, bool afterFill)
{
    return afterFill ? std::string(what) + ", after the fill" : std::string(what);
}

void Detail(benchmark::State& s, const char* what, const TOjbsFilter& f)
{
    Case(s, what, BuildOjbsDetailSql(f, Roubles, {}), FirstRows, BuildOjbsDetailDriverSql(f, {}));
}
void DetailDay(benchmark::State& s)
{
    Detail(s, "detail, day, first rows", Register(EngineKind(BenchEngineOf(s)), Day, Day));
}
void DetailMonth(benchmark::State& s)
{
    Detail(s, "detail, month, first rows", RegisterMonth(s));
}
void DetailAll(benchmark::State& s)
{
    Detail(s, "detail, no period, first rows",
           Register(EngineKind(BenchEngineOf(s)), {}, {}, false));
}
// The status totals of the detailed list as the window reads them, and the same count and sums
// through plain Qt SQL.
template <bool AfterFill> void DetailMonthTotals(benchmark::State& s)
{
    TDatabase& db = Db(BenchEngineOf(s));
    const TOjbsSql sql = BuildOjbsDetailTotalRowsSql(RegisterMonth(s), Roubles);
    const QStringList fields = OjbsTotalFields(TOjbPage::Detail);
    const TOjbsSql sums{ListTotalsSql(sql.Sql, fields), sql.Params};
    double layer = 0, bare = 0;
    for (auto _ : s) {
        layer += TimedMs(
            [&] { benchmark::DoNotOptimize(ListTotals(&db, sql.Sql, sql.Params, fields)); });
        bare += TimedMs([&] { Bare(db, sums.Sql, sums.Params, -1); });
    }
    const std::string what = Named("detail, month, totals", AfterFill);
    RecordMillis(s, what, "layer", layer);
    RecordMillis(s, what, "bare", bare);
}
template <bool AfterFill> void ServiceMonth(benchmark::State& s)
{
    Case(s, Named("services, month", AfterFill), BuildOjbsServiceSql(RegisterMonth(s), false, {}),
         -1);
}
template <bool AfterFill> void ServiceDiaMonth(benchmark::State& s)
{
    Case(s, Named("services by diagnoses, month", AfterFill),
         BuildOjbsServiceSql(RegisterMonth(s), true, {}), -1);
}
template <bool AfterFill> void GroupMonth(benchmark::State& s)
{
    Case(s, Named("groups, month", AfterFill), BuildOjbsGroupSql(RegisterMonth(s), {}), -1);
}
template <bool AfterFill> void SpecialistMonth(benchmark::State& s)
{
    Case(s, Named("specialists 1, month", AfterFill),
         BuildOjbsSpecialistSql(RegisterMonth(s), 1, {}), -1);
}
template <bool AfterFill> void ClientMonth(benchmark::State& s)
{
    Case(s, Named("clients, month", AfterFill), BuildOjbsClientSql(RegisterMonth(s), {}), -1);
}
void ClientLines(benchmark::State& s)
{
    TOjbsFilter f = Register(EngineKind(BenchEngineOf(s)), {}, {}, false);
    f.WithHidden = true;
    f.Pat = {true, 1000 + 12345 % Clients() + 1};
    Case(s, "a client's lines", BuildOjbsDetailSql(f, Roubles, {}), -1);
}
void PayrollRoleMonth(benchmark::State& s)
{
    const TOslsSql sql = BuildOslsRoleSql(Payroll(s), 1);
    Case(s, "payroll role 1 view, month, first rows", {sql.Sql, sql.Params}, FirstRows);
}
void PayrollRole2Month(benchmark::State& s)
{
    const TOslsSql sql = BuildOslsRoleSql(Payroll(s), 2);
    Case(s, "payroll role 2 view, month, first rows", {sql.Sql, sql.Params}, FirstRows);
}
template <bool AfterFill> void PayrollSummaryMonth(benchmark::State& s)
{
    const TOslsSql sql = BuildOslsSummarySql(Payroll(s), 1);
    Case(s, Named("payroll role 1 summary, month", AfterFill), {sql.Sql, sql.Params}, -1);
}
template <bool AfterFill> void PayrollSummary2Month(benchmark::State& s)
{
    const TOslsSql sql = BuildOslsSummarySql(Payroll(s), 2);
    Case(s, Named("payroll role 2 summary, month", AfterFill), {sql.Sql, sql.Params}, -1);
}
// The general statement as the window builds it (its piece rates, then the hours and the hourly
// rates of everybody), and its three statements through plain Qt SQL, every row read.
template <bool AfterFill> void GeneralStatementMonth(benchmark::State& s)
{
    TDatabase& db = Db(BenchEngineOf(s));
    const TOslsFilter f = Payroll(s);
    const TOslsSql statement = BuildOslsStatementSql(f);
    const TOslsSql hours = BuildOslsHoursSql(db.Dialect(), f.From, f.To);
    const TOslsSql rates = BuildOslsRatesSql();
    double layer = 0, bare = 0;
    qsizetype n = 0;
    for (auto _ : s) {
        layer += TimedMs([&] { n = OslsGeneralStatement(&db, f).size(); });
        bare += TimedMs([&] {
            for (const TOslsSql* sql : {&statement, &hours, &rates})
                Bare(db, sql->Sql, sql->Params, -1);
        });
    }
    const std::string what = Named("payroll general statement, month", AfterFill);
    RecordMillis(s, what, "layer", layer);
    RecordMillis(s, what, "bare", bare);
    s.counters["rows"] = double(n);
}
void BulkFill(benchmark::State& s)
{
    TDatabase& db = Db(BenchEngineOf(s));
    double layer = 0;
    for (auto _ : s)
        layer += TimedMs([] { FillEmptyPrices(); });
    RecordMillis(s, "bulk fill of empty prices", "layer", layer);
    // The summaries measured after the fill are not to share the machine with the gigabytes it
    // wrote (nor with the other engines' fills, which run before them all).
    SettleBenchWrites(db);
}

// The summaries' statements and the detail's totals, by the names the cases print.
std::vector<std::pair<const char*, TOjbsSql>> Summaries(TEngine engine)
{
    const TOjbsFilter month = Register(engine, MonthFrom, MonthTo);
    const TOjbsSql detail = BuildOjbsDetailTotalRowsSql(month, Roubles);
    const auto osls = [](const TOslsSql& s) { return TOjbsSql{s.Sql, s.Params}; };
    return {{"detail, month (totals' rows)", detail},
            {"services, month", BuildOjbsServiceSql(month, false, {})},
            {"services by diagnoses, month", BuildOjbsServiceSql(month, true, {})},
            {"groups, month", BuildOjbsGroupSql(month, {})},
            {"specialists 1, month", BuildOjbsSpecialistSql(month, 1, {})},
            {"clients, month", BuildOjbsClientSql(month, {})},
            {"payroll role 1 summary, month", osls(BuildOslsSummarySql(Payroll(engine), 1))},
            {"payroll role 2 summary, month", osls(BuildOslsSummarySql(Payroll(engine), 2))},
            {"payroll general statement, month", osls(BuildOslsStatementSql(Payroll(engine)))}};
}

// With KARVELIN_BENCH_EXPLAIN set ("sqlite", "pg" or any other text for both), the plan of each
// summary is printed before the measurements: SQLite's query plan (with and without statistics),
// PostgreSQL's plan with the times of a real run (KARVELIN_BENCH_EXPLAIN_SQL=1: the statements'
// texts too).
void Explain(TBenchEngine bench)
{
    TDatabase& db = Db(bench);
    for (const auto& [name, sql] : Summaries(EngineKind(bench)))
        PrintBenchPlan(db, bench, QString::fromUtf8(name), sql.Sql, sql.Params);
}

} // namespace

BENCHMARK(DetailDay)->Apply(OnBenchEngines);
BENCHMARK(DetailMonth)->Apply(OnBenchEngines);
BENCHMARK(DetailAll)->Apply(OnBenchEngines);
BENCHMARK(ClientLines)->Apply(OnBenchEngines);
BENCHMARK(PayrollRoleMonth)->Apply(OnBenchEngines);
BENCHMARK(PayrollRole2Month)->Apply(OnBenchEngines);
// The month's summaries, on the data as generated and again after the bulk fill.
#define KV_MONTH_SUMMARIES(AfterFill)                                                              \
    BENCHMARK(DetailMonthTotals<AfterFill>)->Apply(OnBenchEngines);                                \
    BENCHMARK(ServiceMonth<AfterFill>)->Apply(OnBenchEngines);                                     \
    BENCHMARK(ServiceDiaMonth<AfterFill>)->Apply(OnBenchEngines);                                  \
    BENCHMARK(GroupMonth<AfterFill>)->Apply(OnBenchEngines);                                       \
    BENCHMARK(SpecialistMonth<AfterFill>)->Apply(OnBenchEngines);                                  \
    BENCHMARK(ClientMonth<AfterFill>)->Apply(OnBenchEngines);                                      \
    BENCHMARK(PayrollSummaryMonth<AfterFill>)->Apply(OnBenchEngines);                              \
    BENCHMARK(PayrollSummary2Month<AfterFill>)->Apply(OnBenchEngines);                             \
    BENCHMARK(GeneralStatementMonth<AfterFill>)->Apply(OnBenchEngines)
KV_MONTH_SUMMARIES(false);
BENCHMARK(BulkFill)->Apply(OnBenchEngines)->Iterations(1);
KV_MONTH_SUMMARIES(true);

int main(int argc, char** argv)
{
    return RunBenchMain(
        argc, argv, "case", 56,
        [] {
            for (TBenchEngine e :
                 {TBenchEngine::SQLite, TBenchEngine::SQLiteNoStats, TBenchEngine::PostgreSQL})
                if (BenchExplains(e))
                    Explain(e);
            SetBenchTargets({{"detail, *", FirstRowsTarget},
                             {"detail, month, totals*", MonthSummaryTarget},
                             {"services, month*", MonthSummaryTarget},
                             {"services by diagnoses, month*", MonthSummaryTarget},
                             {"groups, month*", MonthSummaryTarget},
                             {"specialists 1, month*", MonthSummaryTarget},
                             {"clients, month*", MonthSummaryTarget},
                             {"a client's lines", FirstRowsTarget},
                             {"payroll role*", FirstRowsTarget},
                             {"payroll role 1 summary, month*", MonthSummaryTarget},
                             {"payroll role 2 summary, month*", MonthSummaryTarget},
                             {"payroll general statement, month*", MonthSummaryTarget}});
        },
        [] { SetMainDatabase(nullptr); });
}
