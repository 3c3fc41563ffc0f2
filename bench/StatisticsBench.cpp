// The weekly statistics at the size of a large clinic: 250,000 clients, 2,000,000 visits and
// 2,000,000 payment operations over ten years, 80 specialists and 15 registrars in the
// statistics, on the real schema. Measured: the calculation of one year (52 weeks) through its
// own code, one week of it, and for that week the form of one statement per figure and row
// (13 per row, 2 + 2 x 96 rows) beside it. SQLite with and without statistics always;
// PostgreSQL too when KARVELIN_TEST_PG names a server (in a schema of its own).
// KARVELIN_BENCH_VISITS sets another number of visits and operations (the clients scale with them).
//
//   build/bench/bench_statistics [--benchmark_filter=...]
#include "bench/BenchData.h"
#include "bench/BenchReport.h"
#include "core/db/Database.h"
#include "core/db/Query.h"
#include "finance/statistics/SlsCalc.h"
#include "schema/ProgramIndexes.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// PERSONS numbers follow from these two counts: specialists take 1000 to 1079, registrars 1080 to
// 1094 and clients start at 1095. Generate and PerRowWeek both work the ranges out this way, so
// the order of the three groups has to stay the same in both.
constexpr int Specialists = 80;
constexpr int Registrars = 15;
const QDate FirstDay(2016, 1, 3); // a Sunday
// Also a Sunday, exactly 261 weeks after FirstDay, so the measured year starts on a week boundary
// and lies well inside the 3650 generated days.
const QDate YearStart(2021, 1, 3);
const char* const PgSchema = "kv_bench_statistics";

int Rows()
{
    return BenchCount("KARVELIN_BENCH_VISITS", 2000000);
}
// Eight visits a client on average: 2,000,000 rows give 250,000 clients.
int Clients()
{
    return Rows() / 8;
}

// Draws a day from 0 to 3649 after FirstDay and a whole hour from 8 to 19, so no moment falls on
// midnight, where one week meets the next.
QDateTime Moment(QRandomGenerator& rng)
{
    return QDateTime(FirstDay.addDays(rng.bounded(3650)), QTime(8 + rng.bounded(12), 0));
}

