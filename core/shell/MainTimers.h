#pragma once

// The main window's three timers, run in the program's one thread: reminders of due contacts
// (every 10 s while the reminder control is on), the maintenance stop that every workstation polls
// (every 60 s after login) and the automatic import of exchange packages (at the period of the
// general settings). Tests drive the handlers directly and give their own clock and hooks.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QAction;
class QMenu;
class QStatusBar;
class QToolButton;
class TDatabase;

// What the timers need from the main window.
struct TMainTimerLinks
{
    std::function<QDateTime()> Now;              // none: the local clock
    std::function<void()> CloseMain;             // ends the program (the main window closes)
    std::function<void()> RefreshActive;         // reopens the active list window
    std::function<void(const QString&)> SetInfo; // the info panel of the status bar
};

// The visit dialog a reminder opens. The scheduling subsystem installs its contact dialog here;
// until then a read-only view of the visit stands in. An empty function puts the stand-in back.
using TReminderViewer = std::function<void(double visNo)>;
void SetReminderViewer(TReminderViewer viewer);
// The stand-in: the visit's time, client, goal and comment, read only.
void ShowVisitReadOnly(double visNo);

// The exchange inbox check: imports what has arrived. It tells how many packages were ready in
// the inbox and how many of them it imported: "nothing new" is the first count at 0, a refresh
// of the active list is due when the second is above 0. The exchange subsystem installs its own;
// until then nothing is imported.
struct TInboxRun
{
    int Found = 0;
    int Imported = 0;
};
using TInboxCheck = std::function<TInboxRun()>;
void SetExchangeInboxCheck(TInboxCheck check);
TInboxRun CheckExchangeInbox();

class TMainTimers : public QObject
{
    Q_OBJECT
public:
    static constexpr int AlarmIntervalMs = 10000;
    static constexpr int StopIntervalMs = 60000;
    static constexpr int ImportRight = 100068;

    TMainTimers(TDatabase* db, TMainTimerLinks links, QObject* parent = nullptr);
    ~TMainTimers() override;

    QTimer Timer1;    // reminders
    QTimer StopTimer; // maintenance stop
    QTimer ImpTimer;  // exchange import

    // --- reminders ---
    // The reminder control: AlarmAction, the status-bar button AlarmBtn and its pop-up menu all
    // run ToggleAlarm and show its state.
    void InstallAlarmControls(QAction* alarmAction, QStatusBar* bar);
    void ToggleAlarm();
    void SetAlarm(bool on);
    bool AlarmOn() const { return FAlarmOn; }
    QToolButton* AlarmBtn() const { return FAlarmBtn; }
    QMenu* AlarmMenu() const { return FAlarmMenu; }
    // The keys of the visits due now for the user's person.
    QList<double> DueReminders();
    // Skipped while a transaction is open on the connection.
    void ReminderTick();

    // --- maintenance stop ---
    void StartStopTimer();
    void StopTick();
    static QString StopMessage(const QString& minutes);
    // Minutes of a stop announced in the general settings; 0 when none (empty, not a positive
    // whole number).
    static int StopMinutes(const QString& setting);

    // --- import ---
    // The timer runs when automatic import is on, the period is positive, the user holds right
    // 100068 and he has not switched it off by hand in this run.
    void ApplyImportSettings(bool autoImport, double periodSeconds, bool hasRight);
    // Reads PRE_IMP_AUTO and PRE_IMP_PERIOD of the general row and applies them.
    void ApplyImportSettingsFromDatabase(bool hasRight);
    void ImportTimerOn();
    void ImportTimerOff();
    // Skipped while a transaction is open on the connection (an editor is shown).
    void ImportTick();
    void ImportAll(); // "Проверить буфер обмена"
    // True while an inbox run is in progress (its dialogs are open).
    bool ImportRunning() const { return FImportRunning; }
    bool ImportSwitchedOff() const { return FImportOff; }

    // Stops every timer (the program ends).
    void StopAll();
    // A new login: every timer stopped, the reminder control off, the import not switched off.
    void Reset();

private:
    QDateTime Now() const;
    // A transaction someone else began is open on the connection: no timer writes into it.
    bool TransactionOpen() const;
    void SetChecks();
    void CloseProgram();
    QString InfoText() const;
    TInboxRun RunInbox();

    TDatabase* FDb;
    TMainTimerLinks FLinks;
    bool FAlarmOn = false;
    QAction* FAlarmAction = nullptr;
    QToolButton* FAlarmBtn = nullptr;
    QMenu* FAlarmMenu = nullptr;
    QAction* FAlarmOnItem = nullptr;
    QAction* FAlarmOffItem = nullptr;
    bool FInReminder = false;
    bool FClosing = false;
    bool FImportOff = false;
    bool FImportRunning = false;
    double FImportPeriod = 0;
    bool FImportRight = false;
};
