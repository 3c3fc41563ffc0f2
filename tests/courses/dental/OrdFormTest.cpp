/*
 * Plays the user of the dental course window and checks both the open window and the rows it
 * leaves in the database. A test queues a script on the modal runner and then calls
 * OpenRecordWindow, which runs the script while the window is open, so scripts and message box
 * answers must be queued beforehand. Key 0 opens a new course filled from the card's hand-over,
 * key 500 the stored course of the fixture. Scripts that press OK or Cancel return 0 and the
 * button's own result decides what the opener reports; scripts that just leave the window return
 * 2.
 */
#include "../CoursesFixture.h"

#include "catalogue/diagnoses/DiasSel.h"
#include "clients/card/PatCardCourses.h"
#include "core/lib/CourseLock.h"
#include "core/lib/Messages.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "courses/Courses.h"
#include "courses/dental/DentalCourse.h"
#include "courses/dental/DiasSem.h"
#include "courses/dental/OrdForm.h"
#include "courses/invoice/JobsSep.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

// The dental course window on a course of client 61 (specialist 62, tariff 1), opened through
// its record opener as the client card opens it.
class OrdFormTest : public TCourseTest
{
protected:
    // The base fixture runs first because the updates below change rows that it supplies: client
    // 61, course 500 and diagnosis 301. If a table cannot be created, ASSERT_NO_FATAL_FAILURE ends
    // the set-up before the inserts that need it.
    void SetUp() override
    {
        TCourseTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"USERS", "NOTES", "ORDPAS", "ORGANIZATIONS", "RECEPTIONS", "POSPER", "COUNTRY",
             "STATUS", "SETTLEMENTS", "STREETS", "TERRITORY", "PARAMETERS", "PARLIS", "CONTRACTS",
             "VISITS", "VISTYPES", "PATSALDO", "DOCTEMPLETS", "TEMPGROUPS"}));
        // User 1 is tied to person 62, the same pair that MainState gets below, so the database
        // and the program state agree on who is working.
        Exec("insert into USERS (USE_NO, USE_NAME, USE_PER_NO, USE_ORD_NO_RUN) values "
             "(1, 'DOC', 62, 0)");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, 'Наличные')");
        Exec("update PERSONS set PER_TRF_NO = 1, PER_PMT_NO = 120 where PER_NO = 61");
        // Type 102 is what makes stored course 500 open in the dental window; the first test
        // checks this mapping through CourseFormByType.
        Exec("update ORDERS set ORD_TYPE = 102 where ORD_NO = 500");
        // The chart paints a marked tooth region in the colour of its diagnosis. The value 255 has
        // to come back as pure red in the chart test.
        Exec("update DIAGNOSES set DIA_COLOR = 255 where DIA_NO = 301");
        // Visit 10 came from visit 11.
        Exec("insert into VISITS (VIS_NO, VIS_VIB_NO) values (10, 11), (11, NULL)");
        // This state is shared by the whole process, so TearDown must set both numbers back to 0.
        MainState().UserNo = 1;
        MainState().UserPerNo = 62;
        RegisterCoursesWindows();
    }
    // The hand-over and MainState outlive the fixture object. Without the reset, the next test
    // would start with this test's client, visit and user.
    void TearDown() override
    {
        CardCourseHandOver() = TCardCourseHandOver();
        MainState().UserNo = MainState().UserPerNo = 0;
        TCourseTest::TearDown();
    }
    // Gives null when the runner shows a window of another class. Most scripts use the result
    // unchecked, so they count on the dental window being the one opened.
    static TOrdForm* Form(QDialog* d) { return dynamic_cast<TOrdForm*>(d); }
    // Fills the hand-over that a new course reads, so call it before OpenRecordWindow with key 0.
    // A visNo of 0 means that the course comes without a visit.
    static void HandOver(double visNo)
    {
        TCardCourseHandOver h;
        h.Set = true;
        h.PerNo = 61;
        h.DocNo = 62;
        h.VisNo = visNo;
        h.Start = QDateTime(QDate::currentDate(), QTime(9, 30));
        CardCourseHandOver() = h;
    }
    // Writes a diagnosis line straight into the table, past the window. A script that calls this
    // while the window is open must call RefreshDias() afterwards, or the lists and toggles keep
    // their former state. The diagnosis is fixed at 301, the one SetUp gives a colour.
    void AddDia(int no, double ordNo, int objNo, int loc)
    {
        Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_PAT_NO, ODI_DOC_NO, "
             "ODI_DATE, ODI_OBJ_NO, ODI_LOC, ODI_TEXT) values (:No, :Ord, 301, 61, 62, :D, :Obj, "
             ":Loc, 'запись')",
             {{"No", no}, {"Ord", ordNo}, {"D", QDate(2026, 3, 2)}, {"Obj", objNo}, {"Loc", loc}});
    }
    // Reads the colour painted in one region of a tooth by taking the pixel at the region's anchor
    // point. The geometry is rebuilt here from the tooth's centre, so 10, 17 and 21 have to match
    // the sizes used for painting. An unknown tooth fails the expectation but doesn't stop the
    // method, which then measures from point (0, 0).
    static QRgb ChartPixel(TOrdForm* f, int tooth, int region)
    {
        QPoint c;
        EXPECT_TRUE(ChartCentre(tooth, c));
        const QImage chart = f->ImageDia->pixmap().toImage();
        return chart.pixel(MakeToothGeometry(10, 17, 21, c.x(), c.y()).Anchor(region));
    }
    // Each copy mode has two toggles, one on the list panel and one on the chart, which must be
    // enabled together. The expectation catches a pair that has drifted apart, so returning either
    // one is enough.
    static bool CopyTogglesEnabled(TOrdForm* f, bool dia)
    {
        const bool one = dia ? f->BrushDiaBtn1->isEnabled() : f->BrushJobBtn1->isEnabled();
        const bool two = dia ? f->BrushDiaBtn2->isEnabled() : f->BrushJobBtn2->isEnabled();
        EXPECT_EQ(one, two);
        return one;
    }
    double NewKey() { return Number("select MAX(ORD_NO) from ORDERS where ORD_NO <> 500"); }
    TScriptedModalRunner Runner;
};

