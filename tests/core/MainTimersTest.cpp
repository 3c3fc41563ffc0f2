// The main window's timers driven by hand with a fixed clock: reminders of due visits, the
// maintenance stop, the import timer's rules and the reminder controls.
#include "core/shell/MainTimers.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

namespace {

// Due times are set relative to this moment and the timers read it through links.Now, so the
// results do not depend on when the test runs.
const QDateTime Now(QDate(2025, 6, 2), QTime(10, 0));
constexpr double Doctor = 600;

// Drives TMainTimers without a main window or a login. The links, which the main window would
// otherwise fill in, only count calls and keep the last info text, and the ticks are called
// directly, so no test waits for a timer.
class MainTimersTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("пароль");
        CreateDatabase(*Db(), options);
        SetMainDatabase(Db());
        // Reset before the user is set; the other way round the user number would be lost again.
        MainState() = TMainState();
        MainState().UserPerNo = Doctor;
        IsAdmin = false;
        TMainTimerLinks links;
        links.Now = [] { return Now; };
        links.CloseMain = [this] { ++Closed; };
        links.RefreshActive = [this] { ++Refreshed; };
        links.SetInfo = [this](const QString& text) { Info = text; };
        Timers = std::make_unique<TMainTimers>(Db(), links);
    }
    void TearDown() override
    {
        // The timers go first, because their links point into this fixture and they work on the
        // database that TDbTest closes afterwards.
        Timers.reset();
        // Both functions are held outside the timers and may refer to local variables of a
        // finished test, so they must not stay registered.
        SetReminderViewer(nullptr);
        SetExchangeInboxCheck(nullptr);
        IsAdmin = false;
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        TDbTest::TearDown();
    }

    void AddVisit(double visNo, double doctor, int status, int alarm, const QDateTime& remind)
    {
        ExecSqlText(QStringLiteral("insert into VISITS (VIS_NO, VIS_DOC_NO, VIS_STA_NO, VIS_ALARM, "
                                   "VIS_DATE_RE) values (:No, :Doc, :Sta, :Alarm, :Re)"),
                    {{QStringLiteral("No"), visNo},
                     {QStringLiteral("Doc"), doctor},
                     {QStringLiteral("Sta"), status},
                     {QStringLiteral("Alarm"), alarm},
                     {QStringLiteral("Re"), remind}});
    }
    // Takes a QVariant so that a test can also store a null, which means no stop is set.
    void SetStop(const QVariant& minutes)
    {
        ExecSqlText(QStringLiteral("update PREFERENCES set PRE_STOP = :Stop where PRE_NO = 100"),
                    {{QStringLiteral("Stop"), minutes}});
    }

    std::unique_ptr<TMainTimers> Timers;
    int Closed = 0;
    int Refreshed = 0;
    QString Info;
    TScriptedDialogs Dialogs_;
    TScriptedModalRunner Runner;
};

TEST_P(MainTimersTest, DueRemindersAreShownOneAfterAnotherWithTheTimerPaused)
{
    const QDateTime before = Now.addSecs(-600);
    AddVisit(101, Doctor, 3, 1, before);
    AddVisit(102, Doctor, 25, 1, Now);             // due at this very minute
    AddVisit(103, Doctor, 7, 0, before);           // no alarm set
    AddVisit(104, Doctor, 5, 1, before);           // another status
    AddVisit(105, Doctor, 20, 1, Now.addSecs(60)); // not due yet
    AddVisit(106, 601, 23, 1, before);             // another person's
    QList<double> shown;
    // The viewer replaces the reminder window. It records the order of the visits and checks the
    // pause from inside, at the moment a reminder would be open.
    SetReminderViewer([&](double visNo) {
        EXPECT_FALSE(Timers->Timer1.isActive()) << "the timer waits while a reminder is open";
        shown << visNo;
    });
    Timers->SetAlarm(true);
    EXPECT_TRUE(Timers->Timer1.isActive());
    // The interval is in milliseconds, so reminders are looked up every ten seconds.
    EXPECT_EQ(Timers->Timer1.interval(), 10000);
    Timers->ReminderTick();
    // Only 101 and 102 meet all the conditions. 102 is due exactly at the fixed time, so the limit
    // itself counts as due.
    EXPECT_EQ(shown, (QList<double>{101, 102}));
    EXPECT_EQ(Dialogs_.Beeps(), 2);
    EXPECT_TRUE(Timers->Timer1.isActive());

    // Switched off: no reminder, and the timer stays off after a tick.
    Timers->SetAlarm(false);
    shown.clear();
    // The same visits are still in the table, so it is the switched-off alarm alone that keeps
    // them from being shown.
    Timers->ReminderTick();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(Timers->Timer1.isActive());
}

