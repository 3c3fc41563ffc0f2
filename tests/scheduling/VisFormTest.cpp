/*
 * Checks the visit dialog twice over: first its rules as plain functions, then the dialog itself
 * against a database. The rule tests feed values straight to the functions. The dialog tests first
 * fill the hand-over defaults in Vis and queue a script with Runner, then call InsertVisitOfType
 * or OpenVisit, which shows the dialog and lets the script press its buttons. The script therefore
 * has to be queued before the call. What was stored is read back with SQL afterwards, and message
 * box answers and texts go through Dialogs_.
 */
#include "VisFixture.h"

#include "core/lib/Messages.h"
#include "core/lib/Pickers.h"
#include "scheduling/VisForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

namespace {

// The default day is the one the fixture's clock stands on, so a bare time means "today";
// call-list entries pass day 5 to lie in the past.
QDateTime At(int h, int m, int day = 10)
{
    return QDateTime(QDate(2023, 1, day), QTime(h, m));
}

// Answers a pick at once with a fixed key. The name it returns differs from the stored person's
// name, so a test can tell which of the two the dialog shows.
class TFakePicker : public IPicker
{
public:
    explicit TFakePicker(double key) : FKey(key) {}
    bool Execute(const TPickRequest&, TPickResult& result) override
    {
        result.Key = FKey;
        result.Name = QStringLiteral("picked");
        return true;
    }

private:
    double FKey;
};

} // namespace

// --- rules -----------------------------------------------------------------------------------

TEST(VisFormRules, RequiredFieldsAndStatisticsMarks)
{
    // Holds what both modes share, with no client and no mode; the cases below spoil one thing at
    // a time in a copy.
    TVisitCheck base;
    base.DocName = QStringLiteral("Петров");
    base.CabCode = QStringLiteral("101");
    base.HasStart = base.HasFinish = base.HasPayMethod = true;

    TVisitCheck ordinary = base;
    ordinary.PatNo = 11;
    ordinary.PatName = QStringLiteral("Иванов");
    ordinary.Ordinary = true;
    TVisitCheck pseudo = base;
    pseudo.PatNo = 10;
    pseudo.Pseudonym = QStringLiteral("Аня");

    struct TCase
    {
        const char* Name;
        TVisitCheck Check;
        bool Complete;
    };
    std::vector<TCase> cases;
    cases.push_back({"ordinary", ordinary, true});
    cases.push_back({"pseudonym", pseudo, true});
    TVisitCheck c = pseudo;
    // Blanks count as an empty pseudonym.
    c.Pseudonym = QStringLiteral("  ");
    cases.push_back({"empty pseudonym", c, false});
    c = pseudo;
    c.Ozkl = QStringLiteral("2");
    cases.push_back({"pre-booking needs no marks", c, true});
    c = pseudo;
    c.Ordinary = true; // "Предзапись" then "Прием": still client 10
    c.PatName = QStringLiteral("ПРЕДЗАПИСЬ");
    cases.push_back({"ordinary mark on client 10", c, false});
    c = ordinary;
    c.Ordinary = false; // no mark lit: a client alone is not enough
    cases.push_back({"no mode", c, false});
    c = ordinary;
    // With "2" all four marks must be filled, with "1" any one of them is enough, as the next
    // cases show.
    c.Ozkl = QStringLiteral("2");
    c.Obr = 10;
    c.Zap = 10;
    c.Kon = 10;
    c.Ord = 0; // "Нет" counts as filled
    cases.push_back({"all four with a zero", c, true});
    // From here to "none of four" the cases build on each other instead of starting from a fresh
    // copy, so their order matters.
    c.Zap = QVariant();
    cases.push_back({"all four, one empty", c, false});
    // Zap is still empty from the case before, but 10, 10 and 0 remain in the other three, which
    // satisfies "1".
    c.Ozkl = QStringLiteral("1");
    cases.push_back({"one of four", c, true});
    // Zap was emptied above, so clearing these three leaves no mark at all.
    c.Obr = c.Kon = c.Ord = QVariant();
    cases.push_back({"none of four", c, false});
    c = ordinary;
    c.CabCode.clear();
    cases.push_back({"no room", c, false});
    c = ordinary;
    c.HasPayMethod = false;
    cases.push_back({"no payment method", c, false});
    for (const TCase& t : cases)
        EXPECT_EQ(VisitComplete(t.Check), t.Complete) << t.Name;
}

