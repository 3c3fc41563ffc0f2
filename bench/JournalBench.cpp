// The journal of charges and payments at the size of a large clinic: 2,000,000 operations over
// ten years, 250,000 clients, 80 specialists, charges and payments in roubles and dollars, and a
// tree of books ("Доходы" with two sub-books, one of them with a sub-book of its own) holding
// 200,000 of the operations, on the real schema with its indexes and the journal's own. Through
// the journal's statement builders, the query class and the grid model: the first rows of the
// detailed list for one day, one month, no period, a client, a book with its nested books and a
// book alone; the status totals of a month (ListTotals); the persons and the days summaries of a
// month; each beside the bare Qt SQL of the same statements, with the ratios and targets printed
// at the end. SQLite with and without statistics always; PostgreSQL too when KARVELIN_TEST_PG
// names a server (in a schema of its own).
// KARVELIN_BENCH_OPS sets a smaller number of operations (clients and filed operations follow in
// proportion).
//
//   build/bench/bench_journal [--benchmark_filter=...]
#include "bench/BenchData.h"
#include "bench/BenchLists.h"
#include "bench/BenchReport.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Lib.h"
#include "core/ui/ListTotals.h"
#include "finance/PsaData.h"
#include "finance/journal/OpsBooks.h"
#include "finance/journal/OpsSql.h"
#include "schema/ProgramIndexes.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr int Specialists = 80;
constexpr int Orgs = 20;
constexpr int FirstRows = 100;
constexpr int SpecialistBase = 10; // specialists are PER_NO 10...
constexpr int ClientBase = 1000;   // clients are PER_NO 1000...
constexpr int Days = 3650;
const QDate FirstDay(2016, 1, 1);
const char* const PgSchema = "kv_bench_journal";
// The books: 1 "Доходы" over 2 "Услуги" and 3 "Товары", and 4 "Аптека" under 3.
constexpr double IncomeBook = 1, GoodsBook = 3;

int OpCount()
{
    return BenchCount("KARVELIN_BENCH_OPS", 2000000);
}
int Clients()
{
    return std::max(100, OpCount() / 8);
}
QDate LastDay()
{
    return FirstDay.addDays(Days - 1);
}
QDate MonthStart()
{
    const QDate d = LastDay().addMonths(-1);
    return QDate(d.year(), d.month(), 1);
}
QDate MonthEnd()
{
    return MonthStart().addMonths(1).addDays(-1);
}

const QStringList Tables = {"PATSALDO", "PERSONS", "CURRENCY", "ORGANIZATIONS",
                            "PAYLISTS", "PAYLIS",  "PALINDEX"};

