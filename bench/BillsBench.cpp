// The bills register at the size of a large clinic: 1,000,000 bills with 5,000,000 service lines
// and a material line each, over 2,000 days, 250,000 clients, 150 specialists, 50 organisations
// and 10 divisions, on the real schema with its indexes and the register's own. Through the
// register's statement builders, the query class and the grid model: the first rows of the
// default period (today's bills), of each filter and of each sort toggle over a month, the
// status bar's sums of a month (ListTotals), the current bill's service and material lines and
// "Списать МПС" over 100 bills; each beside the bare Qt SQL of the same statements, with the
// ratios printed at the end. SQLite always; PostgreSQL too when KARVELIN_TEST_PG names a server
// (in a schema of its own). KARVELIN_BENCH_BILLS sets a smaller number of bills (the lines follow
// in proportion). KARVELIN_BENCH_EXPLAIN ("sqlite", "pg", any other text: both) prints the plan
// of each list case first (KARVELIN_BENCH_EXPLAIN_SQL=1: the statements' texts too).
//
//   build/bench/bench_bills [--benchmark_filter=...]
#include "bench/BenchData.h"
#include "bench/BenchLists.h"
#include "bench/BenchReport.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "core/db/Query.h"
#include "courses/data/OrdsData.h"
#include "courses/register/OrvsOps.h"
#include "courses/register/OrvsSql.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"
#include "warehouse/ledger/OsfsData.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr int Clients = 250000;
constexpr int Specialists = 150;
constexpr int Orgs = 50;
constexpr int Divisions = 10;
constexpr int Days = 2000;
constexpr int LinesPerBill = 5;
constexpr int FirstRows = 100;
constexpr int StampBills = 100;
constexpr int ClientBase = 1000;   // clients are PER_NO 1000...
constexpr int SpecialistBase = 10; // specialists are PER_NO 10...
// ListCases() reads this date while the BENCHMARK lines at the end are being initialised, before
// main. Statics of one file are initialised in the order they are written, so it has to stay above
// them.
const QDate FirstDay(2019, 1, 1);
const char* const PgSchema = "kv_bench_bills";

int BillCount()
{
    return BenchCount("KARVELIN_BENCH_BILLS", 1000000);
}
// "Today": the last day of the bills.
QDate Today()
{
    // 1 January 2019 plus 1,999 days is 22 June 2024. A fixed date, not the clock's, keeps the
    // cases on the same rows in every run.
    return FirstDay.addDays(Days - 1);
}
// The month the month cases look at: the one before today's.
QDate MonthStart()
{
    const QDate d = Today().addMonths(-1);
    // 22 June goes back to 22 May and then to 1 May 2024, a month that lies whole within the
    // generated days.
    return QDate(d.year(), d.month(), 1);
}
QDate MonthEnd()
{
    return MonthStart().addMonths(1).addDays(-1);
}

// The client of bill `c`.
int PatientOf(int c)
{
    // 48271 shares no factor with 250,000, so any 250,000 consecutive bills name each client once,
    // and a million bills give each client four, far apart. The product reaches about 48 thousand
    // million, which is why it is taken in 64 bits.
    return ClientBase + int((qint64(c) * 48271) % Clients);
}

const QStringList Tables = {"ORDERS",   "ORDJOB",        "ORDSTF",    "PERSONS", "TARIFFS",
                            "CURRENCY", "PAYMETHODS",    "DIVISIONS", "JOBS",    "STUFF",
                            "UNITS",    "ORGANIZATIONS", "CABINETS",  "NOTES"};