// Follows a new course from its defaults to its stored row. The key exists only once the window is
// open, so the script copies it into a local variable for the checks made after closing. Storing
// links two visits: visit 10 gets the course's key, and visit 11, from which it came, gets VIS_ORD
// = 1.
TEST_P(OrdFormTest, NewCourseTakesTheDentalDefaultsAndOkLinksItsVisit)
{
    // The client card opens the dental window for a KARVDENT user and for a stored course 102.
    EXPECT_EQ(CourseFormByEdition(QStringLiteral("KARVDENT")), QStringLiteral("TOrdForm"));
    EXPECT_EQ(CourseFormByType(102, QStringLiteral("KARVELIN")), QStringLiteral("TOrdForm"));

    HandOver(10);
    double key = 0;
    Runner.Queue([&](QDialog* d) {
        TOrdForm* f = Form(d);
        EXPECT_NE(f, nullptr);
        // ASSERT macros return void and can't be used in a lambda that returns int, so a wrong
        // window is reported by EXPECT and left by an ordinary return.
        if (!f)
            return 2;
        key = Dm->OrdNo();
        EXPECT_EQ(f->TitleE->text(),
                  QStringLiteral("Стоматологическое лечение / Счет № ") + KeyText(key));
        EXPECT_EQ(f->windowTitle(),
                  QStringLiteral("Стоматологическое лечение пациента: Иванов Иван Иванович"));
        EXPECT_EQ(f->LeftPC->tabText(2), QStringLiteral("Зубная карта"));
        EXPECT_EQ(f->ProfileCB->currentData().toInt(), 102);
        // No lines yet: the copy toggles wait for the first one.
        EXPECT_FALSE(CopyTogglesEnabled(f, true));
        EXPECT_FALSE(CopyTogglesEnabled(f, false));
        // Only a diagnosis line is added, so after the refresh the diagnosis toggles wake up while
        // the service toggles stay disabled: each pair depends on its own list.
        AddDia(900, key, 12, 23);
        f->RefreshDias();
        EXPECT_TRUE(CopyTogglesEnabled(f, true));
        EXPECT_FALSE(CopyTogglesEnabled(f, false));
        // Still open: the visit is not linked before the store.
        EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_ORD_NO is not null"), 0);
        f->ApplyDoc(1, 62);
        f->OKBtn->click();
        return 0;
    });
    // Key 0 asks for a new course. The call returns after the script has pressed OK, so the rows
    // checked below are the stored ones.
    ASSERT_TRUE(OpenRecordWindow(RecordForm::Ord, 0));
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No and ORD_TYPE = 102 and "
                    "ORD_PAT_NO = 61 and ORD_DOC1_NO = 62 and ORD_VIS_NO = 10",
                    {{"No", key}}),
              1);
    EXPECT_EQ(
        Count("select COUNT(*) from VISITS where VIS_NO = 10 and VIS_ORD_NO = :No", {{"No", key}}),
        1);
    EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_NO = 11 and VIS_ORD = 1"), 1);
    // A holder of 0 shows that the lock on the course was given up when the window closed.
    EXPECT_EQ(OrderLockHolder(*Db(), key), 0);
}

