// The payments under the courses inside a real client card: the balances computed on showing are
// stored with the card on OK, but they are no edit of the user's: a card closed untouched asks
// nothing and stores nothing.
#include "PatCardFixture.h"
#include "core/shell/ModuleNames.h"

#include "clients/card/PatCardCourses.h"
#include "finance/card/PsaTab.h"

#include <QLineEdit>
#include <QTableView>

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
        RegisterClientCardTab(CardTab::Payments, nullptr);
        RegisterClientCardTab(CardTab::Courses, nullptr);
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
            EXPECT_FALSE(card->Changed()) << "a recomputed balance is no edit";
            EXPECT_EQ(card->Recomputed(), first) << "only a balance that changed is stored";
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

// The journal of charges and payments opens the card on its payments page at the current operation
// of a client with many operations, whose stored balances are behind (only the card stores them).
TEST_P(PatCardPaymentsTest, OpenedAtAnOperationAsksOnlyAfterAnEdit)
{
    RegisterCoursesCardTab(); // the payments sit under the courses, as in the program
    for (int i = 2; i <= 40; ++i)
        Exec("insert into PATSALDO (PSA_NO, PSA_PER_NO, PSA_ORG_NO, PSA_DATE, PSA_PAYT_NAME, "
             "PSA_PAYT_TYPE, PSA_SUM_KRE, PSA_CUR_NO_KRE, PSA_CUR_RATE_KRE, PSA_SUM_DEB, "
             "PSA_CUR_NO_DEB, PSA_CUR_RATE_DEB, PSA_USD_RATE, PSA_ORD_NO, PSA_CHECK) values (:N, "
             "11, :Org, :D, 'оп', 'P', :Kre, 100, 1, :Deb, 100, 1, 90, 0, 0)",
             {{"N", i},
              {"Org", i % 3 == 0 ? 5 : 0},
              {"D", ServerNow()},
              {"Kre", 10.1 + i * 0.37},
              {"Deb", i % 2 ? 7.45 : 0.0}});
    const auto stored = [this] {
        return SelectStr(
            QStringLiteral("select coalesce(PER_SALDO_RUB, -1) || ' ' || "
                           "coalesce(PER_SALDO_USD, -1) || ' ' || "
                           "coalesce(PER_SUM_DEB, -1) from PERSONS where PER_NO = 11"));
    };
    const QString before = stored();
    const struct
    {
        const char* Name;
        bool Edit;
        bool Ok;
        QStringList Asked;
        bool Stored;
    } cases[] = {
        {"untouched, closed", false, false, {}, false},
        {"edited, closed", true, false, {QStringLiteral("Выйти без сохранения изменений?")}, false},
        {"edited, OK", true, true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs_.Clear();
        if (!c.Asked.isEmpty())
            Dialogs_.QueueAnswer(QMessageBox::Yes);
        Runner.Queue([&c](QDialog* d) {
            auto* card = qobject_cast<TPatientForm*>(d);
            auto* part = card->Page(QStringLiteral("PerOrdTS"))->findChild<TPatCardPayments*>();
            EXPECT_EQ(card->PerPageControl->currentWidget(),
                      card->Page(QStringLiteral("PerOrdTS")));
            EXPECT_NE(part, nullptr);
            if (part) {
                const QAbstractItemModel* m = part->PsaDBG->model();
                int no = 0;
                while (no < m->columnCount() &&
                       m->headerData(no, Qt::Horizontal).toString() != u"Номер")
                    ++no;
                EXPECT_EQ(m->index(part->PsaDBG->currentIndex().row(), no).data().toDouble(), 17)
                    << "on the operation of the journal";
            }
            EXPECT_FALSE(card->Changed());
            if (c.Edit)
                CardKeys(card->PerFlatDBE, QStringLiteral("7"));
            if (c.Ok)
                card->OKBtn->click();
            else
                card->close();
            return 0;
        });
        CardStartPage = QStringLiteral("PerPsaTS");
        CardStartPaymentNo = 17;
        const bool result = OpenClientCard(11);
        CardStartPage.clear();
        CardStartPaymentNo = 0;
        EXPECT_EQ(result, c.Stored);
        EXPECT_EQ(Dialogs_.ShownTexts(), c.Asked);
        if (c.Stored)
            EXPECT_NE(stored(), before) << "the balances go with the edit";
        else
            EXPECT_EQ(stored(), before);
    }
    EXPECT_TRUE(Runner.AllUsed());
}

KV_INSTANTIATE_ENGINES(PatCardPaymentsTest);
