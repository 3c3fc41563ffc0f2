#include "CoursesFixture.h"
#include "TitledDialogs.h"

#include "clients/card/PatCardCourses.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLibEdit.h"
#include "core/lib/CourseLock.h"
#include "core/lib/IniFile.h"
#include "core/lib/LibPickers.h"
#include "core/lib/SheetReader.h"
#include "core/report/ExcelLib.h"
#include "core/report/PrintLib.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/PreData.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/GridColumns.h"
#include "courses/Courses.h"
#include "courses/lines/OrdStf.h"
#include "courses/window/Orv.h"
#include "finance/card/CardCourses.h"
#include "finance/card/PsaTab.h"
#include "warehouse/ledger/StockState.h"
#include "warehouse/lots/LotPick.h"

#include "core/lib/UdiData.h"
#include "core/shell/RecordOpeners.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

// --- rules without a window
// ------------------------------------------------------------------------

TEST(OrdWindowRules, NewCourseSpecialistsFollowTheOption)
{
    const struct
    {
        const char* Option;
        bool Set;
        double Doc1, Doc4;
        bool SetDoc4;
        double Proposed;
    } cases[] = {{"0", true, 10, 0, false, 10},
                 {"1", true, 20, 0, false, 10},
                 {"2", true, 30, 0, false, 10},
                 {"3", true, 10, 30, true, 10},
                 {"7", false, 0, 0, false, 10},
                 // Not chosen (a new installation): the specialist proposed, as a visit's.
                 {"", true, 10, 0, false, 10},
                 {"", false, 0, 0, false, 0}};
    for (const auto& c : cases) {
        const TNewCourseDocs d = NewCourseDocs(QLatin1String(c.Option), c.Proposed, 20, 30);
        EXPECT_EQ(d.Set, c.Set) << c.Option << " " << c.Proposed;
        EXPECT_EQ(d.Doc1, c.Doc1) << c.Option << " " << c.Proposed;
        EXPECT_EQ(d.SetDoc4, c.SetDoc4) << c.Option;
        EXPECT_EQ(d.Doc4, c.Doc4) << c.Option;
    }
}

TEST(OrdWindowRules, EditGuards)
{
    const QDate today(2026, 3, 10);
    const QDateTime yesterday(QDate(2026, 3, 9), QTime(9, 0));
    const QDateTime now(today, QTime(9, 0));
    const struct
    {
        const char* Name;
        bool New;
        QDateTime Start;
        bool Paid;
        int Right;
        bool Locked, DatesDisabled, StartToNow, OkDisabled, Restriction;
    } cases[] = {
        {"new backdated, 100065", true, yesterday, false, 100065, false, true, true, false, false},
        {"new today, 100065", true, now, false, 100065, false, true, false, false, false},
        {"new backdated, no right", true, yesterday, false, 0, false, false, false, false, false},
        {"stored backdated, 100066", false, yesterday, false, 100066, true, true, false, false,
         true},
        {"stored today, 100066", false, now, false, 100066, false, false, false, false, false},
        {"new backdated, 100066", true, yesterday, false, 100066, false, false, false, false,
         false},
        {"closed", false, now, true, 0, true, false, false, false, false},
        {"closed, 100018 alone", false, now, true, 100018, true, false, false, false, false},
        {"read only 100035", false, now, false, 100035, true, false, false, true, false},
    };
    for (const auto& c : cases) {
        const TOrdGuards g =
            OrdEditGuards(c.New, c.Start, c.Paid, today, [&c](int r) { return r == c.Right; });
        EXPECT_EQ(g.Locked, c.Locked) << c.Name;
        EXPECT_EQ(g.DatesDisabled, c.DatesDisabled) << c.Name;
        EXPECT_EQ(g.StartToNow, c.StartToNow) << c.Name;
        EXPECT_EQ(g.OkDisabled, c.OkDisabled) << c.Name;
        EXPECT_EQ(!g.Restriction.isEmpty(), c.Restriction) << c.Name;
    }
    // Locked for being paid alone: a window may keep such a course's attributes editable; never
    // when the back-dating rule or read-only access locks it as well.
    auto paidOnly = [&today](bool paid, const QDateTime& start, int right) {
        return OrdEditGuards(false, start, paid, today, [right](int r) { return r == right; })
            .PaidOnly;
    };
    EXPECT_TRUE(paidOnly(true, now, 0));
    EXPECT_TRUE(paidOnly(true, now, 100018));
    EXPECT_FALSE(paidOnly(true, yesterday, 100066));
    EXPECT_FALSE(paidOnly(true, now, 100035));
    EXPECT_FALSE(paidOnly(false, now, 0));
}

// The captions of the course windows end with a dash of their own or with none; a name may be
// missing (an invoice without an organisation).
TEST(OrdWindowRules, TitleJoinsCaptionAndNameWithOneDash)
{
    const struct
    {
        const char* Caption;
        const char* Name;
        const char* Title;
    } cases[] = {
        {"Курс лечения пациента - ", "Иванов", "Курс лечения пациента - Иванов"},
        {"Счет / Наряд - ", "Иванов", "Счет / Наряд - Иванов"},
        {"Заказ - счет", "Иванов", "Заказ - счет - Иванов"},
        {"Счет - наряд", "", "Счет - наряд"},
        {"Курс лечения пациента - ", "", "Курс лечения пациента"},
        {"", "ООО Ромашка", "ООО Ромашка"},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CourseWindowTitle(QString::fromUtf8(c.Caption), QString::fromUtf8(c.Name)),
                  QString::fromUtf8(c.Title))
            << c.Caption << "|" << c.Name;
}

// --- the window on a database
// -----------------------------------------------------------------------

class OrdWindowTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"USERS",      "NOTES",     "ORDPAS",     "FILINN",      "ORGANIZATIONS",
                          "RECEPTIONS", "POSPER",    "COUNTRY",    "STATUS",      "SETTLEMENTS",
                          "STREETS",    "TERRITORY", "PARAMETERS", "PARLIS",      "CONTRACTS",
                          "VISITS",     "VISTYPES",  "PATSALDO",   "DOCTEMPLETS", "TEMPGROUPS"}));
        Exec("insert into USERS (USE_NO, USE_NAME, USE_PER_NO, USE_ORD_NO_RUN) values "
             "(1, 'DOC', 62, 0), (2, 'OTHER', 63, 0)");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, 'Наличные')");
        Exec("update PERSONS set PER_TRF_NO = 1, PER_PMT_NO = 120, PER_RATE_PAY = 0.9 where "
             "PER_NO = 61");
        Exec("insert into CABINETS (CAB_NO, CAB_CODE) values (7, '7')");
        Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (3, 'Склад 3'), (4, 'Склад 4')");
        MainState().UserNo = 1;
        MainState().UserPerNo = 62;
        // The course module in force is the fixture's.
        RegisterCoursesWindows();
    }
    void TearDown() override
    {
        CardCourseHandOver() = TCardCourseHandOver();
        RegisterServiceSetPicker(nullptr);
        MainState().UserNo = MainState().UserPerNo = 0;
        IsAdmin = false;
        TCourseTest::TearDown();
    }
    static TOrdWindowForm* Form(QDialog* d) { return static_cast<TOrdWindowForm*>(d); }
    // A new course of client 61 from the card, specialist 62.
    static void HandOver()
    {
        TCardCourseHandOver h;
        h.Set = true;
        h.PerNo = 61;
        h.DocNo = 62;
        h.Start = QDateTime(QDate::currentDate(), QTime(9, 30));
        CardCourseHandOver() = h;
    }
    static void EnterCode(TOrdWindowForm* f, const char* code, const char* qnt = "1")
    {
        f->CodeG->setItem(0, 0, new QTableWidgetItem(QString::fromUtf8(code)));
        f->CodeG->setItem(0, 1, new QTableWidgetItem(QString::fromUtf8(qnt)));
    }
    // The course window, when it opens: specialist 62, service "A" entered by code, OK.
    void QueueCourseOfServiceA()
    {
        Runner.Queue([](QDialog* d) {
            TOrdWindowForm* f = Form(d);
            f->ApplyDoc(1, 62);
            EnterCode(f, "A");
            EXPECT_TRUE(f->AddByCodesClick());
            f->OKBtn->click();
            return 0;
        });
    }
    static void SelectRows(QTableView* grid, std::initializer_list<int> rows)
    {
        grid->clearSelection();
        for (int r : rows)
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    double NewKey() { return Number("select MAX(ORD_NO) from ORDERS where ORD_NO <> 500"); }
    TScriptedModalRunner Runner;
};

TEST_P(OrdWindowTest, NewCourseTakesTheHandedOverDefaultsAndKeepsAZeroPriceLineOnOk)
{
    HandOver();
    double key = 0;
    Runner.Queue([&](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        key = Dm->OrdNo();
        // The row is not stored before OK: no workstation sees an unconfirmed course.
        EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No", {{"No", key}}), 0);
        EXPECT_EQ(f->TitleE->text(), QStringLiteral("Курс лечения / Счет № ") + KeyText(key));
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Курс лечения пациента - Иванов Иван Иванович"));
        // No option chosen (a new installation): specialist 1 is the one handed over.
        EXPECT_EQ(f->DocE[0]->text(), QStringLiteral("Петров Петр Петрович"));
        EXPECT_EQ(f->KoE->text(), QStringLiteral("0.9"));
        EXPECT_EQ(f->TrfCB->currentData().toDouble(), 1);
        EXPECT_EQ(f->PmtCB->currentData().toDouble(), 120);
        EXPECT_TRUE(f->CancelBtn->isVisibleTo(f));
        // The course lock was taken for this user before the window opened.
        EXPECT_EQ(OrderLockHolder(*Db(), key), 1);
        f->ApplyDoc(1, 62);
        EnterCode(f, "C"); // no price in tariff 1
        EXPECT_TRUE(f->AddByCodesClick());
        // The line is written under the course's number; the course still waits for OK.
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No", {{"No", key}}), 1);
        EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No", {{"No", key}}), 0);
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenRecordWindow(RecordForm::Orv, 0));
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No and ORD_TYPE = 101 and "
                    "ORD_PAT_NO = 61 and ORD_DOC1_NO = 62 and ORD_ARGENCY_FACTOR = 0.9",
                    {{"No", key}}),
              1);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No and OJB_JOB_NO = 203",
                    {{"No", key}}),
              1);
    EXPECT_EQ(OrderLockHolder(*Db(), key), 0);
    EXPECT_EQ(LastNewCourseNo(), key);
}

// A course of payment method 121, stored or new from the card of a client of that method, opened
// by a user who may not see the method: the window shows the method by its name, OK is not
// refused for it, and the method stays; the user holding right 100000 sees the same.
TEST_P(OrdWindowTest, AMethodTheUserMayNotSeeIsShownAndKept)
{
    Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (121, 'Скрытая')");
    Exec("update ORDERS set ORD_PMT_NO = 121 where ORD_NO = 500");
    Exec("update PERSONS set PER_PMT_NO = 121 where PER_NO = 61");
    for (const bool right : {false, true}) {
        for (const double course : {500.0, 0.0}) {
            SCOPED_TRACE(std::string(right ? "100000, " : "") + (course != 0 ? "stored" : "new"));
            Rights = right ? QSet<int>{100000} : QSet<int>{};
            if (course == 0)
                HandOver();
            double key = course;
            Runner.Queue([&](QDialog* d) {
                TOrdWindowForm* f = Form(d);
                key = Dm->OrdNo();
                EXPECT_EQ(f->PmtCB->currentText(), QStringLiteral("Скрытая"));
                EXPECT_EQ(f->PmtCB->currentData().toDouble(), 121);
                f->ApplyDoc(1, 62);
                f->TitleE->setText(QStringLiteral("Титул"));
                f->OKBtn->click();
                EXPECT_FALSE(f->isVisible());
                return 0;
            });
            EXPECT_TRUE(OpenRecordWindow(RecordForm::Orv, course));
            EXPECT_FALSE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("подчеркнутые")));
            EXPECT_EQ(Number("select ORD_PMT_NO from ORDERS where ORD_NO = :No", {{"No", key}}),
                      121);
        }
    }
}