// A new course already has a key and lines in the database while its window is open. Cancel
// therefore has to remove the course with its diagnosis and service lines, not merely skip a
// store.
TEST_P(OrdFormTest, CancelOfANewCourseLeavesNothingAndLinksNoVisit)
{
    HandOver(10);
    Runner.Queue([&](QDialog* d) {
        TOrdForm* f = Form(d);
        f->ApplyDoc(1, 62);
        AddDia(900, Dm->OrdNo(), 12, 23);
        f->RefreshDias();
        // Services are also entered by code: the first row gets code A and 1 beside it. The table
        // widget takes ownership of the items, so they aren't deleted here.
        f->CodeG->setItem(0, 0, new QTableWidgetItem(QStringLiteral("A")));
        f->CodeG->setItem(0, 1, new QTableWidgetItem(QStringLiteral("1")));
        EXPECT_TRUE(f->AddByCodesClick());
        f->CancelBtn->click();
        return 0;
    });
    Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without storing
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Ord, 0));
    // The one course left is 500 from the fixture. The new course's row must be gone, and neither
    // visit may show a trace of it.
    EXPECT_EQ(Count("select COUNT(*) from ORDERS"), 1);
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA"), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO <> 500"), 0);
    EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_ORD_NO is not null or VIS_ORD = 1"), 0);
}

// Starts with one diagnosis on tooth 12, region 23, and copies it and then a service by clicking
// the chart. The chart columns are 49 pixels wide and objects count from 1, so x = 10 * 49 + 5 =
// 495 lies in column 10, which is object 11.
TEST_P(OrdFormTest, ChartShowsTheLinesAndClicksCopyTheCurrentLineOntoTeeth)
{
    AddDia(1, 500, 12, 23);
    Runner.Queue([&](QDialog* d) {
        TOrdForm* f = Form(d);
        EXPECT_TRUE(CopyTogglesEnabled(f, true));
        EXPECT_TRUE(CopyTogglesEnabled(f, false));
        // The diagnosis copy toggle of the list panel opens the chart.
        f->BrushDiaBtn1->click();
        EXPECT_EQ(f->LeftPC->currentWidget(), f->ChartTS);
        // The click went to the toggle of the list panel, yet the one on the chart must show as
        // pressed too, because both stand for the same mode.
        EXPECT_TRUE(f->BrushDiaBtn2->isChecked());
        EXPECT_TRUE(f->TeethNameE->isVisibleTo(f));
        EXPECT_EQ(f->ImageDia->pixmap().size(), QSize(ChartWidth, ChartHeight));
        // Tooth 12 carries diagnosis 301 with colour 255 and is red; tooth 11 has no line yet and
        // stays white. The same pixel of tooth 11 is read again after the copy.
        EXPECT_EQ(ChartPixel(f, 12, 23), QColor(Qt::red).rgb());
        EXPECT_EQ(ChartPixel(f, 11, 23), QColor(Qt::white).rgb());

        // A press on tooth 11 (upper row) copies the diagnosis there and redraws.
        QTest::mouseClick(f->ImageDia, Qt::LeftButton, {}, QPoint(10 * 49 + 5, 60));
        EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_OBJ_NO = 11 and ODI_LOC = 23 and "
                        "ODI_OBJECT = 'Зуб 11'"),
                  1);
        EXPECT_EQ(f->TeethNameE->text(), QStringLiteral("11"));
        EXPECT_EQ(ChartPixel(f, 11, 23), QColor(Qt::red).rgb());

        // The service copy mode: a press on the service row copies the current service, priced.
        f->SetDiaCopy(false, false);
        f->BrushJobBtn2->click();
        Dm->TabJobQuery().Locate(QStringLiteral("OJB_NO"), 1);
        // In service mode the diagnosis picture takes presses as well: this one copies the service
        // to tooth 11 and must add no diagnosis.
        QTest::mouseClick(f->ImageDia, Qt::LeftButton, {}, QPoint(10 * 49 + 5, 60));
        // Here x = 11 * 49 + 3 = 542, which lies in column 11 and so gives tooth 12.
        QTest::mouseClick(f->ImageJob, Qt::LeftButton, {}, QPoint(11 * 49 + 3, 5));
        EXPECT_EQ(Count("select COUNT(*) from ORDDIA"), 2); // no diagnosis copy now
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_JOB_NO = 201 and OJB_OBJ_NO in "
                        "(11, 12) and OJB_JOB_PRC = 1000 and OJB_TRF_NO = 1"),
                  2);
        // Without a copy mode a press copies nothing.
        f->SetJobCopy(false, false);
        EXPECT_FALSE(f->TeethNameE->isVisibleTo(f));
        QTest::mouseClick(f->ImageJob, Qt::LeftButton, {}, QPoint(3 * 49 + 3, 5));
        // The fixture has four service lines and the two presses added two, so the total of 6
        // shows that the last press copied nothing.
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB"), 6);
        EXPECT_TRUE(f->Changed());
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ord, 500));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 500"), 6);
}

