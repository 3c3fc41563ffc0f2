/*
 * Drives the emergency call card and its printed form against a test database. A test queues a
 * closure on Runner and then calls OpenRecordWindow; the closure works on the opened card, and
 * afterwards the test reads the tables to see what was stored, what was dropped and who holds the
 * call's lock. A closure has to be queued before the window it serves opens, and answers to
 * message boxes before the action that asks. The print tests build on the same stored call, add
 * what the paper shows and read the report as text without opening the card. Settings, rights and
 * report hooks live outside the card, so tests that change them in passing also put them back.
 */
#include "CoursesFixture.h"

#include "core/lib/CourseLock.h"
#include "core/lib/IniFile.h"
#include "core/lib/Messages.h"
#include "core/rtf/RtfCodec.h"
#include "core/shell/MainState.h"
#include "core/shell/ModuleNames.h"
#include "core/shell/RecordOpeners.h"
#include "core/ui/PickDate.h"
#include "core/ui/RichEditor.h"
#include "courses/Courses.h"
#include "courses/emergency/KVOrder1.h"
#include "courses/emergency/Ors.h"
#include "courses/invoice/OrderPrint.h"
#include "courses/lines/OrdStf.h"
#include "scheduling/VisData.h"
#include "scheduling/register/VissData.h"
#include "warehouse/lots/LotPick.h"

#include "core/shell/PreData.h"
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

// Seconds beyond a full minute are dropped: 90 * 60 + 59 seconds give 90, not 91. The order of the
// two times does not matter, so 300 seconds backwards give 5. An invalid time on either side gives
// no value at all, which differs from the 0 of two equal times.
TEST(OrsRules, MinutesToPayAreWholeMinutesEitherWay)
{
    const QDateTime pf(QDate(2026, 3, 2), QTime(10, 0));
    const struct
    {
        QDateTime Passed, Back;
        std::optional<int> Minutes;
    } cases[] = {
        {pf, pf.addSecs(90 * 60 + 59), 90}, {pf, pf, 0},
        {pf.addSecs(300), pf, 5}, // absolute difference
        {QDateTime(), pf, std::nullopt},    {pf, QDateTime(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallMinutes(c.Passed, c.Back), c.Minutes) << c.Back.toString().toStdString();
}

// Each test starts from one stored call, course 600 with visit 700, of client 61 and doctor 62.
// User 1 is the one at work; user 2 is there to hold the call against them.
class OrsTest : public TCourseTest
{
protected:
    void SetUp() override
    {
        TCourseTest::SetUp();
        // The base set-up comes first and the tables must exist before the inserts below. A fatal
        // failure here leaves SetUp at once.
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"USERS",     "NOTES",      "ORDPAS",      "ORGANIZATIONS", "RECEPTIONS",
             "POSPER",    "COUNTRY",    "STATUS",      "SETTLEMENTS",   "STREETS",
             "TERRITORY", "PARAMETERS", "PARLIS",      "CONTRACTS",     "VISITS",
             "VISTYPES",  "PATSALDO",   "DOCTEMPLETS", "TEMPGROUPS",    "SERVICE_CARDS",
             "DOCTYPES",  "PREFERENCES"}));
        // USE_ORD_NO_RUN is the course a user is holding, and 0 means none. The lock tests set or
        // read it.
        Exec("insert into USERS (USE_NO, USE_NAME, USE_PER_NO, USE_ORD_NO_RUN) values "
             "(1, 'DOC', 62, 0), (2, 'OTHER', 63, 0)");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (120, 'Наличные')");
        // Client 61 gets a price list and a payment method because a new call takes both over: the
        // first test expects ORD_TRF_NO = 1 and ORD_PMT_NO = 120 without entering them.
        Exec("update PERSONS set PER_TRF_NO = 1, PER_PMT_NO = 120 where PER_NO = 61");
        // A stored call: course 600 with its visit 700, and another visit of the same client
        // that a register might have as its current row.
        Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_DOC1_NO, ORD_TRF_NO, ORD_CRN_NO, "
             "ORD_PMT_NO, ORD_ARGENCY_FACTOR, ORD_INC_STFS, ORD_TYPE, ORD_STRT) values "
             "(600, 61, 62, 1, 100, 120, 1, 0, 105, :Strt)",
             {{"Strt", QDateTime(QDate::currentDate(), QTime(0, 0))}});
        Exec("insert into VISITS (VIS_NO, VIS_VTY_NO, VIS_ORD_NO, VIS_PAT_NO, VIS_DOC_NO, "
             "VIS_DATE_PS, VIS_SOURCE) values (700, 101, 600, 61, 62, :Ps, 'ул. Ленина, 1'), "
             "(701, 100, NULL, 61, 62, :Ps, 'прием')",
             {{"Ps", QDateTime(QDate::currentDate(), QTime(8, 0))}});
        // Person 62 belongs to user 1, so the card shows that person as the operator of a new
        // call, and the lock of an open card is expected under user number 1.
        MainState().UserNo = 1;
        MainState().UserPerNo = 62;
        RegisterCoursesWindows();
        TVissDM* vis = EnsureVissDM();
        // The client and the doctor a new call starts with; the first test finds both names
        // already in the card.
        vis->DefPatNo = 61;
        vis->DefDocNo = 62;
    }
    void TearDown() override
    {
        // The register's data module goes before the base class takes down what it was set up on.
        // The user numbers are global and would otherwise stay set for the next test.
        FreeVissDM();
        MainState().UserNo = MainState().UserPerNo = 0;
        TCourseTest::TearDown();
    }
    // An unchecked cast: a closure that calls it has to be queued for the call card and no other
    // window.
    static TOrsForm* Form(QDialog* d) { return static_cast<TOrsForm*>(d); }
    static void EnterCode(TOrsForm* f, const char* code, const char* qnt = "1")
    {
        // Writes only the first row, so a second call replaces the code of the first. The table
        // takes ownership of the items.
        f->CodeG->setItem(0, 0, new QTableWidgetItem(QString::fromUtf8(code)));
        f->CodeG->setItem(0, 1, new QTableWidgetItem(QString::fromUtf8(qnt)));
    }
    int CallRows(double ordNo)
    {
        // Adds up the course, its visits and its service lines. A call with one visit and one
        // service gives 3, and 0 proves that none of the three tables kept a row. Diagnoses and
        // materials are not counted.
        return Count("select COUNT(*) from ORDERS where ORD_NO = :No", {{"No", ordNo}}) +
               Count("select COUNT(*) from VISITS where VIS_ORD_NO = :No", {{"No", ordNo}}) +
               Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No", {{"No", ordNo}});
    }
    // A time of visit 700.
    QDateTime Time(const char* field)
    {
        TQuery q(Db());
        q.SetSql(
            QStringLiteral("select %1 from VISITS where VIS_NO = 700").arg(QLatin1String(field)));
        // The field name goes into the statement as text, so callers pass a column name written in
        // the code. A NULL comes back as an invalid QDateTime, which isValid() tells apart from a
        // stored time.
        q.Open();
        return q.Fields(0).IsNull() ? QDateTime() : q.Fields(0).AsDateTime();
    }
    // A closure that uses neither OK nor Cancel returns 2, and the card then stores nothing. A
    // closure may queue another one for a window that the card itself opens, such as a line editor
    // or the calendar.
    TScriptedModalRunner Runner;
};

