/*
 * Runs the main window's periodic work from QTimers and lets other subsystems plug in the visit
 * dialog and the inbox check as functions. The constructor only sets up and connects the timers;
 * SetAlarm, StartStopTimer and the import settings start them later. Handlers open modal dialogs,
 * whose nested event loop lets other ticks arrive in the middle of a call, so FInReminder,
 * FImportRunning and FClosing carry the state that keeps runs from overlapping. The reminder and
 * import handlers also stand back while a transaction is open on the shared connection.
 * ImportTimerOn relies on the period and right stored by an earlier ApplyImportSettings and
 * refuses without them.
 */
#include "core/shell/MainTimers.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/ui/DialogButtons.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QAction>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

TReminderViewer& Viewer()
{
    // Built at the first call, so a subsystem can install its function at any moment of start-up.
    // Until then it is empty, and ReminderTick tests for that.
    static TReminderViewer viewer;
    return viewer;
}

TInboxCheck& Inbox()
{
    static TInboxCheck check;
    return check;
}

const QString AlarmText = QStringLiteral("Контроль напоминаний");

} // namespace

void SetReminderViewer(TReminderViewer viewer)
{
    Viewer() = std::move(viewer);
}

// Returns without a dialog when there is no main database. The left join keeps a visit whose
// person is not found, so its times and goal still show and the client stays blank.
void ShowVisitReadOnly(double visNo)
{
    TDatabase* db = MainDatabase();
    if (!db)
        return;
    TQuery q(db);
    q.AddSql(QStringLiteral("select VIS_DATE_PS, VIS_DATE_PF, VIS_DATE_RE, VIS_GOAL, VIS_NOTES, "
                            "PER_FULL_NAME"));
    q.AddSql(QStringLiteral("from VISITS left join PERSONS on PER_NO = VIS_PAT_NO"));
    q.AddSql(QStringLiteral("where VIS_NO = :VisNo"));
    q.SetParam(QStringLiteral("VisNo"), visNo);
    q.Open();
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("ReminderForm"));
    dialog.setWindowTitle(QStringLiteral("Напоминание"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    // The field name serves twice: as the column to read and as the object name of the edit. When
    // no visit has this number the rows are still built, with empty texts.
    const auto row = [&](const QString& label, const char* field) {
        auto* e = new QLineEdit(&dialog);
        e->setObjectName(QLatin1String(field));
        e->setReadOnly(true);
        if (!q.Eof())
            e->setText(TQueryModel::DisplayText(q.FieldByName(QLatin1String(field)).Value()));
        form->addRow(label, e);
    };
    row(QStringLiteral("Начало:"), "VIS_DATE_PS");
    row(QStringLiteral("Окончание:"), "VIS_DATE_PF");
    row(QStringLiteral("Напомнить:"), "VIS_DATE_RE");
    row(QStringLiteral("Клиент:"), "PER_FULL_NAME");
    row(QStringLiteral("Цель:"), "VIS_GOAL");
    row(QStringLiteral("Комментарий:"), "VIS_NOTES");
    // The edits hold their own copies of the texts by now, so the query need not stay open for as
    // long as the user leaves the dialog on screen.
    q.Close();
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("OKBtn"));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    dialog.resize(420, 240);
    ShowModal(&dialog);
}

void SetExchangeInboxCheck(TInboxCheck check)
{
    Inbox() = std::move(check);
}

// With no check installed the result is 0 found and 0 imported, which ImportAll reports as no new
// packages and RunInbox treats as no reason to refresh.
TInboxRun CheckExchangeInbox()
{
    return Inbox() ? Inbox()() : TInboxRun();
}

TMainTimers::TMainTimers(TDatabase* db, TMainTimerLinks links, QObject* parent)
    : QObject(parent), FDb(db), FLinks(std::move(links))
{
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(AlarmIntervalMs);
    StopTimer.setObjectName(QStringLiteral("StopTimer"));
    StopTimer.setInterval(StopIntervalMs);
    ImpTimer.setObjectName(QStringLiteral("ImpTimer"));
    // A starting value only: ApplyImportSettings and ImportTimerOn both put the configured period
    // in before they start the timer.
    ImpTimer.setInterval(60000);
    connect(&Timer1, &QTimer::timeout, this, &TMainTimers::ReminderTick);
    connect(&StopTimer, &QTimer::timeout, this, &TMainTimers::StopTick);
    connect(&ImpTimer, &QTimer::timeout, this, &TMainTimers::ImportTick);
}

TMainTimers::~TMainTimers() = default;

QDateTime TMainTimers::Now() const
{
    return FLinks.Now ? FLinks.Now() : QDateTime::currentDateTime();
}

void TMainTimers::StopAll()
{
    Timer1.stop();
    StopTimer.stop();
    ImpTimer.stop();
}