TEST_P(OrdWindowTest, TheSpecialistOptionWarningComesOncePerOpening)
{
    HandOver();
    CardCourseHandOver().DocNo = 0; // no specialist proposed: specialist 1 stays empty
    int warnings = -1;
    Runner.Queue([&](QDialog* d) {
        // Each message box gives the focus back to the window: activation after activation.
        for (int i = 0; i < 3; ++i) {
            QEvent activate(QEvent::WindowActivate);
            QCoreApplication::sendEvent(d, &activate);
        }
        const QStringList shown = Dialogs_.ShownTexts();
        warnings = int(std::count_if(shown.cbegin(), shown.cend(), [](const QString& t) {
            return t.startsWith(QStringLiteral("Предупреждение: У Вас не задан"));
        }));
        Form(d)->OKBtn->click(); // unchanged: nothing is stored
        return 0;
    });
    OpenRecordWindow(RecordForm::Orv, 0);
    EXPECT_EQ(warnings, 1);
}

TEST_P(OrdWindowTest, CardEntriesOpenTheEntryEditorWithTheCoursesHandOver)
{
    // The entry editor stands in here; it sees what the course hands over.
    TUdiDM udi(Db(), nullptr);
    SetUdiDM(&udi);
    udi.NewNoteType = QStringLiteral("D"); // as a course window left it before
    double handedCourse = -1, handedClient = -1, opened = -1;
    const TRecordOpener previous = RegisterRecordOpener(RecordForm::OrvNote, [&](double key) {
        opened = key;
        handedCourse = UdiDM()->NewOrdNo;
        handedClient = UdiDM()->NewPerNo;
        // No kind: the entry is the editor's own "Z", shown among the client's records, not a
        // note's "D".
        EXPECT_EQ(UdiDM()->NewNoteType, QString());
        EXPECT_EQ(UdiDM()->NewOrgNo, 0);
        return false;
    });
    Exec("update ORDERS set ORD_ORG_NO = 9 where ORD_NO = 500"); // not the entry's
    Runner.Queue([&](QDialog* d) {
        Form(d)->InsNoteClick();
        Form(d)->CancelBtn->click();
        return 0;
    });
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    OpenRecordWindow(RecordForm::Orv, 500);
    RegisterRecordOpener(RecordForm::OrvNote, previous);
    SetUdiDM(nullptr);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(handedCourse, 500);
    EXPECT_EQ(handedClient, 61);
}

// A card entry is stored by its own editor, opened with the database: what the user confirmed
// there stays, whatever the course window does next (OK on a course otherwise unchanged, or
// leaving a closed course); so does an entry the user deleted in the window's list.
TEST_P(OrdWindowTest, CardEntriesWrittenFromTheWindowStayWhateverTheWindowEndsWith)
{
    TUdiDM udi(Db(), nullptr);
    SetUdiDM(&udi);
    // The entry editor stands in here: opened through the protocol with the database as the real
    // one is, it writes the entry and its values and stores them.
    TQuery notes(Db());
    notes.SetSql(QStringLiteral("select * from NOTES where NOTE_NO = :UdiNo"));
    const TRecordOpener previous = RegisterRecordOpener(RecordForm::OrvNote, [&](double key) {
        Runner.Queue([&notes, key](QDialog* d) {
            if (key == 0) {
                // Dated as the editor dates it, the latest, so the list's order is that of both
                // engines (an entry without a date sorts first on one and last on the other).
                notes.FieldByName(QStringLiteral("NOTE_NO")).SetAsFloat(703);
                notes.FieldByName(QStringLiteral("NOTE_ORD_NO")).SetAsFloat(500);
                notes.FieldByName(QStringLiteral("NOTE_PER_NO")).SetAsFloat(61);
                notes.FieldByName(QStringLiteral("NOTE_TITLE"))
                    .SetAsString(QStringLiteral("Новая"));
                notes.FieldByName(QStringLiteral("NOTE_DATE"))
                    .SetValue(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
            } else {
                notes.FieldByName(QStringLiteral("NOTE_TITLE"))
                    .SetAsString(QStringLiteral("Исправлено"));
                Exec("update ORDPAS set OPA_PAS_TEXT = 'новое' where OPA_NOTE_NO = :No",
                     {{"No", key}});
            }
            static_cast<TEditorForm*>(d)->done(1);
            return 0;
        });
        return key == 0 ? InsertViaForm(notes, nullptr, QString(), QStringLiteral("NOTE_NO"),
                                        EditorOf<TEditorForm>(), Db())
                        : UpdateViaFormKey(notes, nullptr, Db(), QStringLiteral("NOTE_NO"),
                                           EditorOf<TEditorForm>(), key);
    });
    const struct
    {
        const char* Name;
        bool Closed; // the course is closed: opened locked, left by "Отмена"
        bool Unlock; // ... unlocked (right 100018), entries added and deleted, left by "Отмена"
    } cases[] = {{"OK on the unchanged course", false, false},
                 {"Cancel on a closed course", true, false},
                 {"Cancel on an unlocked course, leaving its changes", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("delete from NOTES");
        Exec("delete from ORDPAS");
        Exec("insert into NOTES (NOTE_NO, NOTE_ORD_NO, NOTE_PER_NO, NOTE_TITLE, NOTE_DATE) values "
             "(701, 500, 61, 'Осмотр', :D1), (702, 500, 61, 'Лишняя', :D2)",
             {{"D1", QDateTime(QDate(2026, 3, 3), QTime(10, 0))},
              {"D2", QDateTime(QDate(2026, 3, 2), QTime(10, 0))}});
        Exec("insert into ORDPAS (OPA_NO, OPA_ORD_NO, OPA_NOTE_NO, OPA_PAS_TEXT) values "
             "(1, 500, 701, 'старое'), (2, 500, 702, 'лишнее')");
        const QVariant paid =
            c.Closed ? QVariant(QDateTime(QDate(2026, 3, 3), QTime(12, 0))) : QVariant();
        Exec("update ORDERS set ORD_PAID = :Paid where ORD_NO = 500", {{"Paid", paid}});
        if (c.Unlock)
            Rights << CourseWindowRight::Unlock;
        int entriesAfterDelete = -1;
        Runner.Queue([&](QDialog* d) {
            TOrdWindowForm* f = Form(d);
            EXPECT_EQ(f->Locked(), c.Closed);
            if (c.Unlock)
                f->UnlockItemClick();
            f->LeftPC->setCurrentWidget(f->NoteTS);
            f->RefreshNotes();
            f->NoteG->selectRow(0);
            f->UpdNoteClick(); // 701, the latest
            if (c.Unlock) {
                f->InsNoteClick();
                f->NoteG->selectRow(f->NoteG->model()->rowCount() - 1); // 702, the oldest
                Dialogs_.QueueAnswer(QMessageBox::Yes);
                f->DelNoteClick();
                entriesAfterDelete = f->NoteG->model()->rowCount();
                // The entry went with its values.
                EXPECT_EQ(Count("select COUNT(*) from ORDPAS where OPA_NOTE_NO = 702"), 0);
                Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without storing the course
            }
            (c.Closed ? f->CancelBtn : f->OKBtn)->click();
            return 0;
        });
        Dialogs_.Clear();
        EXPECT_FALSE(OpenRecordWindow(RecordForm::Orv, 500));
        EXPECT_TRUE(Dialogs_.AllAnswersUsed());
        EXPECT_EQ(Count("select COUNT(*) from NOTES where NOTE_NO = 701 and NOTE_TITLE = "
                        "'Исправлено'"),
                  1);
        EXPECT_EQ(Count("select COUNT(*) from ORDPAS where OPA_NOTE_NO = 701 and OPA_PAS_TEXT = "
                        "'новое'"),
                  1);
        EXPECT_EQ(Count("select COUNT(*) from NOTES where NOTE_NO = 703"), c.Unlock ? 1 : 0);
        // The deletion was confirmed in the list: the window's Cancel does not bring it back.
        if (c.Unlock) {
            EXPECT_EQ(entriesAfterDelete, 2);
        }
        EXPECT_EQ(Count("select COUNT(*) from NOTES where NOTE_NO = 702"), c.Unlock ? 0 : 1);
        EXPECT_EQ(Count("select COUNT(*) from ORDPAS where OPA_NOTE_NO = 702"), c.Unlock ? 0 : 1);
        // The course itself is as it was: the unlocking was left.
        EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 500 and ORD_PAID is null"),
                  c.Closed ? 0 : 1);
        EXPECT_EQ(Count("select COUNT(*) from USERS where USE_ORD_NO_RUN <> 0"), 0);
        Rights.remove(CourseWindowRight::Unlock);
    }
    RegisterRecordOpener(RecordForm::OrvNote, previous);
    SetUdiDM(nullptr);
}

namespace {

// The card entry editor as a stand-in for the one of the records module: opened through the
// protocol with the database, as the real one is, it stores a new entry `noteNo` of the course
// handed over (or touches the title of an existing one) and is confirmed with OK.
TRecordOpener StoringEntryEditor(TQuery& notes, TScriptedModalRunner& runner, double noteNo)
{
    notes.SetSql(QStringLiteral("select * from NOTES where NOTE_NO = :UdiNo"));
    return [&notes, &runner, noteNo](double key) {
        runner.Queue([&notes, noteNo, key](QDialog* d) {
            if (key == 0) {
                notes.FieldByName(QStringLiteral("NOTE_NO")).SetAsFloat(noteNo);
                notes.FieldByName(QStringLiteral("NOTE_ORD_NO")).SetAsFloat(UdiDM()->NewOrdNo);
                notes.FieldByName(QStringLiteral("NOTE_PER_NO")).SetAsFloat(UdiDM()->NewPerNo);
                notes.FieldByName(QStringLiteral("NOTE_DATE"))
                    .SetValue(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
            }
            notes.FieldByName(QStringLiteral("NOTE_TITLE")).SetAsString(QStringLiteral("Осмотр"));
            static_cast<TEditorForm*>(d)->done(1);
            return 0;
        });
        return key == 0 ? InsertViaForm(notes, nullptr, QString(), QStringLiteral("NOTE_NO"),
                                        EditorOf<TEditorForm>(), notes.Database())
                        : UpdateViaFormKey(notes, nullptr, notes.Database(),
                                           QStringLiteral("NOTE_NO"), EditorOf<TEditorForm>(), key);
    };
}

// The course's stored totals against its stored lines: empty when they agree, else the columns
// that differ with both values.
QString TotalsAgainstLines(double ordNo)
{
    const QVariantMap key{{QStringLiteral("No"), ordNo}};
    const struct
    {
        const char* Column;
        const char* Lines;
    } totals[] = {
        {"ORD_TOTAL_PRC_ALL",
         "select SUM(OJB_JOB_PRC*OJB_JOB_QNT) from ORDJOB where OJB_ORD_NO = :No"},
        {"ORD_TOTAL_PAY_ALL",
         "select SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO) from ORDJOB where OJB_ORD_NO = :No"},
        {"ORD_TOTAL_PRICE", "select SUM(OJB_JOB_PRC*OJB_JOB_QNT) from ORDJOB where OJB_ORD_NO = "
                            ":No and OJB_DATE is not null"},
        {"ORD_TOTAL_PAY", "select SUM(OJB_JOB_PRC*OJB_JOB_QNT*OJB_JOB_KO) from ORDJOB where "
                          "OJB_ORD_NO = :No and OJB_DATE is not null"},
        {"ORD_STFS_PRICE",
         "select SUM(OSF_STF_PRC*OSF_STF_KRE) from ORDSTF where OSF_ORD_NO = :No"}};
    QStringList differ;
    for (const auto& t : totals) {
        const double stored = SelectFloat(
            QStringLiteral("select %1 from ORDERS where ORD_NO = :No").arg(QLatin1String(t.Column)),
            key);
        const double lines = SelectFloat(QLatin1String(t.Lines), key);
        if (std::abs(stored - lines) > 0.005)
            differ << QStringLiteral("%1 %2, lines %3")
                          .arg(QLatin1String(t.Column))
                          .arg(stored)
                          .arg(lines);
    }
    return differ.join(QStringLiteral("; "));
}

} // namespace

// A stored course: a service added, a card entry stored by its editor (whose OK stores the
// course's work so far), another service added, then the course left without storing. The stored
// totals count the stored lines at every moment: right after the entry's store (what a program
// killed then leaves) and after the Cancel, which takes back the later service alone.
TEST_P(OrdWindowTest, AStoredCoursesTotalsCountItsStoredLinesAfterAChildsStore)
{
    TUdiDM udi(Db(), nullptr);
    SetUdiDM(&udi);
    TQuery notes(Db());
    const TRecordOpener previous =
        RegisterRecordOpener(RecordForm::OrvNote, StoringEntryEditor(notes, Runner, 703));
    const int withA =
        Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 500 and OJB_JOB_NO = 201");
    QString afterEntry = QStringLiteral("not reached");
    Runner.Queue([&](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        EnterCode(f, "A");
        EXPECT_TRUE(f->AddByCodesClick());
        f->LeftPC->setCurrentWidget(f->NoteTS);
        f->InsNoteClick();
        afterEntry = TotalsAgainstLines(500);
        EnterCode(f, "B");
        EXPECT_TRUE(f->AddByCodesClick());
        Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
        f->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Orv, 500));
    RegisterRecordOpener(RecordForm::OrvNote, previous);
    SetUdiDM(nullptr);
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    EXPECT_EQ(Count("select COUNT(*) from NOTES where NOTE_NO = 703 and NOTE_ORD_NO = 500"), 1);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 500 and OJB_JOB_NO = 201"),
              withA + 1);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 500 and OJB_JOB_NO = 202"), 1);
    EXPECT_EQ(afterEntry, QString());
    EXPECT_EQ(TotalsAgainstLines(500), QString());
    EXPECT_GT(Number("select ORD_TOTAL_PRC_ALL from ORDERS where ORD_NO = 500"), 0);
}

// An entry deleted in the course window's list, the user having confirmed it, stays deleted
// whatever the course does next: a new course's Cancel (which then leaves nothing of the course,
// no entry holding its row) as a stored one's.
TEST_P(OrdWindowTest, ACardEntryDeletedInTheCourseWindowStaysDeletedAfterItsCancel)
{
    TUdiDM udi(Db(), nullptr);
    SetUdiDM(&udi);
    TQuery notes(Db());
    const TRecordOpener previous =
        RegisterRecordOpener(RecordForm::OrvNote, StoringEntryEditor(notes, Runner, 703));
    for (const bool isNew : {true, false}) {
        SCOPED_TRACE(isNew ? "new course" : "stored course");
        Exec("delete from NOTES");
        if (isNew)
            HandOver();
        double key = 0;
        Runner.Queue([&](QDialog* d) {
            TOrdWindowForm* f = Form(d);
            key = Dm->OrdNo();
            f->LeftPC->setCurrentWidget(f->NoteTS);
            f->InsNoteClick(); // stored by its editor
            EnterCode(f, "A");
            EXPECT_TRUE(f->AddByCodesClick());
            f->RefreshNotes();
            EXPECT_EQ(f->NoteG->model()->rowCount(), 1);
            f->NoteG->selectRow(0);
            Dialogs_.QueueAnswer(QMessageBox::Yes); // "Удалить запись в карте?"
            f->DelNoteClick();
            EXPECT_EQ(f->NoteG->model()->rowCount(), 0);
            Dialogs_.QueueAnswer(QMessageBox::Yes); // "Выйти без сохранения изменений?"
            f->CancelBtn->click();
            return 0;
        });
        EXPECT_FALSE(OpenRecordWindow(RecordForm::Orv, isNew ? 0 : 500));
        EXPECT_TRUE(Dialogs_.AllAnswersUsed());
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_EQ(Count("select COUNT(*) from NOTES where NOTE_NO = 703"), 0);
        EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No", {{"No", key}}),
                  isNew ? 0 : 1);
        if (isNew) {
            EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No", {{"No", key}}),
                      0);
        }
        if (!isNew) {
            EXPECT_EQ(TotalsAgainstLines(key), QString());
        }
    }
    RegisterRecordOpener(RecordForm::OrvNote, previous);
    SetUdiDM(nullptr);
}