// A drop counts only when it comes from one of the window's own diagnosis pickers. It marks the
// course modified but writes no line, which is why ORDDIA is counted after each accepted drop.
TEST_P(OrdFormTest, ADiagnosisDroppedFromItsPickerOnlyMarksTheCourseModified)
{
    // The pickers read these tables, which SetUp doesn't create because the other tests do without
    // them.
    ASSERT_NO_FATAL_FAILURE(CreateTables({"DIALISTS", "DIALIS"}));
    Runner.Queue([&](QDialog* d) {
        TOrdForm* f = Form(d);
        // In a Qt item view the drag and drop events arrive at the viewport, so that is the widget
        // that must accept them.
        EXPECT_TRUE(f->DiaG->viewport()->acceptDrops());
        f->DiaAddBtn->click();
        auto* sem = f->findChild<TDiasSemForm*>();
        if (!sem) {
            ADD_FAILURE() << "no picker by tooth";
            return 2;
        }
        EXPECT_TRUE(sem->DiasGrid->dragEnabled());
        // The picker needs its list loaded, a tooth chosen and a current row before there is
        // anything to drag.
        sem->InitRefreshQuery();
        sem->ChooseTooth(0, 0);
        sem->DiasGrid->setCurrentCell(0, 0);
        // A drag from anywhere else is refused and leaves the course as it was.
        EXPECT_FALSE(f->DropDiagnosis(f->JobG));
        EXPECT_FALSE(f->DropDiagnosis(nullptr));
        // This grid bears the same object name as the picker's grid, so the refusal shows that the
        // name alone isn't enough for a drop to be accepted.
        QTableWidget foreign;
        foreign.setObjectName(QStringLiteral("DiasGrid"));
        // Clears the flag so that the next check speaks for the refused drop alone.
        f->SetChanged(false);
        EXPECT_FALSE(f->DropDiagnosis(&foreign));
        EXPECT_FALSE(f->Changed());
        // The picker's row is taken: the course is modified, no line is added.
        EXPECT_TRUE(f->DropDiagnosis(sem->DiasGrid));
        EXPECT_TRUE(f->Changed());
        EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_ORD_NO = 500"), 0);
        // The second picker, the one of the catalogue, has to be accepted as a source in the same
        // way as the picker by tooth.
        f->AddDiasClick();
        auto* sel = f->findChild<TDiasSelForm*>();
        if (!sel) {
            ADD_FAILURE() << "no catalogue picker";
            return 2;
        }
        EXPECT_TRUE(sel->DiasGrid->dragEnabled());
        EXPECT_TRUE(f->DropDiagnosis(sel->DiasGrid));
        EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_ORD_NO = 500"), 0);
        return 2;
    });
    OpenRecordWindow(RecordForm::Ord, 500);

    // A closed course takes no drop.
    Exec("update ORDERS set ORD_PAID = :D where ORD_NO = 500",
         {{"D", QDateTime(QDate(2026, 3, 3), QTime(0, 0))}});
    Runner.Queue([&](QDialog* d) {
        TOrdForm* f = Form(d);
        // The picker is built by hand instead of through its button, and the flag is cleared after
        // that, so Changed() can only tell of the drop.
        auto* sem = new TDiasSemForm(*Db(), TDiaCourse{}, nullptr, f);
        f->SetChanged(false);
        EXPECT_FALSE(f->DropDiagnosis(sem->DiasGrid));
        EXPECT_FALSE(f->Changed());
        return 2;
    });
    OpenRecordWindow(RecordForm::Ord, 500);
}

