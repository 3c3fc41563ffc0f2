/*
 * Drives the dental course through the calls its window would make: clicks on the tooth chart and
 * the service row, the two pickers, deletion of services and linking of a visit. Most cases act on
 * the shared Dm object and then check both sides, the database by counting rows in SQL and Dm by
 * its current row or the chart data built from it. Rows inserted by plain SQL are followed by a
 * refresh of Dm before its lists are used. The rules for titles, refusals and layout are checked
 * as plain function calls, with no fixture.
 */
#include "../CoursesFixture.h"

#include "catalogue/diagnoses/StandardPick.h"
#include "core/db/Database.h"
#include "courses/dental/DentalCourse.h"
#include "courses/dental/DiasSem.h"

#include <QLineEdit>

class DentalCourseTest : public TCourseTest
{
protected:
    // The base SetUp has to run first, because the update needs the DIAGNOSES table with row 301
    // in place. An ASSERT inside a helper leaves only that helper, so the wrapper around
    // CreateTables is what stops this method when a table can't be created.
    void SetUp() override
    {
        TCourseTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables({"VISITS"}));
        // The stored 255 is expected back as Qt::red in the pixel check, so the low byte of
        // DIA_COLOR is the red part; read as a Qt RGB number, 255 would be blue.
        Exec("update DIAGNOSES set DIA_COLOR = 255 where DIA_NO = 301");
    }
    // Writes the row past Dm, so a caller has to run RefreshDias before Dm can use it. Order 500,
    // diagnosis 301, patient 61 and doctor 62 are fixed; the checks on the copied line rely on
    // them.
    void AddDia(int no, int objNo, int loc, const QDate& date)
    {
        Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_PAT_NO, ODI_DOC_NO, "
             "ODI_DATE, ODI_OBJ_NO, ODI_LOC, ODI_TEXT) values (:No, 500, 301, 61, 62, :D, :Obj, "
             ":Loc, 'запись')",
             {{QStringLiteral("No"), no},
              {QStringLiteral("D"), date},
              {QStringLiteral("Obj"), objNo},
              {QStringLiteral("Loc"), loc}});
    }
};

TEST_P(DentalCourseTest, CopiesOntoClickedTeeth)
{
    LinesWrittenWithoutTheWindow();
    // No current row: a click copies nothing.
    Dm->RefreshDias();
    EXPECT_FALSE(ChartCopyClick(*Dm, 10 * 49 + 5, 10, true, false));
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA"), 0);

    AddDia(1, 12, 23, QDate(2026, 3, 2));
    Dm->RefreshDias();
    // Tooth 11 on the upper row of the chart.
    ASSERT_TRUE(ChartCopyClick(*Dm, 10 * 49 + 5, 72, true, false));
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_OBJ_NO = 11 and ODI_OBJECT = 'Зуб 11' "
                    "and ODI_LOC = 23 and ODI_DIA_NO = 301 and ODI_TEXT = 'запись' and "
                    "ODI_DOC_NO = 62"),
              1);
    // A successful copy also moves the current row to the new line, so a second click would copy
    // the copy.
    EXPECT_EQ(Dm->TabDiaQuery().FieldByName(QStringLiteral("ODI_OBJ_NO")).AsInteger(), 11);

    // The service row: the copy is priced by the course's tariff and carries its KO.
    Dm->TabJobQuery().Locate(QStringLiteral("OJB_NO"), 1);
    ASSERT_TRUE(ServiceRowCopyClick(*Dm, 11 * 49 + 3, 13, true));
    // The same click with the last flag off is refused. The count of exactly 1 below also proves
    // that this call wrote nothing.
    EXPECT_FALSE(ServiceRowCopyClick(*Dm, 11 * 49 + 3, 13, false));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_OBJ_NO = 12 and OJB_OBJECT = 'Зуб 12' "
                    "and OJB_JOB_NO = 201 and OJB_JOB_PRC = 1000 and OJB_TRF_NO = 1 and "
                    "OJB_JOB_KO = 0.5"),
              1);
    EXPECT_EQ(Dm->TabJobQuery().FieldByName(QStringLiteral("OBJ_NO")).AsInteger(), 12);

    // The chart and the strips show the course's lines.
    const TDentalChartPictures pics = CourseChartPictures(*Dm, false, false);
    // x = 11 * 49 + 26 = 565 lies near the middle of cell 11. The geometry is rebuilt with the
    // chart's own sizes so that Anchor(23) gives a pixel inside the part that location 23 paints.
    const QPoint c = QPoint(11 * 49 + 26, 29); // tooth 12
    EXPECT_EQ(pics.Chart.pixel(MakeToothGeometry(10, 17, 21, c.x(), c.y()).Anchor(23)),
              QColor(Qt::red).rgb());
    const QList<TChartDia> dias = ChartDiasOf(*Dm);
    // Two diagnoses are the inserted line and its one copy. The services number five in the same
    // way: the four the fixture starts with plus the single copy.
    ASSERT_EQ(dias.size(), 2);
    EXPECT_EQ(dias[0].Code, QStringLiteral("K02"));
    EXPECT_EQ(ChartJobsOf(*Dm).size(), 5);
}

