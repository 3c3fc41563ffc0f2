/*
 * Drives the service line editor through the course module and checks what reaches ORDJOB and LOG.
 * SetUp makes TOrdJobForm the module's editor for service lines. A test queues a lambda on Runner,
 * then calls InsertOjbViaForm for a new line or UpdOjb for a stored one, and the module opens the
 * dialog the lambda works on. For UpdOjb the job list must first be loaded with RefreshJobs and
 * placed on the line with Locate. The module's answer is true after a saved change and false after
 * Cancel or an OK that changed nothing.
 */
#include "CoursesFixture.h"

#include "core/lib/LibPickers.h"
#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "courses/lines/OrdJob.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class OrdJobTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        TOrdsDM::Editors().Job = EditorOf<TOrdJobForm>();
    }
    static TOrdJobForm* Form(QDialog* d) { return static_cast<TOrdJobForm*>(d); }
    // QLineEdit sends textEdited only for a user's typing, not for setText, so the signal is sent
    // by hand for code that listens to it. Fields the tests fill with a plain setText, such as the
    // service code, do not need this.
    static void Type(QLineEdit* e, const QString& text)
    {
        e->setText(text);
        Q_EMIT e->textEdited(text);
    }
    TScriptedModalRunner Runner;
};

TEST_P(OrdJobTest, NewLineByCodeIsPricedInTheCourseCurrencyAndLogged)
{
    LinesWrittenWithoutTheWindow();
    Rights << CourseAudit::OjbInsert;
    // These values are set in the module before the dialog opens and become the new line's date,
    // client and coefficient. The coefficient 0.5 halves the total and is stored as OJB_ME4_KO.
    Dm->LineDate = QDate(2026, 3, 5);
    Dm->LinePatNo = 61;
    Dm->LineKO = 0.5;
    Runner.Queue([this](QDialog* d) {
        TOrdJobForm* f = Form(d);
        EXPECT_EQ(f->windowTitle(),
                  QStringLiteral("Услуга | товар пациенту: Иванов Иван Иванович"));
        EXPECT_EQ(f->DiaL->text(), QStringLiteral("По диагнозу:"));
        EXPECT_FALSE(f->ToothBtn->isVisibleTo(f));
        EXPECT_EQ(f->TrfE->text(), QStringLiteral("Основной"));
        EXPECT_EQ(f->QntE->text(), QStringLiteral("1.00"));
        f->JobCodeE->setText(QStringLiteral("B")); // 10 dollars at 90
        EXPECT_EQ(f->JobNameE->text(), QStringLiteral("Пломба"));
        EXPECT_EQ(f->PrcE->text(), QStringLiteral("900"));
        f->QntUpBtn->click();
        EXPECT_EQ(f->TotalText(), QStringLiteral("900.00")); // 900 x 2 x 0.5
        // A typed dollar rate is the one the price list's dollars take.
        Type(f->UsdRateE, QStringLiteral("95"));
        // The button takes the price from the list again at the typed rate: 10 dollars x 95 = 950,
        // in place of 10 x 90 = 900.
        f->RefreshPrcBtn->click();
        EXPECT_EQ(f->PrcE->text(), QStringLiteral("950"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Dm->InsertOjbViaForm());
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_JOB_NO = 202 and OJB_JOB_PRC = 950 and "
                    "OJB_JOB_QNT = 2 and OJB_USD_RATE = 95 and OJB_ME4_KO = 0.5 and OJB_ORD_NO = "
                    "500 and OJB_PAT_NO = 61 and OJB_CHECK = 0"),
              1);
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105030 and LOG_ACTION = 'I'"), 1);
}

TEST_P(OrdJobTest, RoundingOptionForTheListPriceAndAlwaysForThePickedOne)
{
    Dm->SetOrdValue(QStringLiteral("ORD_CRN_NO"), 101); // the line in dollars at 90
    // Stands in for the service selection window: it checks that the line's tariff 1 is passed in,
    // fills the pick and returns true for a choice made. The cost is 1000 at rate 1, so on this
    // line in dollars it becomes 1000 / 90.
    RegisterServicePicker([](double tariff, TServicePick& pick) {
        EXPECT_DOUBLE_EQ(tariff, 1);
        pick.JobNo = 201;
        pick.Name = QStringLiteral("Осмотр");
        pick.Denote = QStringLiteral("A");
        pick.Cost = 1000;
        pick.CurRateUsd = 1;
        pick.CostDoc = 100;
        pick.CostMed = 50;
        return true;
    });
    // 1000 / 90 is 11.1111111111 to ten places. With setting 1 the price found by code keeps them
    // and with 0 it is cut to 11.11, while the picked price is 11.11 under both.
    for (int setting : {1, 0}) {
        RoundToCentsSetting = setting;
        Runner.Queue([setting](QDialog* d) {
            TOrdJobForm* f = Form(d);
            f->JobCodeE->setText(QStringLiteral("A"));
            EXPECT_EQ(f->PrcE->text(),
                      setting == 0 ? QStringLiteral("11.11") : QStringLiteral("11.1111111111"));
            f->JobBtn->click();
            EXPECT_EQ(f->PrcE->text(), QStringLiteral("11.11"));
            f->CancelBtn->click();
            return 0;
        });
        EXPECT_FALSE(Dm->InsertOjbViaForm());
    }
    // The picker is registered outside the fixture, so it is taken out before other tests run.
    RegisterServicePicker(nullptr);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB"), 4);
}

TEST_P(OrdJobTest, CodeWithoutAPriceInTheTariffFindsNothingAndOkIsRefused)
{
    Runner.Queue([this](QDialog* d) {
        TOrdJobForm* f = Form(d);
        // The service exists, but the course's tariff 1 has no price for it, so the code brings
        // neither a name nor a price.
        f->JobCodeE->setText(QStringLiteral("C"));
        EXPECT_TRUE(f->JobNameE->text().isEmpty());
        EXPECT_EQ(f->PrcE->text(), QStringLiteral("0"));
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(542)});
        // The refused OK left the window open, so the lambda has to close it itself.
        f->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(Dm->InsertOjbViaForm());
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB"), 4);
}

TEST_P(OrdJobTest, VerificationFollowsTheRights)
{
    Dm->RefreshJobs();
    ASSERT_TRUE(Dm->TabJobQuery().Locate(QStringLiteral("OJB_NO"), 4));
    // Without 100063 nothing can change on a verified line; OK discards.
    Runner.Queue([](QDialog* d) {
        TOrdJobForm* f = Form(d);
        EXPECT_TRUE(f->CheckCB->isChecked());
        EXPECT_FALSE(f->CheckCB->isEnabled());
        EXPECT_FALSE(f->JobCodeE->isEnabled());
        EXPECT_FALSE(f->QntUpBtn->isEnabled());
        // OK stays enabled on the locked line and closes the window, yet UpdOjb gives false
        // because nothing was saved.
        EXPECT_TRUE(f->OKBtn->isEnabled());
        f->OKBtn->click();
        return 0;
    });
    EXPECT_FALSE(Dm->UpdOjb());
    Rights << CourseRights::Unverify << CourseAudit::OjbUpdate;
    Runner.Queue([](QDialog* d) {
        TOrdJobForm* f = Form(d);
        EXPECT_TRUE(f->CheckCB->isEnabled());
        // Taking the mark off unlocks the fields at once, before anything is saved.
        f->CheckCB->click();
        EXPECT_TRUE(f->JobCodeE->isEnabled());
        EXPECT_TRUE(f->ObjNameE->isEnabled());
        // Setting it again would need 100050.
        EXPECT_FALSE(f->CheckCB->isEnabled());
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Dm->UpdOjb());
    EXPECT_EQ(Line(4, "OJB_CHECK").toInt(), 0);
    EXPECT_TRUE(Str("select LOG_NOTE from LOG where LOG_FUN_NO = 105031")
                    .startsWith(QStringLiteral("Услуга ID1: << Осмотр")));
}

TEST_P(OrdJobTest, StoredPriceChangesOnlyWithTheRightOrFromThePriceList)
{
    LinesWrittenWithoutTheWindow();
    // Gives the line a tariff and a rate to be priced by. It runs before RefreshJobs, so the
    // loaded list already has both.
    Exec("update ORDJOB set OJB_TRF_NO = 1, OJB_CUR_RATE = 1 where OJB_NO = 1");
    Dm->RefreshJobs();
    ASSERT_TRUE(Dm->TabJobQuery().Locate(QStringLiteral("OJB_NO"), 1));
    Runner.Queue([this](QDialog* d) {
        TOrdJobForm* f = Form(d);
        EXPECT_TRUE(f->PrcE->isReadOnly());
        // Read-only stops a user's typing but not setText, so the changed price gets into the
        // field and it is OK that has to refuse it.
        Type(f->PrcE, QStringLiteral("1"));
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible());
        // Exactly one message from the refused OK; on failure the texts that were shown are
        // printed.
        EXPECT_EQ(Dialogs_.Shown().size(), 1u) << Dialogs_.ShownTexts().join(u'|').toStdString();
        f->RefreshPrcBtn->click(); // the price list's 1000
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(Dm->UpdOjb());
    EXPECT_DOUBLE_EQ(Line(1, "OJB_JOB_PRC").toDouble(), 1000);
}

TEST_P(OrdJobTest, CancelledPickersAndCancelLeaveTheLine)
{
    Dm->RefreshJobs();
    ASSERT_TRUE(Dm->TabJobQuery().Locate(QStringLiteral("OJB_NO"), 2));
    Exec("update ORDJOB set OJB_TRF_NO = 1 where OJB_NO = 2");
    Rights << CourseAudit::OjbUpdate;
    Runner.Queue([](QDialog* d) {
        TOrdJobForm* f = Form(d);
        // The scripted pickers live only inside this lambda. The queued cancel answers the tariff
        // button, and the tariff's name must stay as it was.
        TScriptedPickers pickers;
        pickers.QueueCancel();
        f->TrfBtn->click();
        EXPECT_EQ(f->TrfE->text(), QStringLiteral("Основной"));
        f->QntUpBtn->click();
        f->CancelBtn->click(); // no question, the change goes
        return 0;
    });
    EXPECT_FALSE(Dm->UpdOjb());
    EXPECT_TRUE(Dialogs_.Shown().empty());
    EXPECT_DOUBLE_EQ(Line(2, "OJB_TRF_NO").toDouble(), 1);
    EXPECT_DOUBLE_EQ(Line(2, "OJB_JOB_QNT").toDouble(), 3);
    // The right for the update is held here, so the empty LOG comes from the cancelled edit.
    EXPECT_EQ(Count("select COUNT(*) from LOG"), 0);
}

KV_INSTANTIATE_ENGINES(OrdJobTest);