TEST(VisFormRules, TimeRules)
{
    QDateTime s = At(10, 0), f = At(10, 40);
    // The new start 11:00 lies past the finish 10:40, so the finish becomes 11:00 + 40 minutes =
    // 11:40.
    MoveVisitStart(s, f, At(11, 0), 40);
    EXPECT_EQ(f, At(11, 40));
    MoveVisitStart(s, f, At(11, 40), 40); // an equal finish stays
    EXPECT_EQ(f, At(11, 40));
    // The other direction: the start stands at 11:40 by now, so a finish of 9:00 pulls it back to
    // 9:00 - 40 minutes = 8:20.
    MoveVisitFinish(s, f, At(9, 0), 40);
    EXPECT_EQ(s, At(8, 20));
    EXPECT_EQ(f, At(9, 0));
}

TEST(VisFormRules, MainSpecialistRule)
{
    // A first argument of 0 switches the rule off. With 30, either the flag is true or the third
    // argument is 0; the last line shows that 100 in place of 101 refuses even when both hold.
    EXPECT_FALSE(SetsMainSpecialist(0, true, 0, 101));
    EXPECT_TRUE(SetsMainSpecialist(30, true, 25, 101));
    EXPECT_TRUE(SetsMainSpecialist(30, false, 0, 101));
    EXPECT_FALSE(SetsMainSpecialist(30, false, 25, 101));
    EXPECT_FALSE(SetsMainSpecialist(30, true, 0, 100));
}

// --- the dialog on both engines
// -------------------------------------------------------------------

class VisFormTest : public TVisTest
{
protected:
    void SetUp() override
    {
        TVisTest::SetUp();
        // Payment method 1 is the default here, which is why the scripts can press OK without
        // choosing one.
        Exec("insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_PMT_NO) values (1, 1, 1)");
        // Status 101 belongs to visit type 100, so the dialog's status list offers it for the
        // visits booked here.
        Exec("insert into VISSTATUS (VST_NO, VST_VTY_NO, VST_CODE, VST_NAME) values "
             "(101, 100, '2', 'Пришел')");
        RegisterVisitEditor(QStringLiteral("TVisForm"), EditorOf<TVisForm>());
        // A fixed clock at 8:00 on 10 January keeps results independent of the real date; the
        // service-end test counts its days from it.
        SetVisClock([] { return At(8, 0); });
        HandOver();
    }
    // A grid's hand-over of 10:00-10:40 with client 11 to specialist 20 in room 30; an insert
    // uses it up.
    void HandOver(const QString& origin = QString())
    {
        Vis->DefDateS = At(10, 0);
        Vis->DefDateF = At(10, 40);
        Vis->DefDocNo = 20;
        Vis->DefCabNo = 30;
        Vis->DefPatNo = 11;
        // "Pat" opens the dialog in the ordinary mode and "Pse" in the pseudonym mode; an empty
        // origin lights neither, so OK is refused until a mode is chosen.
        Vis->DefOrigin = origin;
    }
    // The clock, the picker and the editor are registered outside the fixture object and would
    // reach into the next test if they were not taken back.
    void TearDown() override
    {
        SetVisClock(nullptr);
        RegisterPicker(TPickerKind::Pat, {});
        RegisterVisitEditor(QStringLiteral("TVisForm"), {});
        TVisTest::TearDown();
    }
    // A column name cannot be a bound parameter, so it is put into the text, while the value is
    // bound. There is no where clause: the fixture has a single OPTIONS row.
    static void Option(const char* column, const QVariant& value)
    {
        ExecSqlText(QStringLiteral("update OPTIONS set %1 = :V").arg(QLatin1String(column)),
                    {{QStringLiteral("V"), value}});
    }
    // The cast is unchecked and holds because SetUp registers TVisForm as the editor.
    static TVisForm* Form(QDialog* d) { return static_cast<TVisForm*>(d); }
};

TEST_P(VisFormTest, ClientMustBeChosenBeforeAGridBookingPasses)
{
    Runner.Queue([this](QDialog* d) {
        TVisForm* f = Form(d);
        EXPECT_EQ(f->CabE->text(), QStringLiteral("101"));
        EXPECT_FALSE(f->OrdinaryLit());
        PressOk(d); // a client in the defaults, but no mode chosen
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Dialogs_.Shown().size(), 1u);
        // Choosing the mode keeps the handed-over client, so the second OK passes and client 11 is
        // stored.
        f->VisYelBtn->click();
        PressOk(d);
        return 2;
    });
    double key = 0;
    ASSERT_TRUE(InsertVisitOfType(100, nullptr, &key));
    EXPECT_EQ(Number("select VIS_PAT_NO from VISITS where VIS_NO = :K", {{"K", key}}), 11);
    EXPECT_EQ(Number("select VIS_CAB_NO from VISITS"), 30);
    EXPECT_EQ(Number("select VIS_OPE_NO from VISITS"), 20);
    EXPECT_EQ(Number("select VIS_PMT_NO from VISITS"), 1);
    EXPECT_EQ(Vis->CurPatNo, 11);
}