TEST_P(DentalCourseTest, ServicesByDiagnosisWithoutDiagnosesListAll)
{
    // With no rows in ORDDIA there is no diagnosis to filter by, and the mode must then fall back
    // to all four services instead of an empty list.
    Dm->JobsByDiaMode = true;
    Dm->RefreshDias();
    Dm->RefreshJobs();
    EXPECT_EQ(ChartJobsOf(*Dm).size(), 4);
}

TEST_P(DentalCourseTest, VisitLinkWithTheStoreOnly)
{
    // Visit 1 refers to visit 2 through VIS_VIB_NO, while 2 and 3 refer to nothing. Linking visit
    // 1 therefore touches two rows: 1 gets the order number and 2 gets VIS_ORD = 1.
    Exec("insert into VISITS (VIS_NO, VIS_VIB_NO) values (1, 2), (2, NULL), (3, NULL)");
    {
        // A discarded course: the store transaction is rolled back with the link.
        TTransactionScope discarded(Db());
        LinkCourseVisit(*Db(), 500, 1);
    }
    EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_ORD_NO is not null or VIS_ORD = 1"), 0);
    {
        TTransactionScope stored(Db());
        LinkCourseVisit(*Db(), 500, 1);
        stored.Commit();
    }
    EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_NO = 1 and VIS_ORD_NO = 500"), 1);
    EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_NO = 2 and VIS_ORD = 1"), 1);
    // Visit 3 has a null VIS_VIB_NO, so only its own row changes and the number of rows with
    // VIS_ORD = 1 stays at one.
    LinkCourseVisit(*Db(), 501, 3);
    EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_ORD = 1"), 1);
    EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_NO = 3 and VIS_ORD_NO = 501"), 1);
    // Visit number 0 stands for no visit: the call is harmless and no row receives order 502.
    LinkCourseVisit(*Db(), 502, 0);
    EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_ORD_NO = 502"), 0);
}

// A plain TEST, so it needs no database and isn't repeated per engine.
TEST(DentalCourseRules, TextsRefusalAndLayout)
{
    EXPECT_EQ(DentalCourseTitle(500), QStringLiteral("Стоматологическое лечение / Счет № 500"));
    EXPECT_EQ(DentalWindowTitle(QStringLiteral("Иванов")),
              QStringLiteral("Стоматологическое лечение пациента: Иванов"));
    EXPECT_EQ(DentalOrdText(1234.5), QStringLiteral("< 1234.5 >"));
    EXPECT_EQ(DentalOrdText(100), QStringLiteral("< 100 >"));
    const QDate today(2026, 3, 5);
    const QDateTime yesterday(QDate(2026, 3, 4), QTime(23, 0));
    const QString refusal =
        QStringLiteral("Ограничение доступа: Запрет исправлять счета задним числом (#100066)");
    // Refusal needs both flags on and a calendar date before today. Yesterday at 23:00 is refused
    // although it is only an hour before midnight, while today at 00:00 passes.
    EXPECT_EQ(BackdatingRefusal(true, yesterday, today, true), refusal);
    EXPECT_TRUE(BackdatingRefusal(true, yesterday, today, false).isEmpty());
    EXPECT_TRUE(BackdatingRefusal(false, yesterday, today, true).isEmpty());
    EXPECT_TRUE(BackdatingRefusal(true, QDateTime(today, QTime(0, 0)), today, true).isEmpty());
    EXPECT_EQ(ChartSideWidth(1000), 102);
    // The width is not clamped at zero: a window of 791 gives -3, so code using the result has to
    // cope with negative values.
    EXPECT_EQ(ChartSideWidth(791), -3);
    AddDentalCourseMessages();
    EXPECT_EQ(DoneAllQuestion(QDate(2026, 3, 5), QStringLiteral("Петров")),
              QStringLiteral("Отметить выполненными с датой <05.03.2026> и специалиста <Петров> "
                             "ДЛЯ ВСЕХ УСЛУГ В СЧЕТЕ ?"));
    EXPECT_EQ(ByDiagnosisCaption(true, QStringLiteral("K02"), QStringLiteral("Кариес")),
              QStringLiteral("По диагнозу / Стандарту: K02 Кариес"));
    EXPECT_EQ(ByDiagnosisCaption(false, QStringLiteral("K02"), QStringLiteral("Кариес")),
              QStringLiteral("По диагнозу / Стандарту"));
}