void Generate(TDatabase& db)
{
    // A database already filled for the current BillCount() is kept, as generating it again would
    // be long; otherwise the tables are remade from nothing.
    if (db.TableExists(QStringLiteral("NOTES")) &&
        BenchTableHas(db, QStringLiteral("ORDERS"), BillCount()))
        return;
    RemakeBenchTables(db, Tables);
    db.StartTransaction();
    InsertBenchCurrencies(db);
    InsertBenchUnit(db);
    db.Exec(QStringLiteral("insert into TARIFFS (TRF_NO, TRF_NAME, TRF_ON_OFF) values (1, "
                           "'Основной', '+'), (2, 'Льготный', '+')"));
    InsertBenchPayMethods(db);
    {
        TBenchBatch div(db, QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME)"), 2);
        for (int i = 1; i <= Divisions; ++i)
            div.Row({i, QStringLiteral("Отделение %1").arg(i)});
        TBenchBatch org(db, QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME)"), 2);
        for (int i = 1; i <= Orgs; ++i)
            org.Row({i, QStringLiteral("Организация %1").arg(i)});
        TBenchBatch cab(db, QStringLiteral("insert into CABINETS (CAB_NO, CAB_CODE)"), 2);
        for (int i = 1; i <= 20; ++i)
            cab.Row({i, QStringLiteral("К%1").arg(i)});
        TBenchBatch job(db, QStringLiteral("insert into JOBS (JOB_NO, JOB_NAME, JOB_DENOTE)"), 3);
        for (int i = 1; i <= 2000; ++i)
            job.Row({i, QStringLiteral("Услуга %1").arg(i), QStringLiteral("J%1").arg(i)});
        TBenchBatch stf(
            db, QStringLiteral("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_UNIT_NO)"), 3);
        for (int i = 1; i <= 500; ++i)
            stf.Row({i, QStringLiteral("Материал %1").arg(i), 1});
        // Names in an order of their own, not the keys'.
        TBenchBatch per(
            db, QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_ORG_NO)"), 3);
        // 37 and 150 share no factor, so each number from 000 to 149 is given once: person 10 gets
        // 000, person 11 gets 037 and person 15 gets 035 (5 * 37 = 185, less 150).
        for (int i = 0; i < Specialists; ++i)
            per.Row(
                {SpecialistBase + i,
                 QStringLiteral("Специалист %1").arg((i * 37) % Specialists, 3, 10, QChar(u'0')),
                 QVariant()});
        for (int i = 0; i < Clients; ++i)
            per.Row({ClientBase + i, BenchClientName(i, Clients),
                     i % 25 == 0 ? QVariant(i % Orgs + 1) : QVariant()});
    }
    db.Commit();
    db.StartTransaction();
    {
        // The column order counts here: ORD_DOC3_NO stands before ORD_DOC2_NO, and the values in
        // ord.Row follow it. Each row must give its 18 values in exactly this order. The block
        // closes before the commit, so the batches are destroyed while the transaction is still
        // open.
        TBenchBatch ord(
            db,
            QStringLiteral("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_DOC3_NO, "
                           "ORD_DOC2_NO, ORD_DOC4_NO, ORD_STRT, ORD_TYPE, ORD_TRF_NO, "
                           "ORD_CRN_NO, ORD_PMT_NO, ORD_ORG_NO, ORD_DIV_NO, ORD_MOVE, "
                           "ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_TOTAL_PRC_ALL, "
                           "ORD_TOTAL_PAY_ALL)"),
            18);
        TBenchBatch job(db,
                        QStringLiteral("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, "
                                       "OJB_JOB_NO, OJB_JOB_QNT, OJB_JOB_PRC, OJB_JOB_KO, "
                                       "OJB_DATE, OJB_DOC_NO, OJB_JOB_CUR_NO)"),
                        10);
        TBenchBatch stf(db,
                        QStringLiteral("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_PAT_NO, "
                                       "OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE, OSF_STF_PRC, "
                                       "OSF_STF_CUR_NO, OSF_DATE)"),
                        9);
        // A million bills make 500 a day. Below 2,000 bills the division gives 0, and the lower
        // bound of 1 keeps the day's calculation from dividing by zero.
        const int perDay = std::max(1, BillCount() / Days);
        // Runs on through all bills, so with five lines each, bill c owns the lines (c - 1) * 5 +
        // 1 to c * 5.
        qint64 ojb = 1;
        for (int c = 1; c <= BillCount(); ++c) {
            const int pat = PatientOf(c);
            // Bills rise with the date: 1 to 500 fall on the first day, 501 on the second. The
            // remainder of an uneven division goes to the last day: 4,999 bills make 2 a day, and
            // those from 3,999 on share it. Times lie between 8:00 and 19:59, so none crosses
            // midnight.
            const QDateTime at(FirstDay.addDays(std::min((c - 1) / perDay, Days - 1)),
                               QTime(8 + c % 12, c % 60));
            const QString date = TDialect::StorageText(at);
            const double price = 500 + c % 97 * 10;
            // The shares fix how many rows each filter meets. Every bill has a first specialist,
            // every third a third one, every fifth a second one and every eleventh a fourth one.
            // Every 25th has an organisation, which can only be 1 or 26, since c % 50 is then 0 or
            // 25. Every seventh has no division and every 20th has ORD_MOVE set.
            ord.Row({c, pat, SpecialistBase + c % Specialists,
                     c % 3 == 0 ? QVariant(SpecialistBase + (c / 3) % Specialists) : QVariant(),
                     c % 5 == 0 ? QVariant(SpecialistBase + (c / 5) % Specialists) : QVariant(),
                     c % 11 == 0 ? QVariant(SpecialistBase + (c / 11) % Specialists) : QVariant(),
                     date, 101, 1 + c % 2, 100, 120 + c % 4,
                     c % 25 == 0 ? QVariant(c % Orgs + 1) : QVariant(),
                     c % 7 == 0 ? QVariant() : QVariant(c % Divisions + 1), c % 20 == 0 ? 1 : 0,
                     price, price * 0.9, price, price * 0.9});
            for (int l = 0; l < LinesPerBill; ++l, ++ojb)
                job.Row({ojb, c, pat, int(ojb % 2000 + 1), 1, 100 + l * 10, 1, date,
                         SpecialistBase + c % Specialists, 100});
            // The loop has already stepped past the bill's last service line, so ojb - 1 ties the
            // material to it: for bill 1 the lines are 1 to 5, ojb is 6 and the material gets 5.
            stf.Row({c, c, pat, ojb - 1, c % 500 + 1, 2, 15, 100, date});
        }
    }
    db.Commit();
    // The indexes are made after the rows are in, so the inserts don't have to maintain them; the
    // statistics are gathered last, over the finished tables. qFatal ends the program, as times
    // without the indexes would mislead.
    if (!EnsureCourseIndexes(&db) || !EnsureStockIndexes(&db))
        qFatal("the course or stock indexes could not be created");
    IndexBenchTables(db, Tables);
    AnalyzeBenchTables(db, Tables);
}