// A course opened for viewing because another workstation holds it: its card entries are listed,
// and none is added, opened for a change or deleted, by button, menu, key or double click.
TEST_P(OrdWindowTest, ACourseAnotherWorkstationHoldsShowsItsCardEntriesOnly)
{
    TUdiDM udi(Db(), nullptr);
    SetUdiDM(&udi);
    int opened = 0;
    const TRecordOpener previous = RegisterRecordOpener(RecordForm::OrvNote, [&opened](double) {
        ++opened;
        return true;
    });
    Exec("insert into NOTES (NOTE_NO, NOTE_ORD_NO, NOTE_PER_NO, NOTE_TITLE, NOTE_DATE) values "
         "(701, 500, 61, 'Осмотр', :D)",
         {{"D", QDateTime(QDate(2026, 3, 3), QTime(10, 0))}});
    ASSERT_TRUE(TakeOrderLock(*Db(), 2, 500)); // on a workstation still connected
    Runner.Queue([this](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        EXPECT_TRUE(f->Locked());
        f->LeftPC->setCurrentWidget(f->NoteTS);
        f->RefreshNotes();
        EXPECT_EQ(f->NoteG->model()->rowCount(), 1);
        f->NoteG->selectRow(0);
        for (const char* a : {"NoteInsItem", "NoteUpdItem", "NoteDelItem"})
            EXPECT_FALSE(f->Action(QLatin1String(a))->isEnabled()) << a;
        for (QPushButton* b : {f->NoteAddBtn, f->NoteUpdBtn, f->NoteDelBtn})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        Dialogs_.QueueAnswer(QMessageBox::Yes); // were the delete asked
        f->InsNoteClick();
        f->UpdNoteClick();
        Q_EMIT f->NoteG->doubleClicked(f->NoteG->model()->index(0, 0));
        f->DelNoteClick();
        EXPECT_FALSE(Dialogs_.AllAnswersUsed());
        Dialogs_.Clear();
        f->CancelBtn->click();
        return 0;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
    RegisterRecordOpener(RecordForm::OrvNote, previous);
    SetUdiDM(nullptr);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(Count("select COUNT(*) from NOTES where NOTE_NO = 701"), 1);
    EXPECT_EQ(OrderLockHolder(*Db(), 500), 2);
}

// A course opened from inside another editor's transaction (an organisation card's invoice within
// a payment editor): the course's OK stores that transaction with its own, and the caller may
// then end with Cancel. The course is free afterwards; its lock does not come back with the
// caller's rollback.
TEST_P(OrdWindowTest, ACourseOpenedInsideAnotherEditorIsFreeAfterItsCallersCancel)
{
    for (const bool courseOk : {true, false}) {
        SCOPED_TRACE(courseOk ? "course OK" : "course Cancel");
        Exec("update ORDERS set ORD_DOC3_NO = null where ORD_NO = 500");
        ASSERT_TRUE(Db()->StartTransaction());
        Runner.Queue([&](QDialog* d) {
            TOrdWindowForm* f = Form(d);
            EXPECT_EQ(OrderLockHolder(*Db(), 500), 1);
            f->ApplyDoc(2, 63);
            if (courseOk) {
                f->OKBtn->click();
            } else {
                Dialogs_.QueueAnswer(QMessageBox::Yes);
                f->CancelBtn->click();
            }
            return 0;
        });
        EXPECT_EQ(OpenRecordWindow(RecordForm::Orv, 500), courseOk);
        ASSERT_TRUE(Db()->InTransaction());
        Db()->Rollback(); // the caller's Cancel
        EXPECT_EQ(Count("select COUNT(*) from USERS where USE_ORD_NO_RUN <> 0"), 0);
        EXPECT_EQ(OrderLockHolder(*Db(), 500), 0);
        EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_DOC3_NO = 63"), courseOk ? 1 : 0);
    }
}

// The text beside the card entries is the current entry's: corrected through "Изменить...", it
// shows the new text at once; a deleted entry's text goes with it.
TEST_P(OrdWindowTest, TheEntryTextBesideTheListFollowsTheEntry)
{
    TUdiDM udi(Db(), nullptr);
    SetUdiDM(&udi);
    const TRecordOpener previous = RegisterRecordOpener(RecordForm::OrvNote, [](double key) {
        Exec("update NOTES set NOTE_TEXT = :T where NOTE_NO = :No",
             {{"T", QByteArray("исправлено")}, {"No", key}});
        return true;
    });
    Exec("insert into NOTES (NOTE_NO, NOTE_ORD_NO, NOTE_PER_NO, NOTE_TITLE, NOTE_DATE, NOTE_TEXT) "
         "values (701, 500, 61, 'Осмотр', :D, :T)",
         {{"D", QDateTime(QDate(2026, 3, 3), QTime(10, 0))}, {"T", QByteArray("первое")}});
    Runner.Queue([&](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        f->LeftPC->setCurrentWidget(f->NoteTS);
        f->RefreshNotes();
        EXPECT_EQ(f->NoteTextM->toPlainText(), QStringLiteral("первое"));
        f->NoteG->selectRow(0);
        f->UpdNoteClick();
        EXPECT_EQ(f->NoteTextM->toPlainText(), QStringLiteral("исправлено"));
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->DelNoteClick();
        EXPECT_EQ(f->NoteTextM->toPlainText(), QString());
        Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without storing the course
        f->CancelBtn->click();
        return 0;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
    RegisterRecordOpener(RecordForm::OrvNote, previous);
    SetUdiDM(nullptr);
}

// Right 100091 stamps a service line's materials after "Изменить", also when the line editor was
// left without a change: the stamp is stored with the course on OK.
TEST_P(OrdWindowTest, TheStampAfterAServiceEditIsStoredWithTheCourse)
{
    Rights << CourseWindowRight::AutoStamp;
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE, "
         "OSF_WAR_NO) values (1, 500, 2, 401, 1, 3), (2, 500, 2, 402, 2, 3)");
    Runner.Queue([&](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        f->SetWriteOffStore(4);
        EXPECT_TRUE(Dm->TabJobQuery().Locate(QStringLiteral("OJB_NO"), 2));
        Runner.Queue([](QDialog*) { return 2; }); // the line editor, left unchanged
        f->UpdJobClick();
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Orv, 500));
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = 2 and OSF_WAR_NO = 4"), 2);
}

// A service programme's course opens no service line editor: its button, its menu item (Enter)
// and a double click on a line alike.
TEST_P(OrdWindowTest, AProgrammesCourseOpensNoServiceLineEditor)
{
    Exec("update ORDERS set ORD_ENC_NO = 80 where ORD_NO = 500");
    Runner.Queue([this](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        EXPECT_FALSE(f->JobUpdBtn->isEnabled());
        EXPECT_FALSE(f->Action(QStringLiteral("JobUpdItem"))->isEnabled());
        EXPECT_TRUE(f->EncJobsBtn->isEnabled());
        const int shown = Runner.Shown();
        Q_EMIT f->JobG->doubleClicked(f->JobG->model()->index(0, 0));
        EXPECT_EQ(Runner.Shown(), shown);
        return 2;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
    EXPECT_TRUE(Runner.AllUsed());
}

// "Фон параграфа" asks under its own title; the program's title is back afterwards.
TEST_P(OrdWindowTest, TheParagraphBackgroundQuestionHasItsOwnTitle)
{
    const QString appTitle = AppTitle;
    QStringList titles;
    Runner.Queue([&](QDialog* d) {
        TTitledDialogs dialogs;
        dialogs.QueueAnswer(QMessageBox::Cancel);
        Form(d)->ParagraphBackgroundClick();
        titles = dialogs.Titles;
        return 2;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
    EXPECT_EQ(titles, QStringList{QStringLiteral("Фон параграфа")});
    EXPECT_EQ(AppTitle, appTitle);
}

TEST_P(OrdWindowTest, CancelOrUnchangedOkOfANewCourseLeavesNothing)
{
    // Cancel after lines and a diagnosis; OK without any change.
    for (const bool cancel : {true, false}) {
        HandOver();
        Runner.Queue([&](QDialog* d) {
            TOrdWindowForm* f = Form(d);
            if (cancel) {
                f->ApplyDoc(1, 62);
                EnterCode(f, "A");
                EXPECT_TRUE(f->AddByCodesClick());
                Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_OBJ_NO) values "
                     "(900, :No, 301, 0)",
                     {{"No", Dm->OrdNo()}});
                Exec("insert into NOTES (NOTE_NO, NOTE_ORD_NO, NOTE_PER_NO) values (901, :No, 61)",
                     {{"No", Dm->OrdNo()}});
                f->CancelBtn->click();
            } else {
                f->OKBtn->click();
            }
            return 0;
        });
        if (cancel)
            Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without storing
        EXPECT_FALSE(OpenRecordWindow(RecordForm::Orv, 0)) << cancel;
        EXPECT_EQ(Count("select COUNT(*) from ORDERS"), 1) << cancel;
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO <> 500"), 0) << cancel;
        EXPECT_EQ(Count("select COUNT(*) from ORDDIA"), 0) << cancel;
        EXPECT_EQ(Count("select COUNT(*) from NOTES"), 0) << cancel;
        EXPECT_EQ(Count("select COUNT(*) from USERS where USE_ORD_NO_RUN <> 0"), 0) << cancel;
    }
}

// A new course in which an inner editor stored a line (the material line editor, opened with
// the database, stores the course's work so far with its line): the course's Cancel still leaves
// nothing of it, lines written before and after that store included.
TEST_P(OrdWindowTest, ANewCoursesCancelAfterAnInnerStoreLeavesNothing)
{
    HandOver();
    TOrdsDM::Editors().Stf = [this] {
        Runner.Queue([this](QDialog* d) {
            TQuery& udi = Dm->UdiStfQuery();
            udi.FieldByName(QStringLiteral("OSF_ORD_NO")).SetAsFloat(Dm->OrdNo());
            udi.FieldByName(QStringLiteral("OSF_STF_NO")).SetAsFloat(402);
            udi.FieldByName(QStringLiteral("OSF_STF_KRE")).SetAsFloat(1);
            static_cast<TEditorForm*>(d)->done(1);
            return 0;
        });
        return std::make_unique<TEditorForm>();
    };
    double key = 0;
    Runner.Queue([&](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        key = Dm->OrdNo();
        f->ApplyDoc(1, 62);
        EnterCode(f, "A");
        EXPECT_TRUE(f->AddByCodesClick());
        EXPECT_TRUE(Dm->InsOsf());
        EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_ORD_NO = :No", {{"No", key}}), 1);
        EnterCode(f, "B");
        EXPECT_TRUE(f->AddByCodesClick());
        f->CancelBtn->click();
        return 0;
    });
    Dialogs_.QueueAnswer(QMessageBox::Yes); // leave without storing
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Orv, 0));
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No", {{"No", key}}), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No", {{"No", key}}), 0);
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_ORD_NO = :No", {{"No", key}}), 0);
    EXPECT_EQ(Count("select COUNT(*) from USERS where USE_ORD_NO_RUN <> 0"), 0);
}

TEST_P(OrdWindowTest, CloseBoxStoresAStoredCourseWithItsUpdateRowButDiscardsForAReader)
{
    Rights << CourseAudit::OrdUpdate;
    Runner.Queue([](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        EXPECT_FALSE(f->CancelBtn->isVisibleTo(f));
        f->TitleE->setText(QStringLiteral("Новый титул"));
        f->close();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Orv, 500));
    EXPECT_EQ(Str("select ORD_TITLE from ORDERS where ORD_NO = 500"),
              QStringLiteral("Новый титул"));
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105016"), 1);

    // Right 100035: the course opens locked, OK disabled, the close box discards.
    Rights << CourseWindowRight::ReadOnly;
    Runner.Queue([this](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        EXPECT_TRUE(f->Locked());
        EXPECT_FALSE(f->OKBtn->isEnabled());
        EXPECT_FALSE(f->JobDelBtn->isEnabled());
        Dm->SetOrdValue(QStringLiteral("ORD_TITLE"), QStringLiteral("Чужой"));
        f->close();
        return 0;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Orv, 500));
    EXPECT_EQ(Str("select ORD_TITLE from ORDERS where ORD_NO = 500"),
              QStringLiteral("Новый титул"));
}

// An OK refused for an empty required field leaves the window open, and the close box then still
// stores the course by its own rule rather than closing it as if a button had.
TEST_P(OrdWindowTest, AnOkRefusedForARequiredFieldLeavesTheCloseBoxItsRule)
{
    Rights << CourseAudit::OrdUpdate;
    Runner.Queue([this](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        f->TitleE->setText(QStringLiteral("Новый титул"));
        const QString doctor = f->DocE[0]->text();
        f->DocE[0]->clear();
        f->OKBtn->click();
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("подчеркнутые")));
        f->DocE[0]->setText(doctor);
        QTest::keyClick(f, Qt::Key_Escape);
        EXPECT_FALSE(f->isVisible());
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Orv, 500));
    EXPECT_EQ(Str("select ORD_TITLE from ORDERS where ORD_NO = 500"),
              QStringLiteral("Новый титул"));
    // One change row: the refused OK wrote none.
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105016"), 1);
}