// Starts nothing again; each timer waits for its own start call. FInReminder and FImportRunning
// are left alone because they belong to a call that may still be on the stack and that clears them
// when it finishes.
void TMainTimers::Reset()
{
    StopAll();
    FAlarmOn = false;
    FImportOff = false;
    FClosing = false;
    // A notice left from the previous login would make the first StopTick close the program
    // without any message.
    MainState().StopNotice.clear();
    SetChecks();
}

// --- reminders ----------------------------------------------------------------------------------

void TMainTimers::InstallAlarmControls(QAction* alarmAction, QStatusBar* bar)
{
    FAlarmAction = alarmAction;
    if (FAlarmAction) {
        FAlarmAction->setCheckable(true);
        FAlarmAction->setChecked(false);
        // triggered comes from the user's action and not from setChecked, so SetChecks can update
        // the mark without running the toggle again.
        connect(FAlarmAction, &QAction::triggered, this, [this] {
            // The action's own check mark has already flipped; the toggle decides it.
            FAlarmAction->setChecked(FAlarmOn);
            ToggleAlarm();
        });
    }
    // Without a status bar only the action is wired. The button, menu and item pointers stay null,
    // which SetChecks allows for.
    if (!bar)
        return;
    FAlarmBtn = new QToolButton(bar);
    FAlarmBtn->setObjectName(QStringLiteral("AlarmBtn"));
    FAlarmBtn->setToolTip(AlarmText);
    FAlarmBtn->setCheckable(true);
    FAlarmBtn->setAutoRaise(true);
    FAlarmBtn->setIcon(QIcon::fromTheme(QStringLiteral("appointment")));
    FAlarmBtn->setText(QStringLiteral("!"));
    FAlarmMenu = new QMenu(FAlarmBtn);
    FAlarmMenu->setObjectName(QStringLiteral("AlarmPopupMenu"));
    FAlarmOnItem = FAlarmMenu->addAction(QStringLiteral("Контроль напоминаний включен"));
    FAlarmOffItem = FAlarmMenu->addAction(QStringLiteral("Контроль напоминаний отключен"));
    for (QAction* item : {FAlarmOnItem, FAlarmOffItem}) {
        item->setCheckable(true);
        // Qt has already flipped the chosen item's mark, so SetChecks first puts both marks back
        // to FAlarmOn. Then the state is toggled, whichever of the two items was chosen.
        connect(item, &QAction::triggered, this, [this] {
            SetChecks();
            ToggleAlarm();
        });
    }
    FAlarmBtn->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FAlarmBtn, &QToolButton::customContextMenuRequested, this,
            [this](const QPoint& at) { FAlarmMenu->popup(FAlarmBtn->mapToGlobal(at)); });
    connect(FAlarmBtn, &QToolButton::clicked, this, [this] {
        FAlarmBtn->setChecked(FAlarmOn);
        ToggleAlarm();
    });
    bar->addPermanentWidget(FAlarmBtn);
    SetChecks();
}

// FAlarmOn is the one source of truth and the controls merely mirror it. Call this after every
// change of FAlarmOn, or the action, button and menu will disagree.
void TMainTimers::SetChecks()
{
    if (FAlarmAction)
        FAlarmAction->setChecked(FAlarmOn);
    if (FAlarmOnItem)
        FAlarmOnItem->setChecked(FAlarmOn);
    if (FAlarmOffItem)
        FAlarmOffItem->setChecked(!FAlarmOn);
    if (FAlarmBtn)
        FAlarmBtn->setChecked(FAlarmOn);
}

void TMainTimers::ToggleAlarm()
{
    SetAlarm(!FAlarmOn);
}

void TMainTimers::SetAlarm(bool on)
{
    FAlarmOn = on;
    SetChecks();
    // Switched on while a reminder is open, the timer is not started here: ReminderTick starts it
    // when its loop ends. Switched off at that moment, the loop stops before the next visit.
    if (on && !FInReminder)
        Timer1.start();
    else if (!on)
        Timer1.stop();
}

// Returns the oldest reminder first, and one due exactly now counts. Nothing here marks a visit as
// shown, so a visit whose row still matches comes back at the next tick. The keys are gathered and
// the query closed before any dialog opens.
QList<double> TMainTimers::DueReminders()
{
    QList<double> keys;
    TQuery q(FDb);
    q.AddSql(QStringLiteral("select VIS_NO"));
    q.AddSql(QStringLiteral("from VISITS"));
    q.AddSql(QStringLiteral("where (VIS_DATE_RE <=:TimePar)"));
    q.AddSql(QStringLiteral("  and (VIS_DOC_NO =:ExeNo)"));
    q.AddSql(QStringLiteral("  and (VIS_STA_NO in (3, 7, 20, 23, 25))  "));
    q.AddSql(QStringLiteral("  and (VIS_ALARM <> 0)"));
    q.AddSql(QStringLiteral("order by VIS_DATE_RE, VIS_NO"));
    q.SetParam(QStringLiteral("TimePar"), Now());
    q.SetParam(QStringLiteral("ExeNo"), MainState().UserPerNo);
    q.Open();
    for (; !q.Eof(); q.Next())
        if (!q.Fields(0).IsNull())
            keys << q.Fields(0).AsFloat();
    q.Close();
    return keys;
}