TEST_P(OrdFormTest, BackdatedCourseIsRefusedForAHolderOf100066AndStaysOpen)
{
    // Course 500 started on 2 March 2026, before the server's date.
    Rights = {BackdatingRight};
    bool stayed = false;
    Runner.Queue([&](QDialog* d) {
        TOrdForm* f = Form(d);
        // The refusal must leave the window visible with result 0. Both are read inside the script
        // and kept in a variable outside it, since the window is gone once OpenRecordWindow
        // returns.
        f->OKBtnClick();
        stayed = f->isVisible() && f->result() == 0;
        return 2;
    });
    OpenRecordWindow(RecordForm::Ord, 500);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(
        QStringLiteral("Ограничение доступа: Запрет исправлять счета задним числом (#100066)")));

    // Started today: stored.
    Exec("update ORDERS set ORD_STRT = :S where ORD_NO = 500",
         {{"S", QDateTime(QDate::currentDate(), QTime(0, 1))}});
    Runner.Queue([](QDialog* d) {
        TOrdForm* f = Form(d);
        f->TitleE->setText(QStringLiteral("Сегодня"));
        // Text set from code isn't typing by the user, so the script reports the change itself.
        f->Modified();
        f->OKBtnClick();
        EXPECT_EQ(f->result(), 1);
        return 0;
    });
    // The right is still in force at this second opening. Only the start date has changed, so it
    // is the date that decides whether the course may be stored.
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ord, 500));
    EXPECT_EQ(Str("select ORD_TITLE from ORDERS where ORD_NO = 500"), QStringLiteral("Сегодня"));
}

// The course's type is what the user chose in "Тип ": a wheel turned over the closed box (as the
// lists above it are scrolled) changes neither it nor the tariff, and OK stores the choice.
TEST_P(OrdFormTest, TypeChosenStaysWhateverTheWheelPassingOverTheBox)
{
    Exec("update ORDERS set ORD_STRT = :S where ORD_NO = 500",
         {{"S", QDateTime(QDate::currentDate(), QTime(0, 1))}});
    Runner.Queue([](QDialog* d) {
        TOrdForm* f = Form(d);
        EXPECT_EQ(f->ProfileCB->currentData().toInt(), 102);
        f->ProfileCB->setCurrentIndex(f->ProfileCB->findData(103));
        // QComboBox emits activated() only when the user chooses an item, not on
        // setCurrentIndex(), so the script emits it to pass the choice on to the window.
        Q_EMIT f->ProfileCB->activated(f->ProfileCB->currentIndex());
        for (QComboBox* box : {f->ProfileCB, f->TrfCB}) {
            SCOPED_TRACE(box->objectName().toStdString());
            const int chosen = box->currentIndex();
            // One wheel step is 120. Turning both ways matters because a box standing on its first
            // or last entry could move in one direction only, and checking after every step keeps
            // two opposite moves from cancelling out.
            for (const int delta : {120, -120, 120}) {
                const QPointF at(box->width() / 2.0, box->height() / 2.0);
                QWheelEvent wheel(at, box->mapToGlobal(at), QPoint(), QPoint(0, delta),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                // sendEvent() delivers at once and doesn't take ownership, so the event can live
                // on the stack.
                QApplication::sendEvent(box, &wheel);
                EXPECT_EQ(box->currentIndex(), chosen) << delta;
            }
        }
        f->OKBtnClick();
        EXPECT_EQ(f->result(), 1);
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ord, 500));
    EXPECT_EQ(Number("select ORD_TYPE from ORDERS where ORD_NO = 500"), 103);
    EXPECT_EQ(Number("select ORD_TRF_NO from ORDERS where ORD_NO = 500"), 1);
}

TEST_P(OrdFormTest, DeleteTakesVerifiedServicesWithTheirMaterials)
{
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO) values (1, 500, 4, 401)");
    Runner.Queue([&](QDialog* d) {
        TOrdForm* f = Form(d);
        f->JobG->clearSelection();
        f->DelDentalJobsClick();
        EXPECT_TRUE(Dialogs_.ShownTexts().contains(GetMes(509)));
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB"), 4);
        // Line 4 is verified; it goes with its material line.
        Dm->TabJobQuery().Locate(QStringLiteral("OJB_NO"), 4);
        // Deletion works on the selection, which was cleared above; Locate() only moves the
        // current row, so that row is selected explicitly.
        f->JobG->selectRow(f->JobG->currentIndex().row());
        // The question is asked inside the click, so the answer has to be waiting before it.
        Dialogs_.QueueAnswer(QMessageBox::Ok);
        f->JobDelBtn->click();
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 4"), 0);
        EXPECT_EQ(Count("select COUNT(*) from ORDSTF"), 0);
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB"), 3);
        return 2;
    });
    OpenRecordWindow(RecordForm::Ord, 500);
}

