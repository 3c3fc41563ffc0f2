// The payments under the courses inside a real client card: the balances computed on showing are
// stored with the card on OK, but they are no edit of the user's: a card closed untouched asks
// nothing and stores nothing.
#include "OrphanRows.h"
#include "PatCardFixture.h"
#include "core/shell/ModuleNames.h"

#include "clients/card/PatCardContacts.h"
#include "clients/card/PatCardCourses.h"
#include "finance/PsaForm.h"
#include "finance/card/PsaTab.h"
#include "TestButtons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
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

// One "+" box for the whole card. A holder of right 100000 opens the card with it ticked: the
// courses, payments and services of payment method 121 are listed and the balances count them.
// Unticking it reads the page shown again without them, and a page shown later follows it too;
// the contacts' "По ФО:" offers method 121 only while it is ticked. No page has a box of its own.
TEST_P(PatCardPaymentsTest, ThePlusBoxGovernsEveryListOfTheCard)
{
    RegisterCoursesCardTab();
    SetUserFunctionChecker([](int f) { return f == PayMethod121Right; });
    BreaksInvariant(TInvariant::Totals, "courses stored with some of their totals: the lists "
                                        "the box governs are under test");
    Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (1, 'Наличные'), (121, 'Особая')");
    Exec("insert into JOBS (JOB_NO, JOB_NAME) values (1, 'Осмотр')");
    for (const auto& [no, pmt] : {std::pair{601, 1}, std::pair{602, 121}}) {
        Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_PMT_NO, ORD_CRN_NO, ORD_STRT, "
             "ORD_TOTAL_PRICE, ORD_TOTAL_PAY) values (:No, 11, :Pmt, 100, :D, 50, 50)",
             {{"No", no}, {"Pmt", pmt}, {"D", ServerNow()}});
        Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_DATE, "
             "OJB_JOB_QNT, OJB_JOB_PRC, OJB_JOB_KO, OJB_JOB_CUR_NO) values (:No, :No, 11, 1, :D, "
             "1, 50, 1, 100)",
             {{"No", no}, {"D", ServerNow()}});
    }
    Exec("insert into PATSALDO (PSA_NO, PSA_PER_NO, PSA_ORG_NO, PSA_DATE, PSA_PAYT_NAME, "
         "PSA_PAYT_TYPE, PSA_SUM_KRE, PSA_CUR_NO_KRE, PSA_CUR_RATE_KRE, PSA_SUM_DEB, "
         "PSA_CUR_NO_DEB, PSA_CUR_RATE_DEB, PSA_USD_RATE, PSA_ORD_NO, PSA_CHECK, PSA_PMT_NO) "
         "values (2, 11, 0, :D, 'оп', 'P', 30, 100, 1, 0, 100, 1, 90, 602, 0, 121)",
         {{"D", ServerNow()}});
    Runner.Queue([](QDialog* d) {
        auto* card = qobject_cast<TPatientForm*>(d);
        EXPECT_TRUE(card->BlackCB->isVisibleTo(card));
        EXPECT_TRUE(card->BlackCB->isChecked());
        card->ShowPage(QStringLiteral("PerOrdTS"));
        QWidget* page = card->Page(QStringLiteral("PerOrdTS"));
        auto* courses = page->findChild<TPatCardCourses*>();
        auto* payments = page->findChild<TPatCardPayments*>();
        EXPECT_TRUE(courses && payments);
        if (!courses || !payments)
            return 2;
        for (QCheckBox* box : card->findChildren<QCheckBox*>())
            EXPECT_TRUE(box == card->BlackCB || box->text() != u"+")
                << box->objectName().toStdString();
        const auto listed = [&](int courseRows, int paymentRows, int serviceRows,
                                const char* charged) {
            EXPECT_EQ(courses->TabQuery().RecordCount(), courseRows);
            EXPECT_EQ(payments->TabPsaQuery().RecordCount(), paymentRows);
            EXPECT_EQ(payments->KrePerE->text(), QString::fromLatin1(charged));
            payments->PsaNotPC->setCurrentWidget(payments->JobPage);
            EXPECT_EQ(payments->TabJobQuery().RecordCount(), serviceRows);
            payments->PsaNotPC->setCurrentIndex(0);
        };
        {
            SCOPED_TRACE("ticked");
            listed(2, 2, 2, "130.00");
        }
        card->BlackCB->click();
        {
            SCOPED_TRACE("unticked");
            listed(1, 1, 1, "100.00");
        }
        card->ShowPage(QStringLiteral("PerVisTS"));
        EXPECT_LT(card->Contacts->PmtVisDBC->findData(121.0), 0);
        EXPECT_GE(card->Contacts->PmtVisDBC->findData(1.0), 0);
        card->BlackCB->click();
        EXPECT_GE(card->Contacts->PmtVisDBC->findData(121.0), 0);
        card->ShowPage(QStringLiteral("PerOrdTS"));
        {
            SCOPED_TRACE("ticked again, shown later");
            listed(2, 2, 2, "130.00");
        }
        return 2;
    });
    OpenClientCard(11);
    EXPECT_TRUE(Runner.AllUsed());
}