bool TMainTimers::TransactionOpen() const
{
    return FDb && FDb->Connected() && FDb->InTransaction();
}

void TMainTimers::ReminderTick()
{
    // The visit a reminder opens may be written: never into an editor's open transaction. The
    // next tick tries again.
    if (FInReminder || !FDb || !FDb->Connected() || TransactionOpen())
        return;
    // Set before the first dialog, because ticks and SetAlarm calls can arrive from its event
    // loop.
    FInReminder = true;
    Timer1.stop();
    try {
        // Each reminder is modal: the next one waits until it is closed.
        for (double visNo : DueReminders()) {
            // Checked before each visit: while the previous dialog was open the user may have
            // switched the control off, or the maintenance stop may have begun to close the
            // program.
            if (!FAlarmOn || FClosing)
                break;
            Dialogs().Beep();
            if (Viewer())
                Viewer()(visNo);
            else
                ShowVisitReadOnly(visNo);
        }
    } catch (const EDatabaseError&) {
        // A reminder is no reason to interrupt the user; the next tick tries again.
    }
    FInReminder = false;
    // The interval counts afresh from the closing of the last dialog, so the user gets a full
    // pause before the next reminder.
    if (FAlarmOn && !FClosing)
        Timer1.start();
}

// --- maintenance stop ---------------------------------------------------------------------------

void TMainTimers::StartStopTimer()
{
    MainState().StopNotice.clear();
    FClosing = false;
    StopTimer.start();
}

// For example, " 15 " gives 15, while an empty text, "0", "-5" and "1.5" all give 0, which
// StopTick takes as no stop announced.
int TMainTimers::StopMinutes(const QString& setting)
{
    bool ok = false;
    const int minutes = setting.trimmed().toInt(&ok);
    return ok && minutes > 0 ? minutes : 0;
}

QString TMainTimers::StopMessage(const QString& minutes)
{
    return QStringLiteral("Работа системы KV Karvelin будет приостановлена для проведения "
                          "системных работ. Возможный интервал ожидания - ") +
           minutes +
           QStringLiteral(" минут. Попробуйте снова запустить систему через этот интервал "
                          "времени.");
}

// Can be reached twice: a second StopTick closes the program while the first still waits in its
// message, and the first calls this again when the message returns. FClosing lets the first call
// through and turns the later one away.
void TMainTimers::CloseProgram()
{
    if (FClosing)
        return;
    FClosing = true;
    StopAll();
    // An editor's unfinished transaction is rolled back before the main window is asked to close,
    // so half-made changes are not left pending on the connection.
    try {
        if (FDb && FDb->Connected() && FDb->InTransaction())
            FDb->Rollback();
    } catch (...) {
        // The program ends whatever the database says.
    }
    try {
        if (FLinks.CloseMain)
            FLinks.CloseMain();
    } catch (...) {
    }
}

// Works over two ticks. The first finds, say, "15", stores it in StopNotice and shows the message;
// an answer closes the program at once. If nobody answers, the tick 60 seconds later finds
// StopNotice filled and closes without asking.
void TMainTimers::StopTick()
{
    if (FClosing)
        return;
    // Announced at the previous tick and still here (the message left unanswered): close now.
    if (!MainState().StopNotice.isEmpty()) {
        CloseProgram();
        return;
    }
    // The administrator announces the stop and carries out the work: his workstation stays.
    if (IsAdmin)
        return;
    QString setting;
    try {
        setting = SelectStr(QStringLiteral("select PRE_STOP from PREFERENCES where PRE_NO = 100"));
    } catch (const EDatabaseError&) {
        // A failed poll counts as no announcement; the timer goes on and asks again in a minute.
        return;
    }
    const int minutes = StopMinutes(setting);
    if (minutes == 0)
        return;
    // Must be stored before the message is shown, since the next tick, arriving while the message
    // is open, recognises the announcement by it.
    MainState().StopNotice = QString::number(minutes);
    Dialogs().Message(StopMessage(MainState().StopNotice), QMessageBox::Information);
    CloseProgram();
}

// --- import -------------------------------------------------------------------------------------