TDatabase& Db(TBenchEngine engine)
{
    // Built once and shared by every case and engine; the cases reach their database only through
    // this function.
    static const TBenchSource source{QStringLiteral("bills"), QStringLiteral("bills.db"),
                                     QLatin1String(PgSchema), Generate, [](TDatabase& db) {
                                         // What the register makes when it opens.
                                         if (!EnsureBillIndexes(&db))
                                             qFatal("the register's indexes could not be created");
                                         AnalyzeBenchTables(db, {QStringLiteral("ORDERS")});
                                     }};
    return BenchDatabase(engine, source);
}

// --- the list's cases ---------------------------------------------------------------------------

struct TListCase
{
    const char* Name;
    TOrvsFilters Filters;
    QString Order = OrvsDefaultOrder;
};

TOrvsFilters Day()
{
    // Only the bounds are set; ByPeriod keeps its default, which NoPeriod() has to switch off
    // explicitly.
    TOrvsFilters f;
    f.DateS = Today();
    f.DateF = Today().addDays(1); // "по:" holds the next day, whose midnight ends the period
    return f;
}
TOrvsFilters NoPeriod()
{
    TOrvsFilters f;
    f.ByPeriod = false;
    return f;
}
TOrvsFilters Month()
{
    TOrvsFilters f;
    f.DateS = MonthStart();
    // The end is the first day after the month: 1 May to 1 June 2024, the same span that Sums_Bare
    // binds.
    f.DateF = MonthStart().addMonths(1);
    return f;
}

