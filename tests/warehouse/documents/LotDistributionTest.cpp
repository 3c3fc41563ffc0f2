// The distribution of lines over lots: the plan as a table of cases, then plans written to the
// database (parts, prices, sums, one savepoint).
#include "warehouse/documents/LotDistribution.h"
#include "OrphanRows.h"
#include "StockFixture.h"
#include "warehouse/documents/StockDocs.h"

namespace {

using K = TDistributionKind;

// A part as the table writes it: line, new or not, lot, quantity, price, store (-1: kept).
struct TPartRow
{
    // The names follow the fields of TDistPart, but Store holds -1 when the part leaves the line's
    // store as it is; 0 is a store value the plan really writes, so it cannot serve as that mark.
    double OsfNo;
    bool NewLine;
    double ParNo;
    double Quantity;
    double Prc;
    double Store;
    // Comparison is exact, with no tolerance for the doubles, so the quantities and prices of the
    // cases are whole numbers.
    bool operator==(const TPartRow&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TPartRow; otherwise a failed case prints raw bytes.
void PrintTo(const TPartRow& r, std::ostream* os)
{
    *os << "{line " << r.OsfNo << (r.NewLine ? " new" : "") << ", lot " << r.ParNo << ", q "
        << r.Quantity << ", prc " << r.Prc << ", store " << r.Store << "}";
}

struct TPlanCase
{
    // Becomes part of the test's name, so it must be unique and hold letters and digits only.
    const char* Name;
    // Lines draw on one shared availability in the order given: two lines of 4 over a lot of 5 get
    // 4 and 1, and the second has 3 left over.
    QList<TDistLine> Lines;
    // May stand in any order, since the plan sorts them: the first case lists lot 105 before 101
    // and still expects 101 first under Fifo.
    QList<TDistLot> Lots;
    // Fifo begins at the lowest lot number and Lifo at the highest, but the row without lot comes
    // last under Fifo and first under Lifo.
    TLotOrder Order;
    // Decides where the rest goes: an issue leaves it without lot at the line's store, while
    // consumption puts it on the row without lot and writes store 0.
    TDistributionKind Kind;
    // The order of the parts counts. The first part of a line reuses the line itself, later ones
    // are new rows; an empty list means that the line is not touched.
    std::vector<TPartRow> Expected;
};

// Material 7, line price 2.00; lots 101 (price 3.00) and 105 (price 4.00) at store 11.
TDistLot Lot(double par, double available, double prc = 3, double stf = 7)
{
    // Lot number 0 stands for stock without lot, and such a row has store 0 as well.
    return {par, stf, available, prc, 100, par == 0 ? 0.0 : 11.0};
}
// The line's price of 2 differs from both lot prices, so a part shows whether it took its lot's
// price or kept the line's.
TDistLine Line(double osf, double q, double stf = 7)
{
    return {osf, stf, q, 2, 100};
}

// In the rest case 20 splits into 3 from lot 101, 10 from lot 105 and 7 without lot at the line's
// price of 2. In the case that stops at the row without lot, 10 gives 5 to lot 101 and the whole
// remaining 5 to that row, although it lists only 2 as available.
const TPlanCase PlanCases[] = {
    {"FifoTakesTheOldLotFirst",
     {Line(1, 5)},
     {Lot(105, 10, 4), Lot(101, 3)},
     TLotOrder::Fifo,
     K::Issue,
     {{1, false, 101, 3, 3, 11}, {1, true, 105, 2, 4, 11}}},
    {"LifoTakesTheNewLotFirst",
     {Line(1, 5)},
     {Lot(101, 3), Lot(105, 10, 4)},
     TLotOrder::Lifo,
     K::Issue,
     {{1, false, 105, 5, 4, 11}}},
    {"RestBeyondTheLotsStaysWithoutLotAtItsStore",
     {Line(1, 20)},
     {Lot(101, 3), Lot(105, 10, 4)},
     TLotOrder::Fifo,
     K::Issue,
     {{1, false, 101, 3, 3, 11}, {1, true, 105, 10, 4, 11}, {1, true, 0, 7, 2, -1}}},
    {"ALotAtZeroBetweenTwoIsSkipped",
     {Line(1, 5)},
     {Lot(101, 3), Lot(103, 0), Lot(105, 10, 4)},
     TLotOrder::Fifo,
     K::Issue,
     {{1, false, 101, 3, 3, 11}, {1, true, 105, 2, 4, 11}}},
    {"AMaterialWithoutLotsIsUntouched",
     {Line(1, 5, 8)},
     {Lot(101, 3)},
     TLotOrder::Fifo,
     K::Issue,
     {}},
    {"AvailabilityFallsWithinOneRun",
     {Line(1, 4), Line(2, 4)},
     {Lot(101, 5)},
     TLotOrder::Fifo,
     K::Issue,
     {{1, false, 101, 4, 3, 11}, {2, false, 101, 1, 3, 11}, {2, true, 0, 3, 2, -1}}},
    {"ConsumptionSixOverFiveAndThree",
     {Line(1, 6)},
     {Lot(0, 2), Lot(105, 3, 4), Lot(101, 5)},
     TLotOrder::Fifo,
     K::Consumption,
     {{1, false, 101, 5, 3, 11}, {1, true, 105, 1, 4, 11}}},
    {"ConsumptionUnderLifoStartsWithoutLotAndLeavesNoStore",
     {Line(1, 2)},
     {Lot(101, 5), Lot(105, 3, 4), Lot(0, 2)},
     TLotOrder::Lifo,
     K::Consumption,
     {{1, false, 0, 2, 2, 0}}},
    {"ConsumptionStopsAtTheRowWithoutLot",
     {Line(1, 10)},
     {Lot(101, 5), Lot(0, 2)},
     TLotOrder::Fifo,
     K::Consumption,
     {{1, false, 101, 5, 3, 11}, {1, true, 0, 5, 2, 0}}},
    {"WriteOffTenOverFourAndFifteen",
     {Line(1, 10)},
     {Lot(101, 4), Lot(105, 15, 4)},
     TLotOrder::Fifo,
     K::WriteOff,
     {{1, false, 101, 4, 3, 11}, {1, true, 105, 6, 4, 11}}},
};

class TPlan : public ::testing::TestWithParam<TPlanCase>
{
};

TEST_P(TPlan, GivesTheParts)
{
    const TPlanCase& c = GetParam();
    std::vector<TPartRow> got;
    for (const TDistPart& p : PlanDistribution(c.Lines, c.Lots, c.Order, c.Kind))
        got.push_back({p.OsfNo, p.NewLine, p.ParNo, p.Quantity, p.Prc, p.SetStore ? p.Store : -1});
    EXPECT_EQ(got, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TPlan, ::testing::ValuesIn(PlanCases),
                         [](const ::testing::TestParamInfo<TPlanCase>& p) {
                             return std::string(p.param.Name);
                         });

// The tests here build a plan from literal numbers, hand it to ApplyDistribution and read the
// lines back, so the quantities planned for the lots need not match what the database holds.
class TDistribution : public TStockTest
{
protected:
    void SetUp() override
    {
        TStockTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function; without this check
        // the inserts below would run against a database that is not ready.
        if (HasFatalFailure())
            return;
        Exec("insert into OSFSBILLS (OSB_NO, OSB_TYPE, OSB_DATE) values (900, 'GIO', "
             "'2026-03-05')");
        Stf = AddStuff(QStringLiteral("Бинт"), 2);
        Lot101 = AddLot(Stf, 11, 3);
        Lot105 = AddLot(Stf, 11, 4);
        Exec("update ORDSTF set OSF_STF_NDS = 20");
    }

    qint64 Stf = 0, Lot101 = 0, Lot105 = 0;
};

TEST_P(TDistribution, WriteOffSplitKeepsBothQuantitiesAndPricesEachPart)
{
    BreaksInvariant(TInvariant::Stock, "the plan's lots hold what the test says, not what the "
                                       "fixture received: only the routine's parts are under test");
    BreaksInvariant(TInvariant::Totals, "the routine writes the lines alone; their window stores "
                                        "the document's sums");
    // A line without lot with 10 in both quantity columns, at store 11 and in room 31; both
    // columns must be split, and the room must reach the copy.
    const qint64 line = AddLine(Stf, 0, {}, 10, 10, 11, 31, 900);
    // The line starts with sums that fit its own price: 10 x 2 = 20, plus 20 % = 4, gives 24. The
    // parts' sums checked below can therefore only come from the lots' prices.
    Exec("update ORDSTF set OSF_STF_PRC = 2, OSF_STF_NDS = 20, OSF_STF_SUM = 20, "
         "OSF_STF_SUMNDS = 4, OSF_STF_TOTALSUM = 24");
    const auto plan = PlanDistribution({{double(line), double(Stf), 10, 2, 100}},
                                       {{double(Lot101), double(Stf), 4, 3, 100, 11},
                                        {double(Lot105), double(Stf), 15, 4, 100, 11}},
                                       TLotOrder::Fifo, K::WriteOff);
    ApplyDistribution(Db(), plan, K::WriteOff, 0);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 900"), 2);
    const QVariantMap lot101 = Key("P", Lot101), lot105 = Key("P", Lot105);
    EXPECT_EQ(Number("select OSF_STF_GIV from ORDSTF where OSF_PAR_NO = :P", lot101), 4);
    EXPECT_EQ(Number("select OSF_STF_KRE from ORDSTF where OSF_PAR_NO = :P", lot101), 4);
    EXPECT_EQ(Number("select OSF_STF_GIV from ORDSTF where OSF_PAR_NO = :P", lot105), 6);
    EXPECT_EQ(Number("select OSF_STF_KRE from ORDSTF where OSF_PAR_NO = :P", lot105), 6);
    // 4 x 3.00 = 12.00 + 20 % and 6 x 4.00 = 24.00 + 20 %; the copy keeps the room.
    EXPECT_EQ(Number("select OSF_STF_TOTALSUM from ORDSTF where OSF_PAR_NO = :P", lot101), 14.4);
    EXPECT_EQ(Number("select OSF_STF_TOTALSUM from ORDSTF where OSF_PAR_NO = :P", lot105), 28.8);
    EXPECT_EQ(Number("select OSF_CAB_NO from ORDSTF where OSF_PAR_NO = :P", lot105), 31);
    // The header's totals are the parts' sums, the split line counted once.
    const TStockDocTotals t = DocumentTotals(Db(), 900, QStringLiteral("OSF_STF_GIV"));
    // 4 + 6 = 10, 12 + 24 = 36 and 14.4 + 28.8 = 43.2; a reused line that kept its old 10 would
    // push the quantity to 16.
    EXPECT_EQ(t.Quantity, 10);
    EXPECT_DOUBLE_EQ(t.Sum, 36);
    EXPECT_DOUBLE_EQ(t.Total, 43.2);
}

TEST_P(TDistribution, IssueRestWithoutLotKeepsTheLinesStore)
{
    BreaksInvariant(TInvariant::Stock, "the plan's lots hold what the test says, not what the "
                                       "fixture received: only the routine's parts are under test");
    BreaksInvariant(TInvariant::Totals, "the routine writes the lines alone; their window stores "
                                        "the document's sums");
    // The line stands at store 12 and the lot at 11, so the result tells a store taken from the
    // lot from one that was kept.
    const qint64 line = AddLine(Stf, 0, {}, 20, {}, 12, 0, 900);
    const auto plan =
        PlanDistribution({{double(line), double(Stf), 20, 2, 100}},
                         {{double(Lot101), double(Stf), 3, 3, 100, 11}}, TLotOrder::Fifo, K::Issue);
    ApplyDistribution(Db(), plan, K::Issue, 0);
    EXPECT_EQ(Number("select OSF_WAR_NO from ORDSTF where OSF_PAR_NO = :P", Key("P", Lot101)), 11);
    // The plan gives 3 to the lot and 17 to a part that sets no store, so the new row must inherit
    // 12 from the line it was copied from.
    EXPECT_EQ(Number("select OSF_WAR_NO from ORDSTF where OSF_OSB_NO = 900 and OSF_PAR_NO is "
                     "null"),
              12);
    EXPECT_EQ(Number("select OSF_STF_GIV from ORDSTF where OSF_OSB_NO = 900 and OSF_PAR_NO is "
                     "null"),
              17);
}

TEST_P(TDistribution, AFailingPartUndoesTheWholePlan)
{
    const qint64 line = AddLine(Stf, 0, {}, 5, {}, 11, 0, 900);
    // The copy of the second part reads its lot's price, and the lots are gone.
    QList<TDistPart> plan = PlanDistribution({{double(line), double(Stf), 5, 2, 100}},
                                             {{double(Lot101), double(Stf), 3, 3, 100, 11},
                                              {double(Lot105), double(Stf), 10, 4, 100, 11}},
                                             TLotOrder::Fifo, K::Issue);
    // Two parts are needed: the first must have something to write before the second fails, or
    // there would be nothing to undo.
    ASSERT_EQ(plan.size(), 2);
    Exec("drop table PARTY");
    EXPECT_ANY_THROW(ApplyDistribution(Db(), plan, K::Issue, 0));
    // One row with 5 and no lot is the line as it was; had the first part survived, it would show
    // 3 and lot 101.
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 900"), 1);
    EXPECT_EQ(Number("select OSF_STF_GIV from ORDSTF where OSF_OSB_NO = 900"), 5);
    EXPECT_EQ(Count("select count(*) from ORDSTF where OSF_OSB_NO = 900 and OSF_PAR_NO is null"),
              1);
}

KV_INSTANTIATE_ENGINES(TDistribution);

} // namespace