TEST_P(OrsTest, NewCallStoresTheCourseAndItsVisitTogether)
{
    // Both numbers return below as LOG_FUN_NO: one row for the visit and one for the course.
    Rights << 105010 << CourseAudit::OrdInsert;
    double ord = 0, vis = 0;
    Runner.Queue([&](QDialog* d) {
        TOrsForm* f = Form(d);
        // The numbers of the course and the visit exist before anything is stored. They are copied
        // out here because the queries after closing need them.
        ord = Dm->OrdNo();
        vis = f->VisitNo();
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Вызов скорой и экстренной медицинской помощи"));
        // The delete buttons say what they delete.
        EXPECT_EQ(f->DiaDelBtn->toolTip(),
                  QStringLiteral("Удалить диагноз / параметр состояния из курса лечения"));
        EXPECT_EQ(f->JobDelBtn->toolTip(), QStringLiteral("Удалить услугу из курса лечения"));
        EXPECT_EQ(f->StfDelBtn->toolTip(), QStringLiteral("Удалить расход материала"));
        EXPECT_EQ(f->PatE->text(), QStringLiteral("Иванов Иван Иванович"));
        EXPECT_EQ(f->DocE[0]->text(), QStringLiteral("Петров Петр Петрович"));
        EXPECT_EQ(f->OpeE->text(), QStringLiteral("Петров Петр Петрович"));
        EXPECT_FALSE(f->StageE[0]->text().isEmpty()); // received now
        EXPECT_TRUE(f->Visit().FieldByName(QStringLiteral("VIS_DATE_PF")).IsNull());
        // The lock is held by user 1 while the card is open; after OK the same call must answer 0.
        EXPECT_EQ(OrderLockHolder(*Db(), ord), 1);
        f->StageBtnClick(TCallStage::Passed);
        // Passed has index 1 among the stage buttons. The click also fills VIS_DATE_PF, which was
        // NULL a moment ago and is expected in the stored visit.
        EXPECT_FALSE(f->StageBtn[1]->isEnabled()); // set once
        f->SourceE->setText(QStringLiteral("ул. Мира, 5, звонит соседка"));
        f->ResultCB->setEditText(QStringLiteral("Госпитализация"));
        f->BriE->setValue(3);
        f->ApplyDoc(2, 63); // the crew's second member is the visit's too
        // A quantity of 2 makes one service line, not two, so ORDJOB is expected to hold a single
        // row for the call.
        EnterCode(f, "A", "2");
        EXPECT_TRUE(f->AddByCodesClick());
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenRecordWindow(RecordForm::Ors, 0));
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = :No and ORD_TYPE = 105 and "
                    "ORD_PAT_NO = 61 and ORD_DOC1_NO = 62 and ORD_TRF_NO = 1 and ORD_PMT_NO = 120",
                    {{"No", ord}}),
              1);
    // One condition gathers what came from different places: client, doctor and operator by
    // default, the payment method from the client, the brigade from BriE, person 63 from ApplyDoc
    // and the hand-over time from the stage button.
    EXPECT_EQ(
        Count("select COUNT(*) from VISITS where VIS_NO = :Vis and VIS_VTY_NO = 101 and "
              "VIS_ORD_NO = :No and VIS_PAT_NO = 61 and VIS_DOC_NO = 62 and "
              "VIS_OPE_NO = 62 and VIS_PMT_NO = 120 and VIS_BRI_NO = 3 and VIS_MED_NO = 63 and "
              "VIS_DATE_PS is not null and VIS_DATE_PF is not null",
              {{"Vis", vis}, {"No", ord}}),
        1);
    EXPECT_EQ(Str("select VIS_SOURCE from VISITS where VIS_NO = :No", {{"No", vis}}),
              QStringLiteral("ул. Мира, 5, звонит соседка"));
    EXPECT_EQ(Str("select VIS_RESULT from VISITS where VIS_NO = :No", {{"No", vis}}),
              QStringLiteral("Госпитализация"));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = :No", {{"No", ord}}), 1);
    EXPECT_EQ(OrderLockHolder(*Db(), ord), 0);
    // Both audit rows, after the store.
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = 105010 and LOG_TAB_NO = :Vis",
                    {{"Vis", vis}}),
              1);
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = :Fun",
                    {{"Fun", CourseAudit::OrdInsert}}),
              1);

    // The register's delete takes the call with every row of it after two Yes.
    Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_OBJ_NO) values (950, :No, 301, "
         "0)",
         {{"No", ord}});
    // The register's call list was never opened: the delete still reports what it did.
    TVissRegDM reg(EnsureVissDM());
    // Answers are used in the order they are queued. A Yes followed by a No must leave the course,
    // the visit and the service line, 3 rows; only the second Yes removes them.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::No);
    EXPECT_FALSE(reg.DeleteEmergency(ord));
    EXPECT_EQ(CallRows(ord), 3);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(reg.DeleteEmergency(ord));
    EXPECT_EQ(CallRows(ord), 0);
    // The diagnosis is checked apart because CallRows does not count ORDDIA.
    EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_ORD_NO = :No", {{"No", ord}}), 0);
}

TEST_P(OrsTest, CancelOfANewCallLeavesNothingEvenAfterLines)
{
    Rights << 105010 << CourseAudit::OrdInsert;
    double ord = 0;
    Runner.Queue([&](QDialog* d) {
        TOrsForm* f = Form(d);
        ord = Dm->OrdNo();
        // Adding a service writes its line while the call is still new, so Cancel has more to take
        // back than the fields of the card.
        EnterCode(f, "A");
        EXPECT_TRUE(f->AddByCodesClick());
        f->SourceE->setText(QStringLiteral("адрес"));
        f->CancelBtn->click(); // no question
        return 0;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Ors, 0));
    EXPECT_TRUE(Dialogs_.ShownTexts().isEmpty());
    // Without a real course number the count of 0 below would prove nothing.
    EXPECT_NE(ord, 0);
    EXPECT_EQ(CallRows(ord), 0);
    // The two visits are the ones from SetUp. The new call's visit must be gone, no user may still
    // hold a course, and the log stays empty.
    EXPECT_EQ(Count("select COUNT(*) from VISITS"), 2);
    EXPECT_EQ(Count("select COUNT(*) from USERS where USE_ORD_NO_RUN <> 0"), 0);
    EXPECT_EQ(Count("select COUNT(*) from LOG"), 0);
}

TEST_P(OrsTest, AStoredCallEditsItsOwnVisitAndCancelKeepsIt)
{
    // Opened by its course (as the client card does): the visit of type 101 of that course.
    Runner.Queue([](QDialog* d) {
        TOrsForm* f = Form(d);
        // Client 61 also has visit 701, but it belongs to no course and has another type, so
        // opening course 600 must pick 700.
        EXPECT_EQ(f->VisitNo(), 700);
        EXPECT_EQ(f->SourceE->text(), QStringLiteral("ул. Ленина, 1"));
        EXPECT_EQ(f->StageE[0]->text(), QStringLiteral("08:00"));
        EXPECT_TRUE(f->StageBtn[1]->isEnabled());
        EXPECT_TRUE(f->CancelBtn->isVisible());
        f->SourceE->setText(QStringLiteral("ул. Ленина, 1, кв. 2"));
        // Only a clock time is typed. The stored value needs a day as well and is expected as
        // today at 08:40.
        f->StageTimeEdited(TCallStage::Arrived, QStringLiteral("08:40"));
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ors, 600));
    EXPECT_EQ(Str("select VIS_SOURCE from VISITS where VIS_NO = 700"),
              QStringLiteral("ул. Ленина, 1, кв. 2"));
    EXPECT_EQ(Str("select VIS_SOURCE from VISITS where VIS_NO = 701"), QStringLiteral("прием"));
    const QDateTime fs = Time("VIS_DATE_FS");
    EXPECT_EQ(fs, QDateTime(QDate::currentDate(), QTime(8, 40)));
    // Storing must update visit 700 in place; a second visit for the course would mean that the
    // card had inserted one.
    EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_ORD_NO = 600"), 1);

    // Cancel after changes: the visit stays as stored.
    Runner.Queue([](QDialog* d) {
        TOrsForm* f = Form(d);
        f->SourceE->setText(QStringLiteral("другой адрес"));
        // Changes the received time as well as the address, so the check covers a date and a text
        // that Cancel has to drop.
        f->CallDateChanged(QDate(2026, 1, 5));
        f->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Ors, 600));
    EXPECT_EQ(Str("select VIS_SOURCE from VISITS where VIS_NO = 700"),
              QStringLiteral("ул. Ленина, 1, кв. 2"));
    EXPECT_EQ(Time("VIS_DATE_PS"), QDateTime(QDate::currentDate(), QTime(8, 0)));

    // The close box asks first; No keeps the card open, Yes leaves without storing.
    Runner.Queue([this](QDialog* d) {
        TOrsForm* f = Form(d);
        // Typed through key events, which make a line edit emit textEdited; setText would not.
        QTest::keyClicks(f->SourceE, QStringLiteral(", p. 3"));
        Dialogs_.QueueAnswer(QMessageBox::No);
        f->close();
        // The result is still 0 after No because the card has not closed. After Yes it is 2, the
        // value of leaving without storing.
        EXPECT_EQ(f->result(), 0);
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        f->close();
        EXPECT_EQ(f->result(), 2);
        return 0;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Ors, 600));
    EXPECT_EQ(Str("select VIS_SOURCE from VISITS where VIS_NO = 700"),
              QStringLiteral("ул. Ленина, 1, кв. 2"));
}

TEST_P(OrsTest, TheDateMovesOnlyTheReceivedTime)
{
    Exec("update VISITS set VIS_DATE_FS = :Fs where VIS_NO = 700",
         {{"Fs", QDateTime(QDate::currentDate(), QTime(8, 30))}});
    Runner.Queue([](QDialog* d) {
        TOrsForm* f = Form(d);
        // The received time keeps its clock and changes its day: today 08:00 becomes 5 January
        // 2026, 08:00. The arrival at 08:30 stays on today's date.
        f->CallDateChanged(QDate(2026, 1, 5));
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ors, 600));
    EXPECT_EQ(Time("VIS_DATE_PS"), QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
    EXPECT_EQ(Time("VIS_DATE_FS"), QDateTime(QDate::currentDate(), QTime(8, 30)));
}

TEST_P(OrsTest, CallBackTwiceCountsFromTheSameHandOverAndWithoutItSaysSo)
{
    // Places the hand-over 90 minutes before the server's present time, so the expected minutes
    // are known in advance. The 7 stored beside it is a marker that shows whether the card
    // replaced the old value.
    const QDateTime pf = ServerNow().addSecs(-90 * 60);
    Exec("update VISITS set VIS_DATE_PF = :Pf, VIS_MINUTES = 7 where VIS_NO = 700", {{"Pf", pf}});
    Runner.Queue([&](QDialog* d) {
        TOrsForm* f = Form(d);
        EXPECT_FALSE(f->StageBtn[1]->isEnabled()); // the hand-over is set already
        // The second press must count from the hand-over again and not from the first call back.
        // Otherwise the minutes would drop to about 0.
        for (int i = 0; i < 2; ++i) {
            f->StageBtnClick(TCallStage::CalledBack);
            EXPECT_GE(f->MinutesE->value(), 90) << i;
            // Time goes on while the test runs: 90 minutes and a few seconds still give 90, and a
            // slow run may reach 91.
            EXPECT_LE(f->MinutesE->value(), 91) << i;
            EXPECT_EQ(f->Visit().FieldByName(QStringLiteral("VIS_DATE_PF")).AsDateTime(), pf);
        }
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ors, 600));
    EXPECT_GE(Number("select VIS_MINUTES from VISITS where VIS_NO = 700"), 90);

    // Without a hand-over time the minutes stay and the card says why.
    Exec("update VISITS set VIS_DATE_PF = NULL, VIS_MINUTES = 7 where VIS_NO = 700");
    Runner.Queue([](QDialog* d) {
        TOrsForm* f = Form(d);
        f->StageBtnClick(TCallStage::CalledBack);
        EXPECT_EQ(f->MinutesE->value(), 7);
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ors, 600));
    EXPECT_EQ(Number("select VIS_MINUTES from VISITS where VIS_NO = 700"), 7);
    // The call back itself is stored even though no minutes could be worked out.
    EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_NO = 700 and VIS_DATE_KIN is not null"),
              1);
    // Counts the messages of both openings, so the first one, which had a hand-over time, must not
    // have shown any.
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 1);
}