// Fills the tables in one transaction from a single random sequence. SALSTA is remade with the
// others but gets no rows here.
void Generate(TDatabase& db)
{
    // A kept database is taken by its number of visits alone. Other changes to the generated
    // values go unnoticed while that number is the same, so the kept data has to be removed after
    // such a change.
    if (db.TableExists(QStringLiteral("SALSTA")) &&
        BenchTableHas(db, QStringLiteral("VISITS"), Rows()))
        return;
    RemakeBenchTables(db, {"PERSONS", "USERS", "VISITS", "PATSALDO", "SALSTA"});
    // The fixed seed repeats the same draws on each engine. One generator serves all the tables,
    // so an added or removed draw shifts the values that come after it.
    QRandomGenerator rng(52);
    // Each code is equally likely, which sets how much the conditions of PerRowWeek select: "in
    // (10,15)" takes a third of the visits, "<= 15" two thirds, "= 10" a sixth and "<= 10" a half.
    const int codes[] = {0, 5, 10, 15, 20, 25};
    db.StartTransaction();
    // The number after the statement is its count of columns; the appends below must match it in
    // number and order.
    BenchBatched(
        db,
        QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_STAFF, PER_INCL_STAT,"
                       " PER_INCL_STAR, PER_CLIENT, PER_REG_DATE, PER_REG_NO, PER_PMT_NO)"),
        9, Specialists + Registrars + Clients(), [&](QVariantList& row, int i) {
            const bool doc = i < Specialists, reg = !doc && i < Specialists + Registrars;
            row.append(1000 + i);
            row.append(QStringLiteral("Лицо %1").arg(i));
            row.append(doc ? QStringLiteral("Персонал") : QString());
            row.append(doc ? 1 : 0);
            row.append(reg ? 1 : 0);
            row.append(doc || reg ? QString() : QStringLiteral("Пациент"));
            // Staff get a null registration date, which no date range matches, and use up no draw
            // for it.
            row.append(doc || reg ? QDateTime() : Moment(rng));
            // The registering person may be a specialist or a registrar, so both kinds of row find
            // clients of their own in PerRowWeek.
            row.append(1000 + rng.bounded(Specialists + Registrars));
            // Zero comes up once in ten draws, so about a tenth of the rows get 121, the value the
            // first pass of PerRowWeek leaves out.
            row.append(rng.bounded(10) ? 1 : 121);
        });
    BenchBatched(db, QStringLiteral("insert into USERS (USE_NO, USE_PER_NO, USE_NAME)"), 3,
                 Registrars, [&](QVariantList& row, int i) {
                     row.append(i + 1);
                     row.append(1000 + Specialists + i);
                     row.append(QStringLiteral("U%1").arg(i));
                 });
    BenchBatched(db,
                 QStringLiteral("insert into VISITS (VIS_NO, VIS_DATE_PS, VIS_PAT_NO, VIS_DOC_NO,"
                                " VIS_OPE_NO, VIS_PMT_NO, VIS_OBR, VIS_ZAP, VIS_KON, VIS_ORD)"),
                 10, Rows(), [&](QVariantList& row, int i) {
                     row.append(i + 1);
                     row.append(Moment(rng));
                     // Skips the 95 staff numbers, so a visit always points at a client's row.
                     row.append(1000 + Specialists + Registrars + rng.bounded(Clients()));
                     row.append(1000 + rng.bounded(Specialists));
                     row.append(1000 + Specialists + rng.bounded(Registrars));
                     row.append(rng.bounded(10) ? 1 : 121);
                     // Four separate draws, in the column order VIS_OBR, VIS_ZAP, VIS_KON,
                     // VIS_ORD.
                     for (int m = 0; m < 4; ++m)
                         row.append(codes[rng.bounded(6)]);
                 });
    BenchBatched(db,
                 QStringLiteral("insert into PATSALDO (PSA_NO, PSA_DATE, PSA_SUM_KRE,"
                                " PSA_CUR_RATE_KRE, PSA_SUM_DEB, PSA_CUR_RATE_DEB, PSA_USD_RATE,"
                                " PSA_DOC_NO, PSA_PMT_NO)"),
                 9, Rows(), [&](QVariantList& row, int i) {
                     row.append(i + 1);
                     row.append(Moment(rng));
                     row.append(double(rng.bounded(100000)) / 10);
                     row.append(1);
                     row.append(double(rng.bounded(100000)) / 10);
                     row.append(1);
                     row.append(90);
                     row.append(1000 + rng.bounded(Specialists));
                     row.append(rng.bounded(10) ? 1 : 121);
                 });
    db.Commit();
    // Indexes are built once over the finished rows instead of being kept up through millions of
    // inserts, and the statistics are gathered last so that they cover the indexes too.
    AddProgramIndexes(db);
    AnalyzeBenchTables(db, {"PERSONS", "USERS", "VISITS", "PATSALDO"});
}

TDatabase& Db(TBenchEngine engine)
{
    static const TBenchSource source{QStringLiteral("statistics"),
                                     QStringLiteral("statistics.db"),
                                     QLatin1String(PgSchema),
                                     Generate,
                                     {}};
    return BenchDatabase(engine, source);
}

void CalcYear(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const double total = TimedIterations(state, [&] {
        // The end is the last day itself: 363 days after 3 January 2021 is Saturday 1 January
        // 2022, which closes the 52nd week.
        const TSlsCalcResult r = CalcSls(&db, YearStart, YearStart.addDays(52 * 7 - 1), {});
        // A run that did fewer weeks would show too short a time, so it is reported as an error.
        if (r.WeeksDone != 52)
            state.SkipWithError("weeks failed");
    });
    RecordMillis(state, "52 weeks", "layer", total);
}

// Recorded under the same case name and for the same week as PerRowWeek, so that the two times can
// be compared.
void CalcOneWeek(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    const double total = TimedIterations(state, [&] { CalcSlsWeek(&db, YearStart, {}); });
    RecordMillis(state, "one week", "layer", total);
}