TEST_P(DentalCourseTest, PickersByToothWriteOnTheCourse)
{
    LinesWrittenWithoutTheWindow();
    // The services picker needs a tariff, the diagnosis picker specialist 1.
    Dm->SetOrdValue(QStringLiteral("ORD_TRF_NO"), 0);
    Dm->SetOrdValue(QStringLiteral("ORD_DOC1_NO"), 0);
    EXPECT_EQ(OpenStandardPicker(*Dm, 0.5, QDate(2026, 3, 5), nullptr), nullptr);
    EXPECT_EQ(OpenDiagnosisPicker(*Dm, nullptr), nullptr);
    ASSERT_EQ(Dialogs_.Shown().size(), 2u);
    EXPECT_TRUE(Dialogs_.ShownTexts()[0].startsWith(QStringLiteral("Для вставки набора услуг")));
    EXPECT_TRUE(Dialogs_.ShownTexts()[1].startsWith(QStringLiteral("Сначала заполните поле")));
    Dm->SetOrdValue(QStringLiteral("ORD_TRF_NO"), 1);
    Dm->SetOrdValue(QStringLiteral("ORD_DOC1_NO"), 62);

    Rights << 100089;
    TJobsSemForm* jobs = OpenStandardPicker(*Dm, 0.75, QDate(2026, 3, 5), nullptr);
    ASSERT_NE(jobs, nullptr);
    // Picker cells are 26 pixels wide with 16 teeth to a row: x = 263 gives cell 10, and y = 100
    // is in the lower row, so the object is 16 + 10 + 1 = 27.
    jobs->ChooseTooth(10 * 26 + 3, 100); // object 27
    ASSERT_GT(jobs->RowCount(), 0);
    jobs->AddJob(0); // "A", 1000 in tariff 1
    // The form was opened with a null parent, so nothing else deletes it and the test has to.
    delete jobs;
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_OBJ_NO = 27 and OJB_JOB_NO = 201 and "
                    "OJB_JOB_PRC = 1000 and OJB_TRF_NO = 1 and OJB_JOB_KO = 0.75 and OJB_DATE = :D",
                    {{QStringLiteral("D"), QDate(2026, 3, 5)}}),
              1);

    TDiasSemForm* dias = OpenDiagnosisPicker(*Dm, nullptr);
    ASSERT_NE(dias, nullptr);
    dias->ChooseTooth(0, 0);
    dias->SearchE->setText(QStringLiteral("K04"));
    // Runs the search at once, so that row 0 is the K04 diagnosis when it is added.
    dias->InitRefreshQuery();
    dias->AddDiagnosis(0);
    delete dias;
    // The line is dated 2 March 10:00, not 5 March, which was passed to the services picker only.
    // Location 52 comes from the picker, as no region was chosen.
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_OBJ_NO = 1 and ODI_DIA_NO = 302 and "
                    "ODI_LOC = 52 and ODI_DOC_NO = 62 and ODI_DATE = :D",
                    {{QStringLiteral("D"), QDateTime(QDate(2026, 3, 2), QTime(10, 0))}}),
              1);
    EXPECT_EQ(Dm->TabDiaQuery().FieldByName(QStringLiteral("ODI_DIA_NO")).AsInteger(), 302);
}

TEST_P(DentalCourseTest, DeletingServicesTakesVerifiedLinesAndTheirMaterials)
{
    LinesWrittenWithoutTheWindow();
    Rights << CourseAudit::OjbDelete;
    // Materials 1 and 2 hang on service 4 and material 3 on service 1. Deleting 4 and 2 must take
    // the first two along and leave one row.
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE) values "
         "(1, 500, 4, 401, 1), (2, 500, 4, 402, 2), (3, 500, 1, 401, 1)");
    Dm->RefreshLists();
    // The verified line 4 goes with the others, in selection order.
    EXPECT_EQ(DeleteDentalServices(*Dm, {4, 2, 99}), 2);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO in (2, 4)"), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF"), 1);
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105032 and LOG_ACTION = 'D'"), 2);
    EXPECT_EQ(ChartJobsOf(*Dm).size(), 2);
    // Read-only users delete nothing.
    Rights << CourseRights::ReadOnly;
    EXPECT_EQ(DeleteDentalServices(*Dm, {1}), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 1"), 1);
}
// GoogleTest runs TEST_P cases only through an instantiation for their fixture, which this line
// supplies.
KV_INSTANTIATE_ENGINES(DentalCourseTest);