// A closed course opened for reading has a button to close it, which stores nothing.
TEST_P(OrdWindowTest, AClosedCourseOpenedForReadingClosesByItsButton)
{
    Exec("update ORDERS set ORD_PAID = :D where ORD_NO = 500",
         {{"D", QDateTime(QDate(2026, 3, 3), QTime(0, 0))}});
    Rights << CourseAudit::OrdUpdate << CourseWindowRight::ReadOnly;
    bool shown = false;
    Runner.Queue([&shown](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        EXPECT_TRUE(f->Locked());
        shown = f->CancelBtn->isVisibleTo(f) && f->CancelBtn->isEnabled();
        f->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Orv, 500));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105016"), 0);
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
}

// Another workstation changes the course while its window is open here with a line added and not
// stored yet: it adds a line of its own and stores the course's totals, and may close the course
// with a payment. On PostgreSQL it works through a second connection; on SQLite this window's
// transaction holds the file's write lock, so the change comes through this connection. OK here is
// refused with the reason and the same window stays (no second copy of it); nothing of this
// window is stored behind the user: Escape or Cancel then leave with nothing of it written, OK
// again stores it over the other change, the totals counted anew.
TEST_P(OrdWindowTest, ACourseChangedElsewhereKeepsItsOneWindowAndStoresNothingUnasked)
{
    enum class TThen { Escape, Cancel, OkAgain };
    const struct
    {
        const char* Name;
        bool Closed; // the other workstation's payment closed the course
        TThen Then;
    } cases[] = {{"closed elsewhere, Escape", true, TThen::Escape},
                 {"line elsewhere, Cancel", false, TThen::Cancel},
                 {"line elsewhere, OK again", false, TThen::OkAgain}};
    const bool pg = GetParam() == TEngine::PostgreSQL;
    Rights << CourseAudit::OrdUpdate;
    const QString refused = QStringLiteral("Запись изменена или удалена другим пользователем");
    // This window's own line: service 201, which no other line of the course has but lines 1
    // and 4; the other workstation's line is 900.
    const char* ownLines =
        "select COUNT(*) from ORDJOB where OJB_ORD_NO = 500 and OJB_JOB_NO = 201 "
        "and OJB_NO not in (1, 4)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TDatabase> other;
        if (pg)
            other = TestDb().OpenSecond(QStringLiteral("ord_other"));
        TDatabase* elsewhere = other ? other.get() : Db();
        const auto countElsewhere = [elsewhere](const char* sql) {
            TQuery q(elsewhere);
            q.SetSql(QLatin1String(sql));
            q.Open();
            return q.Fields(0).AsInteger();
        };
        Dialogs_.Clear();
        const int shownBefore = Runner.Shown();
        Runner.Queue([&](QDialog* d) {
            TOrdWindowForm* f = Form(d);
            EnterCode(f, "A");
            EXPECT_TRUE(f->AddByCodesClick());
            // The other workstation.
            TQuery q(elsewhere);
            q.SetSql(QStringLiteral(
                "insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_JOB_QNT, "
                "OJB_JOB_KO, OJB_JOB_PRC, OJB_TRF_NO, OJB_OBJ_NO) values (900, 500, 61, 204, 1, "
                "0.5, 450, 1, 0)"));
            q.ExecSql();
            StoreOrdTotals(elsewhere, 500);
            if (c.Closed) {
                q.SetSql(QStringLiteral("update ORDERS set ORD_PAID = :D where ORD_NO = 500"));
                q.SetParam(QStringLiteral("D"), QDateTime(QDate::currentDate(), QTime(0, 0)));
                q.ExecSql();
            }
            f->OKBtn->click();
            EXPECT_TRUE(f->isVisible()) << "the same window stays";
            EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(refused))
                << Dialogs_.ShownTexts().join(u'|').toStdString();
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
            if (other) {
                EXPECT_EQ(countElsewhere(ownLines), 0) << "nothing of this window is stored";
                EXPECT_EQ(countElsewhere("select COUNT(*) from LOG"), 0);
            }
            EXPECT_EQ(f->Locked(), c.Closed);
            EXPECT_EQ(f->OKBtn->isEnabled(), !c.Closed);
            EXPECT_TRUE(f->CancelBtn->isVisibleTo(f) && f->CancelBtn->isEnabled());
            switch (c.Then) {
            case TThen::Escape:
                Dialogs_.QueueAnswer(QMessageBox::No); // "Выйти без сохранения изменений?"
                QTest::keyClick(f, Qt::Key_Escape);
                EXPECT_TRUE(f->isVisible()) << "Escape asked and stored nothing";
                Dialogs_.QueueAnswer(QMessageBox::Yes);
                QTest::keyClick(f, Qt::Key_Escape);
                break;
            case TThen::Cancel:
                Dialogs_.QueueAnswer(QMessageBox::Yes);
                f->CancelBtn->click();
                break;
            case TThen::OkAgain:
                f->OKBtn->click();
                break;
            }
            EXPECT_FALSE(f->isVisible());
            return 0;
        });
        const bool stored = c.Then == TThen::OkAgain;
        EXPECT_EQ(OpenRecordWindow(RecordForm::Orv, 500), stored);
        EXPECT_EQ(Runner.Shown() - shownBefore, 1) << "no second copy of the window";
        EXPECT_TRUE(Runner.AllUsed());
        EXPECT_FALSE(Db()->InTransaction());
        EXPECT_EQ(Count(ownLines), stored ? 1 : 0);
        // The refused OK's change row went with its refusal: only the OK that stored has one.
        if (stored) {
            EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105016"), 1);
        } else {
            EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105032"), 0);
        }
        EXPECT_EQ(OrderLockHolder(*Db(), 500), 0);
        if (stored || other) {
            // The other workstation's line and closing stay; the totals count every line.
            EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 900"), 1);
            EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 500 and ORD_PAID is not "
                            "null"),
                      c.Closed ? 1 : 0);
            const double total = Number("select ORD_TOTAL_PRC_ALL from ORDERS where ORD_NO = 500");
            EXPECT_DOUBLE_EQ(total, StoreOrdTotals(Db(), 500).TotalPrcAll);
        }
        // The next case starts from the seeded course with the totals of its lines (the other
        // workstation's line makes the totals it stores differ from those this window read).
        Exec("delete from ORDJOB where OJB_NO > 4");
        Exec("delete from LOG");
        Exec("update ORDERS set ORD_PAID = null where ORD_NO = 500");
        StoreOrdTotals(Db(), 500);
    }
}