const std::vector<TListCase>& ListCases()
{
    // The position in this vector is the benchmark's second argument, by which List_Layer and
    // List_Bare pick their case. Both therefore measure the same filters and order, and record
    // them under the same name, which pairs them in the table.
    static const std::vector<TListCase> cases = [] {
        std::vector<TListCase> c;
        c.push_back({"default period (today)", Day()});
        // f is started afresh from NoPeriod() before each filter; otherwise the conditions would
        // pile up from case to case.
        TOrvsFilters f = NoPeriod();
        f.ByPat = true;
        // 4242 * 48271 leaves 15,582 over 250,000, so this is client 16582. Taking it from a bill
        // makes sure that the client has one; with a million bills there are four, the others at
        // steps of 250,000.
        f.PatNo = PatientOf(4242);
        c.push_back({"filter: client", f});
        for (int i = 0; i < 4; ++i) {
            static const char* names[] = {"filter: specialist 1", "filter: specialist 2",
                                          "filter: specialist 3", "filter: specialist 4"};
            f = NoPeriod();
            f.ByDoc[size_t(i)] = true;
            // Person 27 occurs in all four roles: as the first specialist of bill 17, the second
            // of bill 85, the third of bill 51 and the fourth of bill 187.
            f.DocNo[size_t(i)] = SpecialistBase + 17;
            c.push_back({names[i], f});
        }
        f = NoPeriod();
        f.ByNo = true;
        f.NoText = QString::number(BillCount() / 2);
        c.push_back({"filter: ID", f});
        f = NoPeriod();
        f.ByOrg = true;
        f.OrgNo = 26; // the organisation of every 50th bill from the 25th
        c.push_back({"filter: organisation", f});
        f = NoPeriod();
        f.ByPmt = true;
        // Generate gives methods 120 to 123 in turn by c % 4, so this one is on a quarter of all
        // bills.
        f.PmtNo = 122;
        c.push_back({"filter: method", f});
        f = NoPeriod();
        f.Marked = true;
        c.push_back({"filter: %", f});
        f = NoPeriod();
        f.NoDiv = true;
        c.push_back({"filter: no division", f});
        c.push_back({"filter: a month", Month()});
        for (const char* field : {"PAT_NAME", "DOC1_NAME", "DOC2_NAME", "DOC3_NAME", "DOC4_NAME",
                                  "MOVE_MARK", "ORD_NO", "ORD_TOTAL_PRICE", "ORG_NAME"}) {
            static std::vector<std::string> names;
            names.push_back(std::string("sort of a month: ") + field);
            c.push_back({names.back().c_str(), Month(),
                         OrvsOrderOf(QLatin1String(field)) + QStringLiteral(" DESC")});
        }
        // Without a period the sort covers every bill, so nothing narrows the rows before they are
        // ordered by a name that comes from another table.
        c.push_back(
            {"sort, no period: client name", NoPeriod(), OrvsOrderOf(QStringLiteral("PAT_NAME"))});
        c.push_back({"sort, no period: client name DESC", NoPeriod(),
                     OrvsOrderOf(QStringLiteral("PAT_NAME")) + QStringLiteral(" DESC")});
        return c;
    }();
    return cases;
}

void List_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TListCase& c = ListCases()[size_t(state.range(1))];
    // Both statements are built before the timing starts, so the builders' cost is not in the
    // figure; setting up the query, opening it and reading the model are.
    const TOrvsSql sql = BuildOrvsListSql(c.Filters, c.Order, db.Dialect());
    const TOrvsSql driver = BuildOrvsDriverSql(c.Filters, c.Order, db.Dialect());
    const double total = TimedIterations(state, [&] {
        TQuery q(&db);
        q.SetUniqueKey({QStringLiteral("ORD_NO")}); // as the register
        q.SetPaging(OrvsFirstPageRows, 32768, 65536);
        q.SetPageDriver(driver.Text);
        SetBenchStatement(q, sql.Text, sql.Params);
        q.Open();
        if (ReadModelRows(q, FirstRows) == 0)
            state.SkipWithError("the list is empty");
    });
    RecordMillis(state, c.Name, "layer", total);
}

// The bare statements of a list case: the first rows alone, asked of the server as such (the
// PostgreSQL driver reads a whole result otherwise); a list with a driver: its first keys (then
// the rows of those keys).
struct TBareList
{
    TOrvsSql Sql;
    TOrvsSql Driver;
};
TBareList BareList(const TListCase& c, const TDatabase& db)
{
    TBareList b{BuildOrvsListSql(c.Filters, c.Order, db.Dialect()),
                BuildOrvsDriverSql(c.Filters, c.Order, db.Dialect())};
    // The added sort key takes the direction of the list's own order, so an order ending in "
    // DESC" gains ", 1 DESC".
    const QString dir = c.Order.endsWith(QLatin1String(" DESC")) ? QStringLiteral(" DESC") : "";
    // In an order by clause 1 means the first selected column, which settles ties so that the
    // limit cuts at a definite row. The text is simply appended, so the builder's statement has to
    // end with its order by list. With a driver only the driver is limited, and the list statement
    // is narrowed later by the keys.
    if (b.Driver.Text.isEmpty())
        b.Sql.Text += QStringLiteral(", 1%1\nlimit %2").arg(dir).arg(FirstRows);
    else
        b.Driver.Text += QStringLiteral(", 1%1\nlimit %2").arg(dir).arg(FirstRows);
    return b;
}

// With KARVELIN_BENCH_EXPLAIN set, the plan of each list case's first statement (its driver's
// when it has one) is printed before the measurements.
void ExplainLists(TBenchEngine bench)
{
    // Tested before Db() is called, so an engine whose plans were not asked for is not opened
    // here.
    if (!BenchExplains(bench))
        return;
    TDatabase& db = Db(bench);
    for (const TListCase& c : ListCases()) {
        const TBareList b = BareList(c, db);
        const TOrvsSql& first = b.Driver.Text.isEmpty() ? b.Sql : b.Driver;
        PrintBenchPlan(db, bench, QLatin1String(c.Name), first.Text, first.Params);
    }
}