TEST_P(MainTimersTest, ReminderStandsInWithAReadOnlyViewOfTheVisit)
{
    AddVisit(101, Doctor, 3, 1, Now.addSecs(-60));
    // No viewer is registered in this test, so the tick opens its own dialog, which the scripted
    // runner answers.
    Runner.Queue([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("ReminderForm"));
        return 1;
    });
    Timers->SetAlarm(true);
    Timers->ReminderTick();
    EXPECT_EQ(Runner.Shown(), 1);
}

TEST_P(MainTimersTest, MaintenanceStopAnnouncesThenClosesTheWorkstation)
{
    SetStop(QStringLiteral("15"));
    Timers->StartStopTimer();
    // One minute in milliseconds.
    EXPECT_EQ(Timers->StopTimer.interval(), 60000);
    // An open transaction of this workstation is rolled back, not left behind.
    Db()->StartTransaction();
    ExecSqlText(
        QStringLiteral("insert into BASES (BAS_NO, BAS_CODE, BAS_NAME) values (9, 'X', 'Y')"));
    // The scripted message returns at once, as if answered. A single tick therefore goes through
    // the whole sequence: the announcement, the rollback and the closing.
    Timers->StopTick();
    ASSERT_EQ(Dialogs_.ShownTexts().size(), 1);
    EXPECT_EQ(Dialogs_.ShownTexts().first(), TMainTimers::StopMessage(QStringLiteral("15")));
    EXPECT_TRUE(Dialogs_.ShownTexts().first().contains(QStringLiteral("ожидания - 15 минут.")));
    EXPECT_EQ(Closed, 1);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from BASES")), 0);
    // The setting is still in the database, so a further tick finds the same stop again and must
    // not close a second time.
    Timers->StopTick();
    EXPECT_EQ(Closed, 1) << "closed once";
}

// A message box that nobody answers: the next tick comes while it is still open.
class TUnansweredDialogs : public TScriptedDialogs
{
public:
    std::function<void()> WhileOpen;
    // Records the message and then runs WhileOpen before returning. This imitates a real message
    // box, whose event loop lets timers fire while it waits for an answer.
    void Message(const QString& text, QMessageBox::Icon icon) override
    {
        TScriptedDialogs::Message(text, icon);
        if (WhileOpen)
            WhileOpen();
    }
};

TEST_P(MainTimersTest, UnansweredStopMessageIsClosedByTheNextTick)
{
    TUnansweredDialogs unanswered;
    // Starts at -1 so that a callback that never ran cannot be mistaken for a count of closings.
    int closedWhileOpen = -1;
    unanswered.WhileOpen = [&] {
        // This tick runs inside the first one. It must close without another message, since a
        // second message would call this function again. When the outer tick resumes, it must find
        // the closing done, so the count stays at 1.
        Timers->StopTick();
        closedWhileOpen = Closed;
    };
    SetStop(QStringLiteral("5"));
    Timers->StopTick();
    EXPECT_EQ(closedWhileOpen, 1);
    EXPECT_EQ(Closed, 1);
}