void Generate(TDatabase& db)
{
    if (db.TableExists(QStringLiteral("PALINDEX")) &&
        BenchTableHas(db, QStringLiteral("PATSALDO"), OpCount()))
        return;
    RemakeBenchTables(db, Tables);
    db.StartTransaction();
    InsertBenchCurrencies(db);
    db.Exec(QStringLiteral("insert into PAYLISTS (PAL_NO, PAL_PAL_NO, PAL_CODE, PAL_NAME, "
                           "PAL_CHILDS) values (1, 0, '1', 'Доходы', 2), (2, 1, '1.1', "
                           "'Услуги', 0), (3, 1, '1.2', 'Товары', 1), (4, 3, '1.2.1', 'Аптека', "
                           "0)"));
    {
        TBenchBatch org(db, QStringLiteral("insert into ORGANIZATIONS (ORG_NO, ORG_NAME)"), 2);
        for (int i = 1; i <= Orgs; ++i)
            org.Row({i, QStringLiteral("Организация %1").arg(i)});
        TBenchBatch per(db,
                        QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, "
                                       "PER_STAFF_TARIF)"),
                        3);
        for (int i = 0; i < Specialists; ++i)
            per.Row({SpecialistBase + i, QStringLiteral("Специалист %1").arg((i * 37) % 80), 0.3});
        for (int i = 0; i < Clients(); ++i)
            per.Row({ClientBase + i, BenchClientName(i, Clients()), QVariant()});
    }
    db.Commit();
    db.StartTransaction();
    {
        TBenchBatch psa(
            db,
            QStringLiteral("insert into PATSALDO (PSA_NO, PSA_DATE, PSA_PAYT_NAME, PSA_PAYT_TYPE, "
                           "PSA_SUM_KRE, PSA_CUR_NO_KRE, PSA_CUR_RATE_KRE, PSA_SUM_DEB, "
                           "PSA_CUR_NO_DEB, PSA_CUR_RATE_DEB, PSA_USD_RATE, PSA_PER_NO, "
                           "PSA_DOC_NO, PSA_MED_NO, PSA_PMT_NO, PSA_ORG_NO, PSA_DIV_NO, "
                           "PSA_CHECK, PSA_MOVE)"),
            19);
        TBenchBatch pail(db, QStringLiteral("insert into PAYLIS (PAIL_PAL_NO, PAIL_PSA_NO)"), 2);
        const double perDay = double(OpCount()) / Days;
        for (int i = 1; i <= OpCount(); ++i) {
            const QDateTime at(FirstDay.addDays(std::min(int((i - 1) / perDay), Days - 1)),
                               QTime(8 + i % 12, i % 60));
            const bool charge = i % 2 == 1, usd = i % 10 == 3;
            const double sum = 100 + i % 991;
            psa.Row({i, TDialect::StorageText(at),
                     charge ? QStringLiteral("Начисление") : QStringLiteral("Оплата"),
                     charge ? QStringLiteral("K") : QStringLiteral("P"), charge ? sum : 0.0,
                     usd ? 101 : 100, usd ? 90.0 : 1.0, charge ? 0.0 : sum, usd ? 101 : 100,
                     usd ? 90.0 : 1.0, 90.0, ClientBase + int((qint64(i) * 48271) % Clients()),
                     SpecialistBase + i % Specialists,
                     i % 4 == 0 ? QVariant(SpecialistBase + (i / 4) % Specialists) : QVariant(),
                     120 + i % 4, i % 30 == 0 ? QVariant(i % Orgs + 1) : QVariant(), i % 5 + 1,
                     i % 3 == 0 ? 1 : 0, i % 20 == 0 ? 1 : 0});
            if (i % 10 == 0)
                pail.Row({2 + (i / 10) % 3, i}); // books 2, 3 and 4
        }
    }
    db.Commit();
    SetMainDatabase(&db);
    RebuildPalIndex();
    if (!AddProgramIndexes(db).isEmpty())
        qFatal("the payment indexes could not be created");
    SetMainDatabase(nullptr);
    IndexBenchTables(db, Tables);
    AnalyzeBenchTables(db, Tables);
}

// What the journal makes when it opens.
void PrepareJournal(TDatabase& db)
{
    if (EnsureBenchTables(db, {QStringLiteral("PAYMETHODS")}))
        InsertBenchPayMethods(db);
    if (!AddProgramIndexes(db).isEmpty())
        qFatal("the journal's indexes could not be created");
    AnalyzeBenchTables(db, {QStringLiteral("PATSALDO")});
}

TDatabase& Db(TBenchEngine engine)
{
    static const TBenchSource source{QStringLiteral("journal"), QStringLiteral("journal.db"),
                                     QLatin1String(PgSchema), Generate, PrepareJournal};
    return BenchDatabase(engine, source);
}

TOpsFilter Period(QDate from, QDate to)
{
    TOpsFilter f;
    f.ByPeriod = true;
    f.From = from;
    f.To = to;
    return f;
}

TOpsCurrencies Roubles()
{
    TOpsCurrencies c;
    c.UnifyCurNo = 100;
    c.BaseCurNo = 100;
    return c;
}

// The statement of a case: the detailed list's cases first, then the month's summaries.
struct TCase
{
    const char* Name;
    bool AllRows; // a summary: every row read
    std::function<TOpsSql(const TDialect&)> Sql;
    const char* Key = "PSA_NO"; // the list's unique key, as the window names it
};

const std::vector<TCase>& Cases()
{
    static const std::vector<TCase> cases = [] {
        std::vector<TCase> c;
        const auto detailed = [](TOpsFilter f) {
            return [f](const TDialect& d) mutable {
                f.ManyInBook = f.ByBook && BookHoldsMany(f.BookNo, f.WithSubBooks);
                return BuildOpsSql(d, f, TOpsPage::Both, Roubles());
            };
        };
        c.push_back({"detailed: one day", false, detailed(Period(MonthEnd(), MonthEnd()))});
        c.push_back({"detailed: one month", false, detailed(Period(MonthStart(), MonthEnd()))});
        c.push_back({"detailed: no period", false, detailed(TOpsFilter())});
        TOpsFilter f;
        f.Per = {true, double(ClientBase + 4242)};
        c.push_back({"detailed: a client", false, detailed(f)});
        f = TOpsFilter();
        f.ByBook = true;
        f.BookNo = IncomeBook;
        f.WithSubBooks = true;
        c.push_back({"detailed: a book with nested books", false, detailed(f)});
        f = TOpsFilter();
        f.ByBook = true;
        f.BookNo = GoodsBook;
        c.push_back({"detailed: a book alone", false, detailed(f)});
        f = TOpsFilter();
        f.Sp[0] = {true, double(SpecialistBase + 7)};
        c.push_back({"detailed: a specialist", false, detailed(f)});
        c.push_back({"persons summary of a month", true,
                     [](const TDialect& d) {
                         return BuildSvoSql(d, Period(MonthStart(), MonthEnd()), TOpsGroup::Sp1);
                     },
                     "PER_NO"});
        c.push_back({"persons summary of a month, clients", true,
                     [](const TDialect& d) {
                         return BuildSvoSql(d, Period(MonthStart(), MonthEnd()), TOpsGroup::Client);
                     },
                     "PER_NO"});
        c.push_back(
            {"days summary of a month", true,
             [](const TDialect& d) { return BuildSvdSql(d, Period(MonthStart(), MonthEnd())); },
             "PSA_DAY"});
        return c;
    }();
    return cases;
}