TEST_P(VisFormTest, PreBookingUnderAPseudonymNeedsNoMarks)
{
    // With this option an ordinary visit would need all four marks; a pre-booking passes without
    // them.
    Option("OPT_VIS_OZKL", QStringLiteral("2"));
    Vis->DefOrigin = QStringLiteral("Pse");
    Runner.Queue([this](QDialog* d) {
        TVisForm* f = Form(d);
        EXPECT_TRUE(f->PseudonymLit());
        PressOk(d); // empty pseudonym
        EXPECT_TRUE(d->isVisible());
        f->PatNameE->setText(QStringLiteral("Аня"));
        // setText does not emit textEdited, so the signal is sent by hand, as typing would do.
        Q_EMIT f->PatNameE->textEdited(f->PatNameE->text());
        PressOk(d);
        return 2;
    });
    ASSERT_TRUE(InsertVisitOfType(100));
    // Client 11 was handed over, yet the visit is stored on client 10 with the typed name.
    EXPECT_EQ(Number("select VIS_PAT_NO from VISITS"), 10);
    EXPECT_EQ(Str("select VIS_PAT_NAME from VISITS"), QStringLiteral("Аня"));
}

TEST_P(VisFormTest, StartPastTheFinishMovesTheFinishBySlot)
{
    Vis->DefOrigin = QStringLiteral("Pat");
    Runner.Queue([](QDialog* d) {
        TVisForm* f = Form(d);
        f->TPickerPS->setTime(QTime(11, 0));
        EXPECT_EQ(f->TPickerPF->time(), QTime(11, 40));
        // The finish 10:30 now lies before the start 11:00, so the start moves to 10:30 - 40
        // minutes = 9:50.
        f->TPickerPF->setTime(QTime(10, 30));
        EXPECT_EQ(f->TPickerPS->time(), QTime(9, 50));
        PressOk(d);
        return 2;
    });
    ASSERT_TRUE(InsertVisitOfType(100));
    EXPECT_EQ(TimeOf("select VIS_DATE_PS from VISITS"), At(9, 50));
    EXPECT_EQ(TimeOf("select VIS_DATE_PF from VISITS"), At(10, 30));
}

TEST_P(VisFormTest, MarkingDoneThenCancelStillMarksTheCallEntryCome)
{
    const double entry = AddVisit(104, 11, At(9, 0, 5), At(9, 0, 5));
    Vis->DefVibNo = entry;
    Vis->DefOrigin = QStringLiteral("Pat");
    Runner.Queue([](QDialog* d) {
        TVisForm* f = Form(d);
        EXPECT_FALSE(f->VibE->text().isEmpty());
        f->VisGreBtn->click();
        EXPECT_TRUE(f->DoneLit());
        PressCancel(d);
        return 2;
    });
    EXPECT_FALSE(InsertVisitOfType(100));
    // The one row is the call-list entry itself; the cancelled dialog added no visit.
    EXPECT_EQ(Count("select count(*) from VISITS"), 1);
    EXPECT_EQ(Number("select VIS_KON from VISITS where VIS_NO = :No", {{"No", entry}}), 1);
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_ZAP = 1"), 0);
    // A cancelled dialog uses up the entry's key too, so it has to be set again for the second
    // booking.
    EXPECT_EQ(Vis->DefVibNo, 0);
    // Booked from the entry and stored: the entry is marked as booked with the store.
    HandOver(QStringLiteral("Pat"));
    Vis->DefVibNo = entry;
    Runner.Queue([](QDialog* d) {
        PressOk(d);
        return 2;
    });
    ASSERT_TRUE(InsertVisitOfType(100));
    EXPECT_EQ(Number("select VIS_ZAP from VISITS where VIS_NO = :No", {{"No", entry}}), 1);
    EXPECT_FALSE(Db()->InTransaction());
}

