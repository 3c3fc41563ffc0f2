// The client card's payments read the courses list above them on the same page.
#include "courses/CardCoursesLink.h"
#include "TestSql.h"
#include "clients/card/PatCardCourses.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "finance/card/CardCourses.h"
#include "finance/card/PsaTab.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

// Client 61 has two courses, 501 for 900 and 502 for 400, and the tests read them through the link
// that the payments use. The panels are built on a bare QWidget page, so no client card is needed.
class CardCoursesLinkTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"ORDERS", "PERSONS", "TARIFFS", "CURRENCY", "DIVISIONS", "PAYMETHODS",
                          "ORGANIZATIONS", "PATSALDO", "USERS", "LOG", "ENCLOSURES", "ATTACHMENTS",
                          "VISITS", "ORDDIA", "ORDJOB", "ORDSTF", "ORDEST", "ORDPAS"}));
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (61, 'Иванов')");
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE) values (100, 'руб')");
        // Two courses of one done service each.
        for (const auto& [no, pay] : {std::pair{501, 900}, std::pair{502, 400}}) {
            const QVariantMap p{{QStringLiteral("No"), no},
                                {QStringLiteral("Strt"),
                                 QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addDays(no - 500)},
                                {QStringLiteral("Pay"), pay}};
            // All four totals get the same sum, and the service row below repeats it as its price,
            // so order and line agree.
            Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_CRN_NO, ORD_PMT_NO, ORD_STRT, "
                 "ORD_TOTAL_PRC_ALL, ORD_TOTAL_PAY_ALL, ORD_TOTAL_PRICE, ORD_TOTAL_PAY, ORD_TYPE) "
                 "values (:No, 61, 100, 120, :Strt, :Pay, :Pay, :Pay, :Pay, 101)",
                 p);
            Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_QNT, OJB_JOB_PRC, "
                 "OJB_JOB_KO, OJB_DATE) values (:No, :No, 61, 1, :Pay, 1, :Strt)",
                 p);
        }
        // The link is installed globally, so TearDown removes it again before the next test.
        InstallCardCoursesLink();
    }
    void TearDown() override
    {
        SetCardCoursesLink(nullptr);
        TSqlDbTest::TearDown();
    }
    TScriptedDialogs Dialogs_;
};

TEST_P(CardCoursesLinkTest, ThePaymentsSeeTheCurrentCourseTheSelectionAndTheTotal)
{
    // The page is on the stack and owns the widgets created with new, which are deleted with it.
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* courses = new TPatCardCourses(61, true, &page);
    layout->addWidget(courses);

    ICardCourses& link = CardCoursesOf(&page);
    ASSERT_TRUE(link.Available());
    EXPECT_EQ(&CardCoursesOf(&page), &link) << "one link per page";
    EXPECT_EQ(link.CurrentCourse(), courses->CurrentCourse());
    // Without this check the equality above would also hold if both sides had no course and
    // returned 0.
    EXPECT_NE(link.CurrentCourse(), 0);
    // Nothing has been selected by the test yet: the total covers the whole list, 900 + 400.
    EXPECT_DOUBLE_EQ(link.KoTotal(), 1300);
    EXPECT_EQ(link.PayMethodFilter(), 0);

    courses->OrdsDBG->selectAll();
    EXPECT_EQ(link.SelectedCourses().size(), 2);
    // With both rows selected the selected sum equals the full total.
    EXPECT_DOUBLE_EQ(link.SelectedTotal(), 1300);

    // A page without a courses list has none: the payments' course commands wait.
    QWidget other;
    EXPECT_FALSE(CardCoursesOf(&other).Available());
}

TEST_P(CardCoursesLinkTest, PaymentsInAHalfOfTheirOwnSeeTheCoursesInTheOtherHalf)
{
    // These tables come on top of those made in SetUp and are needed once the payments panel is on
    // the page.
    ASSERT_NO_FATAL_FAILURE(CreateTables({"PAYTYPES", "MESSAGES", "PREFERENCES", "OPTIONS"}));
    // The card's page: the courses and the payments, each scrolling in its own half.
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* halves = new QSplitter(Qt::Vertical, &page);
    layout->addWidget(halves);
    // Builds one scrolling half and returns its inner widget, whose layout takes the panel.
    // QScrollArea::setWidget moves that widget under its viewport, so each panel ends up several
    // parents below the page, and the link has to be found across that depth.
    const auto half = [halves] {
        auto* scroll = new QScrollArea(halves);
        scroll->setWidgetResizable(true);
        auto* inner = new QWidget(scroll);
        new QVBoxLayout(inner);
        scroll->setWidget(inner);
        halves->addWidget(scroll);
        return inner;
    };
    QWidget* top = half();
    auto* courses = new TPatCardCourses(61, true, top);
    top->layout()->addWidget(courses);
    QWidget* bottom = half();
    auto* payments = new TPatCardPayments(61, true, bottom);
    bottom->layout()->addWidget(payments);
    // Called only after both panels are in place, so the refresh can already find the courses in
    // the other half.
    payments->InitRefreshPsa();

    // No course was clicked: the current course of the list is enough to enable the commands.
    EXPECT_TRUE(payments->InsPsa1Btn->isEnabled()) << "\"Оплатить счет\" for the current course";
    EXPECT_TRUE(payments->ByOrdCB->isEnabled());
    EXPECT_TRUE(payments->PayAllBtn->isEnabled());
    // A click on a course filters the payments by it.
    Q_EMIT courses->CourseClicked();
    EXPECT_TRUE(payments->ByOrdCB->isChecked());
}

KV_INSTANTIATE_ENGINES(CardCoursesLinkTest);
