// Editing an item with its tariff prices and norms in one transaction, on both engines.

#include "catalogue/pricelist/JobEdit.h"
#include "JobsFixture.h"
#include "core/db/ColumnWidths.h"
#include "core/lib/Messages.h"

namespace {

// Edits price-list items through TJobEditSession against real tables. A session keeps a
// transaction open from its construction; prices and norms are written to the tables at once,
// while Fields waits for Store. Store commits and Cancel rolls back, and after a refused Store the
// session goes on. StorePrice, StoreNorm and Store return the refusal's text, or an empty string
// on success.
class JobEditTest : public TJobsTest
{
protected:
    void SetUp() override
    {
        TJobsTest::SetUp();
        if (HasFatalFailure())
            return;
        Exec("insert into STUFF (STUFF_NO, STUFF_NAME, STUFF_PRICE) values (1, 'Композит', 12.5), "
             "(2, 'Бонд', 4)");
    }
    // Outlives the sessions: a new item takes its code from here, and a successful Store puts the
    // code and the last price's tariff back.
    TJobsMemory Memory;
};

TEST_P(JobEditTest, CancellingANewItemLeavesNoRows)
{
    Memory.LastJobCode = QStringLiteral("0105");
    {
        // Item key 0 asks for a new item; 2 is the tariff of the price it starts with.
        TJobEditSession s(*Db(), 0, Memory, 2, 100);
        EXPECT_TRUE(s.IsNew());
        EXPECT_EQ(s.Fields.Type, QStringLiteral("У"));
        EXPECT_EQ(s.Fields.Code, QStringLiteral("0105"));
        EXPECT_EQ(s.Fields.Uet, 0.0);
        EXPECT_EQ(s.PriceCount(), 1);
        // The first price is already in the table before any Store, so Cancel has real rows to
        // take back.
        EXPECT_EQ(Count("select JPR_TRF_NO from JOBPRICES"), 2);
        TJobPrice second{0, 1, 500.0, 100};
        EXPECT_EQ(s.StorePrice(second), QString());
        qint64 norm = 0;
        EXPECT_EQ(s.StoreNorm(norm, 1, 2), QString());
        s.Cancel();
    }
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 0);
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES"), 0);
    EXPECT_EQ(Count("select COUNT(*) from JOBSTF"), 0);
    { // closing the dialog without an answer is a cancel too
        TJobEditSession s(*Db(), 0, Memory, 2, 100);
    }
    EXPECT_EQ(Count("select COUNT(*) from JOBS"), 0);
}

TEST_P(JobEditTest, ANewItemWithTwoPricesAndANorm)
{
    TJobEditSession s(*Db(), 0, Memory, 1, 100);
    EXPECT_EQ(s.Store(), GetMes(1309)); // no name, no code
    s.Fields.Name = QStringLiteral("Пломба световая");
    s.Fields.Code = QStringLiteral("0101");
    TJobPrice dms{0, 2, 40.0, 101, 8, 2, 0, 0};
    ASSERT_EQ(s.StorePrice(dms), QString());
    TJobPrice again{0, 2, 41.0, 101};
    EXPECT_EQ(s.StorePrice(again), GetMes(1313));
    TJobPrice noCost{0, 2, std::nullopt, 101};
    // Tariff 2 is taken here as well, so getting 1312 instead of 1313 shows that a missing cost is
    // checked before a duplicate tariff.
    EXPECT_EQ(s.StorePrice(noCost), GetMes(1312));
    qint64 norm = 0;
    ASSERT_EQ(s.StoreNorm(norm, 1, 2), QString());
    qint64 other = 0;
    EXPECT_EQ(s.StoreNorm(other, 1, 5), GetMes(1348));
    // StoreNorm puts the new row's key into other. The next call therefore changes that row, and
    // its refusal is 1349, not the 1348 given when adding.
    ASSERT_EQ(s.StoreNorm(other, 2, 0.5), QString());
    EXPECT_EQ(s.StoreNorm(other, 1, 1), GetMes(1349)); // changed into a material already there
    // 2 units at 150 make the labour price of 300 checked below.
    s.SetLabourUnits(2, 150);
    ASSERT_EQ(s.Store(), QString());
    EXPECT_TRUE(s.Finished());
    EXPECT_FALSE(Db()->InTransaction());

    const QVariantMap p{{QStringLiteral("J"), s.JobNo()}};
    EXPECT_EQ(Str("select JOB_NAME from JOBS where JOB_NO = :J", p),
              QStringLiteral("Пломба световая"));
    EXPECT_EQ(SelectFloat(QStringLiteral("select JOB_PRICE from JOBS")), 300);
    // 2 × 12.5 + 0.5 × 4 = 27; with the labour price of 300 the total is 327.
    EXPECT_EQ(SelectFloat(QStringLiteral("select JOB_STFS_PRICE from JOBS")), 27);
    EXPECT_EQ(SelectFloat(QStringLiteral("select JOB_TOTAL_PRICE from JOBS")), 327);
    // Counts the norms, not their quantities, which add up to 2.5.
    EXPECT_EQ(Count("select JOB_MATS_COUNT from JOBS"), 2);
    // The price in tariff 1 that the session began with, and the one added in tariff 2.
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES where JPR_JOB_NO = :J", p), 2);
    EXPECT_EQ(
        SelectFloat(QStringLiteral("select JPR_COST_DOC from JOBPRICES where JPR_TRF_NO = 2")), 8);
    EXPECT_EQ(Memory.LastJobCode, QStringLiteral("0101"));
    EXPECT_EQ(Memory.LastPriceTariff, 2);
}