TEST_P(VisFormTest, MainSpecialistAtZeroAndThirtyDays)
{
    // Each booking needs its own hand-over and script, since the insert before it used them up.
    // Both land on the same time, which passes because the busy check is not switched on here.
    const auto book = [this] {
        HandOver(QStringLiteral("Pat"));
        Runner.Queue([](QDialog* d) {
            TVisForm* f = Form(d);
            f->VstCB->setCurrentIndex(f->VstCB->findData(101.0));
            // setCurrentIndex does not emit activated, which Qt sends for a user's choice, so it
            // is sent by hand.
            Q_EMIT f->VstCB->activated(f->VstCB->currentIndex());
            PressOk(d);
            return 2;
        });
        return InsertVisitOfType(100);
    };
    ASSERT_TRUE(book());
    EXPECT_EQ(Number("select coalesce(PER_DOC_NO_MAIN, 0) from PERSONS where PER_NO = 11"), 0);
    Option("OPT_DOC_MAIN_DAYS", 30);
    ASSERT_TRUE(book());
    EXPECT_EQ(Number("select PER_DOC_NO_MAIN from PERSONS where PER_NO = 11"), 20);
}

TEST_P(VisFormTest, BusyTimeIsAskedAndNoKeepsTheDialogOpen)
{
    Exec("update OPTIONS set OPT_VIS_TEST_BUSY = 1");
    // 10:20-11:00 overlaps the handed-over 10:00-10:40, so each OK asks; the queued answers are
    // taken in order, No and then Yes.
    AddVisit(100, 11, At(10, 20), At(11, 0));
    Vis->DefOrigin = QStringLiteral("Pat");
    Dialogs_.QueueAnswer(QMessageBox::No);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Runner.Queue([](QDialog* d) {
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        PressOk(d);
        return 2;
    });
    ASSERT_TRUE(InsertVisitOfType(100));
    EXPECT_EQ(Count("select count(*) from VISITS"), 2);
    EXPECT_TRUE(Dialogs_.AllAnswersUsed());
}

// A read-only user sees the visit in its dialog with OK disabled; nothing he does there is
// stored, not even the call-list mark that "Отметить" writes whatever the dialog's outcome.
TEST_P(VisFormTest, ReadOnlyUserSeesTheDialogButCannotStore)
{
    const double entry = AddVisit(104, 11, At(9, 0, 5), At(9, 0, 5));
    const double key = AddVisit(100, 11, At(10, 0), At(10, 40));
    // The link to the entry gives "Отметить" something to mark; without it the check on VIS_KON
    // would prove nothing.
    Exec("update VISITS set VIS_VIB_NO = :E where VIS_NO = :K", {{"E", entry}, {"K", key}});
    // 105011 switches on the logging of updates, so the missing "U" row below means no update took
    // place, not that logging was off.
    GrantRights({VisReadOnlyRight, 105011});
    Runner.Queue([](QDialog* d) {
        TVisForm* f = Form(d);
        EXPECT_FALSE(f->OKBtn->isEnabled());
        EXPECT_EQ(f->PatE->text(), QStringLiteral("Иванов Иван Ильич"));
        f->VisGreBtn->click();
        // Called directly, because a click on a disabled button does nothing and would not reach
        // the handler's own refusal.
        f->OKBtnClick(); // refused
        EXPECT_TRUE(d->isVisible());
        return 1; // closed as if stored: the visits module still stores nothing
    });
    EXPECT_FALSE(OpenVisit(key));
    EXPECT_EQ(Runner.Shown(), 1);
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_DATE_FS is not null"), 0);
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_KON = 1"), 0);
    EXPECT_EQ(LogRows("U"), 0);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_FALSE(InsertVisitOfType(100)); // adding stays refused
    // The count stands at 1, so the refused insert did not even open a dialog.
    EXPECT_EQ(Runner.Shown(), 1);
}

// OK on a visit that nothing changed stores nothing but still writes the "U" row.
TEST_P(VisFormTest, UnchangedOkStillLogsTheUpdate)
{
    const double key = AddVisit(100, 11, At(10, 0), At(10, 40));
    // A payment method is required, so without it OK would be refused before reaching the case
    // tested here.
    Exec("update VISITS set VIS_PMT_NO = 1 where VIS_NO = :K", {{"K", key}});
    GrantRights({105011});
    Runner.Queue([](QDialog* d) {
        PressOk(d);
        return 0;
    });
    EXPECT_FALSE(OpenVisit(key));
    EXPECT_EQ(LogRows("U"), 1);
    EXPECT_FALSE(Db()->InTransaction());
}

