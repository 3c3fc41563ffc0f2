// What the statistics windows read: whole weeks of the period and pass, the computed columns'
// empty cells, sorting and the enterprise's weeks when nobody is chosen.

#include "core/ui/BaseLibWindows.h"
#include "finance/statistics/SlsViews.h"
#include "TestSql.h"

namespace {

const QDate W1(2026, 3, 1), W2(2026, 3, 8);

QStringList Names(const QList<TSlsRow>& rows)
{
    QStringList out;
    for (const TSlsRow& r : rows)
        out << r.value(QStringLiteral("PER_FULL_NAME")).toString();
    return out;
}

} // namespace

class SlsViewsTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"PERSONS", "SALSTA"}));
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (20, 'Бобров'), (21, 'Аистов'),"
             " (40, 'Регистраторова')");
        // doc, ope, pmt, week, PLE, TLE, KRE_RUB, VIS
        Row(0, 0, 0, W1, 4, 8, 1000, 10);
        Row(0, 0, 0, W2, 0, 0, 0, 0);
        Row(0, 0, 121, W1, 5, 9, 1500, 12);
        Row(20, 0, 0, W1, 1, 2, 500, 3);
        Row(20, 0, 0, W2, 0, 0, 0, 0);
        Row(21, 0, 0, W1, 3, 6, 250, 7);
        Row(0, 40, 0, W1, 2, 3, 1000, 5);
    }
    static void Row(qint64 doc, qint64 ope, int pmt, const QDate& w, int ple, int tle, double kre,
                    int vis)
    {
        Exec("insert into SALSTA (SLS_DOC_NO, SLS_OPE_NO, SLS_PMT_NO, SLS_DATE_WS, SLS_DATE_WF,"
             " SLS_PLE, SLS_TLE, SLS_PKO, SLS_KRE_RUB, SLS_KRE_USD, SLS_VIS) values (:D, :O, :P,"
             " :S, :F, :L, :T, 0, :K, :U, :V)",
             {{QStringLiteral("D"), doc},
              {QStringLiteral("O"), ope},
              {QStringLiteral("P"), pmt},
              {QStringLiteral("S"), QDateTime(w, QTime(0, 0))},
              {QStringLiteral("F"), QDateTime(w.addDays(6), QTime(0, 0))},
              {QStringLiteral("L"), ple},
              {QStringLiteral("T"), tle},
              {QStringLiteral("K"), kre},
              {QStringLiteral("U"), kre / 100},
              {QStringLiteral("V"), vis}});
    }
};