TEST_P(OrdWindowTest, WindowGuards)
{
    // A closed course opens locked without a message; 100098 keeps the material commands, and
    // 100018 unlocks the course.
    Exec("update ORDERS set ORD_PAID = :D where ORD_NO = 500",
         {{"D", QDateTime(QDate(2026, 3, 3), QTime(0, 0))}});
    Rights << CourseWindowRight::StfsInLocked << CourseWindowRight::Unlock;
    Runner.Queue([this](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        EXPECT_TRUE(f->Locked());
        EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
        EXPECT_FALSE(f->JobAddBtn->isEnabled());
        EXPECT_FALSE(f->CodeInsBtn->isEnabled());
        EXPECT_TRUE(f->StfAddBtn->isEnabled());
        EXPECT_TRUE(f->WriteBtn->isEnabled());
        EXPECT_TRUE(f->DiaG->isEnabled());
        EXPECT_TRUE(f->Action(QStringLiteral("UnlockItem"))->isEnabled());
        f->UnlockItemClick();
        EXPECT_FALSE(f->Locked());
        EXPECT_TRUE(f->JobAddBtn->isEnabled());
        EXPECT_TRUE(f->CheckBtn->isEnabled());
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Orv, 500));
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 500 and ORD_PAID is null"), 1);

    // A course started before today, for a holder of 100066, opens locked with the restriction.
    Rights = {CourseWindowRight::NoBackdatedEdit};
    Runner.Queue([](QDialog* d) {
        EXPECT_TRUE(Form(d)->Locked());
        EXPECT_FALSE(Form(d)->StrtBtn->isEnabled());
        return 2;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(
        QStringLiteral("Ограничение доступа: /#100066 Запрет исправлять счета задним числом/")));

    // Another user took the lock after the opener's check: the course opens locked.
    Rights.clear();
    ASSERT_TRUE(TakeOrderLock(*Db(), 2, 500)); // on a workstation still connected
    Runner.Queue([](QDialog* d) {
        EXPECT_TRUE(Form(d)->Locked());
        return 2;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
    EXPECT_EQ(OrderLockHolder(*Db(), 500), 2); // the other user's lock stays
}

TEST_P(OrdWindowTest, APaidCourseRefusesEveryLineWhateverTheSwitches)
{
    // The switches that keep lines of a paid call are the call card's own.
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE) values "
         "(1, 500, 1, 402, 1)");
    Exec("update ORDERS set ORD_PAID = :D where ORD_NO = 500",
         {{"D", QDateTime(QDate(2026, 3, 3), QTime(0, 0))}});
    IniFile().Parse(QStringLiteral("[ЛЕЧЕНИЯ]\nИсправлять диагнозы в оплаченном=Да\n"
                                   "Исправлять услуги в оплаченном=Да\n"
                                   "Исправлять материалы  в оплаченном=Да\n"));
    Runner.Queue([this](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        EXPECT_FALSE(f->OKBtn->isEnabled());
        for (QTableView* g : {f->DiaG, f->JobG, f->StfG})
            EXPECT_EQ(g->contextMenuPolicy(), Qt::NoContextMenu);
        EXPECT_FALSE(Dm->PaidLinesAllowed().Any());
        f->LeftPC->setCurrentWidget(f->StfTS);
        EXPECT_TRUE(Dm->TabStfQuery().Locate(QStringLiteral("OSF_NO"), 1));
        f->DelStfsClick();
        f->InsNormsAllClick();
        EXPECT_TRUE(Dm->TabJobQuery().Locate(QStringLiteral("OJB_NO"), 1));
        f->DelJobsClick();
        EXPECT_EQ(Dm->InsOjbLine(201, 1, 1, QDate()), 0);
        return 2;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Orv, 500));
    EXPECT_EQ(Count("select COUNT(*) from ORDSTF"), 1);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB"), 4);
    EXPECT_TRUE(
        Dialogs_.ShownTexts().contains(QStringLiteral("Счет закрыт, его строки изменять нельзя.")));
}

TEST_P(OrdWindowTest, AWindowOnTheBaseKeepsItsOwnControlsInALockedCourse)
{
    Exec("update ORDERS set ORD_PAID = :D where ORD_NO = 500",
         {{"D", QDateTime(QDate(2026, 3, 3), QTime(0, 0))}});
    TOrdWindowParams p = TOrvForm::Params();
    p.LockedEnabled = {QStringLiteral("NoteSearchBtn"), QStringLiteral("DiaPrintBtn")};
    p.HiddenActions << QStringLiteral("StfGiveItem");
    Dm->OpenCourse(500);
    TOrdWindowForm f(p);
    f.Tag = 2;
    f.setAttribute(Qt::WA_DontShowOnScreen);
    f.show();
    EXPECT_TRUE(f.Locked());
    EXPECT_TRUE(f.NoteSearchBtn->isEnabled());
    EXPECT_TRUE(f.DiaPrintBtn->isEnabled());
    EXPECT_FALSE(f.DiaAddBtn->isEnabled());
    EXPECT_FALSE(f.Action(QStringLiteral("StfGiveItem"))->isVisible());
    EXPECT_FALSE(f.ProfileP->isVisibleTo(&f) && !p.ShowProfile);
    f.done(2);
}

TEST_P(OrdWindowTest, NewBackdatedCourseStartsNowUnder100065)
{
    Rights << CourseWindowRight::NoBackdatedNew;
    HandOver();
    CardCourseHandOver().Start = QDateTime(QDate(2020, 1, 1), QTime(8, 0));
    Runner.Queue([this](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        EXPECT_EQ(Dm->UdiQuery().FieldByName(QStringLiteral("ORD_STRT")).AsDateTime().date(),
                  ServerNow().date());
        EXPECT_FALSE(f->StrtBtn->isEnabled());
        EXPECT_FALSE(f->DoneDateBtn->isEnabled());
        return 2;
    });
    OpenRecordWindow(RecordForm::Orv, 0);
}

TEST_P(OrdWindowTest, LineCommands)
{
    Rights << CourseAudit::OjbDelete << CourseAudit::OsfDelete;
    // Material lines: two of line 2 (its norms), one of line 1.
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE, OSF_WAR_NO, "
         "OSF_PAR_NO) values (1, 500, 2, 401, 1, 3, 77), (2, 500, 2, 402, 2, 3, 77), "
         "(3, 500, 1, 402, 1, 3, 77)");
    Exec("update ORDJOB set OJB_CHECK = 2 where OJB_NO = 3"); // any non-zero mark is verified
    QList<TServiceSetRow> picked;
    RegisterServiceSetPicker([&picked](const TServiceSetRequest& r, QList<TServiceSetRow>& rows) {
        EXPECT_EQ(r.TariffNo, 1);
        rows = picked;
        return true;
    });
    Runner.Queue([&](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        TQuery& jobs = Dm->TabJobQuery();

        // Services picked with an empty quantity or service add nothing.
        picked = {{QStringLiteral("A"), QString(), 0, 201},
                  {QStringLiteral("?"), QString(), 1, 0},
                  {QStringLiteral("B"), QString(), 2, 202}};
        f->AddJobsSetClick();
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 500"), 5);
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_JOB_NO = 202 and OJB_JOB_QNT = 2"),
                  1);

        // "Выполнить" without a selected line changes nothing, the current line included.
        f->RefreshJobs();
        jobs.Locate(QStringLiteral("OJB_NO"), 3);
        f->JobG->clearSelection();
        const int done = Count("select COUNT(*) from ORDJOB where OJB_DATE is not null");
        f->DoneJobsClick();
        EXPECT_TRUE(Line(3, "OJB_DATE").isNull());
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_DATE is not null"), done);
        // With a selection: every selected line, all of them.
        const double picked202 = Number("select OJB_NO from ORDJOB where OJB_JOB_NO = 202 and "
                                        "OJB_NO > 4");
        QList<int> rows;
        for (double k : {picked202, 3.0}) {
            jobs.Locate(QStringLiteral("OJB_NO"), k);
            rows << jobs.RecNo() - 1;
        }
        f->JobG->clearSelection();
        for (int r : rows)
            f->JobG->selectionModel()->select(f->JobG->model()->index(r, 0),
                                              QItemSelectionModel::Select |
                                                  QItemSelectionModel::Rows);
        f->DoneJobsClick();
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_DATE is not null"), done + 2);

        // Deleting lines 2 and 3 (verified): 2 goes with its materials, 3 stays with a message.
        jobs.Locate(QStringLiteral("OJB_NO"), 2);
        const int row2 = jobs.RecNo() - 1;
        jobs.Locate(QStringLiteral("OJB_NO"), 3);
        const int row3 = jobs.RecNo() - 1;
        SelectRows(f->JobG, {row2, row3});
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        Dialogs_.Clear();
        f->DelJobsClick();
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO in (2, 3)"), 1);
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 3"), 1);
        EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = 2"), 0);
        // The deletions write no change-log rows, even under the right that logs a line's
        // delete elsewhere.
        EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105032"), 0);
        EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(
            QStringLiteral("Услуга <Консультация/C> имеет признак верификации")));

        // The division moves every material line, also those the list hides, and clears batches.
        f->SetStfsByJob(true);
        f->ApplyDivision(4);
        EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_ORD_NO = 500 and OSF_WAR_NO = 4 and "
                        "OSF_PAR_NO = 0"),
                  Count("select COUNT(*) from ORDSTF where OSF_ORD_NO = 500"));
        EXPECT_EQ(f->WriteOffStore, 4);

        // "Удалить" of materials deletes the selected lines only, without change-log rows.
        f->SetStfsByJob(false);
        Dm->TabStfQuery().Locate(QStringLiteral("OSF_NO"), 3);
        f->StfG->clearSelection();
        Dialogs_.QueueAnswer(QMessageBox::Ok);
        f->DelStfsClick();
        EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_NO = 3"), 1);
        Dm->TabStfQuery().Locate(QStringLiteral("OSF_NO"), 3);
        SelectRows(f->StfG, {Dm->TabStfQuery().RecNo() - 1});
        Dialogs_.QueueAnswer(QMessageBox::Ok);
        f->DelStfsClick();
        EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_NO = 3"), 0);
        EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105037"), 0);
        // "Выдать на пациента": the consumed quantity issued to the client from the store.
        Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE) values "
             "(10, 500, 1, 402, 3)");
        f->RefreshStfs();
        f->StfG->clearSelection();
        Dm->TabStfQuery().Locate(QStringLiteral("OSF_NO"), 10);
        f->Action(QStringLiteral("StfGiveItem"))->trigger();
        EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_NO = 10 and OSF_STF_GIV = "
                        "OSF_STF_KRE and OSF_PAT_NO = 61 and OSF_WAR_NO = 4"),
                  1);
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Orv, 500));
}