void List_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TListCase& c = ListCases()[size_t(state.range(1))];
    const TBareList b = BareList(c, db);
    const TOrvsSql& sql = b.Sql;
    const TOrvsSql& driver = b.Driver;
    // Runs a statement and hands each row to `row` until none is left; the limit or the list of
    // keys in the text is what bounds the reading.
    const auto run = [&db](const TOrvsSql& s, const auto& row) {
        QSqlQuery q(db.Handle());
        ExecBare(q, s.Text, s.Params, BenchBindable);
        const int cols = q.record().count();
        while (q.next())
            row(q, cols);
    };
    const double total = TimedIterations(state, [&] {
        // A fresh copy each iteration, because the text is rewritten with that iteration's keys.
        TOrvsSql rows = sql;
        if (!driver.Text.isEmpty()) {
            QStringList keys;
            run(driver, [&keys](QSqlQuery& q, int) { keys << q.value(0).toString(); });
            // Everything from the first "\norder by " on is cut off and the keys are added as one
            // more condition, such as "and ORD_NO in (17,42)". This needs a where clause already
            // in the text and the order by at the start of a line. The rows then come in no set
            // order, which doesn't matter as all of them are read.
            rows.Text = rows.Text.section(QStringLiteral("\norder by "), 0, 0) +
                        QStringLiteral("\nand ORD_NO in (%1)").arg(keys.join(u','));
        }
        run(rows, [](QSqlQuery& q, int cols) {
            for (int col = 0; col < cols; ++col)
                benchmark::DoNotOptimize(q.value(col).toString());
        });
    });
    RecordMillis(state, c.Name, "bare", total);
}

// --- the status bar's sums of a month -----------------------------------------------------------

void Sums_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TOrvsSql sql = BuildOrvsListSql(Month());
    RecordMillis(
        state, "status-bar sums of a month", "layer",
        TimeListTotals(state, db, sql.Text, sql.Params, OrvsSumFields(), "no bills in the month"));
}

void Sums_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    // The count stands first, so the value(1) that TimeBarePeriodSums reads is the first sum. The
    // two markers take the period's start and the day after its end, in that order.
    const QString sql = QStringLiteral(
        "select count(*), sum(ORD_TOTAL_PRC_ALL), sum(ORD_TOTAL_PAY_ALL), sum(ORD_TOTAL_PRICE), "
        "sum(ORD_TOTAL_PAY) from ORDERS where ORD_STRT >= ? and ORD_STRT < ? and ORD_PMT_NO <> "
        "121");
    RecordMillis(state, "status-bar sums of a month", "bare",
                 TimeBarePeriodSums(state, db, sql, MonthStart(), MonthEnd()));
}

// --- the current bill's lines -------------------------------------------------------------------

// Another bill's service and material lines every iteration, each list read by `read`.
template <typename F> void BillLines(benchmark::State& state, const char* kind, F&& read)
{
    TDatabase& db = Db(BenchEngineOf(state));
    double total = 0;
    int bill = 1;
    for (auto _ : state) {
        // From bill 1 the next are 48,272 and 137,713 with a million bills. The second product
        // already exceeds 32 bits, hence qint64. The remainder plus 1 stays within 1 to
        // BillCount(). The sequence starts alike in every run, so layer and bare read the same
        // bills.
        bill = int(qint64(bill) * 48271 % BillCount()) + 1;
        total += TimedMs([&] {
            for (const TOrvsSql& sql : {BuildOrvsJobsSql(bill), BuildOrvsStfsSql(bill, false, 0)})
                read(db, sql);
        });
    }
    RecordMillis(state, "a bill's services and materials", kind, total);
}

void Lines_Layer(benchmark::State& state)
{
    BillLines(state, "layer", [](TDatabase& db, const TOrvsSql& sql) {
        TQuery q(&db);
        // `read` gets only the statement, so the key is chosen by the table named in its text: a
        // change of "from ORDJOB" in the builder would make the service lines use the materials'
        // key.
        q.SetUniqueKey({sql.Text.contains(QLatin1String("from ORDJOB"))
                            ? QStringLiteral("OJB_NO")
                            : QStringLiteral("OSF_NO")});
        SetBenchStatement(q, sql.Text, sql.Params);
        q.Open();
        // Here the whole list is read, as the bare side does with -1; a generated bill has five
        // service lines and one material line.
        ReadModelRows(q, FirstRows, true);
    });
}