TEST_P(MainTimersTest, OnlyAPositiveNumberOfMinutesStopsAndNeverTheAdministrator)
{
    // A null, a zero, a negative number and a text that is no number must all leave the
    // workstation running.
    for (const QVariant& setting :
         {QVariant(), QVariant(QStringLiteral("0")), QVariant(QStringLiteral("-5")),
          QVariant(QStringLiteral("скоро"))}) {
        SetStop(setting);
        Timers->StopTick();
        EXPECT_EQ(Closed, 0) << setting.toString().toStdString();
    }
    SetStop(QStringLiteral("10"));
    IsAdmin = true;
    // Two ticks, because for other users the second one closes a message left open. The
    // administrator must get neither the message nor the closing.
    Timers->StopTick();
    Timers->StopTick();
    EXPECT_EQ(Closed, 0);
    EXPECT_TRUE(Dialogs_.Shown().empty());
    // Spaces around the number are ignored.
    EXPECT_EQ(TMainTimers::StopMinutes(QStringLiteral(" 12 ")), 12);
}

TEST_P(MainTimersTest, ImportTimerRunsOnlyWhenEverythingAllowsIt)
{
    struct TCase
    {
        bool Auto;
        double Period;
        bool Right;
        bool SwitchedOff;
        bool Runs;
    };
    // The first row has everything in order and runs. Each of the others spoils a single
    // condition, so a failing row points to the rule that broke.
    const TCase cases[] = {
        {true, 30, true, false, true},   {false, 30, true, false, false},
        {true, 0, true, false, false},   {true, -5, true, false, false},
        {true, 30, false, false, false}, {true, 30, true, true, false},
    };
    for (const TCase& c : cases) {
        // A new object for each case, because switching off by hand is remembered and would carry
        // over to the next row. The empty links are enough here, as no tick is run.
        Timers = std::make_unique<TMainTimers>(Db(), TMainTimerLinks{});
        if (c.SwitchedOff)
            Timers->ImportTimerOff();
        // Applied after the switch-off, so the last case shows that the settings do not override
        // what the user turned off.
        Timers->ApplyImportSettings(c.Auto, c.Period, c.Right);
        EXPECT_EQ(Timers->ImpTimer.isActive(), c.Runs)
            << c.Auto << " " << c.Period << " " << c.Right << " " << c.SwitchedOff;
        if (c.Runs) {
            // The period is given in seconds and the timer counts milliseconds: 30 becomes 30000.
            EXPECT_EQ(Timers->ImpTimer.interval(), 30000);
        }
    }
    // Switched on by hand again: it runs at the period of the settings.
    Timers->ImportTimerOn();
    EXPECT_TRUE(Timers->ImpTimer.isActive());
    // Applying the settings again must keep the timer running, which shows that ImportTimerOn also
    // lifted the earlier switch-off.
    Timers->ApplyImportSettings(true, 30, true);
    EXPECT_TRUE(Timers->ImpTimer.isActive());
}

TEST_P(MainTimersTest, ImportSettingsAreReadFromTheGeneralRow)
{
    ExecSqlText(QStringLiteral(
        "update PREFERENCES set PRE_IMP_AUTO = 1, PRE_IMP_PERIOD = 45 where PRE_NO = 100"));
    // The argument is the user's right to import; the other two conditions come from the row.
    Timers->ApplyImportSettingsFromDatabase(true);
    EXPECT_TRUE(Timers->ImpTimer.isActive());
    EXPECT_EQ(Timers->ImpTimer.interval(), 45000);
    // Without the right, a timer that is already running must be stopped, not just left unstarted.
    Timers->ApplyImportSettingsFromDatabase(false);
    EXPECT_FALSE(Timers->ImpTimer.isActive());
}