TEST_P(OrsTest, AnEmptiedReceivedTimeIsRefusedWith596)
{
    Runner.Queue([this](QDialog* d) {
        TOrsForm* f = Form(d);
        f->ClearStage(TCallStage::Received);
        // The field may still show the colon of its time format, so the text counts as empty once
        // the colon and the blanks are removed.
        EXPECT_TRUE(f->StageE[0]->text().remove(QLatin1Char(':')).trimmed().isEmpty());
        f->ClearStage(TCallStage::Passed); // no command empties the hand-over
        f->OKBtn->click();
        // OK has been refused, so the card is still there and the closure has to leave it by
        // Cancel.
        EXPECT_TRUE(f->isVisible() || f->result() == 0);
        EXPECT_TRUE(Dialogs_.ShownTexts().contains(GetMes(596)));
        f->CancelBtn->click();
        return 0;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Ors, 600));
    // The emptied time was never written: visit 700 still has its received time.
    EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_NO = 700 and VIS_DATE_PS is not null"),
              1);
}

TEST_P(OrsTest, EveryOutcomeFitsItsColumnAndATypedOneIsHeldToIt)
{
    Runner.Queue([](QDialog* d) {
        TOrsForm* f = Form(d);
        // The outcome has to fit into 24 characters. The longest way to lose text would be a
        // silent cut on storing, so both the offered outcomes and the length of the typed text are
        // held to that number.
        for (const QString& r : CallResults())
            EXPECT_LE(r.size(), 24) << r.toStdString();
        // This outcome has 23 characters, one below the limit, and must come back from the table
        // whole.
        f->ResultCB->setCurrentText(QStringLiteral("Не вып. по тех/причинам"));
        EXPECT_EQ(f->ResultCB->lineEdit()->maxLength(), 24);
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ors, 600));
    EXPECT_EQ(Str("select VIS_RESULT from VISITS where VIS_NO = 700"),
              QStringLiteral("Не вып. по тех/причинам"));
}

TEST_P(OrsTest, TemplatesPasteAtTheCaretAndTheProtocolSavesOnlyAfterYes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The templates folder is a global setting. It is kept here and put back after the card
    // closes, before the temporary folder is removed.
    const QString saved = UserTemplatesDir;
    UserTemplatesDir = dir.path();
    {
        QFile f(dir.filePath(QStringLiteral("Медицинская карта (вкладной лист).rtf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The smallest RTF text with a word that can be found again. The file closes at the end of
        // the block, so the card reads it complete.
        f.write("{\\rtf1\\ansi ZAPIS}");
    }
    const QString out = dir.filePath(QStringLiteral("protocol.txt"));
    Runner.Queue([&](QDialog* d) {
        TOrsForm* f = Form(d);
        f->TextM->setPlainText(QStringLiteral("AAA BBB"));
        QTextCursor c = f->TextM->textCursor();
        // Position 4 is behind "AAA " and before "BBB", so the template has to land between the
        // two and leave both standing.
        c.setPosition(4);
        f->TextM->setTextCursor(c);
        EXPECT_TRUE(f->InsertInlaySheetClick());
        EXPECT_TRUE(f->TextM->toPlainText().startsWith(QStringLiteral("AAA ZAPIS")));
        EXPECT_TRUE(f->TextM->toPlainText().endsWith(QStringLiteral("BBB")));
        EXPECT_FALSE(f->InsertTitleSheetClick()); // no such file: said so, nothing changes
        EXPECT_TRUE(f->SaveProtocolClick(out));
        // An existing file is replaced only after Yes.
        f->TextM->setPlainText(QStringLiteral("NEW"));
        // With No the file keeps its first contents. That is why the check after closing looks for
        // ZAPIS although the protocol now reads NEW.
        Dialogs_.QueueAnswer(QMessageBox::No);
        EXPECT_FALSE(f->SaveProtocolClick(out));
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ors, 600));
    UserTemplatesDir = saved;
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("ZAPIS")));
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(GetMes(620).arg(out)));
}

TEST_P(OrsTest, ALockedOrPaidCallOpensForViewingOnly)
{
    // Another user holds the call: it opens locked and stores nothing.
    ASSERT_TRUE(TakeOrderLock(*Db(), 2, 600)); // on a workstation still connected
    Runner.Queue([](QDialog* d) {
        TOrsForm* f = Form(d);
        EXPECT_TRUE(f->Locked());
        EXPECT_FALSE(f->OKBtn->isEnabled());
        EXPECT_FALSE(f->StageBtn[1]->isEnabled());
        EXPECT_FALSE(f->SourceE->isEnabled());
        return 2;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Ors, 600));
    // Looking at the call must neither take over nor release the lock of user 2.
    EXPECT_EQ(OrderLockHolder(*Db(), 600), 2);
    // Nor does a paid call held by another user get its grid commands back.
    Exec("update ORDERS set ORD_PAID = :D where ORD_NO = 600",
         {{"D", QDateTime(QDate(2026, 3, 3), QTime(0, 0))}});
    Runner.Queue([](QDialog* d) {
        // Two reasons to lock meet here: the call is paid and held by someone else. The switches
        // for paid calls must not open the grids while the other user has it.
        EXPECT_EQ(Form(d)->DiaG->contextMenuPolicy(), Qt::NoContextMenu);
        return 2;
    });
    OpenRecordWindow(RecordForm::Ors, 600);
    // Takes both locks away again, so that the next part tests the reader's right alone.
    Exec("update ORDERS set ORD_PAID = NULL where ORD_NO = 600");
    Exec("update USERS set USE_ORD_NO_RUN = 0 where USE_NO = 2");

    // A reader (100035): locked, and the close box stores nothing of the visit.
    Rights << CourseWindowRight::ReadOnly;
    Runner.Queue([](QDialog* d) {
        TOrsForm* f = Form(d);
        EXPECT_TRUE(f->Locked());
        EXPECT_FALSE(f->OKBtn->isEnabled());
        // Writes straight into the visit's record, past the disabled fields. Even a change that is
        // already pending must be dropped when a reader closes the card.
        f->Visit().FieldByName(QStringLiteral("VIS_SOURCE")).SetValue(QStringLiteral("чужой"));
        f->close();
        return 0;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Ors, 600));
    EXPECT_EQ(Str("select VIS_SOURCE from VISITS where VIS_NO = 700"),
              QStringLiteral("ул. Ленина, 1"));
    Rights.clear();
    Exec("update USERS set USE_ORD_NO_RUN = 0 where USE_NO = 2");

    // A paid call: everything but the pages and the three grids is off (OK too, while no switch
    // keeps a kind of lines).
    Exec("update ORDERS set ORD_PAID = :D where ORD_NO = 600",
         {{"D", QDateTime(QDate(2026, 3, 3), QTime(0, 0))}});
    // Switches off diagnoses and materials; services are not named because their default is off
    // already, as the next opening shows. The key for materials is written with two blanks before
    // its last words, here and in the later test, and has to stay so.
    IniFile().Parse(QStringLiteral("[ЛЕЧЕНИЯ]\nИсправлять диагнозы в оплаченном=Нет\n"
                                   "Исправлять материалы  в оплаченном=Нет\n"));
    Runner.Queue([](QDialog* d) {
        EXPECT_FALSE(Form(d)->OKBtn->isEnabled());
        for (QTableView* g : {Form(d)->DiaG, Form(d)->JobG, Form(d)->StfG})
            EXPECT_EQ(g->contextMenuPolicy(), Qt::NoContextMenu);
        return 2;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Ors, 600));
    // An empty settings object brings the defaults back for the opening that follows. The settings
    // are shared, so they would otherwise keep the values just parsed.
    IniFile() = TIniFile();
    Runner.Queue([](QDialog* d) {
        TOrsForm* f = Form(d);
        EXPECT_TRUE(f->Locked());
        EXPECT_TRUE(f->OKBtn->isEnabled()); // for the lines the switches keep
        EXPECT_FALSE(f->PatSelBtn->isEnabled());
        EXPECT_FALSE(f->StageBtn[3]->isEnabled());
        EXPECT_FALSE(f->ResultCB->isEnabled());
        EXPECT_TRUE(f->LeftPC->isEnabled());
        EXPECT_TRUE(f->DiaG->isEnabled());
        EXPECT_TRUE(f->JobG->isEnabled());
        EXPECT_TRUE(f->StfG->isEnabled());
        // By the [ЛЕЧЕНИЯ] switches' defaults: diagnoses and materials yes, services no.
        EXPECT_EQ(f->DiaG->contextMenuPolicy(), Qt::ActionsContextMenu);
        EXPECT_EQ(f->JobG->contextMenuPolicy(), Qt::NoContextMenu);
        EXPECT_EQ(f->StfG->contextMenuPolicy(), Qt::ActionsContextMenu);
        // The call bypasses the buttons, so the refusal has to come from the method and not from a
        // disabled control.
        f->ClearStage(TCallStage::Received); // refused while locked
        EXPECT_FALSE(f->Visit().FieldByName(QStringLiteral("VIS_DATE_PS")).IsNull());
        return 2;
    });
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Ors, 600));
}