TEST_P(JobEditTest, AnOverLongCodeIsRefusedAndTheEditStaysOpen)
{
    TJobEditSession s(*Db(), 0, Memory, 1, 100);
    s.Fields.Name = QStringLiteral("Пломба");
    s.Fields.Code = QStringLiteral("01234567890123456789"); // JOB_DENOTE holds 16
    EXPECT_EQ(s.Store(), QStringLiteral("Код: ") + TextTooLongMessage(16));
    EXPECT_FALSE(s.Finished());
    EXPECT_EQ(s.Fields.Name, QStringLiteral("Пломба"));
    // Exactly 16 characters, the longest code accepted.
    s.Fields.Code = QStringLiteral("0123456789012345");
    ASSERT_EQ(s.Store(), QString());
    EXPECT_EQ(
        Str("select JOB_DENOTE from JOBS where JOB_NO = :J", {{QStringLiteral("J"), s.JobNo()}}),
        QStringLiteral("0123456789012345"));
}

TEST_P(JobEditTest, AnExistingItemKeepsItsPricesWhenCancelled)
{
    const qint64 job =
        AddJob(QStringLiteral("1"), QStringLiteral("Осмотр"), JobKind::Service, {{1, 100, 100}});
    // The item has a single price, so the query needs no condition.
    const qint64 price = SelectInt(QStringLiteral("select JPR_NO from JOBPRICES"));
    {
        TJobEditSession s(*Db(), job, Memory, 1, 100);
        EXPECT_FALSE(s.IsNew());
        EXPECT_EQ(s.Fields.Name, QStringLiteral("Осмотр"));
        TJobPrice added{0, 2, 120.0, 100};
        ASSERT_EQ(s.StorePrice(added), QString());
        s.DeletePrice(price);
        s.Cancel();
    }
    EXPECT_EQ(Count("select COUNT(*) from JOBPRICES"), 1);
    EXPECT_EQ(Count("select JPR_TRF_NO from JOBPRICES"), 1);

    TJobEditSession s(*Db(), job, Memory, 1, 100);
    // Deletes the only price. The deletion itself is allowed; the rule of at least one price is
    // applied by Store.
    s.DeletePrice(price);
    EXPECT_EQ(s.Store(),
              QStringLiteral("Цена не задана. Укажите хотя бы одну тарифную цену услуги / товара"));
    EXPECT_FALSE(s.Finished()); // stays open
    // Tariff 1 is free again because its price was deleted in this same session, so this is no
    // duplicate.
    TJobPrice changed{0, 1, 150.0, 100};
    ASSERT_EQ(s.StorePrice(changed), QString());
    s.Fields.Name = QStringLiteral("Осмотр первичный");
    ASSERT_EQ(s.Store(), QString());
    EXPECT_EQ(SelectFloat(QStringLiteral("select JPR_COST from JOBPRICES")), 150);
    EXPECT_EQ(Str("select JOB_NAME from JOBS"), QStringLiteral("Осмотр первичный"));
    // Without norms the count of materials is 0, while their cost is null and not 0.
    EXPECT_EQ(Count("select JOB_MATS_COUNT from JOBS"), 0);
    EXPECT_EQ(SelectFloat(QStringLiteral("select COUNT(*) from JOBS where JOB_STFS_PRICE is null")),
              1);
}

KV_INSTANTIATE_ENGINES(JobEditTest);

} // namespace