TEST_P(OrdWindowTest, NoCurrentServiceMeansNoMaterials)
{
    Exec("delete from ORDJOB");
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE) values "
         "(1, 500, 0, 401, 1)");
    StoreOrdTotals(Db(), 500);
    Runner.Queue([this](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        f->SetStfsByJob(false);
        EXPECT_EQ(Dm->TabStfQuery().RecordCount(), 1);
        f->SetStfsByJob(true);
        EXPECT_EQ(Dm->TabStfQuery().RecordCount(), 0);
        return 2;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
}

class TFailingOrdsDM : public TOrdsDM
{
public:
    using TOrdsDM::TOrdsDM;
    int Fail = 0;

protected:
    void AfterLinesRepriced() override
    {
        if (Fail > 0) {
            --Fail;
            throw EDatabaseError(QStringLiteral("repricing failed"));
        }
    }
};

TEST_P(OrdWindowTest, FailedRepricingRevertsTariffAndCurrency)
{
    Dm.reset();
    auto failing = std::make_unique<TFailingOrdsDM>(Db());
    TFailingOrdsDM* dm = failing.get();
    Dm = std::move(failing);
    Runner.Queue([dm](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        dm->Fail = 1;
        f->CurrencyChosen(101);
        EXPECT_EQ(dm->OrdNumber(QStringLiteral("ORD_CRN_NO")), 100);
        EXPECT_EQ(f->CurCB->currentData().toDouble(), 100);
        EXPECT_EQ(dm->OrdNumber(QStringLiteral("ORD_TRF_NO")), 1);
        dm->Fail = 1;
        f->TariffChosen(2);
        EXPECT_EQ(dm->OrdNumber(QStringLiteral("ORD_TRF_NO")), 1);
        EXPECT_EQ(f->TrfCB->currentData().toDouble(), 1);
        return 2;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
    EXPECT_EQ(Number("select ORD_CRN_NO from ORDERS where ORD_NO = 500"), 100);
}

TEST_P(OrdWindowTest, CancelledPickersLeaveColumnAndNameAndPricesAreTheAdministrators)
{
    for (const bool admin : {false, true}) {
        IsAdmin = admin;
        Runner.Queue([this, admin](QDialog* d) {
            TOrdWindowForm* f = Form(d);
            EXPECT_EQ(f->Action(QStringLiteral("RefreshPricesItem"))->isEnabled(), admin);
            EXPECT_FALSE(f->Action(QStringLiteral("PrintSchemeItem"))->isVisible());
            const QString name = f->DocE[0]->text();
            f->ApplyDoc(1, 0);
            f->ApplyCabinet(0);
            f->ApplyDivision(0);
            f->ApplyOrg(0);
            EXPECT_EQ(f->DocE[0]->text(), name);
            EXPECT_EQ(Dm->OrdNumber(QStringLiteral("ORD_DOC1_NO")), 62);
            EXPECT_FALSE(f->Changed());
            return 2;
        });
        OpenRecordWindow(RecordForm::Orv, 500);
    }
}

// The specialists' boxes are narrower than a long name: as the course is shown and as a specialist
// is chosen, each shows the name's beginning, and the whole name as its tip.
TEST_P(OrdWindowTest, ALongSpecialistsNameShowsFromItsBeginning)
{
    const QString name = QStringLiteral("Константинопольская-Задунайская Александра Владимировна");
    Exec("update PERSONS set PER_FULL_NAME = :Name where PER_NO = 62", {{"Name", name}});
    Runner.Queue([&name](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        d->resize(1300, 700);
        QCoreApplication::processEvents();
        f->ApplyDoc(2, 62);
        for (QLineEdit* e : {f->DocE[0], f->DocE[1]}) {
            EXPECT_EQ(e->text(), name);
            EXPECT_LT(e->width(), e->fontMetrics().horizontalAdvance(name));
            EXPECT_EQ(e->cursorPosition(), 0);
            EXPECT_EQ(e->toolTip(), name);
        }
        return 2;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
}

TEST_P(OrdWindowTest, ProfileChangesTheTypeAndTemplateFillsTheText)
{
    QTemporaryDir dir;
    const QString rtf = dir.filePath(QStringLiteral("t.rtf"));
    {
        QFile f(rtf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1\\ansi Template text\\par}");
    }
    Runner.Queue([&](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        EXPECT_FALSE(f->OpenTemplateFile(dir.filePath(QStringLiteral("t.txt"))));
        EXPECT_TRUE(f->OpenTemplateFile(rtf));
        f->InsertJobsText();
        EXPECT_TRUE(f->TextM->toPlainText().contains(QStringLiteral("<A> Осмотр;")));
        f->ProfileCB->setCurrentIndex(f->ProfileCB->findData(103));
        Q_EMIT f->ProfileCB->activated(f->ProfileCB->currentIndex());
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Orv, 500));
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 500 and ORD_TYPE = 103 and "
                    "ORD_TEXT is not null"),
              1);
    EXPECT_EQ(CourseFormByType(103, QStringLiteral("KARVELIN")), QStringLiteral("TOrcForm"));
}

TEST_P(OrdWindowTest, ProgrammeServicesAndDiagnosisListPrintGoThroughTheirHooks)
{
    Exec("update ORDERS set ORD_ENC_NO = 80 where ORD_NO = 500");
    TProgrammeServicesRequest asked;
    RegisterProgrammeServicesPicker(
        [&asked](const TProgrammeServicesRequest& r, QList<TServiceSetRow>& rows) {
            asked = r;
            rows = {{QStringLiteral("A"), QString(), 2, 201}};
            return true;
        });
    QList<std::pair<double, double>> printed;
    RegisterDiagnosisListPrint([&printed](double perNo, double ordNo) {
        printed.append({perNo, ordNo});
    });
    Runner.Queue([](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        // A programme's course takes services only by the programme.
        EXPECT_TRUE(f->EncJobsBtn->isEnabled());
        EXPECT_FALSE(f->JobsSetBtn->isEnabled());
        EXPECT_FALSE(f->TrfCB->isEnabled());
        f->AddJobsByProgrammeClick();
        f->PrintDiasClick();
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Orv, 500));
    RegisterProgrammeServicesPicker(nullptr);
    RegisterDiagnosisListPrint(nullptr);
    EXPECT_EQ(asked.EncNo, 80);
    EXPECT_EQ(asked.PerNo, 61);
    EXPECT_EQ(asked.TariffNo, 1);
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 500 and OJB_JOB_NO = 201 and "
                    "OJB_JOB_QNT = 2"),
              1);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0], std::make_pair(61.0, 500.0));
}

KV_INSTANTIATE_ENGINES(OrdWindowTest);

// The wording a window on the base gives itself replaces the general window's.
TEST_P(OrdWindowTest, AWindowsOwnWordingReplacesTheGeneralOnes)
{
    TOrdWindowParams params;
    params.JobsByDiaOff = QStringLiteral("По стандарту");
    params.JobsByDiaOn = QStringLiteral("По стандарту: %1 %2");
    params.StfsByJobOff = QStringLiteral("По номенклатуре");
    params.JobsTabCaption = QStringLiteral("Работы, товары и услуги");
    params.JobsDoneAllQuestion = QStringLiteral("Отметить выполнение ВСЕХ товаров, работ, услуг?");
    params.ChangeLogWithoutKo = true;
    struct TWindow : TOrdWindowForm
    {
        using TOrdWindowForm::TOrdWindowForm;
    };
    HandOver();
    QString byDiaOff, byDiaOn, stfOff, tab, question;
    Runner.Queue([&](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        byDiaOff = f->JobsByDiaCB->text();
        stfOff = f->StfsByJobCB->text();
        tab = f->LeftPC->tabText(0);
        f->SetJobsByDia(true);
        byDiaOn = f->JobsByDiaCB->text();
        Dialogs_.QueueAnswer(QMessageBox::Cancel);
        f->DoneAllJobsClick();
        question = Dialogs_.ShownTexts().isEmpty() ? QString() : Dialogs_.ShownTexts().last();
        f->OKBtn->click();
        return 0;
    });
    OpenCourseWindow([&] { return std::unique_ptr<TEditorForm>(new TWindow(params)); }, 101, 0);
    EXPECT_EQ(byDiaOff, QStringLiteral("По стандарту"));
    EXPECT_EQ(byDiaOn, QStringLiteral("По стандарту:")); // no diagnosis line yet
    EXPECT_EQ(stfOff, QStringLiteral("По номенклатуре"));
    EXPECT_EQ(tab, QStringLiteral("Работы, товары и услуги"));
    EXPECT_EQ(question, QStringLiteral("Отметить выполнение ВСЕХ товаров, работ, услуг?"));
}

// Right 100091 stamps the norm materials of a service added through the picker: from the write-off
// page in the general window, from the course's division and room where a window says so, or not at
// all.
TEST_P(OrdWindowTest, TheAutoStampTakesTheStoreTheWindowNames)
{
    // The norms come with the service, and are stamped.
    Rights << CourseWindowRight::AutoStamp << CourseRights::AutoNorms;
    Exec("update ORDERS set ORD_DIV_NO = 4, ORD_CAB_NO = 7 where ORD_NO = 500");
    struct TWindow : TOrdWindowForm
    {
        using TOrdWindowForm::TOrdWindowForm;
    };
    const struct
    {
        TOrdWindowParams::TStamp Stamp;
        double Store; // -1: not stamped
    } cases[] = {{TOrdWindowParams::TStamp::Course, 4}, {TOrdWindowParams::TStamp::None, -1}};
    for (const auto& c : cases) {
        Exec("delete from ORDSTF where OSF_ORD_NO = 500");
        TOrdWindowParams params;
        params.Stamp = c.Stamp;
        double ojb = 0;
        RegisterServiceSetPicker([](const TServiceSetRequest&, QList<TServiceSetRow>& rows) {
            rows = {{QStringLiteral("B"), QString(), 1, 202}};
            return true;
        });
        Runner.Queue([&](QDialog* d) {
            TOrdWindowForm* f = Form(d);
            f->OsfCabCB->setChecked(true);
            f->AddJobsSetClick();
            ojb = Number("select MAX(OJB_NO) from ORDJOB where OJB_ORD_NO = 500");
            f->OKBtn->click();
            return 0;
        });
        OpenCourseWindow([&] { return std::unique_ptr<TEditorForm>(new TWindow(params)); }, 101,
                         500);
        const int lines =
            Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = :Ojb", {{"Ojb", ojb}});
        EXPECT_EQ(lines, 2) << int(c.Stamp);
        const int stamped = Count("select COUNT(*) from ORDSTF where OSF_OJB_NO = :Ojb and "
                                  "OSF_WAR_NO = 4 and OSF_CAB_NO = 7",
                                  {{"Ojb", ojb}});
        EXPECT_EQ(stamped, c.Store < 0 ? 0 : 2) << int(c.Stamp);
    }
}

// --- the client card's new course ----------------------------------------------------------------