TEST_P(OrsTest, APaidCallKeepsItsAttributesByTheSwitchAndItsLinesOnlyByTheirs)
{
    Rights << CourseAudit::OrdUpdate;
    Exec("update ORDERS set ORD_PAID = :D where ORD_NO = 600",
         {{"D", QDateTime(QDate(2026, 3, 3), QTime(0, 0))}});
    // Attributes are opened and diagnoses closed. The other two kinds are left at their defaults,
    // services off and materials on, which the three grid menus below reflect.
    IniFile().Parse(QStringLiteral("[ЛЕЧЕНИЯ]\nИсправлять атрибуты в оплаченном=Да\n"
                                   "Исправлять диагнозы в оплаченном=Нет\n"));
    Runner.Queue([](QDialog* d) {
        TOrsForm* f = Form(d);
        // Locked() is about the whole card and LinesLocked() about its lines. With the attributes
        // switch on, a paid call is editable in the first sense and closed in the second.
        EXPECT_FALSE(f->Locked());
        EXPECT_TRUE(f->LinesLocked());
        // The attributes: the head, the call's panel, the protocol and OK.
        for (QWidget* w :
             std::initializer_list<QWidget*>{f->OKBtn, f->PatSelBtn, f->SourceE, f->ResultCB,
                                             f->StageBtn[4], f->TrfCB, f->MinutesE, f->TitleE})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_FALSE(f->TextM->isReadOnly());
        // The lines: their commands are off, their grids still show.
        for (QWidget* w :
             std::initializer_list<QWidget*>{f->DiaAddBtn, f->DiaDelBtn, f->JobAddBtn, f->JobDelBtn,
                                             f->StfAddBtn, f->CodeG, f->CodeInsBtn, f->DoneAllBtn})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(f->DiaG->isEnabled());
        EXPECT_TRUE(f->DiaPrintBtn->isEnabled()); // viewing stays
        EXPECT_TRUE(f->JobsByDiaCB->isEnabled());
        // Each grid's menu follows its own switch.
        EXPECT_EQ(f->DiaG->contextMenuPolicy(), Qt::NoContextMenu);
        EXPECT_EQ(f->JobG->contextMenuPolicy(), Qt::NoContextMenu);
        EXPECT_EQ(f->StfG->contextMenuPolicy(), Qt::ActionsContextMenu);
        f->SourceE->setText(QStringLiteral("ул. Мира, 5"));
        // Returned fills VIS_DATE_FF, which shows that the stages are stored together with the
        // address.
        f->StageBtnClick(TCallStage::Returned);
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ors, 600));
    EXPECT_EQ(Str("select VIS_SOURCE from VISITS where VIS_NO = 700"),
              QStringLiteral("ул. Мира, 5"));
    EXPECT_TRUE(Time("VIS_DATE_FF").isValid());
    // Still paid: the switch keeps the attributes, it does not unlock the call.
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 600 and ORD_PAID is not null"), 1);
    // A store of a paid call is logged once, like any other change of a course.
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = :Fun",
                    {{"Fun", CourseAudit::OrdUpdate}}),
              1);
}

