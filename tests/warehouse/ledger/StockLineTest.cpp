// The arithmetic of a stock line: one table of VAT and rounding cases, the catalogue price under
// each recalculation option, the packing, and the balances with empty sides.
#include "warehouse/ledger/StockLine.h"
#include "StockFixture.h"

#include <cmath>

namespace {

// Checks the line arithmetic against fixed results, mostly without a database. A row of Cases
// names in TWay the calculation to run, the Table test calls it with the row's inputs, and the
// five values returned are compared with the row's Want. Separate tests cover refused text and the
// packing formula. TStockBalances alone needs the stock fixture, because its balances are SQL
// expressions that have to be evaluated over stored lines.
enum class TWay { TopDown, BottomUp, Catalogue, OnQuantity };

// The ways share one set of inputs, and not each uses all of them: NdsType is not passed on for
// TopDown and BottomUp, nor CurrentPrice for TopDown.
struct TCase
{
    const char* Name;
    TWay Way;
    int NdsType;      // OPT_NAK_NDS_TYPE for the catalogue price and the quantity change
    int RoundOption;  // OPT_ROUND_TO_CENTS
    const char* Text; // price (top-down), total (bottom-up); the catalogue price as a number
    const char* Vat;
    double Quantity;
    // The price to keep when none can be calculated. With quantity 0 a total of 118 cannot be
    // divided into a unit price, so the row passing 7 expects 7 back.
    double CurrentPrice;
    // The order is price, VAT rate, sum without VAT, VAT amount, total. The rows fill it by
    // position, so a reordering of TLineSums would silently shift the expected values.
    TLineSums Want;
};

// Rounding happens at each step and feeds the next: 0.333 * 3 = 0.999 becomes 1.00, 20% of that is
// 0.20, and the total is 1.20. With rounding option 1 the same input stays 0.999, 0.1998 and
// 1.1988. The catalogue price 118 with 18% VAT shows the other choice: taken as net it gives 236 +
// 42.48 = 278.48 for two pieces, taken as gross it is first reduced to 118 / 1.18 = 100.
const TCase Cases[] = {
    {"top-down rounds each step",
     TWay::TopDown,
     0,
     0,
     "0.333",
     "20",
     3,
     0,
     {0.333, 20, 1.00, 0.20, 1.20}},
    {"top-down empty VAT is 0, total = sum",
     TWay::TopDown,
     0,
     0,
     "10",
     "",
     3,
     0,
     {10, 0, 30, 0, 30}},
    // Half a kopeck rounds away from zero on both sides: a return carries its receipt's sums.
    {"top-down half up", TWay::TopDown, 0, 0, "1.235", "", 1, 0, {1.235, 0, 1.24, 0, 1.24}},
    {"top-down negative half away from zero",
     TWay::TopDown,
     0,
     0,
     "-1.235",
     "",
     1,
     0,
     {-1.235, 0, -1.24, 0, -1.24}},
    {"top-down negative below half toward zero",
     TWay::TopDown,
     0,
     0,
     "-1.234",
     "",
     1,
     0,
     {-1.234, 0, -1.23, 0, -1.23}},
    {"top-down return mirrors its receipt",
     TWay::TopDown,
     0,
     0,
     "1.235",
     "",
     -1,
     0,
     {1.235, 0, -1.24, 0, -1.24}},
    {"option 1 leaves every value",
     TWay::TopDown,
     0,
     1,
     "0.333",
     "20",
     3,
     0,
     {0.333, 20, 0.999, 0.1998, 1.1988}},
    {"bottom-up", TWay::BottomUp, 0, 0, "236", "18", 2, 0, {100, 18, 200, 36, 236}},
    {"bottom-up quantity 0 keeps the price",
     TWay::BottomUp,
     0,
     0,
     "118",
     "18",
     0,
     7,
     {7, 18, 100, 18, 118}},
    {"bottom-up empty VAT", TWay::BottomUp, 0, 0, "50", "", 4, 0, {12.5, 0, 50, 0, 50}},
    {"catalogue price net under option 1",
     TWay::Catalogue,
     1,
     0,
     "118",
     "18",
     2,
     0,
     {118, 18, 236, 42.48, 278.48}},
    {"catalogue price gross under option 0",
     TWay::Catalogue,
     0,
     0,
     "118",
     "18",
     2,
     0,
     {100, 18, 200, 36, 236}},
    {"catalogue price gross under option 2",
     TWay::Catalogue,
     2,
     0,
     "118",
     "18",
     2,
     0,
     {100, 18, 200, 36, 236}},
    {"quantity change under 1 follows the price",
     TWay::OnQuantity,
     1,
     0,
     "10",
     "10",
     5,
     0,
     {10, 10, 50, 5, 55}},
    {"quantity change under 2 keeps the total",
     TWay::OnQuantity,
     2,
     0,
     "110",
     "10",
     4,
     0,
     {25, 10, 100, 10, 110}},
};

// The sums need no stored data, so this suite is parameterised by the table's rows and not by
// engine.
class TStockLineSums : public ::testing::TestWithParam<TCase>
{
};

TEST_P(TStockLineSums, Table)
{
    const TCase& c = GetParam();
    TLineSums got;
    switch (c.Way) {
    case TWay::TopDown:
        got = ComputeLineSumsTopDown(QString::fromUtf8(c.Text), QString::fromUtf8(c.Vat),
                                     c.Quantity, c.RoundOption);
        break;
    case TWay::BottomUp:
        // Works back from the total: 236 with 18% VAT gives 236 / 1.18 = 200, a VAT amount of 36,
        // and for quantity 2 a price of 100.
        got = ComputeLineSumsBottomUp(QString::fromUtf8(c.Text), QString::fromUtf8(c.Vat),
                                      c.Quantity, c.CurrentPrice, c.RoundOption);
        break;
    case TWay::Catalogue:
        got = ApplyCataloguePrice(c.NdsType, QString::fromUtf8(c.Text).toDouble(), c.Quantity,
                                  QString::fromUtf8(c.Vat), c.CurrentPrice, c.RoundOption);
        break;
    case TWay::OnQuantity: {
        // The row's text is passed both as price and as total, and NdsType decides which one
        // counts. Under 1 the 10 is a price, so 5 pieces make 50 plus 5 VAT. Under 2 the 110 is a
        // total, so 100 without VAT is spread over 4 pieces at 25.
        const auto r =
            RecalcOnQuantity(c.NdsType, QString::fromUtf8(c.Text), QString::fromUtf8(c.Text),
                             QString::fromUtf8(c.Vat), c.Quantity, c.CurrentPrice, c.RoundOption);
        // The result is optional, and reading it when empty is undefined, so the test must stop
        // here if there is none.
        ASSERT_TRUE(r.has_value());
        got = *r;
        break;
    }
    }
    // Values such as 278.48 have no exact binary form, hence the tolerance. It is far smaller than
    // a kopeck, so a missed rounding step still fails.
    EXPECT_NEAR(got.Prc, c.Want.Prc, 1e-9) << c.Name;
    EXPECT_NEAR(got.Nds, c.Want.Nds, 1e-9) << c.Name;
    EXPECT_NEAR(got.Sum, c.Want.Sum, 1e-9) << c.Name;
    EXPECT_NEAR(got.SumNds, c.Want.SumNds, 1e-9) << c.Name;
    EXPECT_NEAR(got.TotalSum, c.Want.TotalSum, 1e-9) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, TStockLineSums, ::testing::ValuesIn(Cases));

TEST(StockLine, ManualOptionLeavesTheSumsAndBadTextIsRefused)
{
    // Under option 0 a change of quantity recalculates nothing, and the empty result tells the
    // caller so.
    EXPECT_FALSE(RecalcOnQuantity(0, QStringLiteral("10"), QStringLiteral("10"),
                                  QStringLiteral("20"), 3, 0, 0)
                     .has_value());
    EXPECT_THROW(ComputeLineSumsTopDown(QStringLiteral("nan"), QStringLiteral("20"), 1, 0),
                 EConvertError);
    EXPECT_THROW(ComputeLineSumsBottomUp(QStringLiteral("10"), QStringLiteral("inf"), 1, 0, 0),
                 EConvertError);
}

TEST(StockLine, QuantityFromPacking)
{
    // The three parts are multiplied, 2 * 10 * 0.5 = 10, and the last is written with a decimal
    // comma, which has to be understood.
    const auto q =
        QuantityFromPacking(QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("0,5"));
    ASSERT_TRUE(q.has_value());
    EXPECT_DOUBLE_EQ(*q, 10);
    // An empty part means that there is no quantity to offer, which is not an error. Text that is
    // not a number throws instead.
    EXPECT_FALSE(QuantityFromPacking(QStringLiteral("2"), QString(), QStringLiteral("1")));
    EXPECT_THROW(QuantityFromPacking(QStringLiteral("2"), QStringLiteral("x"), QStringLiteral("1")),
                 EConvertError);
}

// Balances of lots whose lines leave sides empty.
class TStockBalances : public TStockTest
{
};

TEST_P(TStockBalances, EmptySidesCountAsNothing)
{
    const qint64 stf = AddStuff(QStringLiteral("Бинт"));
    const qint64 received = AddLot(stf, 11, 5); // received, never issued
    const qint64 issued = AddLot(stf, 11, 5);   // received and issued, nothing consumed
    const qint64 empty = AddLot(stf, 11, 5);    // no lines
    AddLine(stf, received, 10, QVariant(), QVariant());
    AddLine(stf, issued, 8, QVariant(), QVariant());
    AddLine(stf, issued, QVariant(), 3, QVariant(), 11, 31);
    TQuery q(Db());
    // The left join keeps the lot without lines in the result. SQL's SUM over nothing but nulls is
    // null, so the balance expressions have to turn it into 0 themselves.
    q.SetSql(
        QStringLiteral("select PAR_NO, SUM(OSF_STF_DEB) SUMDEB, %1 ST, %2 OH, %3 TT from PARTY "
                       "left join ORDSTF on (OSF_PAR_NO = PAR_NO) group by PAR_NO order by PAR_NO")
            .arg(StockBalance::Store(), StockBalance::OnHand(), StockBalance::Total()));
    q.Open();
    struct TWant
    {
        qint64 Par;
        double Store, OnHand, Total;
        bool DebEmpty;
    };
    // The issued lot received 8 and gave out 3, which leaves 5 in the store, 3 on hand and 8 in
    // total. The array follows the query's order by PAR_NO, so it relies on lots being numbered in
    // the order they were added.
    const TWant want[] = {
        {received, 10, 0, 10, false}, {issued, 5, 3, 8, false}, {empty, 0, 0, 0, true}};
    for (const TWant& w : want) {
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.FieldByName(QStringLiteral("PAR_NO")).AsLargeInt(), w.Par);
        EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("ST")).AsFloat(), w.Store);
        EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("OH")).AsFloat(), w.OnHand);
        EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("TT")).AsFloat(), w.Total);
        // The plain sum stays null for the lot without lines, which proves that its zeros come
        // from the balance expressions and not from the data.
        EXPECT_EQ(q.FieldByName(QStringLiteral("SUMDEB")).IsNull(), w.DebEmpty);
        q.Next();
    }
}

KV_INSTANTIATE_ENGINES(TStockBalances);

} // namespace