TEST_P(OrdWindowTest, ANewCourseFromTheCardIsChargedAsThePrivateSettingsSay)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"OPTIONS", "PREFERENCES"}));
    Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO) values (1, 1)");
    TPreDM pre(Db());
    SetPreDM(&pre);
    Rights << CourseRights::AutoDone; // the added service is done: 1000 x KO 0.9 to pay
    Exec("update ORDERS set ORD_PAT_NO = 63 where ORD_NO = 500"); // the client's only course
    const struct
    {
        const char* Name;
        int Insert, Ask;
        QMessageBox::StandardButton Answer; // NoButton: no question expected
        bool Charged;
    } cases[] = {
        {"off", 0, 1, QMessageBox::NoButton, false},
        {"on, without the question", 1, 0, QMessageBox::NoButton, true},
        {"on, asked, Yes", 1, 1, QMessageBox::Yes, true},
        {"on, asked, No", 1, 1, QMessageBox::No, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("delete from PATSALDO");
        Exec("update OPTIONS set OPT_KRE_AUTO_INS = :Ins, OPT_KRE_AUTO_ASK = :Ask",
             {{"Ins", c.Insert}, {"Ask", c.Ask}});
        pre.LoadOpt();
        ProfileCode = QStringLiteral("KARVELIN"); // the general course window
        // The card's page: the courses above, the payments below.
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* courses = new TPatCardCourses(61, true, &page);
        auto* payments = new TPatCardPayments(61, true, &page);
        layout->addWidget(courses);
        layout->addWidget(payments);
        payments->InitRefreshPsa();
        QueueCourseOfServiceA();
        Dialogs_.Clear();
        if (c.Answer != QMessageBox::NoButton)
            Dialogs_.QueueAnswer(c.Answer);
        ASSERT_TRUE(courses->OrdInsertItemClick());
        const double key = NewKey();
        EXPECT_EQ(courses->CurrentCourse(), key);
        EXPECT_EQ(
            Dialogs_.ShownTexts().contains(
                QStringLiteral("Создать начисление по новому счету <%1> ?").arg(KeyText(key))),
            c.Answer != QMessageBox::NoButton);
        EXPECT_TRUE(Dialogs_.AllAnswersUsed());
        EXPECT_EQ(Count("select COUNT(*) from PATSALDO where PSA_ORD_NO = :No and PSA_PER_NO = 61 "
                        "and PSA_PAYT_TYPE = 'K' and PSA_SUM_KRE = 900 and PSA_SUM_DEB = 0 and "
                        "PSA_DOC_NO = 62 and PSA_CUR_NO_KRE = 100",
                        {{"No", key}}),
                  c.Charged ? 1 : 0);
        EXPECT_EQ(Count("select COUNT(*) from PATSALDO"), c.Charged ? 1 : 0);
        // The payments below and their balance show the charge at once.
        EXPECT_DOUBLE_EQ(payments->Balances().KreTot(), c.Charged ? 900 : 0);
        EXPECT_EQ(payments->TabPsaQuery().RecordCount(), c.Charged ? 1 : 0);
        Exec("delete from ORDJOB where OJB_ORD_NO = :No", {{"No", key}});
        Exec("delete from ORDERS where ORD_NO = :No", {{"No", key}});
    }
    ProfileCode.clear();
    SetPreDM(nullptr);
}

// The courses list may hide the new course (its filters, or another workstation's newer course):
// the charge goes to the key the window stored, never to the list's row.
TEST_P(OrdWindowTest, TheAutomaticChargeGoesToTheNewCourseWhateverTheListShows)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"OPTIONS", "PREFERENCES"}));
    Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_KRE_AUTO_INS, OPT_KRE_AUTO_ASK, "
         "OPT_DIV_NO) values (1, 1, 1, 1, 3)");
    Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (121, 'Скрытая'), (122, 'Карта')");
    TPreDM pre(Db());
    SetPreDM(&pre);
    pre.LoadOpt();
    Rights << CourseRights::AutoDone; // the added service is done: 1000 x KO 0.9 to pay
    TScriptedPickers pickers;
    // The client's older course: done, closed, tariff 2, cash, division 3.
    const auto oldCourse = [](const char* set) {
        Exec("update ORDERS set ORD_FINI = NULL, ORD_PAID = NULL, ORD_TRF_NO = 1, ORD_PMT_NO = "
             "120, ORD_DIV_NO = 0, ORD_PAT_NO = 61 where ORD_NO = 500");
        Exec(QByteArray("update ORDERS set ") + set + " where ORD_NO = 500");
    };
    const struct
    {
        const char* Name;
        const char* OldCourse; // what makes the filter show the old course
        double ClientPmt;      // PER_PMT_NO: the new course's payment method
        std::function<void(TPatCardCourses*)> Filter;
        int Right; // held for the case (0: none)
    } cases[] = {
        {"Выполненные", "ORD_FINI = ORD_STRT", 120,
         [](TPatCardCourses* c) { c->ByOrdFinCB->setChecked(true); }, 0},
        {"Оплаченные", "ORD_PAID = ORD_STRT", 120,
         [](TPatCardCourses* c) { c->ByOrdPaidCB->setChecked(true); }, 0},
        {"Тариф:", "ORD_TRF_NO = 2", 120,
         [&pickers](TPatCardCourses* c) {
             pickers.QueueOk({{QStringLiteral("TRF_NO"), 2},
                              {QStringLiteral("TRF_NAME"), QStringLiteral("Льготный")}});
             c->OrdTrfSelBtnClick();
         },
         0},
        {"ФО:", "ORD_PMT_NO = 120", 122,
         [&pickers](TPatCardCourses* c) {
             pickers.QueueOk({{QStringLiteral("PMT_NO"), 120},
                              {QStringLiteral("PMT_NAME"), QStringLiteral("Наличные")}});
             c->PmtSelBtnClick();
         },
         0},
        {"the user's division", "ORD_DIV_NO = 3", 120, [](TPatCardCourses*) {}, 100020},
        {"121 not to be seen", "ORD_PMT_NO = 120", 121, [](TPatCardCourses*) {}, 0},
        {"an empty list", "ORD_PAT_NO = 63", 120,
         [](TPatCardCourses* c) { c->ByOrdFinCB->setChecked(true); }, 0},
    };
    ProfileCode = QStringLiteral("KARVELIN"); // the general course window
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Exec("delete from PATSALDO");
        // An earlier operation of the client, of nothing, on the older course.
        Exec("insert into PATSALDO (PSA_NO, PSA_DATE, PSA_PER_NO, PSA_ORD_NO, PSA_PMT_NO, "
             "PSA_CUR_NO_KRE, PSA_CUR_NO_DEB, PSA_SUM_KRE, PSA_SUM_DEB, PSA_PAYT_TYPE) values "
             "(1, :D, 61, 500, 120, 100, 100, 0, 0, 'K')",
             {{"D", QDateTime(QDate(2026, 3, 2), QTime(0, 0))}});
        oldCourse(c.OldCourse);
        Exec("update PERSONS set PER_PMT_NO = :Pmt where PER_NO = 61", {{"Pmt", c.ClientPmt}});
        if (c.Right != 0)
            Rights << c.Right;
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* courses = new TPatCardCourses(61, true, &page);
        auto* payments = new TPatCardPayments(61, true, &page);
        layout->addWidget(courses);
        layout->addWidget(payments);
        c.Filter(courses);
        courses->InitRefreshOrd();
        payments->InitRefreshPsa();
        ASSERT_EQ(courses->TabQuery().RecordCount(), QByteArray(c.Name) == "an empty list" ? 0 : 1);
        QueueCourseOfServiceA();
        Dialogs_.Clear();
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        ASSERT_TRUE(courses->OrdInsertItemClick());
        const double key = NewKey();
        // Asked about, and charged on, its own number; the older course keeps its balance.
        EXPECT_TRUE(Dialogs_.ShownTexts().contains(
            QStringLiteral("Создать начисление по новому счету <%1> ?").arg(KeyText(key))));
        EXPECT_TRUE(Dialogs_.AllAnswersUsed());
        EXPECT_EQ(Count("select COUNT(*) from PATSALDO"), 2);
        EXPECT_EQ(Count("select COUNT(*) from PATSALDO where PSA_ORD_NO = :No and PSA_PER_NO = 61 "
                        "and PSA_PAYT_TYPE = 'K' and PSA_SUM_KRE = 900 and PSA_PMT_NO = :Pmt",
                        {{"No", key}, {"Pmt", c.ClientPmt}}),
                  1);
        EXPECT_EQ(Count("select COUNT(*) from PATSALDO where PSA_ORD_NO = 500"), 1);
        EXPECT_EQ(payments->SalRubE->text(), QStringLiteral("-900.00"));
        // The payments stand on the new charge (the "ФО:" filter, and 121 to a user who may not see
        // it, hide it).
        TQuery& psa = payments->TabPsaQuery();
        EXPECT_EQ(psa.FieldByName(QStringLiteral("PSA_ORD_NO")).AsFloat(),
                  c.ClientPmt == 120 ? key : 500);
        Exec("delete from ORDJOB where OJB_ORD_NO = :No", {{"No", key}});
        Exec("delete from ORDERS where ORD_NO = :No", {{"No", key}});
        Rights.remove(c.Right);
    }
    ProfileCode.clear();
    SetPreDM(nullptr);
}

TEST_P(OrdWindowTest, AClickOnACourseFiltersThePaymentsByIt)
{
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* courses = new TPatCardCourses(61, true, &page);
    auto* payments = new TPatCardPayments(61, true, &page);
    layout->addWidget(courses);
    layout->addWidget(payments);
    payments->InitRefreshPsa();
    ASSERT_TRUE(CardCoursesOf(&page).Available());
    ASSERT_FALSE(payments->ByOrdCB->isChecked());
    const QModelIndex first = courses->OrdsDBG->model()->index(0, 0);
    QTest::mouseClick(courses->OrdsDBG->viewport(), Qt::LeftButton, {},
                      courses->OrdsDBG->visualRect(first).center());
    EXPECT_TRUE(payments->ByOrdCB->isChecked());
    EXPECT_EQ(payments->ByOrdCB->text(), QStringLiteral("По счету 500"));
}

// --- coefficient and store of new lines ----------------------------------------------------------

TEST_P(OrdWindowTest, ANewCourseTakesTheClientsCoefficientAndZeroBillsNothing)
{
    const struct
    {
        const char* Stored; // PER_RATE_PAY
        double Ko;
        double Pay; // 1000 x KO, the added service done
    } cases[] = {{"0", 0, 0}, {nullptr, 1, 1000}, {"0.85", 0.85, 850}};
    Rights << CourseRights::AutoDone;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored ? c.Stored : "empty");
        Exec("update PERSONS set PER_RATE_PAY = :Ko where PER_NO = 61",
             {{"Ko", c.Stored ? QVariant(QString::fromLatin1(c.Stored).toDouble()) : QVariant()}});
        HandOver();
        double key = 0;
        Runner.Queue([&](QDialog* d) {
            TOrdWindowForm* f = Form(d);
            key = Dm->OrdNo();
            EXPECT_DOUBLE_EQ(f->KoE->text().toDouble(), c.Ko);
            f->ApplyDoc(1, 62);
            EnterCode(f, "A");
            EXPECT_TRUE(f->AddByCodesClick());
            f->OKBtn->click();
            return 0;
        });
        ASSERT_TRUE(OpenRecordWindow(RecordForm::Orv, 0));
        EXPECT_DOUBLE_EQ(
            Number("select ORD_ARGENCY_FACTOR from ORDERS where ORD_NO = :No", {{"No", key}}),
            c.Ko);
        EXPECT_DOUBLE_EQ(
            Number("select OJB_JOB_KO from ORDJOB where OJB_ORD_NO = :No", {{"No", key}}), c.Ko);
        EXPECT_DOUBLE_EQ(
            Number("select ORD_TOTAL_PAY from ORDERS where ORD_NO = :No", {{"No", key}}), c.Pay);
    }
}