TEST_P(OrsTest, APaidCallWritesTheKindsOfLinesItsSwitchesKeepAndOkStoresThem)
{
    Rights << CourseAudit::OrdUpdate;
    // The paid call's lines: a diagnosis, a filling with a material line, an examination.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    // Every case starts from the same rows, since the case before it may have added, deleted and
    // stored. The tables are emptied completely, which also takes the lines of course 500; its
    // totals are therefore worked out again with those of 600.
    auto lines = [this, &today] {
        Exec("delete from ORDDIA");
        Exec("delete from ORDJOB");
        Exec("delete from ORDSTF");
        Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_PAT_NO, ODI_DIA_NO, ODI_OBJ_NO, "
             "ODI_DATE) values (950, 600, 61, 301, 0, :D)",
             {{"D", today}});
        Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_JOB_QNT, "
             "OJB_JOB_KO, OJB_OBJ_NO) values (960, 600, 61, 202, 1, 1, 0), "
             "(961, 600, 61, 201, 1, 1, 0)");
        Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE) "
             "values (970, 600, 960, 402, 1)");
        Exec("update ORDERS set ORD_PAID = :D where ORD_NO = 600", {{"D", today}});
        // The fixture's course lost its lines too: both keep the totals of what is left.
        StoreOrdTotals(Db(), 500);
        StoreOrdTotals(Db(), 600);
    };
    // The commands work on the selected row and on the list's current record, so both are set.
    // RecNo counts from 1 and grid rows from 0. Locating once more after the selection makes sure
    // that the list stands on the wanted record.
    auto selectKey = [](QTableView* grid, TQuery& list, const char* field, double key) {
        ASSERT_TRUE(list.Locate(QLatin1String(field), key));
        grid->clearSelection();
        grid->selectRow(list.RecNo() - 1);
        ASSERT_TRUE(list.Locate(QLatin1String(field), key));
    };
    QList<TServiceSetRow> picked = {{QStringLiteral("A"), QString(), 1, 201}};
    // Stands in for the service picker and answers with one service, 201. It refers to a local
    // list, so it has to be unregistered before the test ends.
    RegisterServiceSetPicker([&picked](const TServiceSetRequest&, QList<TServiceSetRow>& rows) {
        rows = picked;
        return true;
    });
    // A diagnosis editor that fills the new line.
    TOrdsDM::Editors().Dia = EditorOf<TEditorForm>();

    enum class TKind { Dias, Jobs, Stfs };
    // One case for each kind with its switch on and off, and one that writes lines and then
    // cancels. On decides what the commands may do, On without Cancel what the tables hold
    // afterwards.
    const struct
    {
        const char* Name;
        TKind Kind;
        bool On;
        bool Cancel = false;
    } cases[] = {
        {"diagnoses on", TKind::Dias, true},
        {"diagnoses off", TKind::Dias, false},
        {"services on", TKind::Jobs, true},
        {"services off", TKind::Jobs, false},
        {"materials on", TKind::Stfs, true},
        {"materials off", TKind::Stfs, false},
        {"materials on, cancelled", TKind::Stfs, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        lines();
        // Only the case's switch may be on.
        const auto yes = [&c](TKind k) { return c.On && c.Kind == k ? "Да" : "Нет"; };
        IniFile().Parse(QStringLiteral("[ЛЕЧЕНИЯ]\nИсправлять диагнозы в оплаченном=%1\n"
                                       "Исправлять услуги в оплаченном=%2\n"
                                       "Исправлять материалы  в оплаченном=%3\n")
                            .arg(QString::fromUtf8(yes(TKind::Dias)),
                                 QString::fromUtf8(yes(TKind::Jobs)),
                                 QString::fromUtf8(yes(TKind::Stfs))));
        // Messages of the case before would satisfy the search for the refusal text.
        Dialogs_.Clear();
        Runner.Queue([&, this](QDialog* d) {
            TOrsForm* f = Form(d);
            EXPECT_TRUE(f->Locked());
            // With its own switch off no kind of line can change, as the other two switches are
            // off in every case, so OK has nothing to store and is disabled.
            EXPECT_EQ(f->OKBtn->isEnabled(), c.On);
            // A call shown for viewing keeps its Cancel to leave it, which stores nothing.
            EXPECT_TRUE(f->CancelBtn->isEnabled());
            QTableView* grid = c.Kind == TKind::Dias   ? f->DiaG
                               : c.Kind == TKind::Jobs ? f->JobG
                                                       : f->StfG;
            EXPECT_EQ(grid->contextMenuPolicy(), c.On ? Qt::ActionsContextMenu : Qt::NoContextMenu);
            // The commands run as their menu items would; with the switch off the course module
            // refuses them even so.
            auto run = [f, &c](const char* item, const std::function<void()>& direct) {
                QAction* a = f->Action(QLatin1String(item));
                EXPECT_EQ(a->isEnabled(), c.On) << item;
                // Triggering a disabled QAction does nothing. With the switch off the method is
                // called directly, to reach the refusal behind the menu.
                if (c.On)
                    a->trigger();
                else
                    direct();
            };
            switch (c.Kind) {
            case TKind::Dias:
                // The editor opens only when the command is allowed. A closure queued for a
                // refused command would remain for the next window.
                if (c.On)
                    Runner.Queue([this](QDialog*) {
                        TQuery& q = Dm->UdiDiaQuery();
                        q.FieldByName(QStringLiteral("ODI_ORD_NO")).SetValue(600);
                        q.FieldByName(QStringLiteral("ODI_PAT_NO")).SetValue(61);
                        q.FieldByName(QStringLiteral("ODI_DIA_NO")).SetValue(302);
                        q.FieldByName(QStringLiteral("ODI_OBJ_NO")).SetValue(0);
                        return 1;
                    });
                run("DiaInsItem", [f] { f->InsDiaClick(); });
                selectKey(f->DiaG, Dm->TabDiaQuery(), "ODI_NO", 950);
                // The same holds for the answer: only a permitted delete asks, so only then is an
                // OK waiting.
                if (c.On)
                    Dialogs_.QueueAnswer(QMessageBox::Ok);
                run("DiaDelItem", [f] { f->DelDiaClick(); });
                break;
            case TKind::Jobs:
                run("JobInsItem", [f] { f->AddJobsSetClick(); });
                // Deletes the examination that was there before, while the picked one stays. The
                // call has two service lines before and after.
                selectKey(f->JobG, Dm->TabJobQuery(), "OJB_NO", 961);
                if (c.On)
                    Dialogs_.QueueAnswer(QMessageBox::Ok);
                run("JobDelItem", [f] { f->DelJobsClick(); });
                if (c.On) {
                    // The filling's material line would go with it: materials are locked.
                    Dialogs_.Clear();
                    selectKey(f->JobG, Dm->TabJobQuery(), "OJB_NO", 960);
                    Dialogs_.QueueAnswer(QMessageBox::Ok);
                    f->Action(QStringLiteral("JobDelItem"))->trigger();
                    EXPECT_TRUE(Dialogs_.ShownTexts().contains(
                        QStringLiteral("Счет закрыт, его строки изменять нельзя.")));
                }
                break;
            case TKind::Stfs:
                f->LeftPC->setCurrentWidget(f->StfTS);
                // Adds the materials by the norms of the services on the call, here two lines for
                // the filling.
                run("StfNormsItem", [f] { f->InsNormsAllClick(); });
                selectKey(f->StfG, Dm->TabStfQuery(), "OSF_NO", 970);
                if (c.On)
                    Dialogs_.QueueAnswer(QMessageBox::Ok);
                run("StfDelItem", [f] { f->DelStfsClick(); });
                break;
            }
            if (!c.On) {
                EXPECT_TRUE(Dialogs_.ShownTexts().contains(
                    QStringLiteral("Счет закрыт, его строки изменять нельзя.")));
            }
            if (c.Cancel)
                f->CancelBtn->click(); // the lines written go with the call's transaction
            else if (f->OKBtn->isEnabled())
                f->OKBtn->click();
            return 2;
        });
        EXPECT_EQ(OpenRecordWindow(RecordForm::Ors, 600), c.On && !c.Cancel);
        const int dias = Count("select COUNT(*) from ORDDIA where ODI_ORD_NO = 600");
        const int jobs = Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 600");
        const int stfs = Count("select COUNT(*) from ORDSTF where OSF_ORD_NO = 600");
        // A cancelled case was allowed to write its lines but must end like a refused one, with
        // the rows that lines() put there.
        const bool on = c.On && !c.Cancel;
        switch (c.Kind) {
        case TKind::Dias:
            // 950 replaced by 302; its standard's services stay out while services are locked.
            EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_DIA_NO = 302"), on ? 1 : 0);
            EXPECT_EQ(Count("select COUNT(*) from ORDDIA where ODI_NO = 950"), on ? 0 : 1);
            EXPECT_EQ(jobs, 2);
            EXPECT_EQ(stfs, 1);
            break;
        case TKind::Jobs:
            EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 961"), on ? 0 : 1);
            EXPECT_EQ(jobs, 2); // one added, one deleted
            EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_JOB_NO = 201"), 1);
            EXPECT_EQ(dias, 1);
            EXPECT_EQ(stfs, 1);
            break;
        case TKind::Stfs:
            // The filling's two norms in, 970 out.
            EXPECT_EQ(stfs, on ? 2 : 1);
            EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_NO = 970"), on ? 0 : 1);
            EXPECT_EQ(dias, 1);
            EXPECT_EQ(jobs, 2);
            break;
        }
        // The call stays paid, and only a stored call has its change row.
        EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 600 and ORD_PAID is not null"),
                  1);
        EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = :Fun",
                        {{"Fun", CourseAudit::OrdUpdate}}),
                  on ? 1 : 0);
        // Emptied for the next case, which expects exactly one change row or none.
        Exec("delete from LOG");
        EXPECT_EQ(OrderLockHolder(*Db(), 600), 0);
        // The course module forgets what the card allowed.
        EXPECT_FALSE(Dm->PaidLinesAllowed().Any());
    }
    // Removes the picker that refers to the local list.
    RegisterServiceSetPicker(nullptr);
}

// A call's "Удалить" of the services asks OK/Cancel and takes a verified line too, with its
// material line, and writes no change row for it (the course windows refuse a verified line and log
// each delete). The code entry is titled by the call card's own messages.
TEST_P(OrsTest, DeletingAServiceLineTakesAVerifiedOneUnlogged)
{
    Rights << CourseAudit::OjbDelete << CourseAudit::OsfDelete;
    // Both pairs of captions are present, so a grid that took its headings from messages 645 and
    // 646 would be noticed.
    Exec("insert into MESSAGES (MES_NO, MES_RUS) values (592, 'Шифр'), (593, 'Число'), "
         "(645, 'Код услуги'), (646, 'Количество')");
    // OJB_CHECK = 1 marks the line as verified; material 970 hangs on it and has to disappear with
    // it.
    Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_JOB_QNT, "
         "OJB_JOB_KO, OJB_OBJ_NO, OJB_CHECK) values (960, 600, 61, 202, 1, 1, 0, 1)");
    Exec("insert into ORDSTF (OSF_NO, OSF_ORD_NO, OSF_OJB_NO, OSF_STF_NO, OSF_STF_KRE) values "
         "(970, 600, 960, 402, 1)");
    Runner.Queue([this](QDialog* d) {
        TOrsForm* f = Form(d);
        EXPECT_EQ(f->CodeG->horizontalHeaderItem(0)->text(), QStringLiteral("Шифр"));
        EXPECT_EQ(f->CodeG->horizontalHeaderItem(1)->text(), QStringLiteral("Число"));
        TQuery& jobs = Dm->TabJobQuery();
        EXPECT_TRUE(jobs.Locate(QStringLiteral("OJB_NO"), 960));
        f->JobG->clearSelection();
        f->JobG->selectRow(jobs.RecNo() - 1);
        // The call card asks OK/Cancel: Cancel keeps the line, OK deletes it.
        Dialogs_.QueueAnswer(QMessageBox::Cancel);
        f->DelJobsClick();
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 960"), 1);
        // The list is checked for being empty before its last entry is read. The entry must be a
        // question and not a plain message.
        EXPECT_TRUE(!Dialogs_.Shown().empty() && Dialogs_.Shown().back().IsQuestion);
        Dialogs_.QueueAnswer(QMessageBox::Ok);
        f->DelJobsClick();
        EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_NO = 960"), 0);
        EXPECT_EQ(Count("select COUNT(*) from ORDSTF where OSF_NO = 970"), 0);
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ors, 600));
    EXPECT_EQ(Count("select COUNT(*) from ORDJOB where OJB_ORD_NO = 600"), 0);
    // The audit number for deleting a service is among the rights at the top, yet the log must
    // hold no row with it.
    EXPECT_EQ(Count("select COUNT(*) from LOG where LOG_FUN_NO = :Fun",
                    {{"Fun", CourseAudit::OjbDelete}}),
              0);
    EXPECT_FALSE(Dialogs_.ShownTexts().join(u'\n').contains(QStringLiteral("верификации")));
}

