// The payments under the courses inside a real client card: the balances computed on showing are
// stored with the card, and a balance that did not change leaves the card unchanged.
#include "PatCardFixture.h"

#include "finance/card/PsaTab.h"

#include <QLineEdit>

class PatCardPaymentsTest : public TPatCardTest
{
protected:
    void SetUp() override
    {
        TPatCardTest::SetUp();
        if (HasFailure())
            return;
        RegisterCardPayments();
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
             "(100, 'руб.', 'Рубль', 1)");
        Exec("insert into PATSALDO (PSA_NO, PSA_PER_NO, PSA_ORG_NO, PSA_DATE, PSA_PAYT_NAME, "
             "PSA_PAYT_TYPE, PSA_SUM_KRE, PSA_CUR_NO_KRE, PSA_CUR_RATE_KRE, PSA_SUM_DEB, "
             "PSA_CUR_NO_DEB, PSA_CUR_RATE_DEB, PSA_USD_RATE, PSA_ORD_NO, PSA_CHECK) values (1, "
             "11, 0, :D, 'оп', 'P', 100, 100, 1, 40, 100, 1, 90, 0, 0)",
             {{"D", ServerNow()}});
    }
    void TearDown() override
    {
        RegisterClientCardTab(QStringLiteral("PerPsaTS"), nullptr);
        TPatCardTest::TearDown();
    }
};

TEST_P(PatCardPaymentsTest, BalancesShownAreStoredWithTheCard)
{
    for (bool first : {true, false}) {
        Runner.Queue([first](QDialog* d) {
            auto* card = qobject_cast<TPatientForm*>(d);
            card->ShowPage(QStringLiteral("PerOrdTS"));
            auto* part = card->Page(QStringLiteral("PerOrdTS"))->findChild<TPatCardPayments*>();
            EXPECT_NE(part, nullptr);
            if (part) {
                EXPECT_EQ(part->SalRubE->text(), QStringLiteral("-60.00"));
            }
            EXPECT_EQ(card->Changed(), first) << "only a balance that changed marks the card";
            card->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
            return 0;
        });
        OpenClientCard(11);
        EXPECT_DOUBLE_EQ(
            SelectFloat(QStringLiteral("select PER_SALDO_RUB from PERSONS where PER_NO = 11")),
            -60);
        EXPECT_DOUBLE_EQ(
            SelectFloat(QStringLiteral("select PER_SUM_DEB from PERSONS where PER_NO = 11")), 40);
    }
    EXPECT_TRUE(Runner.AllUsed());
}

KV_INSTANTIATE_ENGINES(PatCardPaymentsTest);