TEST_P(OrdFormTest, Doc1WarningIsGivenOncePerOpening)
{
    HandOver(0);
    // HandOver() fills in specialist 62. The warning is about a new course without a specialist,
    // so the number is taken out again.
    CardCourseHandOver().DocNo = 0;
    const QString warning = QStringLiteral(
        "Предупреждение: У Вас не задан параметр \"Настройки частные / Счета / Как заполнять "
        "ведущего специалиста в новом счете\". Чтобы поле \"Специалист 1\" заполнялось "
        "автоматически, рекомендуем задать этот параметр в частных настройках.");
    Runner.Queue([&](QDialog* d) {
        // Each message box hands the activation back to the window.
        for (int i = 0; i < 3; ++i) {
            // A window is activated again whenever a message box over it closes. Three activations
            // in a row stand for that, and the warning must not come back with each of them.
            QEvent activate(QEvent::WindowActivate);
            QApplication::sendEvent(d, &activate);
        }
        return 2;
    });
    OpenRecordWindow(RecordForm::Ord, 0);
    EXPECT_EQ(Dialogs_.ShownTexts().count(warning), 1);
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1) << Dialogs_.ShownTexts().join(u'|').toStdString();
}

// The filter by diagnosis has nothing to go by while the course has no diagnosis line, so all four
// services stay listed instead of none.
TEST_P(OrdFormTest, ServicesByDiagnosisWithoutDiagnosesListAll)
{
    Runner.Queue([&](QDialog* d) {
        TOrdForm* f = Form(d);
        f->JobsByDiaCB->click();
        EXPECT_TRUE(f->JobsByDiaCB->isChecked());
        EXPECT_EQ(f->JobG->model()->rowCount(), 4);
        // With a diagnosis, only its services.
        AddDia(1, 500, 12, 23);
        Exec("update ORDJOB set OJB_ODI_NO = 1 where OJB_NO = 2");
        f->RefreshDias();
        EXPECT_EQ(f->JobG->model()->rowCount(), 1);
        return 2;
    });
    OpenRecordWindow(RecordForm::Ord, 500);
}

TEST_P(OrdFormTest, DoneAllAsksWithTheDateAndSpecialist)
{
    Runner.Queue([&](QDialog* d) {
        TOrdForm* f = Form(d);
        // The date is read day first: this is 5 March 2026, as the question checked at the end
        // must say.
        f->DoneDateE->setText(QStringLiteral("05.03.2026"));
        Dialogs_.QueueAnswer(QMessageBox::Cancel);
        f->DoneAllBtn->click();
        // One of the fixture's four lines has no date. Cancel must leave it so, and only the
        // confirmed second click fills it in.
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_DATE is null"), 1);
        Dialogs_.QueueAnswer(QMessageBox::Ok);
        f->DoneAllBtn->click();
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_DATE is null"), 0);
        return 2;
    });
    OpenRecordWindow(RecordForm::Ord, 500);
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(
        DoneAllQuestion(QDate(2026, 3, 5), QStringLiteral("Петров Петр Петрович"))))
        << Dialogs_.ShownTexts().join(u'|').toStdString();
}