TEST_P(OrsTest, TheCloseBoxOfALockedOrPaidCallStoresNothing)
{
    Rights << CourseAudit::OrdUpdate << 105011;
    Exec("update ORDERS set ORD_PAID = :D, ORD_TITLE = 'боль' where ORD_NO = 600",
         {{"D", QDateTime(QDate(2026, 3, 3), QTime(0, 0))}});
    const struct
    {
        const char* Name;
        const char* Ini;
        bool Edit;
    } cases[] = {
        {"paid, locked", "", false},
        {"paid, attributes editable, unchanged", "Исправлять атрибуты в оплаченном=Да", false},
        {"paid, attributes editable, changed", "Исправлять атрибуты в оплаченном=Да", true},
    };
    for (const auto& c : cases) {
        IniFile().Parse(QStringLiteral("[ЛЕЧЕНИЯ]\n") + QString::fromUtf8(c.Ini));
        // Starts at -1, a value the card does not end with here, so a closure that never ran
        // cannot pass for a close with 2.
        int result = -1;
        Runner.Queue([this, &c, &result](QDialog* d) {
            TOrsForm* f = Form(d);
            // Only the changed case queues answers. In the other two the close box has to shut the
            // card without a question.
            if (c.Edit) {
                QTest::keyClicks(f->SourceE, QStringLiteral(", kv. 9"));
                QTest::keyClicks(f->TitleE, QStringLiteral(" +"));
                Dialogs_.QueueAnswer(QMessageBox::No); // stays open
                // After No the card is still open with its edits, so the next close asks again and
                // finds the Yes.
                f->close();
                EXPECT_EQ(f->result(), 0) << c.Name;
                Dialogs_.QueueAnswer(QMessageBox::Yes);
            }
            f->close();
            result = f->result();
            return 0;
        });
        EXPECT_FALSE(OpenRecordWindow(RecordForm::Ors, 600)) << c.Name;
        EXPECT_EQ(result, 2) << c.Name;
        EXPECT_EQ(Str("select VIS_SOURCE from VISITS where VIS_NO = 700"),
                  QStringLiteral("ул. Ленина, 1"))
            << c.Name;
        // The title belongs to the course and the address to the visit, so the two queries cover
        // both records the card edits.
        EXPECT_EQ(Str("select ORD_TITLE from ORDERS where ORD_NO = 600"), QStringLiteral("боль"))
            << c.Name;
        // No audit row of a store either.
        EXPECT_EQ(Count("select COUNT(*) from LOG"), 0) << c.Name;
        EXPECT_EQ(OrderLockHolder(*Db(), 600), 0) << c.Name;
    }
}

TEST_P(OrsTest, TheRecordAndTheDiagnosesPrintThroughTheReportLayer)
{
    Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_OBJ_NO, ODI_DATE) values "
         "(950, 600, 301, 1, :D)",
         {{"D", QDateTime(QDate::currentDate(), QTime(0, 0))}});
    QStringList printed;
    QList<QSizeF> papers;
    // Takes the place of the preview window and keeps the text and the paper size of each report.
    // It refers to local lists and is therefore removed right after the card closes.
    SetReportPreview([&](const TReportDocument& doc) {
        printed << doc.ToText();
        papers << doc.Setup().PaperSizeMm();
    });
    Runner.Queue([this](QDialog* d) {
        TOrsForm* f = Form(d);
        EXPECT_EQ(f->PrintTextBtn->toolTip(), QStringLiteral("Печать записи в медицинской карте"));
        f->TextM->setPlainText(QStringLiteral("Жалобы на боль в груди"));
        f->Modified();
        f->PrintTextBtn->click();
        // Back to editing: the card goes on and OK stores the same text.
        EXPECT_EQ(Dm->UdiQuery().State(), TQuery::TState::Edit);
        f->DiaPrintBtn->click();
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ors, 600));
    SetReportPreview(nullptr);
    // Fatal on purpose: the lines below read both entries by index.
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[0].contains(QStringLiteral("Жалобы на боль в груди")))
        << printed[0].toStdString();
    EXPECT_EQ(papers[0], QSizeF(210, 148)); // the call card's page
    EXPECT_TRUE(printed[1].contains(QStringLiteral("K02"))) << printed[1].toStdString();
    TQuery q(Db());
    q.SetSql(QStringLiteral("select ORD_TEXT from ORDERS where ORD_NO = 600"));
    q.Open();
    QTextDocument stored;
    // The text is stored as rich text bytes, so it is turned back into a document before the plain
    // text is compared.
    BlobToRichText(q.Fields(0).AsBytes(), &stored);
    EXPECT_EQ(stored.toPlainText(), QStringLiteral("Жалобы на боль в груди"));

    // Printed and then cancelled: the posted text goes back with the card.
    Runner.Queue([](QDialog* d) {
        TOrsForm* f = Form(d);
        f->TextM->setPlainText(QStringLiteral("черновик"));
        f->Modified();
        // Printing has already posted the draft inside the call's transaction. Cancel must take it
        // back, which the final comparison with the earlier text proves.
        f->PrintRecordClick();
        f->CancelBtn->click();
        return 0;
    });
    SetReportPreview([](const TReportDocument&) {});
    EXPECT_FALSE(OpenRecordWindow(RecordForm::Ors, 600));
    SetReportPreview(nullptr);
    // Closed and opened again so that the query reads the row anew and does not repeat the result
    // it already has.
    q.Close();
    q.Open();
    BlobToRichText(q.Fields(0).AsBytes(), &stored);
    EXPECT_EQ(stored.toPlainText(), QStringLiteral("Жалобы на боль в груди"));
}

TEST_P(OrsTest, TheProtocolFollowsTheClipboardSelectionAndCaret)
{
    // The clipboard is shared with whatever ran before. Text left in it would enable the paste
    // command from the start.
    QGuiApplication::clipboard()->clear();
    Runner.Queue([](QDialog* d) {
        TOrsForm* f = Form(d);
        QAction* paste = f->Action(QStringLiteral("PasteItem"));
        QAction* cut = f->Action(QStringLiteral("CutItem"));
        QAction* copy = f->Action(QStringLiteral("CopyItem"));
        EXPECT_FALSE(paste->isEnabled());
        EXPECT_FALSE(cut->isEnabled());
        EXPECT_FALSE(copy->isEnabled());
        // Line and position both count from 1, so an empty protocol shows 1 and 1.
        EXPECT_EQ(f->CaretL->text(), QStringLiteral("Строка: 1   Поз: 1"));
        f->TextM->setPlainText(QStringLiteral("первая\nвторая строка"));
        QTextCursor c = f->TextM->textCursor();
        c.movePosition(QTextCursor::End);
        // The second line has 13 characters. Three steps back from its end leave 10 before the
        // caret, which is position 11.
        c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 3);
        f->TextM->setTextCursor(c);
        EXPECT_EQ(f->CaretL->text(), QStringLiteral("Строка: 2   Поз: 11"));
        // Keeping the anchor turns the move into a selection, which is what enables cut and copy.
        c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 6);
        f->TextM->setTextCursor(c);
        EXPECT_TRUE(cut->isEnabled());
        EXPECT_TRUE(copy->isEnabled());
        // The caret and the selection do not change here, so the paste command has to follow the
        // clipboard itself.
        QGuiApplication::clipboard()->setText(QStringLiteral("из буфера"));
        EXPECT_TRUE(paste->isEnabled());
        QGuiApplication::clipboard()->clear();
        EXPECT_FALSE(paste->isEnabled());
        return 2;
    });
    OpenRecordWindow(RecordForm::Ors, 600);
}

TEST_P(OrsTest, CancelledPickersChangeNothingAndTheDiagnosisFillsTheNote)
{
    Runner.Queue([this](QDialog* d) {
        TOrsForm* f = Form(d);
        // 0 is what a cancelled picker hands over. Visit 700 has no operator yet, so the field
        // stays empty; after 63 has been set, another 0 must leave 63 in place.
        f->ApplyOperator(0);
        EXPECT_EQ(f->OpeE->text(), QString());
        f->ApplyOperator(63);
        f->ApplyOperator(0); // cancelled: 63 stays
        EXPECT_EQ(f->OpeE->text(), QStringLiteral("Сидоров Сидор"));
        f->ApplyPatient(0);
        EXPECT_EQ(f->PatE->text(), QStringLiteral("Иванов Иван Иванович"));
        // A client whose service ended is taken, with the warning.
        f->ApplyPatient(63, QDate::currentDate().addDays(-3));
        EXPECT_EQ(f->PatE->text(), QStringLiteral("Сидоров Сидор"));
        // The new client goes into the visit as well as into the course. The last query of the
        // test checks the course's side.
        EXPECT_EQ(f->Visit().FieldByName(QStringLiteral("VIS_PAT_NO")).AsFloat(), 63);
        EXPECT_EQ(Dialogs_.ShownTexts().size(), 1);
        EXPECT_TRUE(Dialogs_.ShownTexts().value(0).startsWith(GetMes(608)));
        // The protocol page is the last of four, so its tab has index 3.
        EXPECT_EQ(f->LeftPC->count(), 4);
        EXPECT_EQ(f->LeftPC->tabText(3), QStringLiteral("Протокол оказания МП"));
        // One call fills three things: the diagnosis number and code of the visit, and the note of
        // the course, which takes the diagnosis name.
        f->ApplyCallDiagnosis(302);
        EXPECT_EQ(f->CallDiaCodeE->text(), QStringLiteral("K04"));
        EXPECT_EQ(f->NoteE->text(), QStringLiteral("Пульпит"));
        f->OKBtn->click();
        return 0;
    });
    EXPECT_TRUE(OpenRecordWindow(RecordForm::Ors, 600));
    EXPECT_EQ(Count("select COUNT(*) from VISITS where VIS_NO = 700 and VIS_OPE_NO = 63 and "
                    "VIS_DIA_NO = 302 and VIS_DIA_CODE = 'K04'"),
              1);
    EXPECT_EQ(Str("select ORD_NOTE from ORDERS where ORD_NO = 600"), QStringLiteral("Пульпит"));
    EXPECT_EQ(Count("select COUNT(*) from ORDERS where ORD_NO = 600 and ORD_PAT_NO = 63"), 1);
}