void Lines_Bare(benchmark::State& state)
{
    BillLines(state, "bare", [](TDatabase& db, const TOrvsSql& sql) {
        QSqlQuery q(db.Handle());
        ExecBare(q, sql.Text, sql.Params, BenchBindable);
        ReadBareRows(q, -1);
    });
}

// --- "Списать МПС" over 100 bills ---------------------------------------------------------------

void Stamp_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    TStampChoices c;
    c.Date = Today();
    c.ByDoc = true;
    c.DocNo = SpecialistBase + 3;
    c.ByCab = true;
    c.CabNo = 4;
    c.ByStore = true;
    double total = 0;
    int round = 0;
    for (auto _ : state) {
        // Rounds start at bills 1, 101, 201 and so on. The modulus leaves room for a full hundred:
        // with a million bills the last round covers 999,801 to 999,900 and the next begins at 1
        // again.
        const int first = (round++ * StampBills) % (BillCount() - StampBills) + 1;
        total += TimedMs([&] {
            for (int b = first; b < first + StampBills; ++b)
                StampBillMaterials(&db, b, c);
        });
    }
    RecordMillis(state, "Списать МПС, 100 bills", "layer", total);
}

void Stamp_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    double total = 0;
    int round = 0;
    for (auto _ : state) {
        const int first = (round++ * StampBills) % (BillCount() - StampBills) + 1;
        total += TimedMs([&] {
            QSqlQuery q(db.Handle());
            // Prepared once for the hundred bills, with the same specialist 13, cabinet 4 and date
            // as Stamp_Layer. Bills without a division, such as bill 7, get 0 through COALESCE;
            // bill 8 gets its division 9.
            q.prepare(QStringLiteral(
                "update ORDSTF set OSF_DOC_NO = ?, OSF_CAB_NO = ?, OSF_PLA_NUM = ?, OSF_DATE = ?, "
                "OSF_WAR_NO = (select COALESCE(ORD_DIV_NO, 0) from ORDERS where ORD_NO = ?) "
                "where OSF_ORD_NO = ?"));
            for (int b = first; b < first + StampBills; ++b) {
                q.addBindValue(SpecialistBase + 3);
                q.addBindValue(4);
                // A null that still carries the text type, for a column that is cleared.
                q.addBindValue(QVariant(QMetaType(QMetaType::QString)));
                q.addBindValue(BenchBindable(QDateTime(Today(), QTime(0, 0))));
                // Bound twice, once for the subquery and once for the where clause. After exec()
                // positional binding begins again at the first marker, so each pass must add all
                // six values.
                q.addBindValue(b);
                q.addBindValue(b);
                q.exec();
            }
        });
    }
    RecordMillis(state, "Списать МПС, 100 bills", "bare", total);
}

void ListArgs(benchmark::internal::Benchmark* b)
{
    // Apply calls this at once, while the BENCHMARK statics are initialised, so ListCases() is
    // built before main and before any QApplication. A case added there is registered without a
    // change here.
    OnBenchEnginesAndCases(b, int(ListCases().size()));
}

} // namespace

BENCHMARK(List_Layer)->Apply(ListArgs);
BENCHMARK(List_Bare)->Apply(ListArgs);
BENCHMARK(Sums_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(Sums_Bare)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(Lines_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(Lines_Bare)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(Stamp_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(Stamp_Bare)->Apply(OnBenchEnginesWith<1>);

int main(int argc, char** argv)
{
    return RunBenchMain(argc, argv, "engine | work", 56, [] {
        // The plans come first because this function runs before the benchmarks; for an engine it
        // explains, the database is opened here and not in the first case.
        for (TBenchEngine e :
             {TBenchEngine::SQLite, TBenchEngine::SQLiteNoStats, TBenchEngine::PostgreSQL})
            ExplainLists(e);
        // "sort*" covers both the sorts of a month and those without a period. The stamping case
        // matches no entry, so it gets no verdict and its target is printed as "-".
        SetBenchTargets({{"default period (today)", FirstRowsTarget},
                         {"filter: *", FirstRowsTarget},
                         {"sort*", FirstRowsTarget},
                         {"a bill's services and materials", FirstRowsTarget},
                         {"status-bar sums of a month", GridTarget}});
    });
}