void List_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    SetMainDatabase(&db);
    const TCase& c = Cases()[size_t(state.range(1))];
    const double total = TimedIterations(state, [&] {
        // As the window: the statement built from the filters (a book's size asked), the
        // detailed list's ties broken by the operation, its first page a screen's rows.
        const TOpsSql sql = c.Sql(db.Dialect());
        TQuery q(&db);
        q.SetUniqueKey({QLatin1String(c.Key)});
        if (c.AllRows)
            q.SetPaging(OpsSummaryPageRows, OpsSummaryPageRows, OpsSummaryPageRows);
        else
            q.SetPaging(OpsFirstPageRows, OpsSummaryPageRows, 2 * OpsSummaryPageRows);
        SetBenchStatement(q, sql.Sql, sql.Params);
        q.Open();
        if (ReadModelRows(q, FirstRows, c.AllRows) == 0)
            state.SkipWithError("the list is empty");
    });
    RecordMillis(state, c.Name, "layer", total);
    SetMainDatabase(nullptr);
}

void List_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TCase& c = Cases()[size_t(state.range(1))];
    SetMainDatabase(&db);
    TOpsSql sql = c.Sql(db.Dialect());
    SetMainDatabase(nullptr);
    // The first rows alone, asked of the server as such (the PostgreSQL driver reads a whole
    // result otherwise).
    if (!c.AllRows)
        sql.Sql += QStringLiteral("\nlimit %1").arg(FirstRows);
    const double total = TimedIterations(state, [&] {
        QSqlQuery q(db.Handle());
        ExecBare(q, sql.Sql, sql.Params, BenchBindable);
        ReadBareRows(q, c.AllRows ? -1 : FirstRows);
    });
    RecordMillis(state, c.Name, "bare", total);
}

// The list of a month's operations (both pages) and the fields its status bar sums.
TOpsSql MonthOps(const TDatabase& db)
{
    return BuildOpsSql(db.Dialect(), Period(MonthStart(), MonthEnd()), TOpsPage::Both, Roubles());
}
QStringList MonthOpsTotalFields()
{
    return OpsTotalFields(TOpsPage::Income) + OpsTotalFields(TOpsPage::Expense);
}

void Totals_Layer(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TOpsSql sql = MonthOps(db);
    RecordMillis(state, "status totals of a month", "layer",
                 TimeListTotals(state, db, sql.Sql, sql.Params, MonthOpsTotalFields(),
                                "no operations in the month"));
}

// The same count and sums through plain Qt SQL: the statement ListTotals runs over the list's.
void Totals_Bare(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const TOpsSql sql = MonthOps(db);
    RecordMillis(state, "status totals of a month", "bare",
                 TimeBareList(state, db, ListTotalsSql(sql.Sql, MonthOpsTotalFields()),
                              sql.Params, -1, 0, BenchBindable));
}

void CaseArgs(benchmark::internal::Benchmark* b)
{
    OnBenchEnginesAndCases(b, int(Cases().size()));
}

} // namespace

BENCHMARK(List_Layer)->Apply(CaseArgs);
BENCHMARK(List_Bare)->Apply(CaseArgs);
BENCHMARK(Totals_Layer)->Apply(OnBenchEnginesWith<1>);
BENCHMARK(Totals_Bare)->Apply(OnBenchEnginesWith<1>);

int main(int argc, char** argv)
{
    return RunBenchMain(argc, argv, "engine | work", 56, [] {
        SetBenchTargets({{"detailed: *", FirstRowsTarget},
                         {"persons summary*", GridTarget},
                         {"days summary*", GridTarget},
                         {"status totals of a month", GridTarget}});
    });
}