// --- the print ----------------------------------------------------------------------------------

class KVOrder1Test : public OrsTest
{
protected:
    // Adds what the paper shows beyond the stored call: our organisation, the document types, the
    // client's telephone and the course's texts, services and diagnosis.
    void SetUp() override
    {
        OrsTest::SetUp();
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME, ORG_PHONE1) values (5, 'Скорая Плюс', "
             "'555-01-01')");
        // The letterhead is found through this row: it names organisation 5, whose name and
        // telephone the card has to print.
        Exec("insert into PREFERENCES (PRE_NO, PRE_OUR_ORG_NO) values (1, 5)");
        Exec("insert into DOCTYPES (DTPS_NO, DTPS_CODE, DTPS_NAME) values (1, 201, 'Полис'), "
             "(2, 202, 'Гарантийное письмо')");
        Exec("update PERSONS set PER_SEX = 'М', PER_PHONE1 = '123-45-67' where PER_NO = 61");
        // The stored totals agree with the two service lines below: 1 * 1000 + 2 * 250 = 1500. The
        // print is expected to show both 500.00 and 1500.00.
        Exec("update ORDERS set ORD_TITLE = 'Боль в груди', ORD_NOTE = 'Стенокардия', "
             "ORD_DOC3_NO = 63, ORD_TOTAL_PRC_ALL = 1500, ORD_TOTAL_PAY_ALL = 1500, "
             "ORD_TOTAL_PRICE = 1500, ORD_TOTAL_PAY = 1500 where ORD_NO = 600");
        Exec("update VISITS set VIS_BRI_NO = 4, VIS_NOTES = 'Собака во дворе' where VIS_NO = 700");
        // The first service is tied to diagnosis 301 and the second to none, and both have to
        // appear in the list of care.
        Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_JOB_NO, OJB_JOB_QNT, "
             "OJB_JOB_PRC, OJB_JOB_KO, OJB_JOB_CUR_NO, OJB_DATE, OJB_DIA_NO, OJB_OBJ_NO) values "
             "(60, 600, 61, 201, 1, 1000, 1, 100, :D, 301, 0), "
             "(61, 600, 61, 203, 2, 250, 1, 100, :D, NULL, 0)",
             {{"D", QDate::currentDate()}});
        Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_OBJ_NO, ODI_DATE) values "
             "(70, 600, 301, 0, :D)",
             {{"D", QDate::currentDate()}});
    }
    // The form gets its numbers before PrepareReport builds the document, and no window is shown.
    // An order number of 0 stands for a call without a course, while the visit remains 700.
    QString Card(bool withServices, double ordNo = 600)
    {
        TKVOrder1Form f(Db());
        f.PatNo = 61;
        f.VisNo = 700;
        f.OrdNo = ordNo;
        f.WithServices = withServices;
        return f.PrepareReport().ToText();
    }
};

TEST_P(KVOrder1Test, TheCardWithItsCareOrShort)
{
    const QString full = Card(true);
    // The texts come from all the sources of the card: organisation, visit, client, doctors,
    // course and services. The last one is an outcome that no row here contains, so it has to be
    // part of the printed form itself.
    for (const char* text : {"Скорая Плюс",
                             "555-01-01",
                             "КАРТА ВЫЗОВА СКОРОЙ ПОМОЩИ",
                             "№ вызова:",
                             "700",
                             "№ бригады:",
                             "Прием вызова:",
                             "08:00",
                             "Боль в груди",
                             "ИВАНОВ ИВАН ИВАНОВИЧ",
                             "123-45-67",
                             "Петров Петр Петрович",
                             "Сидоров Сидор",
                             "Стенокардия",
                             "Собака во дворе",
                             "ОКАЗАННАЯ ПОМОЩЬ",
                             "Кариес",
                             "Осмотр",
                             "Консультация",
                             "500.00",
                             "Итого:",
                             "1500.00 руб",
                             "Основной",
                             "Не вып. по тех/причинам"})
        EXPECT_TRUE(full.contains(QString::fromUtf8(text))) << text;
    // Stages that did not happen print as "-".
    EXPECT_TRUE(full.contains(QRegularExpression(QStringLiteral("Передача бригаде:\\s+-\\s"))))
        << full.toStdString();
    // The label and its time must stand next to each other; finding 08:00 somewhere in the text
    // would not show that it is the received time.
    EXPECT_TRUE(full.contains(QRegularExpression(QStringLiteral("Прием вызова:\\s+08:00"))));

    const QString shortCard = Card(false);
    EXPECT_TRUE(shortCard.contains(QStringLiteral("Собака во дворе")));
    // The short card drops the care with its diagnosis, services and sums but keeps the notes on
    // the visit.
    for (const char* text : {"ОКАЗАННАЯ ПОМОЩЬ", "Осмотр", "Кариес", "Итого:", "С учетом коэф."})
        EXPECT_FALSE(shortCard.contains(QString::fromUtf8(text))) << text;
}

TEST_P(KVOrder1Test, DocumentsByTheirTypeAndACallWithoutCourse)
{
    // Checked before the insert as well, so the later find is known to come from the new rows.
    EXPECT_FALSE(Card(true).contains(QStringLiteral("ПОЛ-77")));
    // Two documents of client 61 with different types, and one of person 62 that shares the type
    // of the first. It must stay off the paper, so the type alone cannot be the choice.
    Exec("insert into SERVICE_CARDS (SCS_NO, SCS_PER_NO, SCS_NUMBER, SCS_DTPS_NO) values "
         "(1, 61, 'ПОЛ-77', 1), (2, 61, 'ГП-12', 2), (3, 62, 'ЧУЖОЙ', 1)");
    const QString card = Card(true);
    EXPECT_TRUE(card.contains(QStringLiteral("ПОЛ-77")));
    EXPECT_TRUE(card.contains(QStringLiteral("ГП-12")));
    EXPECT_FALSE(card.contains(QStringLiteral("ЧУЖОЙ")));

    // Without a course the client is still found by number, but the services and the title, which
    // belong to course 600, must be absent.
    const QString bare = Card(true, 0);
    EXPECT_TRUE(bare.contains(QStringLiteral("ИВАНОВ ИВАН ИВАНОВИЧ")));
    EXPECT_FALSE(bare.contains(QStringLiteral("Осмотр")));
    EXPECT_FALSE(bare.contains(QStringLiteral("Боль в груди")));
}

TEST_P(OrsTest, TheProtocolTakesBoldAndABulletListAndStoresThem)
{
    Runner.Queue([](QDialog* d) {
        TOrsForm* f = Form(d);
        EXPECT_NE(f->Rich, nullptr);
        // The closure returns a value, so gtest's fatal ASSERT macros cannot be used in it. The
        // check and the early return take their place before Rich is used.
        if (!f->Rich)
            return 2;
        EXPECT_EQ(f->Rich->Command(QStringLiteral("FontBtn"))->text(), QStringLiteral("&Шрифт..."));
        EXPECT_EQ(f->Rich->Command(QStringLiteral("FindItem"))->shortcut(),
                  QKeySequence(QKeySequence::Find));
        // What the protocol editor does not offer is not shown.
        for (const char* hidden : {"OpenFileItem", "SaveAsItem", "PrintItem", "ColorBtn"})
            EXPECT_FALSE(f->Rich->Command(QLatin1String(hidden))->isVisible()) << hidden;
        for (const char* shown : {"BoldBtn", "ItalicBtn", "UnderlineBtn", "BulletBtn", "FindItem"})
            EXPECT_TRUE(f->Rich->Command(QLatin1String(shown))->isVisible()) << shown;
        f->LeftPC->setCurrentWidget(f->TextTS);
        f->TextM->setPlainText(QStringLiteral("Жалобы на боль\nТемпература"));
        QTextCursor c(f->TextM->document());
        // Selects from the start to the beginning of the next word, so only the first word becomes
        // bold.
        c.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
        f->TextM->setTextCursor(c);
        QAction* bold = f->Rich->Command(QStringLiteral("BoldBtn"));
        bold->trigger(); // checks the button and makes the selection bold
        EXPECT_TRUE(f->TextM->textCursor().charFormat().fontWeight() >= QFont::Bold);
        // The button follows the style of the caret's text.
        c.movePosition(QTextCursor::End);
        f->TextM->setTextCursor(c);
        EXPECT_FALSE(bold->isChecked());
        c.movePosition(QTextCursor::Start);
        // One step right puts the caret behind a bold letter, and the button has to be checked
        // again although nobody pressed it.
        c.movePosition(QTextCursor::Right);
        f->TextM->setTextCursor(c);
        EXPECT_TRUE(bold->isChecked());
        // The second paragraph becomes a bullet list.
        c.movePosition(QTextCursor::End);
        // The end of the text lies in the second paragraph, so the list must take that paragraph
        // and leave the first alone.
        f->TextM->setTextCursor(c);
        f->Rich->Command(QStringLiteral("BulletBtn"))->trigger();
        EXPECT_NE(f->TextM->textCursor().currentList(), nullptr);
        EXPECT_TRUE(f->Rich->Command(QStringLiteral("BulletBtn"))->isChecked());
        f->OKBtn->click();
        return 0;
    });
    ASSERT_TRUE(OpenRecordWindow(RecordForm::Ors, 600));
    // Stored as RTF: read back, the first word is bold and the second paragraph a list item.
    TQuery q(Db());
    q.SetSql(QStringLiteral("select ORD_TEXT from ORDERS where ORD_NO = 600"));
    q.Open();
    QTextDocument stored;
    // Fatal on failure, because the checks below would otherwise examine an empty document.
    ASSERT_TRUE(BlobToRichText(q.Fields(0).AsBytes(), &stored));
    EXPECT_EQ(stored.toPlainText(), QStringLiteral("Жалобы на боль\nТемпература"));
    QTextCursor first(&stored);
    first.movePosition(QTextCursor::Right);
    EXPECT_GE(first.charFormat().fontWeight(), QFont::Bold);
    // The first paragraph must not be in a list; together with the next check this shows that
    // paragraphs kept their own formats in the stored text.
    EXPECT_EQ(stored.firstBlock().textList(), nullptr);
    EXPECT_NE(stored.lastBlock().textList(), nullptr);
}