void TMainTimers::ApplyImportSettings(bool autoImport, double periodSeconds, bool hasRight)
{
    // Both are kept even when the timer is not started, because ImportTimerOn decides by them
    // later.
    FImportPeriod = periodSeconds;
    FImportRight = hasRight;
    if (autoImport && periodSeconds > 0 && hasRight && !FImportOff) {
        // Seconds become milliseconds: 90 gives 90000. A period of 3000000 seconds would exceed
        // the int range and is held at 2147483647. The limit is applied while the value is still a
        // double, as converting an oversized double to int is undefined.
        ImpTimer.setInterval(
            int(std::min(periodSeconds * 1000.0, double(std::numeric_limits<int>::max()))));
        if (!ImpTimer.isActive())
            ImpTimer.start();
    } else {
        ImpTimer.stop();
    }
}

// Automatic import counts as on only for the value 1. A missing row or a database error leaves it
// off, which stops a running timer.
void TMainTimers::ApplyImportSettingsFromDatabase(bool hasRight)
{
    bool autoImport = false;
    double period = 0;
    try {
        TQuery q(FDb);
        q.SetSql(QStringLiteral(
            "select PRE_IMP_AUTO, PRE_IMP_PERIOD from PREFERENCES where PRE_NO = 100"));
        q.Open();
        if (!q.Eof()) {
            autoImport = q.Fields(0).AsInteger() == 1;
            period = q.Fields(1).AsFloat();
        }
        q.Close();
    } catch (const EDatabaseError&) {
        autoImport = false;
    }
    ApplyImportSettings(autoImport, period, hasRight);
}

// Works even when automatic import is off in the settings; only the right and the period are asked
// for. The manual switch-off is lifted before those checks, so after a refusal a later
// ApplyImportSettings can still start the timer.
void TMainTimers::ImportTimerOn()
{
    FImportOff = false;
    if (!FImportRight) {
        ShowMessage(QStringLiteral("Нет прав на автоматический импорт пакетов обмена."));
        return;
    }
    if (FImportPeriod <= 0) {
        ShowMessage(QStringLiteral("Период опроса стека импорта в общих настройках не задан."));
        return;
    }
    ImpTimer.setInterval(
        int(std::min(FImportPeriod * 1000.0, double(std::numeric_limits<int>::max()))));
    ImpTimer.start();
}

void TMainTimers::ImportTimerOff()
{
    // Stays set until ImportTimerOn or Reset. It also keeps RunInbox from restarting the timer
    // when the switch-off happens during a run.
    FImportOff = true;
    ImpTimer.stop();
    if (FLinks.SetInfo)
        FLinks.SetInfo(QString());
}

QString TMainTimers::InfoText() const
{
    return QStringLiteral("Таймер: ") + Now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

void TMainTimers::ImportTick()
{
    // Written before the transaction check, so the panel shows the time of the latest tick even
    // when the import is put off.
    if (FLinks.SetInfo)
        FLinks.SetInfo(InfoText());
    // An editor holds its transaction while it is shown: the import writes only in a transaction
    // of its own, so it waits for the next tick.
    if (TransactionOpen())
        return;
    try {
        RunInbox();
    } catch (const EDatabaseError& e) {
        // Nobody asked for this run, so the error goes to the info panel instead of a dialog.
        if (FLinks.SetInfo)
            FLinks.SetInfo(InfoText() + QStringLiteral(" - ") + e.Message);
    }
}

// The user's own request, so it answers with messages where ImportTick stays silent, and a
// database error passes on to the caller. Packages found but not imported, say 2 and 0, bring no
// message here.
void TMainTimers::ImportAll()
{
    if (FLinks.SetInfo)
        FLinks.SetInfo(InfoText());
    if (FImportRunning)
        return; // the run in progress has its own dialogs open
    if (TransactionOpen()) {
        ShowMessage(QStringLiteral("Открыто окно, которое редактирует данные. Импорт будет "
                                   "выполнен после его закрытия."));
        return;
    }
    if (RunInbox().Found == 0)
        ShowMessage(QStringLiteral("Новых пакетов не обнаружено."));
}

TInboxRun TMainTimers::RunInbox()
{
    // One run at a time: the timer is stopped while a run's dialogs are open, so it cannot fire
    // into the run, and started again only when it was running.
    if (FImportRunning)
        return {};
    FImportRunning = true;
    const bool timerWasOn = ImpTimer.isActive();
    ImpTimer.stop();
    TInboxRun run;
    try {
        run = CheckExchangeInbox();
    } catch (...) {
        // The flag and the timer are restored for every kind of exception before it goes on to the
        // caller; otherwise all later runs would be refused.
        FImportRunning = false;
        if (timerWasOn && !FImportOff)
            ImpTimer.start();
        throw;
    }
    FImportRunning = false;
    if (timerWasOn && !FImportOff)
        ImpTimer.start();
    // Comes after the run is marked finished and the timer restored, so whatever the refresh does
    // finds the import idle again.
    if (run.Imported > 0 && FLinks.RefreshActive)
        FLinks.RefreshActive();
    return run;
}