TEST_P(MainTimersTest, ImportTicksReportAndRefresh)
{
    TInboxRun run;
    // The function returns the variable by reference capture, so the test changes the outcome of
    // the next run by assigning to run.
    SetExchangeInboxCheck([&] { return run; });
    Timers->ImportAll();
    EXPECT_EQ(Info, QStringLiteral("Таймер: 02.06.2025 10:00:00"));
    // A run started by hand reports that nothing was found, so the user sees that it took place.
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{QStringLiteral("Новых пакетов не обнаружено.")});
    EXPECT_EQ(Refreshed, 0);
    Timers->ImportTick();
    EXPECT_EQ(Refreshed, 0);
    // Packages found but none imported (their import failed): not "nothing new", no refresh.
    run = {2, 0};
    Dialogs_.Clear();
    Timers->ImportAll();
    EXPECT_TRUE(Dialogs_.Shown().empty());
    EXPECT_EQ(Refreshed, 0);
    // The first number is the packages found and the second those imported. One imported package
    // is enough for a refresh, whether the run came from the timer or from the menu.
    run = {2, 1};
    Timers->ImportTick();
    EXPECT_EQ(Refreshed, 1);
    Timers->ImportAll();
    EXPECT_TRUE(Dialogs_.Shown().empty());
    EXPECT_EQ(Refreshed, 2);
    Timers->ImportTimerOff();
    EXPECT_TRUE(Info.isEmpty());
}

TEST_P(MainTimersTest, AnInboxRunStopsTheImportTimerAndAdmitsNoSecondRun)
{
    Timers->ApplyImportSettings(true, 30, true);
    ASSERT_TRUE(Timers->ImpTimer.isActive());
    int runs = 0;
    bool timerDuringRun = true;
    // The check calls back into both entry points while it is running. If either of them started
    // another run, this function would call itself without end; the count of one proves that both
    // are turned away.
    SetExchangeInboxCheck([&] {
        ++runs;
        // Noted here because the timer is started again before the outer call returns, when its
        // pause can no longer be seen.
        timerDuringRun = Timers->ImpTimer.isActive();
        // A dialog of the run is open: the timer or the menu item would start another run.
        Timers->ImportTick();
        Timers->ImportAll();
        return TInboxRun{1, 1};
    });
    Timers->ImportTick();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(timerDuringRun);
    EXPECT_TRUE(Timers->ImpTimer.isActive()) << "started again: it was running";
    EXPECT_FALSE(Timers->ImportRunning());

    // A timer that was not running stays off after a run by hand.
    Timers->ImpTimer.stop();
    Timers->ImportAll();
    // The second run also shows that the mark of a running import was cleared after the first.
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(Timers->ImpTimer.isActive());

    // A run that fails still lets the next one in and restarts the timer.
    Timers->ImpTimer.start();
    // The exception must not leave ImportTick. Its text goes to the info line, and the mark and
    // the timer are put back as after a normal run.
    SetExchangeInboxCheck([&]() -> TInboxRun { throw EDatabaseError(QStringLiteral("нет связи")); });
    Timers->ImportTick();
    EXPECT_TRUE(Info.endsWith(QStringLiteral("нет связи")));
    EXPECT_TRUE(Timers->ImpTimer.isActive());
    EXPECT_FALSE(Timers->ImportRunning());
}

TEST_P(MainTimersTest, ReminderControlsShowOneState)
{
    QAction action;
    QStatusBar bar;
    Timers->InstallAlarmControls(&action, &bar);
    QToolButton* button = Timers->AlarmBtn();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Контроль напоминаний"));
    const QList<QAction*> items = Timers->AlarmMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    // Packs the state into five digits: the menu action, the status bar button, the "on" item, the
    // "off" item and the timer. "00010" is switched off and "11101" switched on, so a control that
    // falls out of step shows up as a wrong digit.
    const auto state = [&] {
        return QStringLiteral("%1%2%3%4%5")
            .arg(action.isChecked())
            .arg(button->isChecked())
            .arg(items[0]->isChecked())
            .arg(items[1]->isChecked())
            .arg(Timers->Timer1.isActive());
    };
    EXPECT_EQ(state(), QStringLiteral("00010"));
    // Each of the four controls is used once in turn, and the others and the timer have to follow
    // it.
    action.trigger();
    EXPECT_EQ(state(), QStringLiteral("11101"));
    button->click();
    EXPECT_EQ(state(), QStringLiteral("00010"));
    items[0]->trigger();
    EXPECT_EQ(state(), QStringLiteral("11101"));
    items[1]->trigger();
    EXPECT_EQ(state(), QStringLiteral("00010"));
}

KV_INSTANTIATE_ENGINES(MainTimersTest);

} // namespace
