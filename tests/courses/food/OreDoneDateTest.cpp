// Dishes of a food order marked done carry the order's opening date and time, as "ДАТА:" shows it,
// not the course module's done-date (the day the module was made).
#include "CoursesFixture.h"

#include "core/shell/MainState.h"
#include "courses/Courses.h"
#include "courses/food/Ore.h"

#include <QPushButton>
#include <QTableView>

class OreDoneDateTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"USERS",      "NOTES",     "ORDPAS",      "ORGANIZATIONS", "RECEPTIONS", "POSPER",
             "COUNTRY",    "STATUS",    "SETTLEMENTS", "STREETS",       "TERRITORY",  "PARAMETERS",
             "PARLIS",     "CONTRACTS", "VISITS",      "VISTYPES",      "PATSALDO",   "DOCTEMPLETS",
             "TEMPGROUPS", "JOBLISTS",  "JOBLIS"}));
        Exec("insert into USERS (USE_NO, USE_NAME, USE_PER_NO, USE_ORD_NO_RUN) values "
             "(1, 'WAITER', 62, 0)");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, 'Наличные')");
        MainState().UserNo = 1;
        MainState().UserPerNo = 62;
        RegisterCoursesWindows();
    }
    void TearDown() override
    {
        MainState().UserNo = MainState().UserPerNo = 0;
        TCourseTest::TearDown();
    }
    QDateTime DoneAt(int ojbNo) { return Line(ojbNo, "OJB_DATE").toDateTime(); }
    TScriptedModalRunner Runner;
};

// An order opened yesterday evening and served today: "Выполнить выбр." and "Выполнить все" stamp
// yesterday's opening time; a verified dish is left alone and named.
TEST_P(OreDoneDateTest, DishesAreDoneOnTheOrdersOpeningDateAndTime)
{
    const QDateTime opened(QDate::currentDate().addDays(-1), QTime(21, 30));
    Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
         "ORD_PMT_NO, ORD_ARGENCY_FACTOR, ORD_INC_STFS, ORD_TYPE, ORD_STRT) values "
         "(630, 0, 62, 2, 100, 120, 1, 0, 106, :Strt)",
         {{"Strt", opened}});
    Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_JOB_QNT, "
         "OJB_JOB_KO, OJB_CHECK, OJB_JOB_PRC) values (11, 630, 0, 202, 1, 1, 0, 100), "
         "(12, 630, 0, 202, 2, 1, 0, 100), (13, 630, 0, 201, 1, 1, 1, 50)");
    Runner.Queue([this, opened](QDialog* d) {
        auto* f = static_cast<TOreForm*>(d);
        TQuery& jobs = Dm->TabJobQuery();
        EXPECT_NE(Dm->LineDate, opened.date()); // the module's own date is today
        EXPECT_TRUE(jobs.Locate(QStringLiteral("OJB_NO"), 11));
        f->JobG->clearSelection();
        f->JobG->selectRow(jobs.RecNo() - 1);
        f->DoneBtn->click();
        EXPECT_EQ(DoneAt(11), opened);
        EXPECT_FALSE(DoneAt(12).isValid());
        Dialogs_.QueueAnswer(QMessageBox::Ok);
        f->DoneAllBtn->click();
        f->OKBtn->click();
        return 1;
    });
    EXPECT_TRUE(OpenFoodOrder(630));
    EXPECT_EQ(DoneAt(11), opened);
    EXPECT_EQ(DoneAt(12), opened);
    EXPECT_FALSE(DoneAt(13).isValid());
    EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("Услуга <Осмотр/A>")))
        << Dialogs_.ShownTexts().join(u'|').toStdString();
}

KV_INSTANTIATE_ENGINES(OreDoneDateTest);