// Right 100027 keeps the client's own data from being stored: OK and the commands of his own data
// are off, and the balances are not put into a record that cannot be stored. His courses,
// payments and contacts are rows of their own, written at once: the card still takes a payment,
// adds and closes a course and books a contact.
TEST_P(PatCardPaymentsTest, AReaderOfClientsStillWorksTheCoursesAndPaymentsOfTheCard)
{
    RegisterCoursesCardTab();
    BreaksInvariant(TInvariant::Totals, "a course of totals without lines: the rights are under "
                                        "test");
    SetUserFunctionChecker([](int f) { return f == ClientsReadOnlyRight; });
    Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (1, 'Наличные')");
    Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_PMT_NO, ORD_CRN_NO, ORD_STRT, "
         "ORD_TOTAL_PRICE, ORD_TOTAL_PAY) values (601, 11, 1, 100, :D, 50, 50)",
         {{"D", ServerNow()}});
    Runner.Queue([this](QDialog* d) {
        auto* card = qobject_cast<TPatientForm*>(d);
        EXPECT_FALSE(card->OKBtn->isEnabled());
        EXPECT_FALSE(card->DocInsBtn->isEnabled());
        card->ShowPage(QStringLiteral("PerOrdTS"));
        QWidget* page = card->Page(QStringLiteral("PerOrdTS"));
        auto* courses = page->findChild<TPatCardCourses*>();
        auto* payments = page->findChild<TPatCardPayments*>();
        EXPECT_TRUE(courses && payments);
        if (!courses || !payments)
            return 2;
        EXPECT_FALSE(card->Recomputed()) << "nothing to store the balances with";
        for (QPushButton* b : {courses->InsOrdBtn, courses->DelOrdBtn, courses->CloseSelBtn,
                               payments->InsPsaBtn, payments->PreKliBtn, payments->StoKliBtn})
            EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        EXPECT_TRUE(courses->OrdCloseSelItemClick());
        card->ShowPage(QStringLiteral("PerVisTS"));
        EXPECT_TRUE(card->Contacts && card->Contacts->InsOrd1Btn->isEnabled());
        EXPECT_TRUE(card->Contacts && card->Contacts->VisInsBtn->isEnabled());
        return 2;
    });
    OpenClientCard(11);
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(Count("select count(*) from ORDERS where ORD_NO = 601 and ORD_PAID is not null"), 1);
    SetUserFunctionChecker(nullptr);
}

// A payment made from the card is committed at the payment window's OK, and the client's stored
// balances go with it, as the card's OK would store them: the card's Cancel leaves them agreeing
// with the stored payments, and its OK after such a payment stores without a conflict.
TEST_P(PatCardPaymentsTest, APaymentOfTheCardStoresTheBalancesWithItsCommit)
{
    RegisterCoursesCardTab();
    ASSERT_NO_FATAL_FAILURE(CreateTables({"PAYTYPES"}));
    Exec("insert into PAYTYPES (PTY_NO, PTY_CODE, PTY_NAME) values (1, 'P', 'Начислено и "
         "оплачено')");
    Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (1, 'Наличные')");
    const auto stored = [](const char* field) {
        return SelectFloat(QStringLiteral("select %1 from PERSONS where PER_NO = 11")
                               .arg(QLatin1String(field)));
    };
    const struct
    {
        const char* Name;
        bool Ok;
        double Saldo; // -60 before: 100 charged, 40 paid
        double Paid;
    } cases[] = {
        {"paid 25, the card cancelled", false, -35, 65},
        {"paid 25 more, the card stored", true, -10, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs_.Clear();
        Runner.Queue([&](QDialog* d) {
            auto* card = qobject_cast<TPatientForm*>(d);
            card->ShowPage(QStringLiteral("PerOrdTS"));
            auto* part = card->Page(QStringLiteral("PerOrdTS"))->findChild<TPatCardPayments*>();
            EXPECT_NE(part, nullptr);
            if (!part)
                return 2;
            Runner.Queue([](QDialog* p) {
                auto* f = static_cast<TPsaForm*>(p);
                f->SumDebE->setText(QStringLiteral("25"));
                f->PmtCB->setCurrentIndex(f->PmtCB->findData(1));
                if (f->UsdRateE->text().toDouble() <= 0)
                    f->UsdRateE->setText(QStringLiteral("90"));
                PressOk(p);
                return int(QDialog::Rejected);
            });
            EXPECT_TRUE(part->InsPsaItemClick()) << Dialogs_.ShownTexts().join(u'|').toStdString();
            // Committed with the payment, before the card is left.
            EXPECT_FALSE(Db()->InTransaction());
            EXPECT_DOUBLE_EQ(stored("PER_SALDO_RUB"), c.Saldo);
            EXPECT_DOUBLE_EQ(stored("PER_SUM_DEB"), c.Paid);
            EXPECT_EQ(part->SalRubE->text(), QString::number(c.Saldo, 'f', 2));
            CardKeys(card->PerFlatDBE, QStringLiteral("7")); // an edit of the user's own
            if (c.Ok)
                card->OKBtn->click();
            else
                card->CancelBtn->click();
            return 0;
        });
        if (!c.Ok)
            Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without storing the edit
        EXPECT_EQ(OpenClientCard(11), c.Ok) << Dialogs_.ShownTexts().join(u'|').toStdString();
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_DOUBLE_EQ(stored("PER_SALDO_RUB"), c.Saldo);
        EXPECT_DOUBLE_EQ(stored("PER_SUM_DEB"), c.Paid);
        EXPECT_DOUBLE_EQ(SelectFloat(QStringLiteral("select sum(PSA_SUM_DEB) - sum(PSA_SUM_KRE) "
                                                    "from PATSALDO where PSA_PER_NO = 11")),
                         c.Saldo);
        EXPECT_EQ(SelectStr(QStringLiteral("select PER_FLAT_NUM from PERSONS where PER_NO = 11"))
                      .endsWith(u'7'),
                  c.Ok);
        if (c.Ok) {
            EXPECT_FALSE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("изменена")))
                << Dialogs_.ShownTexts().join(u'|').toStdString();
        }
    }
}

KV_INSTANTIATE_ENGINES(PatCardPaymentsTest);
