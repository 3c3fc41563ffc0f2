#include "CoursesFixture.h"

#include "core/shell/RecordOpeners.h"
#include "courses/Courses.h"
#include "courses/standin/OrdStandIn.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class OrdStandInTest : public TCourseTest
{
protected:
    // The cast is unchecked, so a script may only be queued for a call that opens a
    // TOrdStandInForm.
    static TOrdStandInForm* Form(QDialog* d) { return static_cast<TOrdStandInForm*>(d); }
    TScriptedModalRunner Runner;
};

TEST_P(OrdStandInTest, NewInvoiceByCodesInTwoCurrenciesIsStoredWithItsTotals)
{
    // The window is opened by its name below, which needs the registration; the other tests call
    // OpenCourseStandIn directly.
    RegisterCoursesWindows();
    Rights << CourseRights::AutoDone << CourseAudit::OrdInsert;
    // A value an earlier opener left does not reach the new course.
    Dm->NewOrd.CntNo = 99;
    Dm->LineDate = QDate(2026, 3, 7);
    Runner.Queue([this](QDialog* d) {
        TOrdStandInForm* f = Form(d);
        EXPECT_EQ(f->TrfCB->currentText(), QString()); // no tariff set in the settings
        f->TrfCB->setCurrentIndex(f->TrfCB->findData(1.0));
        // Setting the index from code does not emit the combo box's activated signal, so the
        // handler of a user's choice is called by hand.
        f->TariffChosen();
        // The course windows offer tariffs with an empty mark too, not those marked "-".
        EXPECT_GE(f->TrfCB->findText(QStringLiteral("Без отметки")), 0);
        EXPECT_LT(f->TrfCB->findText(QStringLiteral("Архивный")), 0);
        f->CodeE->setText(QStringLiteral("A"));
        EXPECT_TRUE(f->AddByCode());
        f->CodeE->setText(QStringLiteral("B"));
        f->QntE->setText(QStringLiteral("2"));
        EXPECT_TRUE(f->AddByCode());
        f->CodeE->setText(QStringLiteral("C")); // no price in tariff 1
        // A refused code adds nothing: the total checked next is still that of A and B.
        EXPECT_FALSE(f->AddByCode());
        EXPECT_EQ(f->TotalPriceL->text(), QStringLiteral("2800.00")); // 1000 + 2 x 900
        EXPECT_EQ(f->TotalPayL->text(), QStringLiteral("2800.00"));
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenRecordWindow(QStringLiteral("TOrcForm"), 0));
    // The new number is not known beforehand, so it is taken as the highest one besides the
    // fixture's course 500.
    const double ordNo = Number("select MAX(ORD_NO) from ORDERS where ORD_NO <> 500");
    // ORD_JOBS_COUNT is 3 for two lines, because it sums the quantities 1 and 2.
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No and ORD_TYPE = 103 and "
                    "ORD_TRF_NO = 1 and ORD_CRN_NO = 100 and ORD_TOTAL_PRICE = 2800 and "
                    "ORD_TOTAL_PAY = 2800 and ORD_JOBS_COUNT = 3 and ORD_CNT_NO is null",
                    {{QStringLiteral("No"), ordNo}}),
              1);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No and OJB_DATE is not null",
                    {{QStringLiteral("No"), ordNo}}),
              2);
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105015 and LOG_ORD_NO = :No",
                    {{QStringLiteral("No"), ordNo}}),
              1);
}

TEST_P(OrdStandInTest, CancelOfANewCourseTakesItsLinesBack)
{
    Runner.Queue([](QDialog* d) {
        TOrdStandInForm* f = Form(d);
        f->TrfCB->setCurrentIndex(f->TrfCB->findData(1.0));
        f->TariffChosen();
        f->CodeE->setText(QStringLiteral("A"));
        EXPECT_TRUE(f->AddByCode());
        return 0;
    });
    // The script leaves without OK, and this answers the question that cancelling then raises.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_FALSE(OpenCourseStandIn(101, 0));
    // One course and four lines are the fixture's own rows, so the line added in the script is
    // gone along with its course.
    EXPECT_EQ(Count("select COUNT(*) from ORDERS"), 1);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB"), 4);
}

TEST_P(OrdStandInTest, StoredCourseMarkedDoneAndRepricedInDollars)
{
    // The old module is destroyed first; a plain assignment would build the new one while the old
    // one still lived.
    Dm.reset();
    Dm = std::make_unique<TOrdsDM>(Db());
    Runner.Queue([](QDialog* d) {
        TOrdStandInForm* f = Form(d);
        EXPECT_EQ(f->NumberL->text(), QStringLiteral("500"));
        f->DoneAllBtn->click();
        f->CurCB->setCurrentIndex(f->CurCB->findData(101.0));
        f->CurrencyChosen();
        f->OKBtn->click();
        return 0;
    });
    Dialogs_.QueueAnswer(QMessageBox::Ok); // the verified line's message
    ASSERT_TRUE(OpenCourseStandIn(101, 500));
    EXPECT_DOUBLE_EQ(Number("select ORD_CRN_NO from ORDERS where ORD_NO = 500"), 101);
    EXPECT_DOUBLE_EQ(Line(2, "OJB_JOB_PRC").toDouble(), 10);
    // The query has no course filter, so a single undated line anywhere in the table fails it.
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_DATE is null"), 0);
    // The totals stored are those of the lines.
    const double pay = Number("select ORD_TOTAL_PAY from ORDERS where ORD_NO = 500");
    // The stored sum was read before this call, so whatever StoreOrdTotals writes cannot hide a
    // wrong value left by the dialog.
    EXPECT_DOUBLE_EQ(pay, StoreOrdTotals(Db(), 500).TotalPay);
}

KV_INSTANTIATE_ENGINES(OrdStandInTest);