TEST_P(SlsViewsTest, OnlyWeeksWhollyInsideThePeriodOfThePassCount)
{
    struct TCase
    {
        QDate First, Last;
        bool Hidden;
        int Weeks;
    } cases[] = {
        {W1, W2.addDays(6), false, 2},
        {W1, W2.addDays(5), false, 1},            // ends before the second week's Saturday
        {W1.addDays(1), W2.addDays(6), false, 1}, // starts after the first week's Sunday
        {W1.addDays(1), W1.addDays(5), false, 0}, // shorter than a week
        {W1, W2.addDays(6), true, 1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SlsWeeks(Db(), {c.First, c.Last, c.Hidden}, 0, 0).size(), c.Weeks)
            << c.First.toString(Qt::ISODate).toStdString() << " "
            << c.Last.toString(Qt::ISODate).toStdString() << " " << c.Hidden;
    const TSlsRow totals = SlsDocsTotals(Db(), {W1, W2.addDays(6), true});
    EXPECT_EQ(totals.value(QStringLiteral("SLS_KRE_RUB")).toDouble(), 1500);
}

TEST_P(SlsViewsTest, NobodyChosenShowsTheEnterpriseWeeks)
{
    const QList<TSlsRow> ent = SlsWeeks(Db(), {W1, W2.addDays(6)}, 0, 0);
    ASSERT_EQ(ent.size(), 2);
    EXPECT_EQ(ent[0].value(QStringLiteral("SLS_VIS")).toInt(), 10);
    EXPECT_EQ(ent[0].value(QStringLiteral("SLS_DATE_WS")).toDate(), W1);
    const QList<TSlsRow> doc = SlsWeeks(Db(), {W1, W2.addDays(6)}, 20, 0);
    ASSERT_EQ(doc.size(), 2);
    EXPECT_EQ(doc[0].value(QStringLiteral("SLS_VIS")).toInt(), 3);
    EXPECT_EQ(SlsWeeks(Db(), {W1, W2.addDays(6)}, 0, 40).size(), 1);
}

TEST_P(SlsViewsTest, ComputedColumnsAreEmptyOnAZeroDivisorAndDoNotSort)
{
    const TSlsPeriod period{W1, W2.addDays(6)};
    const TSlsRow totals = SlsDocsTotals(Db(), period);
    const QList<TSlsRow> docs = SlsDocsSummary(Db(), period, QString());
    EXPECT_EQ(Names(docs), (QStringList{"Аистов", "Бобров"}));
    const QList<TSlsColumn> rat = SlsRatingColumns(totals);
    // Бобров: (500 / 1000) / (1 / 4) = 2.
    EXPECT_DOUBLE_EQ(rat[1].Value(docs[1]).toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(rat[3].Value(docs[1]).toDouble(), 25.0);
    // PKO is 0: "ПЛ/ПК" is empty.
    const QList<TSlsColumn> cols = SlsDocsColumns();
    EXPECT_TRUE(cols[11].Value(docs[0]).isNull());
    EXPECT_DOUBLE_EQ(cols[13].Value(docs[0]).toDouble(), 2.0);

    // The second week alone: no first treatments in the enterprise, so no shares or ratings.
    const TSlsPeriod second{W2, W2.addDays(6)};
    const QList<TSlsColumn> empty = SlsRatingColumns(SlsDocsTotals(Db(), second));
    const QList<TSlsRow> week2 = SlsDocsSummary(Db(), second, QString());
    ASSERT_EQ(week2.size(), 1);
    for (int c : {1, 2, 3, 4})
        EXPECT_TRUE(empty[c].Value(week2[0]).isNull()) << c;
    EXPECT_TRUE(SlsTotIncomeColumns()[10].Value(SlsWeeks(Db(), second, 0, 0)[0]).isNull());

    // Sorting: a stored column sorts, a computed one gives no field.
    EXPECT_EQ(SlsSortField(rat, 1), QString());
    EXPECT_EQ(SlsSortField(cols, 5), QString());
    EXPECT_EQ(SlsSortField(cols, 8), QStringLiteral("SLS_PLE"));
    EXPECT_EQ(Names(SlsDocsSummary(Db(), period, QStringLiteral("SLS_PLE"))),
              (QStringList{"Бобров", "Аистов"}));
    // An unknown field never reaches the statement.
    EXPECT_EQ(Names(SlsDocsSummary(Db(), period, QStringLiteral("1; drop table SALSTA"))),
              (QStringList{"Аистов", "Бобров"}));
    EXPECT_EQ(Names(SlsOpesSummary(Db(), period, QString())), QStringList{"Регистраторова"});
}

KV_INSTANTIATE_ENGINES(SlsViewsTest);

// A chart of counts climbs in whole steps of 1, 2 or 5 times a power of ten, at most ten of them,
// to the first step above its largest value.
TEST(CountScaleTest, WholeStepsAboveTheLargestValue)
{
    struct TCase
    {
        double Largest;
        qint64 Top, Step;
    } cases[] = {
        {0, 1, 1}, // an empty chart still has an axis
        {0.4, 1, 1},
        {1, 2, 1},
        {3, 4, 1},
        {9, 10, 1},
        {10, 12, 2},
        {19, 20, 2},
        {20, 25, 5},
        {99, 100, 10},
        {100, 120, 20},
        {1234, 1400, 200},
        {5e6, 6000000, 1000000},
        {3e9, 3500000000, 500000000}, // past the range of an int
    };
    for (const TCase& c : cases) {
        const TCountScale s = CountScale(c.Largest);
        EXPECT_EQ(s.Top, c.Top) << c.Largest;
        EXPECT_EQ(s.Step, c.Step) << c.Largest;
    }
}