TEST_P(OrsTest, PagesFollowTheSettingsAndTheFirstIsChosenByTheirOrder)
{
    // The three numbers are the places asked for. In "materials before services" they are 2, 1 and
    // 0, so materials come first and diagnoses third. Three zeros give the order of the design.
    // The protocol stays last in each case, and the first visible page is the one that opens.
    const struct
    {
        const char* Name;
        int Dias, Jobs, Stfs;
        bool ShowDias;
        const char* Order; // the tabs' captions, "|" between them
        const char* First;
    } cases[] = {
        {"as designed", 0, 0, 0, true, "Диагнозы |Оказанная помощь|Препараты|Протокол оказания МП",
         "Диагнозы "},
        {"services first", 1, 0, 2, true,
         "Оказанная помощь|Диагнозы |Препараты|Протокол оказания МП", "Оказанная помощь"},
        {"materials before services", 2, 1, 0, true,
         "Препараты|Оказанная помощь|Диагнозы |Протокол оказания МП", "Препараты"},
        {"no diagnoses page", 0, 1, 2, false, "Оказанная помощь|Препараты|Протокол оказания МП",
         "Оказанная помощь"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Dm->Settings.DiasTabIndex = c.Dias;
        Dm->Settings.JobsTabIndex = c.Jobs;
        Dm->Settings.StfsTabIndex = c.Stfs;
        Dm->Settings.ShowDiasTab = c.ShowDias;
        QStringList order;
        QString first;
        Runner.Queue([&](QDialog* d) {
            TOrsForm* f = Form(d);
            // A hidden page still counts in count() and keeps its index, so visibility is asked
            // tab by tab. In the last case the diagnoses page must be left out this way.
            for (int i = 0; i < f->LeftPC->count(); ++i)
                if (f->LeftPC->isTabVisible(i))
                    order << f->LeftPC->tabText(i);
            first = f->LeftPC->tabText(f->LeftPC->currentIndex());
            // The diagnoses have a page of their own, beside the services'.
            EXPECT_TRUE(f->DiasTS->isAncestorOf(f->DiaG));
            EXPECT_FALSE(f->DiaJobTS->isAncestorOf(f->DiaG));
            return 2;
        });
        OpenRecordWindow(RecordForm::Ors, 600);
        EXPECT_EQ(order.join(u'|'), QString::fromUtf8(c.Order));
        EXPECT_EQ(first, QString::fromUtf8(c.First));
    }
}

TEST_P(OrsTest, TheTotalsFollowTheTypedCoefficientAndTheCodesFollowTheDiagnosisMode)
{
    // The totals below are stored for a call without lines, which the fixture would otherwise
    // object to, so the exception is announced first.
    BreaksInvariant(TInvariant::Totals, "the call's totals are stored without lines: the window's "
                                        "sums over the stored totals are under test");
    // 1100 for services and 100 for materials make the 1200 of the total, and with a coefficient
    // of 1 the amount to pay is the same.
    Exec("update ORDERS set ORD_TOTAL_PRICE = 1200, ORD_TOTAL_PAY = 1200, ORD_JOBS_PRICE = 1100, "
         "ORD_STFS_PRICE = 100 where ORD_NO = 600");
    Exec("insert into ORDDIA (ODI_NO, ODI_ORD_NO, ODI_DIA_NO, ODI_OBJ_NO) values (1, 600, 301, "
         "11)");
    Runner.Queue([this](QDialog* d) {
        TOrsForm* f = Form(d);
        // Finds a label by its object name, so the names listed below have to match those given in
        // the window.
        auto caption = [f](const char* name) {
            return f->findChild<QLabel*>(QLatin1String(name))->text();
        };
        EXPECT_EQ(caption("TotalPrcAllCapL"), QStringLiteral("Услуги:"));
        EXPECT_EQ(caption("TotalPayAllCapL"), QStringLiteral("Материалы:"));
        EXPECT_EQ(caption("TotalPriceCapL"), QStringLiteral("ИТОГО:"));
        EXPECT_EQ(caption("KoCapL"), QStringLiteral("КО:"));
        EXPECT_EQ(caption("TotalPayCapL"), QStringLiteral("ИТОГО с КО:"));
        EXPECT_EQ(caption("PaidCapL"), QStringLiteral("Оплачено:"));
        EXPECT_EQ(f->Action(QStringLiteral("UnlockItem"))->text(),
                  QStringLiteral("Снять признак \"Закрыт\"  - очистить дату закрытия"));
        // The service lines of the fixture's course are not this call's: the totals as stored.
        Dm->SetOrdValue(QStringLiteral("ORD_TOTAL_PRICE"), 1200);
        f->ShowTotals();
        // The old coefficient is cleared first, or the typed characters would be added to it. With
        // 0.5 the sum to pay becomes 1200 * 0.5 = 600, both on the label and in the record.
        f->KoE->clear();
        QTest::keyClicks(f->KoE, QStringLiteral("0.5"));
        EXPECT_EQ(f->TotalPayL->text(), QStringLiteral("600.00"));
        EXPECT_DOUBLE_EQ(Dm->OrdNumber(QStringLiteral("ORD_TOTAL_PAY")), 600);
        // The code entry and "Добавить УПД" only while "По диагнозу:" is ticked.
        EXPECT_EQ(f->StdBtn->text(), QStringLiteral("Добавить УПД"));
        for (QWidget* w : std::initializer_list<QWidget*>{f->CodeG, f->CodeInsBtn, f->StdBtn})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // The first click ticks the box and enables the three controls, the second one takes both
        // back.
        f->JobsByDiaCB->click();
        for (QWidget* w : std::initializer_list<QWidget*>{f->CodeG, f->CodeInsBtn, f->StdBtn})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        f->JobsByDiaCB->click();
        EXPECT_FALSE(f->CodeG->isEnabled());
        // "Оплачено:" takes the date of its calendar.
        Runner.Queue([](QDialog* picker) {
            // Serves the calendar, which opens inside the click on PaidBtn, so it has to be queued
            // before that click.
            static_cast<TPickDateForm*>(picker)->SetDate(QDate(2026, 5, 4));
            return int(QDialog::Accepted);
        });
        f->PaidBtn->click();
        EXPECT_EQ(f->PaidE->text(), QStringLiteral("04.05.2026"));
        EXPECT_EQ(Dm->UdiQuery().FieldByName(QStringLiteral("ORD_PAID")).AsDateTime().date(),
                  QDate(2026, 5, 4));
        return 2;
    });
    OpenRecordWindow(RecordForm::Ors, 600);
}

TEST_P(OrsTest, ANewMaterialLineOfACallHasNoStoreUntilItsLot)
{
    Exec("insert into DIVISIONS (DIV_NO, DIV_NAME) values (3, 'Склад 3')");
    // Gives the course a store of its own. The card takes it over as WriteOffStore, yet the line
    // opened below must not inherit it.
    Exec("update ORDERS set ORD_DIV_NO = 3 where ORD_NO = 600");
    TFakeLotPickers lots;
    // The lot picker is expected to be cancelled once, so the line stays without a lot.
    lots.QueueCancel();
    Runner.Queue([&](QDialog* d) {
        TOrsForm* f = Form(d);
        EXPECT_EQ(f->WriteOffStore, 3);
        // Queued from within the card's closure for the line editor that StfAddBtn opens.
        Runner.Queue([&lots](QDialog* line) {
            auto* e = static_cast<TOrdStfForm*>(line);
            EXPECT_TRUE(e->WarE->text().isEmpty());
            e->ParSelBtn->click();
            EXPECT_DOUBLE_EQ(lots.Requests().value(0).DivNo, 0);
            return 2;
        });
        f->StfAddBtn->click();
        return 2;
    });
    OpenRecordWindow(RecordForm::Ors, 600);
    // value(0) gives a default request when the list is empty, so the 0 checked in the editor
    // counts only together with this proof that a request was made.
    EXPECT_EQ(lots.Requests().size(), 1);
}

// Parameterised tests run only for the values they are instantiated with. KVOrder1Test inherits
// from OrsTest but not its instantiation, so it needs a line of its own.
KV_INSTANTIATE_ENGINES(OrsTest);
KV_INSTANTIATE_ENGINES(KVOrder1Test);