TEST_P(OrdFormTest, ItsTabsTextPageAndMaterialCommandsAreTheDentalOnes)
{
    // Neither the tab settings nor right 100055 hide a tab here.
    Dm->Settings.ShowJobsTab = Dm->Settings.ShowStfsTab = false;
    // The first right would hide the text page elsewhere; the second goes with the LOG row
    // expected once the material line is deleted.
    Rights << CourseWindowRight::NoNotes << CourseAudit::OsfDelete;
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE) values "
         "(1, 500, 2, 401, 1)");
    Runner.Queue([this](QDialog* d) {
        TOrdForm* f = Form(d);
        for (QWidget* tab : {f->DiaJobTS, f->StfTS, f->NoteTS})
            EXPECT_TRUE(f->LeftPC->isTabVisible(f->LeftPC->indexOf(tab)))
                << tab->objectName().toStdString();
        // The text page holds the course text alone.
        EXPECT_FALSE(f->NoteE->isVisibleTo(f));
        // The materials' mode box speaks with messages 514 and 515.
        EXPECT_EQ(f->StfsByJobCB->text(), GetMes(514));
        // No diagnosis line selected: message 507.
        Dialogs_.Clear();
        // The shown texts were cleared just before, so comparing the whole list proves that 507 is
        // the only message.
        f->DiaG->clearSelection();
        f->DelDiaClick();
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(507)});
        // Material lines: the question is 513 and each deleted line writes its "D" row.
        f->LeftPC->setCurrentWidget(f->StfTS);
        f->StfG->selectRow(0);
        Dialogs_.Clear();
        Dialogs_.QueueAnswer(QMessageBox::Ok);
        f->DelStfsClick();
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{GetMes(513)});
        EXPECT_EQ(Count("select COUNT(*) from ORDSTF"), 0);
        EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105037"), 1);
        // "Изменить" of an empty list opens no editor (the runner has no script for one).
        f->StfUpdBtn->click();
        return 2;
    });
    OpenRecordWindow(RecordForm::Ord, 500);
    EXPECT_TRUE(Runner.AllUsed());
}

// A service programme's course keeps its service line editor here; "Добавить по договору..."
// hands the programme picker no programme, and without a tariff says so in the dental words.
TEST_P(OrdFormTest, AProgrammesCourseKeepsTheLineEditorAndPicksWithoutTheProgramme)
{
    // Makes course 500 belong to programme 80, the number that must not reach the picker's
    // request.
    Exec("update ORDERS set ORD_ENC_NO = 80 where ORD_NO = 500");
    QList<TProgrammeServicesRequest> requests;
    // Puts a recorder in place of the real picker. It notes the request and returns false, as if
    // nothing had been picked, so no service is added.
    RegisterProgrammeServicesPicker(
        [&requests](const TProgrammeServicesRequest& r, QList<TServiceSetRow>&) {
            requests << r;
            return false;
        });
    Runner.Queue([this](QDialog* d) {
        TOrdForm* f = Form(d);
        EXPECT_TRUE(f->JobUpdBtn->isEnabled());
        EXPECT_TRUE(f->Action(QStringLiteral("JobUpdItem"))->isEnabled());
        // The runner's counter is compared before and after the double click, because a window
        // opened inside the script shows itself only as one more window shown.
        const int shown = Runner.Shown();
        Runner.QueueResult(2); // the line editor
        Q_EMIT f->JobG->doubleClicked(f->JobG->model()->index(0, 0));
        EXPECT_EQ(Runner.Shown(), shown + 1);
        f->EncJobsBtn->click();
        // Without a tariff the second click must stop at the message, so the recorder holds one
        // request and not two.
        Dm->SetOrdValue(QStringLiteral("ORD_TRF_NO"), 0);
        Dialogs_.Clear();
        f->EncJobsBtn->click();
        EXPECT_EQ(Dialogs_.ShownTexts(),
                  QStringList{QStringLiteral(
                      "Для вставки набора услуг укажите тариф оплаты. Чтобы тариф оплаты "
                      "вставлялся автоматически в счет, проверьте, указан ли он в карточке "
                      "Клиента.")});
        return 2;
    });
    OpenRecordWindow(RecordForm::Ord, 500);
    // The recorder refers to the local list, so the real picker is registered again before the
    // test ends. It stands ahead of the assertion, whose failure would leave the function.
    RegisterProgrammeServices();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].EncNo, 0);
    EXPECT_EQ(requests[0].PerNo, 61);
    EXPECT_EQ(requests[0].TariffNo, 1);
}

// TEST_P bodies run only when instantiated with parameters, so the suite needs this line to be
// executed.
KV_INSTANTIATE_ENGINES(OrdFormTest);