// The status list holds the statuses of the visit's type only; a stored status of another type is
// shown as none and stays as stored when the visit is changed.
TEST_P(VisFormTest, AStoredStatusOfAnotherTypeStays)
{
    Exec("insert into VISSTATUS (VST_NO, VST_VTY_NO, VST_CODE, VST_NAME) values "
         "(140, 104, '1', 'Дозвонились')");
    const double key = AddVisit(100, 11, At(10, 0), At(10, 40));
    Exec("update VISITS set VIS_VST_NO = 140, VIS_PMT_NO = 1 where VIS_NO = :K", {{"K", key}});
    Runner.Queue([](QDialog* d) {
        TVisForm* f = Form(d);
        EXPECT_EQ(f->VstCB->currentIndex(), -1);
        // Another field has to change, or OK would store nothing and the status would stay for the
        // wrong reason.
        f->NotesE->setPlainText(QStringLiteral("Перенос"));
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(OpenVisit(key));
    EXPECT_EQ(Number("select VIS_VST_NO from VISITS where VIS_NO = :K", {{"K", key}}), 140);
    EXPECT_EQ(Count("select count(*) from VISITS where VIS_NOTES = 'Перенос'"), 1);
}

// The client picker of a pre-booking searches for the pseudonym's first word.
TEST_P(VisFormTest, ClientPickerStartsFromThePseudonymsFirstWord)
{
    QString started;
    // Notes the search text in the test's own string and returns false, as if the user had closed
    // the picker without choosing.
    struct TSeen : IPicker
    {
        explicit TSeen(QString& seen) : Seen(seen) {}
        bool Execute(const TPickRequest& request, TPickResult&) override
        {
            Seen = request.StartText;
            return false;
        }
        QString& Seen;
    };
    RegisterPicker(TPickerKind::Pat, [&started] { return std::make_unique<TSeen>(started); });
    Vis->DefOrigin = QStringLiteral("Pse");
    for (const auto& [pseudonym, expected] :
         {std::pair{"Аня Петрова", "Аня"}, std::pair{"Аня", "Аня"}, std::pair{"", ""}}) {
        Runner.Queue([p = QString::fromUtf8(pseudonym)](QDialog* d) {
            Form(d)->PatNameE->setText(p);
            Form(d)->PatSelBtn->click();
            return 2;
        });
        HandOver(QStringLiteral("Pse"));
        // The dash tells a picker that never opened from one opened with an empty text, which the
        // last case expects.
        started = QStringLiteral("-");
        InsertVisitOfType(100);
        EXPECT_EQ(started, QString::fromUtf8(expected)) << pseudonym;
    }
}

// A stored visit of the hidden method 121, opened by a user without right 100000: the dialog
// shows its method (the list offers it to nobody else) and stores it unchanged.
TEST_P(VisFormTest, HiddenMethodOfAStoredVisitShowsAndStays)
{
    Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (121, 'С', 'Особая')");
    const double key = AddVisit(100, 11, At(10, 0), At(10, 40));
    Exec("update VISITS set VIS_PMT_NO = 121 where VIS_NO = :N", {{"N", key}});
    Runner.Queue([](QDialog* d) {
        TVisForm* f = Form(d);
        EXPECT_EQ(f->PmtDBC->currentText(), QStringLiteral("Особая"));
        // Marks the visit as changed without touching a field, so OK really writes the row and 121
        // has to survive that.
        f->SetChanged(true);
        PressOk(d);
        return 0;
    });
    EXPECT_TRUE(OpenVisit(key));
    EXPECT_EQ(Number("select VIS_PMT_NO from VISITS where VIS_NO = :N", {{"N", key}}), 121);
    // A new visit is not offered the method.
    Runner.Queue([](QDialog* d) {
        EXPECT_LT(Form(d)->PmtDBC->findData(121.0), 0);
        PressCancel(d);
        return 0;
    });
    InsertVisitOfType(100);
}

// While the dialog is shown the register's and the grids' refresh stands still; a timer that was
// off stays off.
TEST_P(VisFormTest, TheDialogPausesTheRefreshOfTheRegisterAndTheGrids)
{
    QTimer running, idle;
    running.setInterval(5000);
    running.start();
    RegisterVisitRefreshTimer(&running);
    RegisterVisitRefreshTimer(&idle);
    const double key = AddVisit(100, 11, At(10, 0), At(10, 40));
    Runner.Queue([&](QDialog* d) {
        EXPECT_FALSE(running.isActive());
        // Cancelling is enough to show the point: the running timer starts again however the
        // dialog ends.
        PressCancel(d);
        return 0;
    });
    OpenVisit(key);
    EXPECT_TRUE(running.isActive());
    EXPECT_FALSE(idle.isActive());
}

TEST_P(VisFormTest, ServiceEndWarningWhenTheClientIsPicked)
{
    // 13 January is 3 days after the fixture's clock, and that 3 is what the warning shows between
    // its two messages.
    Exec("update PERSONS set PER_PASPORT_DATE = :D where PER_NO = 11", {{"D", QDate(2023, 1, 13)}});
    RegisterPicker(TPickerKind::Pat, [] { return std::make_unique<TFakePicker>(11); });
    // With no client handed over, the client, the mode and the warning can come from the pick
    // alone.
    Vis->DefPatNo = 0;
    Runner.Queue([this](QDialog* d) {
        Form(d)->PatSelBtn->click();
        EXPECT_TRUE(Form(d)->OrdinaryLit());
        EXPECT_EQ(Form(d)->PatE->text(), QStringLiteral("Иванов Иван Ильич"));
        return 2;
    });
    EXPECT_FALSE(InsertVisitOfType(100));
    ASSERT_EQ(Dialogs_.Shown().size(), 1u);
    EXPECT_EQ(Dialogs_.Shown()[0].Text, GetMes(1792) + QStringLiteral("3") + GetMes(1793));
}

TEST_P(VisFormTest, NoSpecialistChosenIsRefused)
{
    // A real row with key 0 exists, so looking the specialist up would find a name; the box must
    // stay empty all the same.
    Exec("insert into PERSONS (PER_NO, PER_FULL_NAME) values (0, 'Не определен')");
    Vis->DefDocNo = 0;
    Vis->DefOrigin = QStringLiteral("Pat");
    Runner.Queue([this](QDialog* d) {
        EXPECT_EQ(Form(d)->DocE->text(), QString()); // the "no person" row is nobody
        PressOk(d);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Dialogs_.ShownTexts().value(0), GetMes(1788));
        return 2;
    });
    EXPECT_FALSE(InsertVisitOfType(100));
}

// The payment method box is as wide as its longest method's name, whatever the column it sits in.
TEST_P(VisFormTest, ThePaymentMethodBoxShowsItsLongestMethodWhole)
{
    const QString longest = QStringLiteral("Безнал. по договору");
    Exec("insert into PAYMETHODS (PMT_NO, PMT_CODE, PMT_NAME) values (2, 'Б', :N)",
         {{"N", longest}});
    Runner.Queue([&longest](QDialog* d) {
        QComboBox* box = Form(d)->PmtDBC;
        EXPECT_GE(box->findText(longest), 0);
        EXPECT_TRUE(box->isVisible());
        // The text and the box's arrow.
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(longest) + 16) << box->width();
        return 2;
    });
    EXPECT_FALSE(InsertVisitOfType(100));
    // The checks sit inside the script, and the insert would return false without a dialog too;
    // this proves that the script ran.
    EXPECT_TRUE(Runner.AllUsed());
}

// The card's "Выдана" and "Возврат" names show a long name from its beginning, whole as the tip.
TEST_P(VisFormTest, TheCardsNamesShowFromTheirBeginning)
{
    const QString name = QStringLiteral("Константинопольская Александра Владимировна");
    // Person 20 is the one whose name both boxes show in a new visit.
    Exec("update PERSONS set PER_FULL_NAME = :N where PER_NO = 20", {{"N", name}});
    Runner.Queue([&name](QDialog* d) {
        for (QLineEdit* box : {Form(d)->DocKouE, Form(d)->DocKinE}) {
            EXPECT_EQ(box->text(), name);
            // QLineEdit scrolls to its cursor, and setText leaves that at the end, so a long name
            // shows its beginning only with the cursor at 0.
            EXPECT_EQ(box->cursorPosition(), 0);
            EXPECT_EQ(box->toolTip(), name);
        }
        return 2;
    });
    EXPECT_FALSE(InsertVisitOfType(100));
    EXPECT_TRUE(Runner.AllUsed());
}

// The TEST_P bodies run through this instantiation, for the engines it supplies; the plain TEST
// rules above need no engine.
KV_INSTANTIATE_ENGINES(VisFormTest);