// One statement per figure and row, as the calculation was first written; the rows are read
// but not written, so that only the statements are compared.
void PerRowWeek(benchmark::State& state)
{
    TDatabase& db = Db(BenchEngineOf(state));
    // These eleven conditions, one count of new clients and one statement of payments make the 13
    // statements of a row in each pass. With 96 rows, two passes and the two totals before them,
    // an iteration runs 2 + 2 x 96 x 13 = 2498 statements.
    const char* conds[] = {"and VIS_OBR in (10,15)",
                           "and VIS_OBR = 15",
                           "and VIS_OBR <= 15",
                           "and VIS_ZAP = 10",
                           "and VIS_ZAP <= 10",
                           "and VIS_KON in (10,15)",
                           "and VIS_KON = 15",
                           "and VIS_KON <= 15",
                           "and VIS_ORD = 10",
                           "and VIS_ORD <= 10",
                           ""};
    // The end is exclusive: a visit at 19:00 on 9 January counts, one on 10 January belongs to the
    // next week.
    const QDateTime s(YearStart, QTime(0, 0)), e(YearStart.addDays(7), QTime(0, 0));
    // Makes a new query for each call, so preparing and opening it is part of the time. Each
    // statement passed in must contain both :S and :E.
    auto scalar = [&](const QString& sql) {
        TQuery q(&db);
        q.SetSql(sql);
        q.SetParam(QStringLiteral("S"), s);
        q.SetParam(QStringLiteral("E"), e);
        q.Open();
        benchmark::DoNotOptimize(q.Fields(0).AsFloat());
    };
    // A pair holds a specialist and a registrar, zero meaning no condition on that side; the pair
    // of zeros is the row for everybody.
    QList<QPair<int, int>> rows{{0, 0}};
    for (int d = 0; d < Specialists; ++d)
        rows << qMakePair(1000 + d, 0);
    for (int r = 0; r < Registrars; ++r)
        rows << qMakePair(0, 1000 + Specialists + r);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The first pass leaves out payment kind 121, the second takes all kinds; the loops below
        // keep the same order.
        for (int pass = 0; pass < 2; ++pass)
            scalar(QStringLiteral("select count(VIS_NO) from VISITS where VIS_DATE_PS >= :S and"
                                  " VIS_DATE_PS < :E and VIS_PAT_NO >= 100 and VIS_ORD = 10%1")
                       .arg(pass ? QString() : QStringLiteral(" and VIS_PMT_NO <> 121")));
        for (const auto& [doc, ope] : rows)
            for (int pass = 0; pass < 2; ++pass) {
                QString who = doc ? QStringLiteral(" and VIS_DOC_NO = %1").arg(doc) : QString();
                if (ope)
                    who += QStringLiteral(" and VIS_OPE_NO = %1").arg(ope);
                if (!pass)
                    who += QStringLiteral(" and VIS_PMT_NO <> 121");
                for (const char* c : conds)
                    scalar(QStringLiteral("select count(VIS_NO) from VISITS where VIS_DATE_PS >="
                                          " :S and VIS_DATE_PS < :E and VIS_PAT_NO >= 100%1 %2")
                               .arg(who, QLatin1String(c)));
                // At most one of the two numbers is not zero, so their sum is the person of the
                // row: 1003 + 0 for a specialist, 0 + 1080 for a registrar.
                QString pw =
                    doc || ope ? QStringLiteral(" and PER_REG_NO = %1").arg(doc + ope) : QString();
                if (!pass)
                    pw += QStringLiteral(" and PER_PMT_NO <> 121");
                scalar(QStringLiteral("select count(PER_NO) from PERSONS where PER_CLIENT ="
                                      " 'Пациент' and PER_REG_DATE >= :S and PER_REG_DATE < :E%1")
                           .arg(pw));
                // Only a specialist narrows the payments; a registrar's row reads those of the
                // whole week, as the row for everybody does.
                QString sw = doc ? QStringLiteral(" and PSA_DOC_NO = %1").arg(doc) : QString();
                if (!pass)
                    sw += QStringLiteral(" and PSA_PMT_NO <> 121");
                scalar(QStringLiteral("select sum(PSA_SUM_KRE*PSA_CUR_RATE_KRE),"
                                      " sum(PSA_SUM_DEB*PSA_CUR_RATE_DEB) from PATSALDO where"
                                      " PSA_DATE >= :S and PSA_DATE < :E%1")
                           .arg(sw));
            }
        total += Since(start);
    }
    RecordMillis(state, "one week", "per row", total);
}

} // namespace

BENCHMARK(CalcOneWeek)->Apply(OnBenchEngines);
BENCHMARK(PerRowWeek)->Apply(OnBenchEngines);
// One iteration is enough for 52 weeks of work; without the limit the library could repeat the
// year to reach its minimum time.
BENCHMARK(CalcYear)->Apply(OnBenchEngines)->Iterations(1);

// The closing "per row" must stay the same text as the one PerRowWeek records its time under.
int main(int argc, char** argv)
{
    // The calculation is a long piece of work with its own progress: no target of the speed rules.
    return RunBenchMain(argc, argv, "engine | work (grouped)", 32, {}, {}, "per row");
}