TEST_P(OrdWindowTest, ANewMaterialLineOffersTheWriteOffStoresLots)
{
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (5, 'Склад 5')");
    // What a warehouse window last set is not the course's store.
    StockState().LineDefaults.CurrentStore = 5;
    TFakeLotPickers lots;
    lots.QueueCancel();
    lots.QueueCancel();
    Runner.Queue([&](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        f->LeftPC->setCurrentWidget(f->StfTS);
        f->SetWriteOffStore(4);
        // The material line editor: its store, and the lots it offers, are the write-off store's.
        Runner.Queue([&lots](QDialog* line) {
            auto* e = static_cast<TOrdStfForm*>(line);
            EXPECT_EQ(e->WarE->text(), QStringLiteral("Склад 4"));
            e->ParSelBtn->click();
            EXPECT_DOUBLE_EQ(lots.Requests().value(0).DivNo, 4);
            e->CancelBtn->click();
            return 0;
        });
        f->StfAddBtn->click();
        EXPECT_EQ(Dm->NewOsfWarNo, 0) << "the hand-over ends with the line";
        // "Изменить" on an empty list adds a line the same way.
        Exec("delete from ORDSTF");
        f->RefreshStfs();
        Runner.Queue([&lots](QDialog* line) {
            EXPECT_EQ(static_cast<TOrdStfForm*>(line)->WarE->text(), QStringLiteral("Склад 4"));
            static_cast<TOrdStfForm*>(line)->ParSelBtn->click();
            EXPECT_DOUBLE_EQ(lots.Requests().value(1).DivNo, 4);
            static_cast<TOrdStfForm*>(line)->CancelBtn->click();
            return 0;
        });
        f->StfUpdBtn->click();
        f->OKBtn->click();
        return 0;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
    EXPECT_EQ(lots.Requests().size(), 2);
    StockState().LineDefaults = TStockLineDefaults();
}

// --- "Экспорт в MS Excel" ------------------------------------------------------------------------

TEST_P(OrdWindowTest, TheServicesExportIntoTheInvoiceTemplateFromRow15)
{
    ASSERT_NO_FATAL_FAILURE(CreateTables({"OPTIONS", "PREFERENCES"}));
    TPreDM pre(Db());
    SetPreDM(&pre);
    QTemporaryDir dir;
    pre.TemplatesDir = dir.filePath(QStringLiteral("templates")) + u'/';
    QDir().mkpath(pre.TemplatesDir);
    QList<QUrl> opened;
    const TShellOpener previous = SetShellOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const QString out = dir.filePath(QStringLiteral("invoice.xlsx"));
    Runner.Queue([&](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        // Without the template the export says so and writes nothing.
        Dialogs_.Clear();
        Dialogs_.QueueFileName(out);
        f->ExcelBtn->click();
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(
            QStringLiteral("Не найден шаблон \"Счет Excel.xls\"")));
        EXPECT_FALSE(Dialogs_.AllAnswersUsed()) << "no file was asked for";
        // The clinic's template: its head stays, the services come from row 15.
        TExcelSheet templ;
        templ.SetCell(1, 1, QStringLiteral("Клиника \"Север\""));
        templ.SetCell(16, 2, QStringLiteral("подпись"));
        EXPECT_TRUE(templ.Save(pre.TemplatesDir + QStringLiteral("Счет Excel.xlsx"),
                               QStringLiteral("Sheet1")));
        f->Action(QStringLiteral("JobExcelItem"))->trigger();
        f->OKBtn->click();
        return 0;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
    SetShellOpener(previous);
    SetPreDM(nullptr);
    ASSERT_TRUE(QFileInfo::exists(out));
    EXPECT_EQ(opened.size(), 1);
    TSheetData data;
    QString error;
    ASSERT_TRUE(ReadSheet(out, QStringLiteral("Sheet1"), data, &error)) << error.toStdString();
    EXPECT_EQ(data.Cell(1, 1), QStringLiteral("Клиника \"Север\""));
    EXPECT_EQ(data.Cell(15, 1), QStringLiteral("Дата"));
    EXPECT_EQ(data.Cell(15, 4), QStringLiteral("Услуга"));
    EXPECT_EQ(data.Cell(16, 4), QStringLiteral("JOB_NAME"));
    QStringList names;
    for (int r = 18; r < 22; ++r)
        names << data.Cell(r, 4);
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Консультация"), QStringLiteral("Осмотр"),
                                  QStringLiteral("Осмотр"), QStringLiteral("Пломба")}));
    // After a blank line the footer, and the template's own line below row 15 pushed down.
    int footer = 0, kept = 0;
    for (int r = 22; r < 30; ++r) {
        if (data.Cell(r, 1) == QStringLiteral("Отчет подготовлен системой KV Karvelin"))
            footer = r;
        if (data.Cell(r, 2) == QStringLiteral("подпись"))
            kept = r;
    }
    EXPECT_GE(footer, 23);
    EXPECT_GT(kept, 21);
}

TEST_P(OrdWindowTest, AResizedListWidensItsNameColumn)
{
    Runner.Queue([](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        auto width = [](QTableView* grid, const char* field) {
            auto* model = static_cast<TQueryModel*>(grid->model());
            return grid->columnWidth(model->Query()->FindFieldIndex(QLatin1String(field)));
        };
        // Wide enough for every column, then wider by 300: the name columns take it all.
        d->resize(3000, d->height());
        QCoreApplication::processEvents();
        const int dia = width(f->DiaG, "DIA_TEXT");
        const int job = width(f->JobG, "JOB_NAME");
        const int diaGrid = f->DiaG->width();
        const int jobGrid = f->JobG->width();
        d->resize(3300, d->height());
        QCoreApplication::processEvents();
        EXPECT_GT(f->JobG->width(), jobGrid);
        EXPECT_EQ(width(f->JobG, "JOB_NAME") - job, f->JobG->width() - jobGrid);
        EXPECT_EQ(width(f->DiaG, "DIA_TEXT") - dia, f->DiaG->width() - diaGrid);
        return 2;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
}

// The materials list read for the first time when its tab is shown, and again after a line is
// added, shows the material's name whole in a window of 1300 pixels: the "Материал" column fills
// what the other columns leave, or is as wide as its names with the list scrolling sideways.
TEST_P(OrdWindowTest, TheMaterialsListShowsItsNamesWholeWhenItIsReadAgain)
{
    const QString name = QStringLiteral("Перчатки латексные смотровые нестерильные");
    Exec("update STUFF set STUFF_NAME = :N where STUFF_NO = 402", {{"N", name}});
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE) values "
         "(1, 500, 1, 402, 1)");
    Runner.Queue([this, &name](QDialog* d) {
        TOrdWindowForm* f = Form(d);
        d->resize(1300, 700);
        QCoreApplication::processEvents();
        f->LeftPC->setCurrentWidget(f->StfTS);
        // The write-off panel's narrow boxes show the start of their names.
        f->SetWriteOffDoc(Number("select min(PER_NO) from PERSONS where PER_NO > 10"));
        EXPECT_FALSE(f->OsfDocE->text().isEmpty());
        EXPECT_EQ(f->OsfDocE->cursorPosition(), 0);
        const int column = Dm->TabStfQuery().FindFieldIndex(QStringLiteral("STUFF_NAME"));
        const auto whole = [f, column, &name] {
            return f->StfG->columnWidth(column) >= f->StfG->fontMetrics().horizontalAdvance(name);
        };
        EXPECT_TRUE(QTest::qWaitFor(whole)) << f->StfG->columnWidth(column);
        Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE) values "
             "(2, 500, 1, 401, 1)");
        f->StfG->setColumnWidth(column, 60);
        ReopenQuery(&Dm->TabStfQuery());
        EXPECT_TRUE(QTest::qWaitFor(whole)) << f->StfG->columnWidth(column);
        return 2;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
}

namespace {

// The course window shown as on a 1366 x 768 screen, inside it with a usual desktop's frame.
void ShowOnASmallScreen(QDialog* d)
{
    const QRect screen(0, 0, 1366, 768);
    d->setAttribute(Qt::WA_DontShowOnScreen);
    FitDialogToScreen(d, screen);
    d->show();
    QCoreApplication::processEvents();
    FitDialogToScreen(d, screen, QSize(8, 30));
    QCoreApplication::processEvents();
}

// The write-off specialist's box showing the long name: beside its "..." inside the panel, read
// from the name's start, the whole name in its tip.
void ExpectLongWriteOffSpecialistInItsPanel(TOrdWindowForm* f)
{
    const QWidget* panel = f->OsfDocE->parentWidget();
    const QRect box = f->OsfDocE->geometry();
    const QRect button = f->OsfDocBtn->geometry();
    EXPECT_LE(box.right(), button.left()) << "the box runs under its button";
    EXPECT_LE(button.right(), panel->width()) << "the button leaves the panel";
    EXPECT_EQ(f->OsfDocE->cursorPosition(), 0);
    EXPECT_EQ(f->OsfDocE->toolTip(), QStringLiteral("Константинопольская Александра Вячеславовна"));
}

} // namespace

// On a 1366 x 768 screen the specialist shows whole in the materials list, in the card entries
// and in the write-off "Спец:" box.
TEST_P(OrdWindowTest, TheSpecialistShowsWholeOnASmallScreen)
{
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE, "
         "OSF_WAR_NO, OSF_DOC_NO) values (1, 500, 2, 401, 1, 3, 62)");
    Exec("insert into NOTES (NOTE_NO, NOTE_ORD_NO, NOTE_PER_NO, NOTE_DOC_NO, NOTE_DATE, "
         "NOTE_TITLE) values (71, 500, 61, 62, :D, 'Осмотр')",
         {{"D", QDateTime(QDate(2026, 3, 2), QTime(10, 0))}});
    Runner.Queue([&](QDialog* d) -> int {
        TOrdWindowForm* f = Form(d);
        ShowOnASmallScreen(d);
        for (QWidget* page : {f->StfTS, f->NoteTS}) {
            f->LeftPC->setCurrentWidget(page);
            QCoreApplication::processEvents();
            QTableView* grid = page == f->StfTS ? f->StfG : f->NoteG;
            auto* model = static_cast<TQueryModel*>(grid->model());
            const int column = model->Query()->FindFieldIndex(QStringLiteral("PER_FULL_NAME"));
            EXPECT_GE(grid->columnWidth(column), GridColumnContentWidth(grid, column))
                << grid->objectName().toStdString();
        }
        EXPECT_EQ(f->OsfDocE->text(), QStringLiteral("Петров Петр Петрович"));
        EXPECT_GE(f->OsfDocE->width(),
                  f->OsfDocE->fontMetrics().horizontalAdvance(f->OsfDocE->text()));
        // A name longer than the panel: the box stays beside its "..." inside the panel, reads
        // from the name's start and holds the whole name in its tip.
        Exec("update PERSONS set PER_FULL_NAME = 'Константинопольская Александра Вячеславовна' "
             "where PER_NO = 62");
        f->SetWriteOffDoc(62);
        QCoreApplication::processEvents();
        ExpectLongWriteOffSpecialistInItsPanel(f);
        return 2;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
    EXPECT_TRUE(Runner.AllUsed());
}

// The write-off specialist filled before the window is first shown, as a new course fills it,
// with its panel behind the services' one: a long name still keeps the box beside its "..." and
// the button inside the panel once the materials are shown.
TEST_P(OrdWindowTest, TheWriteOffSpecialistFilledBeforeTheWindowShowsStaysInItsPanel)
{
    Exec("update PERSONS set PER_FULL_NAME = 'Константинопольская Александра Вячеславовна' "
         "where PER_NO = 62");
    Runner.Queue([&](QDialog* d) -> int {
        TOrdWindowForm* f = Form(d);
        EXPECT_FALSE(f->StfsPage->isVisible());
        f->SetWriteOffDoc(62);
        ShowOnASmallScreen(d);
        f->LeftPC->setCurrentWidget(f->StfTS);
        QCoreApplication::processEvents();
        EXPECT_TRUE(f->StfsPage->isVisible());
        ExpectLongWriteOffSpecialistInItsPanel(f);
        return 2;
    });
    OpenRecordWindow(RecordForm::Orv, 500);
    EXPECT_TRUE(Runner.AllUsed());
}
