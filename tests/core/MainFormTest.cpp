// Start-up and login, headless through the dialogs service and the modal runner: a real database
// of the current schema on each engine, the login dialog answered by scripts.
#include "TestDb.h"
#include "TestLogin.h"
#include "TestUi.h"
#include "core/shell/ModuleNames.h"
#include "core/db/DbError.h"
#include "core/db/DbFileLock.h"
#include "core/db/Query.h"
#include "core/db/SchemaHooks.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/DotParams.h"
#include "core/lib/IniFile.h"
#include "core/lib/LibData.h"
#include "core/report/QuickPrint.h"
#include "core/shell/ConnectionSettings.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Login.h"
#include "core/shell/LoginData.h"
#include "core/shell/Main.h"
#include "core/shell/MainActions.h"
#include "core/shell/MainState.h"
#include "core/shell/NewBase.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/PreData.h"
#include "core/shell/ProfileWords.h"
#include "core/shell/RecordOpeners.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"
#include "schema/InstallHooks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Both halves of the login tests rest on this one value: MainFormTest passes it to
// PrepareLoginBase and LoginDefencesTest to CreateDatabase, and the scripts then type the same
// text. Its Cyrillic letters also make each login with it carry non-ASCII text through hashing and
// comparison.
const QString AdminPassword = QStringLiteral("Пароль-1");

// Opens the user's settings store anew at each call. QSettings cannot be copied, so returning it
// by value relies on the object being built directly in the caller's place. Objects opened with
// the same two names share their data inside one process, so a value the main window has just
// written is seen here without a sync.
QSettings UserSettings()
{
    return QSettings(QStringLiteral("KV Karvelin"), QStringLiteral("Karvelin"));
}

// Each test starts with a prepared login database and a main window that has not logged in yet. A
// test queues its scripts in Runner and its answers in Dialogs_ first and then calls FormShow or
// triggers an action, because the dialogs are run inside that call. Afterwards it reads MainState,
// the window and the recorded message texts.
class MainFormTest : public TDbTest
{
protected:
    void SetUp() override
    {
        // The order matters: the base fixture provides the database, PrepareLoginBase fills it,
        // and the window is made last, so it starts on a database that can already be logged in
        // to.
        TDbTest::SetUp();
        PrepareLoginBase(TestDb(), AdminPassword);
        Main = std::make_unique<TMainForm>();
    }
    void TearDown() override
    {
        // The window goes first, while the main database it worked with is still set. Then the
        // global database pointer and the global state are reset, so the next test does not start
        // as a logged-in user, and the database itself goes last.
        Main.reset();
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        TDbTest::TearDown();
    }

    // Asks the action's own flag and not a widget's, so it answers correctly although most tests
    // do not show the main window. The result of the lookup is used at once, so the name must be
    // one the window has.
    bool Visible(const char* action) { return Main->Action(QLatin1String(action))->isVisible(); }
    bool Enabled(const char* action) { return Main->Action(QLatin1String(action))->isEnabled(); }

    // Held by pointer so that SetUp can make it after the database is ready and TearDown can
    // destroy it before the database goes.
    std::unique_ptr<TMainForm> Main;
    // Queued scripts are used up in order, one for each modal dialog. Neither this object nor
    // Dialogs_ is handed to the window: having them as members is all the tests do, and members
    // exist before SetUp makes the window.
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(MainFormTest, AdministratorLogsInToHisWorkplace)
{
    // Queued before FormShow, which opens the login dialog and returns when the login is over.
    // That is why the checks below can follow the call directly.
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    const TMainState& st = MainState();
    // Everything below depends on the login, so a refusal stops the test here, and the texts shown
    // to the user are printed as the reason.
    ASSERT_TRUE(st.LoggedIn) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_GT(st.UserNo, 0);
    EXPECT_EQ(st.UserName, QStringLiteral("VAREZURO"));
    EXPECT_TRUE(IsAdmin);
    // The beginning alone is compared here and in the title below, as the rest is not what this
    // test is about.
    EXPECT_TRUE(Main->StatusLine->text().startsWith(QStringLiteral("Пользователь: VAREZURO / ")));
    EXPECT_TRUE(
        Main->windowTitle().startsWith(QStringLiteral("KV-Karvelin : Администратор системы")));
    EXPECT_TRUE(Visible("PatsAction"));
    EXPECT_TRUE(Visible("UsersAction"));
    EXPECT_TRUE(FormsRegistry().Created(ClientsSlot)); // the persistent clients window
    EXPECT_TRUE(Enabled("MonitorAction"));
    EXPECT_TRUE(Enabled("OpenBaseAction")); // the administrator holds every right
    EXPECT_TRUE(Main->StatusBarP->text().startsWith(QStringLiteral(" База данных: ")));
    // An ordinary login is silent: no question, no warning. A new message anywhere on the way in
    // would fail here.
    EXPECT_TRUE(Dialogs_.Shown().empty()) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(Main->VerP->text(), QStringLiteral("KV Karvelin, версия 9.463"));
}

// The about box is translated as every window is, and tells the release date with its time.
TEST_P(MainFormTest, TheAboutBoxIsTranslatedAndTellsTheReleaseTime)
{
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    // LOC_FORM and LOC_NAME hold the object names of the dialog and of the label, the same two
    // names the script below looks up. The row is added after the login, so the translation has to
    // reach a window that opens later.
    ExecSqlText(QStringLiteral(
        "insert into LOC (LOC_NO, LOC_FORM, LOC_INDEX, LOC_TYPE, LOC_NAME, LOC_CAPT_RUS, "
        "LOC_CAPT_ENG) values (9101, 'AboutForm', 1000, 'TLabel', 'ProductL', 'Система', "
        "'Integrated clinic automation')"));
    // Set after FormShow, so that nothing the login does to the state can replace them. Both are
    // texts: the switch is the word "Yes", not a boolean.
    MainState().Lang = QStringLiteral("English");
    MainState().LangOn = QStringLiteral("Yes");
    // One-digit day, month, minute and second show the padding: the date must come out as
    // 04.03.2026. The time is expected in the locale's long format, built by the same QLocale call
    // in the check, so the test does not depend on the machine's language.
    MainState().ProgramDate = QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9));
    QString product;
    QString date;
    // The labels are read while the dialog is open and copied out, since the dialog need not
    // outlive the trigger. A missing label leaves its string empty, and the comparison below then
    // fails instead of the script using a null pointer.
    Runner.Queue([&](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("AboutForm"));
        if (auto* l = d->findChild<QLabel*>(QStringLiteral("ProductL")))
            product = l->text();
        if (auto* l = d->findChild<QLabel*>(QStringLiteral("DateL")))
            date = l->text();
        return 1;
    });
    Main->Action(QStringLiteral("AboutItemAction"))->trigger();
    EXPECT_EQ(product, QStringLiteral("Integrated clinic automation"));
    EXPECT_EQ(date, QStringLiteral("Дата выпуска: 04.03.2026 ") +
                        QLocale().toString(QTime(17, 5, 9), QLocale::LongFormat));
}

// The three dialogs belong to one FormShow: a refusal shows its message and brings the dialog
// again. The first attempt has a wrong password, the second the right password with the name in
// small letters, and the third the right pair with blanks around the name and before the password,
// which are dropped.
TEST_P(MainFormTest, WrongPasswordAndNameCaseAreRefusedThenLoginSucceeds)
{
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), QStringLiteral("не тот")));
    Runner.Queue(LoginAs(QStringLiteral("varezuro"), AdminPassword)); // names compare exactly
    Runner.Queue(LoginAs(QStringLiteral("  VAREZURO "), QStringLiteral(" ") + AdminPassword));
    Main->FormShow();
    EXPECT_TRUE(MainState().LoggedIn);
    EXPECT_EQ(Dialogs_.ShownTexts(),
              (QStringList{QStringLiteral("Нет доступа."), QStringLiteral("Нет доступа.")}));
    // Shows that the third dialog was really reached, so neither of the first two attempts was let
    // in.
    EXPECT_TRUE(Runner.AllUsed());
}

TEST_P(MainFormTest, PlainStoredPasswordIsUpgradedToAHash)
{
    TQuery q(Db());
    // Replaces the hash made by PrepareLoginBase with readable text, as a row from before hashing
    // would hold. The login has to accept it by plain comparison and write a hash in its place.
    q.SetSql(
        QStringLiteral("update USERS set USE_PASSWORD = 'старый' where USE_NAME = 'VAREZURO'"));
    q.ExecSql();
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), QStringLiteral("старый")));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    q.SetSql(QStringLiteral("select USE_PASSWORD from USERS where USE_NAME = 'VAREZURO'"));
    q.Open();
    const QString stored = q.Fields(0).AsString();
    // The hash contains a random salt, so it cannot be compared with a fixed text. The prefix
    // shows its kind, and VerifyPassword shows that it was made from the password typed and not
    // from something else.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2"))) << stored.toStdString();
    EXPECT_TRUE(VerifyPassword(stored, QStringLiteral("старый")));
}

TEST_P(MainFormTest, RefusedConnectionReturnsToTheDialog)
{
    // The third argument is the alias to connect to. No such alias is described, so this attempt
    // fails at the connection, before any name or password can be checked.
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword, QStringLiteral("NOSUCH")));
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    EXPECT_TRUE(MainState().LoggedIn);
    // The size is asserted first because first() below needs a list that is not empty. One
    // message, naming the alias, is all the user sees: the second login adds none.
    ASSERT_EQ(Dialogs_.Shown().size(), 1u);
    EXPECT_TRUE(Dialogs_.ShownTexts().first().contains(QStringLiteral("NOSUCH")));
}

TEST_P(MainFormTest, CancelEndsTheProgramWithoutWritingAnything)
{
    // Shown beforehand, or the last check would prove nothing: a window that was not opened is not
    // visible either.
    Main->show();
    // The dialog ends with result 2 and no script touches its fields. The login loop takes this as
    // giving up and does not show the dialog again.
    Runner.QueueResult(2);
    Main->FormShow();
    EXPECT_FALSE(MainState().LoggedIn);
    EXPECT_FALSE(Main->isVisible());
}

TEST_P(MainFormTest, OpenBaseAskesFirstAndLogsInAgain)
{
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    // Answered No, the action must stop before the login: the count of dialogs stays 1, the one
    // from FormShow. Answered Yes, it becomes 2. Answers and scripts are queued before each
    // trigger because the whole exchange takes place inside it.
    Dialogs_.QueueAnswer(QMessageBox::No);
    Main->Action(QStringLiteral("OpenBaseAction"))->trigger();
    EXPECT_EQ(Runner.Shown(), 1);
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->Action(QStringLiteral("OpenBaseAction"))->trigger();
    EXPECT_EQ(Runner.Shown(), 2);
    EXPECT_TRUE(MainState().LoggedIn);
    // The state was stored: the last workplace and the last user name.
    EXPECT_EQ(UserSettings().value(QStringLiteral("UserName")).toString(),
              QStringLiteral("VAREZURO"));
    // The user name is kept between runs, but the server's password must not be left in the
    // settings.
    EXPECT_FALSE(UserSettings().contains(QStringLiteral("ServerPassword")));
}

// "Открыть базу..." with a window open whose timer reads the database: the window goes before the
// connection closes, so nothing reads a closed connection while the login dialog waits, even when
// the new connection cannot be made.
TEST_P(MainFormTest, OpenBaseClosesTheWindowsBeforeTheConnection)
{
    constexpr int StaffStatusSlot = 54;
    QStringList errors;
    int reads = 0;
    // Factories are registered for the whole process, so the one found here is kept and put back
    // at the end. Otherwise later tests would open this test's window, whose lambdas refer to
    // variables that are gone.
    const TWindowFactory before = WindowFactory(StaffStatusSlot);
    RegisterWindowFactory(StaffStatusSlot, [&](QWidget* owner) {
        auto* page = new QWidget(owner);
        auto* timer = new QTimer(page);
        // The page is the context of the connection, so destroying the page ends the calls, and
        // the timer is its child and goes with it. Reads can therefore continue just as long as
        // the window lives, which is what the test measures.
        QObject::connect(timer, &QTimer::timeout, page, [&] {
            // An exception must not leave a slot called from Qt's event loop. It is caught here
            // and its text kept, so a read on a closed connection shows up in the check of errors
            // at the end.
            try {
                SelectInt(QStringLiteral("select count(*) from USERS"));
                ++reads;
            } catch (const EDatabaseError& e) {
                errors << e.Message;
            }
        });
        // An interval of 0 fires on each pass of the event loop, so any moment in which events run
        // is a moment in which the window reads.
        timer->start(0);
        return page;
    });
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    // The guarded pointer becomes null when the window is destroyed, which lets the checks below
    // tell a destroyed window from a hidden one.
    QPointer<QWidget> window = Main->OpenSlotWindow(StaffStatusSlot);
    ASSERT_TRUE(window);
    QCoreApplication::processEvents();
    // Without this the test could pass for the wrong reason: a timer that does not fire causes no
    // errors either.
    EXPECT_GT(reads, 0);

    // A new login to the same database: quiet, the window gone.
    Dialogs_.Clear();
    Dialogs_.QueueAnswer(QMessageBox::Yes); // "Вы хотите закрыть текущую базу?"
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->Action(QStringLiteral("OpenBaseAction"))->trigger();
    ASSERT_TRUE(MainState().LoggedIn);
    EXPECT_FALSE(window);
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{QStringLiteral("Вы хотите закрыть текущую базу?")});

    // The window again; then a login to an alias that is not described: the connection is closed,
    // the error shown, and the dialog comes again while events run.
    window = Main->OpenSlotWindow(StaffStatusSlot);
    ASSERT_TRUE(window);
    QCoreApplication::processEvents();
    Dialogs_.Clear();
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword,
                         QStringLiteral("НЕТ_ТАКОЙ_БАЗЫ")));
    // The dialog that comes back after the refused alias. No connection is open now, and the five
    // passes of events give a window left alive several chances to read and record an error.
    // Result 2 then ends the login.
    Runner.Queue([](QDialog*) {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return 2;
    });
    Main->Action(QStringLiteral("OpenBaseAction"))->trigger();
    RegisterWindowFactory(StaffStatusSlot, before);
    EXPECT_FALSE(window);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    // Two texts in all: the question about closing the database and the error naming the alias. A
    // third would be a complaint from something that still used the connection.
    EXPECT_EQ(Dialogs_.ShownTexts().size(), 2) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_TRUE(Dialogs_.ShownTexts().join(u'|').contains(QStringLiteral("НЕТ_ТАКОЙ_БАЗЫ")))
        << Dialogs_.ShownTexts().join(u'|').toStdString();
}

// After "Открыть базу..." the navigator stays as the user left it, unless the user's option says
// to show (1) or hide (2) it.
TEST_P(MainFormTest, NewLoginKeepsTheNavigatorAsItWasUnlessTheOptionDecides)
{
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    QAction* explorer = Main->Action(QStringLiteral("ExplorerAction"));
    // The first login had neither an earlier state to keep nor an option to follow, so the
    // navigator starts hidden. The cases below set their own starting state and do not depend on
    // this one.
    ASSERT_FALSE(explorer->isChecked()) << "hidden at the first login without the option";
    // An empty QVariant is written as NULL, and like 0 it means that the option decides nothing:
    // {0, true, true} keeps the navigator shown and {0, false, false} keeps it hidden. For 1 and 2
    // the starting state is the opposite of the result, so {1, false, true} and {2, true, false}
    // can pass only if the option was applied.
    const struct
    {
        QVariant Option;
        bool ShownBefore;
        bool ShownAfter;
    } cases[] = {
        {QVariant(), true, true},   {0, true, true},  {0, false, false},
        {QVariant(), false, false}, {1, false, true}, {2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Option.toString().toStdString() + (c.ShownBefore ? " shown" : " hidden"));
        explorer->setChecked(c.ShownBefore);
        // isHidden is asked because isVisible would be false for each child of a main window that
        // is itself not on the screen.
        ASSERT_EQ(Main->NavigatorDock->isHidden(), !c.ShownBefore);
        // The update has no condition, so it is correct only while OPTIONS holds a single row, the
        // administrator's. The assertion after it keeps that precondition.
        ExecSqlText(QStringLiteral("update OPTIONS set OPT_SHOW_NAV = :V"),
                    {{QStringLiteral("V"), c.Option}});
        ASSERT_EQ(SelectInt(QStringLiteral("select count(*) from OPTIONS")), 1);
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
        Main->Action(QStringLiteral("OpenBaseAction"))->trigger();
        ASSERT_TRUE(MainState().LoggedIn);
        EXPECT_EQ(explorer->isChecked(), c.ShownAfter);
        EXPECT_EQ(Main->NavigatorDock->isHidden(), !c.ShownAfter);
    }
}

TEST_P(MainFormTest, TypedNameStaysInTheDialogAfterARefusal)
{
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), QStringLiteral("не тот")));
    // A value no field would hold, so that a script that did not run is told apart from a dialog
    // that came up with an empty name.
    QString shown = QStringLiteral("<not shown>");
    // Fills in the password and leaves the name alone. The login then succeeds only because the
    // name typed before the refusal is still in its field, so the field's content is used and not
    // merely displayed.
    Runner.Queue([&shown](QDialog* d) {
        auto* form = qobject_cast<TLoginForm*>(d);
        shown = form->UserNameE->text();
        form->UserPasswordE->setText(AdminPassword);
        form->OKBtnClick();
        return 0;
    });
    Main->FormShow();
    EXPECT_EQ(shown, QStringLiteral("VAREZURO"));
    EXPECT_TRUE(MainState().LoggedIn);
}

// An account without a password is answered as a wrong password is: nothing tells that it exists
// (the administrator sees it in the users window).
TEST_P(MainFormTest, AccountWithoutPasswordIsAnsweredLikeAWrongPassword)
{
    TQuery q(Db());
    // NULL, not an empty text: this is an account to which no password was given.
    q.SetSql(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD) "
                            "values (900, 'BEZPAROLYA', NULL)"));
    q.ExecSql();
    // Four refusals of different kinds: an account without a password tried with nothing and with
    // something, a name that does not exist, and an existing name with a wrong password. The
    // result 2 queued after them ends the loop, which would otherwise ask a fifth time.
    Runner.Queue(LoginAs(QStringLiteral("BEZPAROLYA"), QString()));
    Runner.Queue(LoginAs(QStringLiteral("BEZPAROLYA"), QStringLiteral("что-то")));
    Runner.Queue(LoginAs(QStringLiteral("NIKTO"), QStringLiteral("что-то")));
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), QStringLiteral("что-то")));
    Runner.QueueResult(2);
    Main->FormShow();
    EXPECT_FALSE(MainState().LoggedIn);
    // Four copies of one text. A different wording for any of the four would tell the person at
    // the dialog which case he had met.
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList(4, QStringLiteral("Нет доступа.")));
}

TEST_P(MainFormTest, WorkplaceShowsExactlyItsWindows)
{
    // A second user whose one workplace offers only the clients list.
    TQuery q(Db());
    // Each call replaces the statement of the one query it holds by reference, so the rows below
    // go in one after another in the order written.
    const auto exec = [&q](const QString& sql) {
        q.SetSql(sql);
        q.ExecSql();
    };
    // The user goes in without a last workplace, since the operator row that ties him to one needs
    // his number first. The hash can stand between the quotes of the statement because its text
    // form contains no apostrophe.
    exec(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD, USE_CLINAME) values "
                        "(500, 'REG', '") +
         HashPassword(QStringLiteral("r")) + QStringLiteral("', 'Регистратор')"));
    exec(QStringLiteral("insert into ARMS (ARM_NO, ARM_NAME) values (500, 'Регистратура')"));
    // The form's number is looked up by name, so the test does not depend on how the FORMS table
    // happens to be numbered.
    exec(QStringLiteral("insert into ARMFORMS (ARF_NO, ARF_ARM_NO, ARF_FORM_NO) "
                        "select 500, 500, FORM_NO from FORMS where FORM_NAME = 'PatientsForm'"));
    exec(QStringLiteral(
        "insert into OPERATORS (OPE_NO, OPE_USE_NO, OPE_ARM_NO) values (500, 500, 500)"));
    // Possible only now that operator row 500 exists. With it the login opens this workplace by
    // itself and no picker has to be scripted.
    exec(QStringLiteral("update USERS set USE_OPE_NO_LAST = 500 where USE_NO = 500"));
    // The profile is given so that the login has nothing to remind about. A user without one is
    // asked a question, as the next test shows, and no answer is queued for it here.
    exec(QStringLiteral(
        "insert into OPTIONS (OPT_NO, OPT_USE_NO, OPT_PROFILE) values (500, 500, 'KARVELIN')"));

    Runner.Queue(LoginAs(QStringLiteral("REG"), QStringLiteral("r")));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    EXPECT_FALSE(IsAdmin);
    EXPECT_TRUE(Visible("PatsAction"));
    // What the workplace does not list is hidden. The actions in the second loop belong to the
    // program itself and stay visible although ARMFORMS has no row for them.
    for (const char* hidden : {"OrgsAction", "UsersAction", "DocsAction", "MonitorAction"})
        EXPECT_FALSE(Visible(hidden)) << hidden;
    for (const char* always : {"PreAction", "FileExitAction", "CascadeAction", "AboutItemAction"})
        EXPECT_TRUE(Visible(always)) << always;
    EXPECT_FALSE(Enabled("OpenBaseAction")); // no rights granted
    EXPECT_FALSE(Enabled("MonitorAction"));
    EXPECT_TRUE(FormsRegistry().Created(ClientsSlot));
    EXPECT_TRUE(Main->windowTitle().startsWith(QStringLiteral("KV-Karvelin : Регистратура")));
}

TEST_P(MainFormTest, LastWorkplaceOfAnotherUserIsNotOpened)
{
    TQuery q(Db());
    // The stored last workplace is the lowest operator number there is, which belongs to somebody
    // else: X has no row in OPERATORS. The login must check the owner and not trust the number.
    q.SetSql(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD, USE_OPE_NO_LAST) "
                            "values (501, 'X', '") +
             HashPassword(QStringLiteral("x")) +
             QStringLiteral("', (select min(OPE_NO) from OPERATORS))"));
    q.ExecSql();
    Runner.Queue(LoginAs(QStringLiteral("X"), QStringLiteral("x")));
    Dialogs_.QueueAnswer(QMessageBox::Yes); // no profile yet: the reminder, its answer unused
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    // The foreign number is dropped and not replaced: the user is in, with no workplace and
    // therefore no window and no action of one.
    EXPECT_EQ(MainState().OpeNo, 0);
    EXPECT_FALSE(Visible("PatsAction"));
    EXPECT_FALSE(FormsRegistry().Created(ClientsSlot));
    // No picker opens by itself: the user chooses a workplace when he wants one.
    QCoreApplication::processEvents();
    // Events were run first, so a picker opened with a delay would be on the list too.
    EXPECT_FALSE(Runner.ShownNames().contains(QStringLiteral("ArmSelForUForm")));
}

TEST_P(MainFormTest, WindowsOpenOnceAndArrangementFollowsChildren)
{
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    // The login has already opened windows such as the clients list, so the counts below are
    // relative to this one. Two triggers of the same action must add one window, not two.
    const int before = int(Main->MdiArea->subWindowList().size());
    Main->Action(QStringLiteral("DocsAction"))->trigger();
    Main->Action(QStringLiteral("DocsAction"))->trigger();
    EXPECT_EQ(Main->MdiArea->subWindowList().size(), before + 1);
    EXPECT_TRUE(FormsRegistry().Created(9));
    EXPECT_TRUE(Enabled("CascadeAction"));

    // The close box only minimises a registry window: its action shows the same instance again,
    // with what the user set in it.
    QPointer<QMdiSubWindow> staff = qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(9));
    ASSERT_TRUE(staff);
    // A mark put into the window's content. A window made anew would not have it, so finding its
    // text later shows that the instance survived. The pointer is unguarded and may be used only
    // after staff has been found alive.
    auto* filter = new QLineEdit(staff->widget());
    filter->setText(QStringLiteral("Иванов"));
    staff->close();
    QCoreApplication::processEvents();
    // processEvents called outside a running event loop leaves postponed deletions waiting.
    // Sending them explicitly makes a window that was closed with deleteLater really disappear
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(staff.isNull());
    EXPECT_TRUE(staff->isMinimized());
    EXPECT_TRUE(FormsRegistry().Created(9));
    EXPECT_TRUE(Visible("DocsAction"));
    Main->Action(QStringLiteral("DocsAction"))->trigger();
    EXPECT_EQ(FormsRegistry().Window(9), staff.data());
    EXPECT_FALSE(staff->isMinimized());
    EXPECT_EQ(filter->text(), QStringLiteral("Иванов"));
    EXPECT_EQ(Main->MdiArea->subWindowList().size(), before + 1);

    // Ctrl+Tab walks the windows; Ctrl+F4 does what the close box does, and the next open window
    // becomes the active one. Ctrl+W closes nothing.
    Main->show();
    Main->activateWindow();
    // Key presses reach shortcuts only in an active window, and a window system may activate it
    // with a delay. Without this wait the keys below could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    Main->Action(QStringLiteral("PatsAction"))->trigger();
    QMdiSubWindow* active = Main->MdiArea->activeSubWindow();
    ASSERT_NE(active, nullptr);
    // The window left active by PatsAction is no longer the active one, so the key moved the focus
    // to another child.
    QTest::keyClick(Main.get(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(Main->MdiArea->activeSubWindow(), active);
    const int open = int(Main->MdiArea->subWindowList().size());
    QPointer<QMdiSubWindow> first = Main->MdiArea->activeSubWindow();
    QTest::keyClick(Main.get(), Qt::Key_F4, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isMinimized());
    // Whatever became active after the first was minimised. It must differ from the first, or the
    // next key press would act on a window already put away.
    QPointer<QMdiSubWindow> second = Main->MdiArea->activeSubWindow();
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), first.data());
    // Many programs close a window on this key, so it is tested that nothing happens: the window
    // is alive, not minimised and still active.
    QTest::keyClick(Main.get(), Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(second.isNull());
    EXPECT_FALSE(second->isMinimized());
    EXPECT_EQ(Main->MdiArea->activeSubWindow(), second.data());
    QTest::keyClick(Main.get(), Qt::Key_F4, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isMinimized());
    // Both windows have been put away and the number of children is unchanged, so Ctrl+F4
    // destroyed neither.
    EXPECT_EQ(Main->MdiArea->subWindowList().size(), open);
    // The clients window, minimised too, comes back from its action.
    Main->Action(QStringLiteral("PatsAction"))->trigger();
    EXPECT_TRUE(FormsRegistry().Created(ClientsSlot));
    EXPECT_FALSE(FormsRegistry().Window(ClientsSlot)->isMinimized());
    Main->Action(QStringLiteral("DocsAction"))->trigger();
    // Unlike the close box, this removes the windows from the registry and destroys them. With no
    // children left the arrangement actions are disabled, and the workplace's own actions are
    // hidden again.
    Main->CloseWorkplaceForms();
    EXPECT_FALSE(FormsRegistry().Created(9));
    EXPECT_FALSE(FormsRegistry().Created(ClientsSlot));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Main->MdiArea->subWindowList().isEmpty());
    EXPECT_FALSE(Enabled("CascadeAction"));
    EXPECT_FALSE(Visible("DocsAction"));
}

TEST_P(MainFormTest, MainMenuIsReachableFromTheKeyboard)
{
    // Alt+letter opens each menu (the letters differ); Alt alone enters the menu bar.
    QSet<QChar> letters;
    for (QAction* menu : Main->menuBar()->actions()) {
        const QString title = menu->text();
        // For a title like "&Файл" the sign is at 0 and the letter is the one at 1. The assertion
        // also refuses a sign at the very end, where at() would read past the title.
        const qsizetype amp = title.indexOf(u'&');
        ASSERT_TRUE(amp >= 0 && amp + 1 < title.size()) << title.toStdString();
        const QChar letter = title.at(amp + 1).toUpper();
        // Checked before the letter is added, and in capitals, so "&ф" and "&Ф" count as the same
        // key.
        EXPECT_FALSE(letters.contains(letter)) << title.toStdString();
        letters.insert(letter);
    }
    // One letter for each menu, nine in all. A menu added to the bar has to be counted here and
    // needs a letter that is still free.
    EXPECT_EQ(letters.size(), 9);
    EXPECT_TRUE(Main->menuBar()->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr,
                                                    Main->menuBar()));
}

TEST_P(MainFormTest, ModalDictionaryWindowOpensAtTheSizeItsContentChose)
{
    constexpr int ObjectsSlot = 31;
    const TWindowFactory before = WindowFactory(ObjectsSlot);
    // The layout holds one small label, so its size hint is far below 760 by 520. The explicit
    // size is set after the layout has been filled, and the modal frame has to follow it and not
    // the hint.
    RegisterWindowFactory(ObjectsSlot, [](QWidget* owner) {
        auto* content = new QWidget(owner);
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(QStringLiteral("tree"), content));
        content->resize(760, 520);
        return content;
    });
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    // A QSize made without arguments has width and height -1, so if the dialog did not open at
    // all, both checks below fail.
    QSize shown;
    Runner.Queue([&shown](QDialog* d) {
        shown = d->size();
        return 2;
    });
    Main->Action(QStringLiteral("ObjsAction"))->trigger();
    // The action runs the modal window to its end, so the factory is no longer needed here. It is
    // put back before the checks because the registration is shared by the whole process.
    RegisterWindowFactory(ObjectsSlot, before);
    // At least, not exactly: the frame may add margins or buttons around the content.
    EXPECT_GE(shown.width(), 760);
    EXPECT_GE(shown.height(), 520);
}

TEST_P(MainFormTest, ImageProcessingSettingsOpenTheRegisteredWindow)
{
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    // Nobody provides it: the user is told so.
    const TRecordOpener before = RegisterRecordOpener(RecordForm::Tools, nullptr);
    Main->Action(QStringLiteral("ToolsSetupAction"))->trigger();
    // Asserted because last() below must not be called on an empty list.
    ASSERT_FALSE(Dialogs_.ShownTexts().isEmpty());
    EXPECT_TRUE(Dialogs_.ShownTexts().last().contains(QStringLiteral("еще не доступна")));
    int opened = 0;
    // Counts its calls. It refers to a local variable, so it has to be replaced before the test
    // returns, which the registration of the old opener does.
    RegisterRecordOpener(RecordForm::Tools, [&opened](double) {
        ++opened;
        return false;
    });
    Main->Action(QStringLiteral("ToolsSetupAction"))->trigger();
    RegisterRecordOpener(RecordForm::Tools, before);
    EXPECT_EQ(opened, 1);
}

TEST_P(MainFormTest, SwitchingWorkplacesFreesEveryRegistryWindow)
{
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    Main->Action(QStringLiteral("OrgsAction"))->trigger();
    // Both windows are remembered by guarded pointers before the change, so that a new window in
    // the same slot cannot be mistaken for the old one.
    QWidget* clients = FormsRegistry().Window(ClientsSlot);
    ASSERT_NE(clients, nullptr);
    QPointer<QWidget> orgs = FormsRegistry().Window(32);
    QPointer<QWidget> oldClients = clients;
    // A mark in the field where a login writes the name of the database. If the steps after a
    // login ran again, they would overwrite it.
    Main->StatusBarP->setText(QStringLiteral("до смены"));
    Runner.Queue([](QDialog*) { return 1; }); // the picker: the administrator's one workplace
    Main->Action(QStringLiteral("OpenArmAction"))->trigger();
    // Null straight after the trigger: the old windows are destroyed during the change, not
    // minimised as the close box would leave them. Slot 32 was opened by OrgsAction.
    EXPECT_TRUE(orgs.isNull());
    EXPECT_TRUE(oldClients.isNull());
    EXPECT_TRUE(FormsRegistry().Created(ClientsSlot)); // a new one for the workplace
    // The workplace opens, and only that: the steps after a login do not run again.
    EXPECT_EQ(Main->StatusBarP->text(), QStringLiteral("до смены"));
}

TEST_P(MainFormTest, RightsDecideTheMainWindowsControls)
{
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    auto* byDiv = Main->NavigatorPC->findChild<QCheckBox*>(QStringLiteral("ByDivCB"));
    struct Case
    {
        int right;
        bool byDiv, openBase, pre, opt, import;
    };
    // Each row after the first grants a single right and expects a single control to be on. With
    // 100052 the checker says yes to that number alone, so OpenBaseAction is enabled and the other
    // four are off. A control tied to a wrong number fails in two rows.
    const Case cases[] = {
        {0, false, false, false, false, false},     {100022, true, false, false, false, false},
        {100052, false, true, false, false, false}, {100068, false, false, false, false, true},
        {100071, false, false, true, false, false}, {100072, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        // Replaces the rights of the logged-in administrator, who would otherwise hold every one.
        // The lambda refers to an element of the array and not to a copy, so it stays usable for
        // the ApplyRights call after the loop.
        SetUserFunctionChecker([&c](int n) { return n == c.right; });
        Main->ApplyRights();
        EXPECT_EQ(byDiv->isEnabled(), c.byDiv) << c.right;
        EXPECT_EQ(Enabled("OpenBaseAction"), c.openBase) << c.right;
        EXPECT_EQ(Enabled("PreAction"), c.pre) << c.right;
        EXPECT_EQ(Enabled("OptAction"), c.opt) << c.right;
        EXPECT_EQ(Main->PreModule()->ImportTimer.Enabled, c.import) << c.right;
    }
    // The SQL monitor follows the one administrator rule, whatever the letter case typed.
    EXPECT_TRUE(Enabled("MonitorAction"));
    // The last checker still grants one right, so it is this flag and no right number that turns
    // the monitor off.
    IsAdmin = false;
    Main->ApplyRights();
    EXPECT_FALSE(Enabled("MonitorAction"));
    EXPECT_TRUE(IsAdminName(QStringLiteral("VareZuro")));
}

TEST_P(MainFormTest, PrintContextComesFromTheActiveWindow)
{
    struct Case
    {
        int code;
        TTemplateContext filled;
    };
    // Each filled key has a number of its own from 1 to 12, so a key taken from the wrong window
    // or put into the wrong field cannot match by chance. The zeros are expected as well: a window
    // must leave the keys it does not know at 0.
    const Case cases[] = {
        {42, {1, 0, 0, 0, 0, 0}}, {64, {2, 0, 3, 0, 0, 0}},  {33, {4, 0, 0, 0, 0, 0}},
        {36, {5, 6, 0, 7, 8, 0}}, {66, {9, 0, 10, 0, 0, 0}}, {23, {11, 0, 12, 0, 0, 0}},
    };
    std::vector<std::unique_ptr<QWidget>> windows;
    for (const Case& c : cases) {
        // The case is captured by value because the provider is kept in a register shared by the
        // whole process and is called later from SetPrintContext.
        RegisterPrintContextProvider(c.code, [c](TTemplateContext& ctx) { ctx = c.filled; });
        windows.push_back(std::make_unique<QWidget>());
        // The provider alone is not enough: the slot must also have a living window, which is why
        // each case gets one, owned by the vector.
        FormsRegistry().AttachWindow(c.code, windows.back().get());
    }
    for (const Case& c : cases) {
        // A leftover from an earlier print. None of the providers gives this key, so it can become
        // 0 only if SetPrintContext clears everything before it asks the window.
        TemplateContext.ConNo = 99; // everything is zeroed first
        MainState().ActiveFormCode = c.code;
        Main->SetPrintContext();
        EXPECT_EQ(TemplateContext.PerNo, c.filled.PerNo) << c.code;
        EXPECT_EQ(TemplateContext.VisNo, c.filled.VisNo) << c.code;
        EXPECT_EQ(TemplateContext.OrgNo, c.filled.OrgNo) << c.code;
        EXPECT_EQ(TemplateContext.OrdNo, c.filled.OrdNo) << c.code;
        EXPECT_EQ(TemplateContext.PsaNo, c.filled.PsaNo) << c.code;
        EXPECT_EQ(TemplateContext.ConNo, 0) << c.code;
    }
    // A window that is gone leaves every key 0.
    MainState().ActiveFormCode = 42;
    // The first element is the window of code 42. Its provider is still registered and would give
    // PerNo 1, so the 0 below shows that a destroyed window is noticed.
    windows.front().reset();
    Main->SetPrintContext();
    EXPECT_EQ(TemplateContext.PerNo, 0);
    for (const Case& c : cases)
        RegisterPrintContextProvider(c.code, nullptr);
}

TEST_P(MainFormTest, PrintButtonsTakePrivateElseGeneralAndStoreTheChoices)
{
    TQuery q(Db());
    const auto exec = [&q](const QString& sql) {
        q.SetSql(sql);
        q.ExecSql();
    };
    exec(QStringLiteral("insert into DOCTEMPLETS (DOT_NO, DOT_NAME, DOT_FILENAME, DOT_PAPSIZE) "
                        "values (201, 'Справка', 'spr.rtf', 'A5')"));
    exec(QStringLiteral("insert into DOCTEMPLETS (DOT_NO, DOT_NAME, DOT_FILENAME) values (202, "
                        "'Договор', 'dog.rtf')"));
    exec(QStringLiteral("insert into DOCTEMPLETS (DOT_NO, DOT_NAME, DOT_FILENAME) values (203, "
                        "'Счет', 'sch.rtf')"));
    // General choices for buttons 1 and 3, with nothing given for button 2. The user's private
    // choices in the next statement are 0, which counts as not chosen, so the general ones have to
    // show through.
    exec(QStringLiteral("update PREFERENCES set PRE_DOT_NO1 = 201, PRE_DOT_COPIES1 = 2, "
                        "PRE_DOT_NO3 = 203 where PRE_NO = 100"));
    exec(QStringLiteral("update OPTIONS set OPT_DOT_NO1 = 0, OPT_DOT_NO3 = 0"));

    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    TQuickPrintPanel& panel = *Main->QuickPrint;
    EXPECT_EQ(panel.Button(1).PrintBtn->text(), QStringLiteral("Справка"));
    EXPECT_EQ(panel.Button(1).CopiesE->value(), 2);
    // Derived from the text 'A5' in the template's row: the panel keeps the paper as a number.
    EXPECT_EQ(panel.Button(1).Dot.PaperCode, 11);
    EXPECT_EQ(panel.Button(2).PrintBtn->text(), QStringLiteral("2")); // nothing chosen yet

    // Printing button 1 prints its template with its copies.
    ClearLastRtfPrints();
    // The record of prints was emptied just before, so exactly one entry belongs to this click.
    // Its two copies come from PRE_DOT_COPIES1 and not from the template.
    panel.PrintBtnClick(1);
    ASSERT_EQ(LastRtfPrints().size(), 1);
    EXPECT_TRUE(LastRtfPrints().first().FileName.endsWith(QStringLiteral("spr.rtf")));
    EXPECT_EQ(LastRtfPrints().first().Copies, 2);

    // Button 2 chooses "Договор"; button 3's chooser is cancelled and keeps its own template.
    SetDotPicker([](TDotParams& p) {
        // A picker answers in two ways at once: it fills the parameters and returns the number of
        // the template. Returning 0, as the one for button 3 does, means that the chooser was
        // cancelled and the parameters are not to be taken.
        p = TDotParams{202, QStringLiteral("/t/dog.rtf"), QStringLiteral("Договор"), 9, 0};
        return 202.0;
    });
    panel.DotSelBtnClick(2);
    SetDotPicker([](TDotParams&) { return 0.0; });
    panel.DotSelBtnClick(3);
    SetDotPicker(nullptr);
    EXPECT_EQ(panel.Button(2).PrintBtn->text(), QStringLiteral("Договор"));
    EXPECT_EQ(panel.Button(3).PrintBtn->text(), QStringLiteral("Счет"));
    // One print from the button and one from each chooser. The cancelled one counts too: button 3
    // printed the template it already had.
    EXPECT_EQ(LastRtfPrints().size(), 3); // each chooser prints at once

    Main->SaveState();
    q.SetSql(QStringLiteral(
        "select PRE_DOT_NO1, PRE_DOT_NO2, PRE_DOT_NO3 from PREFERENCES where PRE_NO = 100"));
    q.Open();
    // Button 1 had 201 and keeps it. Button 2 had no general value, so the user's choice 202 fills
    // the gap and becomes the default for everybody.
    EXPECT_EQ(q.Fields(0).AsInteger(), 201); // general values only where they were 0
    EXPECT_EQ(q.Fields(1).AsInteger(), 202);
    EXPECT_EQ(q.Fields(2).AsInteger(), 203);
    q.SetSql(QStringLiteral(
        "select OPT_DOT_NO1, OPT_DOT_NO2, OPT_DOT_COPIES1 from OPTIONS where OPT_USE_NO = :U"));
    q.SetParam(QStringLiteral("U"), MainState().UserNo);
    q.Open();
    // The private row held 0 for buttons 1 and 3 before. It now holds what the panel showed,
    // including the 201 that came from the general settings, so a later change of the general
    // choice will not alter this user's button.
    EXPECT_EQ(q.Fields(0).AsInteger(), 201); // private values always
    EXPECT_EQ(q.Fields(1).AsInteger(), 202);
    EXPECT_EQ(q.Fields(2).AsInteger(), 2);
    ClearLastRtfPrints();
}

// A TEST_P body runs only where its fixture is instantiated. This line gives each test above one
// run for each engine.
KV_INSTANTIATE_ENGINES(MainFormTest);

// An empty database: the system's tables are created in it on request, then the login goes on.
class EmptyBaseTest : public TDbTest
{
protected:
    void SetUp() override
    {
        // Differs from MainFormTest in what it leaves out: no tables are made, and the alias
        // points at the bare database. The hooks are what lets the login offer to create the
        // tables, and a delay unit of 0 keeps the refused logins from pausing.
        TDbTest::SetUp();
        InstallSchemaHooks();
        TLoginDM::SetFailureDelayUnit(0);
        UseTestAlias(TestDb().Params());
        MainState() = TMainState();
    }
    void TearDown() override
    {
        // The tests here keep their main window as a local variable, so it is already gone and
        // just the global pointer and state are left to reset.
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        TDbTest::TearDown();
    }
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

// Answers the new database's dialog with the administrator's password.
TScriptedModalRunner::TScript NewBasePassword(const QString& password)
{
    // The password is copied into the script, because the script runs later, when the argument may
    // no longer exist.
    return [password](QDialog* d) {
        auto* form = qobject_cast<TNewBaseForm*>(d);
        EXPECT_NE(form, nullptr);
        // EXPECT_NE reports but does not stop, so the script leaves by itself when another dialog
        // has come up. Result 2 ends that dialog, and the null form is not used.
        if (!form)
            return 2;
        // Both fields get the same text, as the dialog asks for the password twice.
        form->PasswordE->setText(password);
        form->ConfirmE->setText(password);
        form->OKBtnClick();
        return 0;
    };
}

TEST_P(EmptyBaseTest, SystemTablesAreCreatedOnRequestThenTheUserLogsInAnew)
{
    TMainForm main;
    // Declined: back to the login dialog.
    Runner.Queue(LoginAs(QStringLiteral("KTO-TO"), QStringLiteral("что-то")));
    // Paired with the first login script: the question comes after that dialog. Nothing has been
    // created at this point, and the same typed name meets the same question a second time.
    Dialogs_.QueueAnswer(QMessageBox::No);
    // Accepted: the administrator's password is chosen, and the login dialog comes again with
    // his name in it; what was typed before logs nobody in.
    Runner.Queue(LoginAs(QStringLiteral("KTO-TO"), QStringLiteral("что-то")));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Runner.Queue(NewBasePassword(QStringLiteral("новый")));
    QString offered;
    // Takes the name the dialog offers and hands it to a login script that is run on the spot. The
    // name is not typed by the test, so the login works only if the new administrator's name is
    // really in the field.
    Runner.Queue([&offered](QDialog* d) {
        offered = qobject_cast<TLoginForm*>(d)->UserNameE->text();
        return LoginAs(offered, QStringLiteral("новый"))(d);
    });
    main.FormShow();
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_EQ(offered, QStringLiteral("VAREZURO"));
    EXPECT_TRUE(MainState().LoggedIn) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(MainState().UserName, QStringLiteral("VAREZURO"));
    // The message about the new database is the last one, so the login that followed it was
    // accepted without a word.
    EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(QStringLiteral("База данных создана.")));
    EXPECT_EQ(SelectInt(QStringLiteral("select PRE_VERSION from PREFERENCES where PRE_NO = 100")),
              463);
    EXPECT_GT(SelectInt(QStringLiteral("select count(*) from TEMPGROUPS")), 0);
}

// The template catalogue is built in the creation's transaction: when it fails, the database is
// left empty, not half made.
TEST_P(EmptyBaseTest, FailedTemplateCatalogueLeavesNoHalfMadeDatabase)
{
    // Kept by copy and captured by copy: the replacement calls it, and calling through
    // SchemaHooks().Create instead would make the replacement call itself without end.
    const auto create = SchemaHooks().Create;
    SchemaHooks().Create = [create](TDatabase& db, const QString& name, const QString& password,
                                    const TSchemaHooks::TProgress& progress,
                                    const std::function<void()>& finish) {
        // The caller's last step is wrapped: the catalogue's table is dropped just before the step
        // that fills it, so the failure comes after the other tables have been made. Both engines
        // can undo the creation of tables in a transaction, so all of it has to disappear.
        create(db, name, password, progress, [&db, finish] {
            db.Exec(QStringLiteral("drop table TEMPGROUPS"));
            finish();
        });
    };
    TMainForm main;
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), QStringLiteral("новый")));
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Runner.Queue(NewBasePassword(QStringLiteral("новый")));
    // After the failed creation the login dialog is expected once more, and this result leaves it.
    Runner.QueueResult(2);
    main.FormShow();
    // Put back before the checks, as the hook is shared by all tests of the process.
    SchemaHooks().Create = create;
    EXPECT_TRUE(Runner.AllUsed());
    EXPECT_FALSE(MainState().LoggedIn);
    // Both tables existed for a moment inside the transaction. Finding either here would mean a
    // database that looks created and lets nobody in.
    EXPECT_FALSE(Db()->TableExists(QStringLiteral("PREFERENCES")));
    EXPECT_FALSE(Db()->TableExists(QStringLiteral("USERS")));
}

KV_INSTANTIATE_ENGINES(EmptyBaseTest);

// --- the user check's defences ------------------------------------------------------------------

class LoginDefencesTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        // The tables are made directly, without a main window, because these tests call the user
        // check itself.
        TCreateDatabaseOptions options;
        options.AdminPassword = AdminPassword;
        CreateDatabase(*Db(), options);
        MainState() = TMainState();
        TLoginDM::SetFailureDelayUnit(100);
        // Records the length of each pause instead of waiting, so the growth can be compared
        // exactly and the tests take no extra time. The function holds a pointer to this fixture,
        // so TearDown has to take it away before the fixture is destroyed.
        TLoginDM::SetPause([this](int ms) { Pauses.push_back(ms); });
    }
    void TearDown() override
    {
        TLoginDM::SetPause(nullptr);
        TLoginDM::SetFailureDelayUnit(0);
        MainState() = TMainState();
        TMainDbTest::TearDown();
    }
    // A new module for every attempt, as the login loop makes it.
    bool Attempt(const QString& name, const QString& password, TDatabase* db = nullptr)
    {
        // The module lives for one attempt. A count that still grows from call to call must
        // therefore be kept outside it.
        TLoginDM module(db ? db : Db());
        return module.CheckUser(name, password);
    }
    // In milliseconds, in the order asked for. A successful login adds nothing.
    std::vector<int> Pauses;
};

// The pause grows per user name: a new module for each attempt, a restart of the program (another
// connection) and the name's letter case or blanks do not reset it; a successful login does.
TEST_P(LoginDefencesTest, PauseGrowsPerNameAcrossAttemptsAndRestarts)
{
    const QString wrong = QStringLiteral("не тот");
    ExecSqlText(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD) values "
                               "(900, 'ANNA', :P)"),
                {{QStringLiteral("P"), HashPassword(QStringLiteral("анна"))}});
    // Failures 1 and 2 of this name, so pauses of 100 and 200. The workstation's own count stands
    // at 2 as well, until ANNA's login sets it back to 0.
    EXPECT_FALSE(Attempt(QStringLiteral("VAREZURO"), wrong));
    EXPECT_FALSE(Attempt(QStringLiteral("VAREZURO"), wrong));
    // Another user logs in at this workstation: its own count starts again, the names' stay.
    EXPECT_TRUE(Attempt(QStringLiteral("ANNA"), QStringLiteral("анна")));
    EXPECT_FALSE(Attempt(QStringLiteral("NIKTO"), wrong)); // a name of its own, no account
    EXPECT_FALSE(Attempt(QStringLiteral("NIKTO"), wrong));
    {
        // A second connection to the same database stands for the restarted program. The name is
        // typed with blanks and in small letters and must still find the two earlier failures.
        std::unique_ptr<TDatabase> restarted = TestDb().OpenSecond(QStringLiteral("RESTARTED"));
        EXPECT_FALSE(Attempt(QStringLiteral(" varezuro "), wrong, restarted.get()));
        EXPECT_EQ(TLoginDM(restarted.get()).FailedAttempts(QStringLiteral("Varezuro")), 3);
    }
    // VAREZURO 1 and 2, NIKTO 1 and 2, then VAREZURO 3. The last pause comes from the name: the
    // workstation's count started again after ANNA, but it is 3 here too, so both lead to 300.
    EXPECT_EQ(Pauses, (std::vector<int>{100, 200, 100, 200, 300}));
    EXPECT_TRUE(Attempt(QStringLiteral("VAREZURO"), AdminPassword));
    EXPECT_EQ(TLoginDM(Db()).FailedAttempts(QStringLiteral("VAREZURO")), 0);
    // The administrator's login clears the count of his own name and leaves the others as they
    // were.
    EXPECT_EQ(TLoginDM(Db()).FailedAttempts(QStringLiteral("NIKTO")), 2);
    Pauses.clear();
    EXPECT_FALSE(Attempt(QStringLiteral("VAREZURO"), wrong));
    EXPECT_EQ(Pauses, std::vector<int>{100});
    // The pause stops growing at ten units.
    for (int i = 0; i < 12; ++i)
        Attempt(QStringLiteral("NIKTO"), wrong);
    // NIKTO had 2 failures and now has 14, but the pause stays at 10 units of 100.
    EXPECT_EQ(Pauses.back(), 1000);
}

// Many names from one workstation, each failing once, are slowed down all the same: the
// workstation's failures are counted in the database beside the names' (a second program on it
// goes on with the count), and the pause follows the larger count; a login there resets it.
TEST_P(LoginDefencesTest, ManyNamesFromOneWorkstationAreSlowedDown)
{
    // Attempts with an odd number go through this connection, so the workstation's count has to be
    // shared by way of the database: 1 and 3 here, 0 and 2 on the main one.
    std::unique_ptr<TDatabase> second = TestDb().OpenSecond(QStringLiteral("SECOND_PROGRAM"));
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Attempt(QStringLiteral("NAME%1").arg(i), QStringLiteral("x"),
                             i % 2 != 0 ? second.get() : nullptr));
    // Each name has failed once, which alone would give 100 four times. The larger count is the
    // workstation's, which goes from 1 to 4.
    EXPECT_EQ(Pauses, (std::vector<int>{100, 200, 300, 400}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(TLoginDM(Db()).FailedAttempts(QStringLiteral("NAME%1").arg(i)), 1);
    EXPECT_EQ(TLoginDM(second.get()).WorkstationFailures(), 4);
    // Made through the second connection and checked through the first, so the reset too is stored
    // in the database and not in one program.
    EXPECT_TRUE(Attempt(QStringLiteral("VAREZURO"), AdminPassword, second.get()));
    EXPECT_EQ(TLoginDM(Db()).WorkstationFailures(), 0);
    Pauses.clear();
    EXPECT_FALSE(Attempt(QStringLiteral("NAME9"), QStringLiteral("x")));
    // The name and the workstation both stand at 1, so the pause is back to a single unit.
    EXPECT_EQ(Pauses, std::vector<int>{100});
}

// A name without an account costs the same hash verification as a wrong password, so the time
// taken does not tell which names exist.
TEST_P(LoginDefencesTest, UnknownNameIsVerifiedLikeAWrongPassword)
{
    const struct
    {
        const char* Name;
        const char* Password;
    } cases[] = {{"NIKTO", "что-то"}, {"VAREZURO", "что-то"}, {"", ""}};
    for (const auto& c : cases) {
        // The counter runs for the whole process, so the difference is what matters. Exactly 1 is
        // required: 0 would be a quicker refusal that gives the missing name away, and 2 a slower
        // one.
        const int before = PasswordVerifications();
        EXPECT_FALSE(Attempt(QString::fromUtf8(c.Name), QString::fromUtf8(c.Password)));
        EXPECT_EQ(PasswordVerifications() - before, 1) << c.Name;
    }
}

// An account whose stored password is empty, blank or NULL lets nobody in, whatever is typed.
TEST_P(LoginDefencesTest, EmptyStoredPasswordNeverLogsIn)
{
    // The pairs in which both sides look equal matter most: an empty or blank password typed
    // against the same stored text would pass a plain comparison.
    const struct
    {
        const char* Stored; // nullptr: NULL
        const char* Typed;
    } cases[] = {{nullptr, ""}, {nullptr, "  "}, {"", ""}, {"   ", ""}, {"   ", "   "}};
    for (const auto& c : cases) {
        ExecSqlText(
            QStringLiteral("update USERS set USE_PASSWORD = :P where USE_NAME = 'VAREZURO'"),
            {{QStringLiteral("P"), c.Stored ? QVariant(QString::fromUtf8(c.Stored)) : QVariant()}});
        TLoginDM module(Db());
        EXPECT_FALSE(module.CheckUser(QStringLiteral("VAREZURO"), QString::fromUtf8(c.Typed)))
            << (c.Stored ? c.Stored : "NULL") << " / '" << c.Typed << "'";
        // A refusal must also leave no trace of the account in the state, since the user's number
        // marks who is working.
        EXPECT_EQ(MainState().UserNo, 0);
    }
}

// A database that refuses to keep the count (here a trigger; in practice a role without the
// right to write it) locks nobody out: the count is kept in the program for the run.
TEST_P(LoginDefencesTest, CountRefusedByTheDatabaseLocksNobodyOut)
{
    // Gives the administrator a count to be cleared, so that his successful login has to write to
    // the table and meets the refusal as well.
    ExecSqlText(
        QStringLiteral("insert into LOGINFAILS (LGF_NAME, LGF_COUNT) values ('VAREZURO', 4)"));
    // A SQLite trigger takes a single event, so three are made. PostgreSQL can name the three
    // events in one trigger but needs a function for its body.
    if (GetParam() == TEngine::SQLite) {
        for (const char* event : {"INSERT", "UPDATE", "DELETE"})
            Db()->Exec(QStringLiteral("CREATE TRIGGER KV_REFUSE_%1 BEFORE %1 ON LOGINFAILS "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                           .arg(QLatin1String(event)));
    } else {
        Db()->Exec(QStringLiteral("CREATE FUNCTION KV_REFUSE() RETURNS trigger AS $$ BEGIN "
                                  "RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
        Db()->Exec(QStringLiteral("CREATE TRIGGER KV_REFUSE BEFORE INSERT OR UPDATE OR DELETE ON "
                                  "LOGINFAILS FOR EACH ROW EXECUTE FUNCTION KV_REFUSE()"));
    }
    // The program's own count lasts the run: a name of this engine's own.
    const QString name = QStringLiteral("NIKTO-%1").arg(int(GetParam()));
    EXPECT_FALSE(Attempt(name, QStringLiteral("x")));
    EXPECT_FALSE(Attempt(name, QStringLiteral("x")));
    // The pause still grows, although the table takes no new row: the count goes on in memory.
    EXPECT_EQ(Pauses, (std::vector<int>{100, 200}));
    EXPECT_TRUE(Attempt(QStringLiteral("VAREZURO"), AdminPassword));
    // A refused write must not leave its transaction open, or the user's later work would end up
    // inside it.
    EXPECT_FALSE(Db()->InTransaction());
}

KV_INSTANTIATE_ENGINES(LoginDefencesTest);

// The embedded database made at the first start: its folder and file are the user's own.
TEST(EmbeddedDatabase, FolderAndFileAreTheUsersOwn)
{
    QTemporaryDir dir;
    // Neither of the two folders exists yet, so the program has to make them and give each the
    // right permissions.
    const QString file = dir.filePath(QStringLiteral("data/karvelin/base.db"));
    TConnectionParams p;
    p.Engine = TEngine::SQLite;
    p.FileName = file;
    UseTestAlias(p);
    InstallSchemaHooks();
    MainState() = TMainState();
    TScriptedModalRunner runner;
    TScriptedDialogs dialogs;
    {
        // The window lives in its own block, so it is destroyed before the global database pointer
        // and state are reset below.
        TMainForm main;
        // The first dialog is the one for a new database, not the login: the embedded file does
        // not exist, so there is nobody to log in as.
        runner.Queue(NewBasePassword(QStringLiteral("новый")));
        runner.QueueResult(2); // the login dialog: the database is there now
        main.FormShow();
    }
    SetMainDatabase(nullptr);
    MainState() = TMainState();
    ASSERT_TRUE(QFileInfo::exists(file)) << dialogs.ShownTexts().join(u'|').toStdString();
    const auto owner = QFile::ReadOwner | QFile::WriteOwner;
    // On Unix Qt also reports the rights of the current user beside the owner's. The mask keeps
    // the nine owner, group and other bits, so that the comparison sees these alone.
    const auto mask = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                      QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(file) & mask, owner);
    // Folders need the owner's execute bit as well, without which they cannot be entered. The
    // temporary folder itself is not checked, as the program did not make it.
    for (const char* folder : {"data", "data/karvelin"})
        EXPECT_EQ(QFile::permissions(dir.filePath(QLatin1String(folder))) & mask,
                  owner | QFile::ExeOwner)
            << folder;
}

TEST(EmbeddedDatabase, NewFileTakenByAnotherProgramFirstIsLeftToIt)
{
    // Another program holds the new database's lock (it is creating the same file): this program
    // is refused and must not delete the file the other one is using.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("base.db"));
    // The system calls below take bytes in the encoding of file names, not a QString.
    const QByteArray lockPath = QFile::encodeName(TDbFileLock::LockFileName(file));
    const int other = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    // A lock of this kind belongs to the opened file and not to the process, so the test can play
    // the other program from inside the same process. LOCK_NB makes the call fail at once instead
    // of waiting if the lock is taken.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    TConnectionParams p;
    p.Engine = TEngine::SQLite;
    p.FileName = file;
    UseTestAlias(p);
    InstallSchemaHooks();
    MainState() = TMainState();
    TScriptedModalRunner runner;
    TScriptedDialogs dialogs;
    {
        TMainForm main;
        runner.Queue(NewBasePassword(QStringLiteral("новый")));
        runner.QueueResult(2);
        main.FormShow();
    }
    ::close(other);
    // The other program's lock was held until the main window had gone, so the refusal and all
    // cleaning up took place while the file was in use.
    SetMainDatabase(nullptr);
    MainState() = TMainState();
    EXPECT_TRUE(QFileInfo::exists(file));
    // The user must be told why the creation was refused: the text says that the file is in use.
    EXPECT_TRUE(dialogs.ShownTexts().join(u'|').contains(QStringLiteral("используется")))
        << dialogs.ShownTexts().join(u'|').toStdString();
}

// --- without a database ------------------------------------------------------------------------

TEST(ConnectionSettings, ThreeSources)
{
    QTemporaryDir dir;
    // Writes the whole file anew and opens it again through OpenIniFile, so that the next read
    // sees the new text. The file is closed first, as its text might otherwise still be in a
    // buffer.
    const auto iniWith = [&dir](const QByteArray& text) {
        QFile f(dir.filePath(QStringLiteral("karvelin.ini")));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        OpenIniFile(f.fileName());
    };
    QSettings reg = UserSettings();

    // Nothing anywhere: the defaults.
    reg.clear();
    // An empty file is opened as well, so that the defaults below do not depend on an ini file
    // left open by an earlier test.
    iniWith("");
    TConnectionSettings s = ReadConnectionSettings();
    EXPECT_EQ(s.ServerAliasName, QStringLiteral("KARVELINO"));
    EXPECT_EQ(s.ServerUserName, QStringLiteral("KARVELIN"));
    EXPECT_EQ(s.ServerName, QStringLiteral("ORCL"));

    // The ini file when the stored alias is empty.
    iniWith("[SERVER]\r\nALIAS_NAME=KARVELINB\r\nUSER_NAME=KB\r\nPASSWORD=ZIVORUVI\r\n");
    s = ReadConnectionSettings();
    EXPECT_EQ(s.ServerAliasName, QStringLiteral("KARVELINB"));
    EXPECT_EQ(s.ServerUserName, QStringLiteral("KB"));

    // A stored alias wins, and the ini is not consulted even for an empty stored user.
    reg.setValue(QStringLiteral("ServerAliasName"), QStringLiteral("KARVELINC"));
    reg.setValue(QStringLiteral("UserName"), QStringLiteral("Иванова"));
    // The ini file still holds USER_NAME=KB here. An empty server user name shows that one source
    // is chosen as a whole, by the stored alias, and that the sources are not merged field by
    // field.
    s = ReadConnectionSettings();
    EXPECT_EQ(s.ServerAliasName, QStringLiteral("KARVELINC"));
    EXPECT_TRUE(s.ServerUserName.isEmpty());
    EXPECT_EQ(s.UserName, QStringLiteral("Иванова"));

    // Aliases: the default one is the embedded database; an undefined one is nothing.
    EXPECT_EQ(ResolveAlias(QStringLiteral("KARVELINO"), {}, {})->FileName, DefaultDatabaseFile());
    // The ini file has no section for this alias yet, so nothing is returned, not even the default
    // database.
    EXPECT_FALSE(ResolveAlias(QStringLiteral("KARVELINC"), {}, {}).has_value());
    iniWith(
        "[ALIAS KARVELINC]\r\nDriver=POSTGRESQL\r\nHost=db1\r\nPort=5433\r\nDatabase=clinic\r\n");
    // The alias is in small letters and the section in capitals, so the match ignores case. The
    // address comes from the section, while the user and the password are those passed in.
    const auto pg =
        ResolveAlias(QStringLiteral("karvelinc"), QStringLiteral("u"), QStringLiteral("p"));
    ASSERT_TRUE(pg.has_value());
    EXPECT_EQ(pg->Engine, TEngine::PostgreSQL);
    EXPECT_EQ(pg->Host, QStringLiteral("db1"));
    EXPECT_EQ(pg->Port, 5433);
    EXPECT_EQ(pg->DatabaseName, QStringLiteral("clinic"));
    EXPECT_EQ(pg->UserName, QStringLiteral("u"));
    // The settings and the open ini file outlive the test, so both are emptied for the tests that
    // follow.
    reg.clear();
    OpenIniFile(QString());
}

TEST(ProfileWords, EveryCodeAndUnknownCodesChangeNothing)
{
    struct Case
    {
        const char* code;
        const char* labs;
        const char* dias;
    };
    const Case cases[] = {
        {"KARVWARE", "Комплексные исследования", "Стандарты работ"},
        {"KARVSALE", "Комплексные исследования", "Стандарты работ"},
        {"KARVSTAFF", "Комплексный отбор", "Стандарты работ"},
        {"KARVFOOD", "Комплексный отбор", "Стандарты работ"},
        {"KARVHOME", "Комплексные обследования", "&Стандарты услуг"},
        {"KARVELIN", "Комплексные обследования", "&Диагнозы"},
        {"KARVDENT", "Комплексные обследования", "&Диагнозы"},
    };
    for (const Case& c : cases) {
        const auto w = ProfileWords(QLatin1String(c.code));
        // Asserted because the lines below take the words out of the optional.
        ASSERT_TRUE(w.has_value()) << c.code;
        EXPECT_EQ(w->Captions.at(QStringLiteral("LabsAction")), QString::fromUtf8(c.labs))
            << c.code;
        EXPECT_EQ(w->Captions.at(QStringLiteral("DiasAction")), QString::fromUtf8(c.dias))
            << c.code;
    }
    EXPECT_FALSE(ProfileWords(QStringLiteral("KARVSPORT")).has_value());
    EXPECT_FALSE(ProfileWords(QString()).has_value());
    // No value is different from false: such a profile says nothing about the button and leaves it
    // as it is.
    EXPECT_FALSE(ProfileWords(QStringLiteral("KARVHOME"))->DotsButtonVisible.has_value());
    EXPECT_EQ(ProfileWords(QStringLiteral("KARVELIN"))->Hints,
              ProfileWords(QStringLiteral("KARVDENT"))->Hints);

    // On the main window: an unknown profile after a known one has the resource's words, not
    // the previous user's.
    MainState() = TMainState();
    TMainForm main;
    QAction* labs = main.Action(QStringLiteral("LabsAction"));
    // Taken before any profile has been applied, so these are the texts to which an unknown code
    // must return.
    const QString resourceText = labs->text(), resourceHint = labs->toolTip();
    ProfileCode = QStringLiteral("KARVSTAFF");
    main.SetProfileCaptions();
    EXPECT_EQ(labs->text(), QStringLiteral("Комплексный отбор"));
    // Applied over KARVSTAFF on purpose. If an unknown code were simply ignored, "Комплексный
    // отбор" would stay on the action.
    ProfileCode = QStringLiteral("KARVSPORT");
    main.SetProfileCaptions();
    EXPECT_EQ(labs->text(), resourceText);
    EXPECT_EQ(labs->toolTip(), resourceHint);
    EXPECT_NE(main.Action(QStringLiteral("NotsAction"))->text(),
              QStringLiteral("Параметры и документы"));
    EXPECT_EQ(main.NavigatorPC->tabText(main.NavigatorPC->currentIndex()),
              QStringLiteral("Проекты"));

    // Tool-bar buttons of the profile: KARVELIN hides "Документы" and shows the stock button.
    main.Action(QStringLiteral("DotsAction"))->setVisible(true);
    main.Action(QStringLiteral("OsfsAction"))->setVisible(true);
    // The tool bar has actions of its own, found here by the text they share with the window's
    // action. That is why a button can be hidden while the menu item stays. With no match the
    // answer is false, so a check for true also shows that the button exists.
    const auto buttonShown = [&main](const char* action) {
        for (QAction* a : main.ToolBar1->actions())
            if (a->text() == main.Action(QLatin1String(action))->text())
                return a->isVisible();
        return false;
    };
    EXPECT_TRUE(buttonShown("DotsAction"));
    ProfileCode = QStringLiteral("KARVELIN");
    main.SetProfileCaptions();
    EXPECT_FALSE(buttonShown("DotsAction"));
    EXPECT_TRUE(buttonShown("OsfsAction"));
    // A change of the action is passed on to its button. Passing on the visible flag with it would
    // bring back the button the profile has hidden.
    main.Action(QStringLiteral("DotsAction"))->setText(QStringLiteral("&Документы"));
    EXPECT_FALSE(buttonShown("DotsAction")); // stays hidden when the action changes
    EXPECT_TRUE(main.Action(QStringLiteral("DotsAction"))->isVisible()); // the menu item stays
    // A global that outlives the test, cleared so that no later test starts with a profile.
    ProfileCode.clear();
}

} // namespace

namespace {

TEST(FormsRegistry, SlotsNamesAndActions)
{
    TFormsRegistry& reg = FormsRegistry();
    reg.Fill();
    struct Case
    {
        int slot;
        const char* name;
        const char* action;
    };
    // A sample, not the whole table: both ends (0 and 72), slots with a name and an action, with a
    // name but no action, and empty ones such as 14 and 22.
    const Case cases[] = {
        {0, "a", ""},
        {1, "ActsForm", "ActsAction"},
        {7, "CountrysForm", "CountriesAction"},
        {9, "DoctorsForm", "DocsAction"},
        {14, "", ""},
        {17, "FirNamesForm", ""},
        {22, "", ""},
        {27, "MainForm", ""},
        {42, "PatientsForm", "PatsAction"},
        {46, "PayMethodsForm", "PaysAction"},
        {58, "StatsForm", "PerStatusAction"},
        {62, "TarifsForm", "TrfsAction"},
        {64, "VissForm", "VisAction"},
        {72, "z", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reg.Name(c.slot), QString::fromLatin1(c.name)) << c.slot;
        EXPECT_EQ(reg.ActionName(c.slot), QString::fromLatin1(c.action)) << c.slot;
    }
    // Together with the check of Slot in the loop this proves that the table has no gap and is in
    // order, so a slot number can be used directly as an index.
    EXPECT_EQ(RegistrySlotDefs().size(), size_t(FormsRegistrySize));
    for (int slot = 0; slot < FormsRegistrySize; ++slot) {
        EXPECT_EQ(RegistrySlotDefs()[size_t(slot)].Slot, slot);
        // Every action a slot names is an open action of the main window that opens that slot.
        if (!reg.ActionName(slot).isEmpty()) {
            // The link is checked from both sides: the slot names the action, and the action must
            // exist and lead back to the same slot. A slot renumbered in one table alone is caught
            // here.
            const TMainActionDef* d = FindMainActionDef(reg.ActionName(slot));
            ASSERT_NE(d, nullptr) << slot;
            EXPECT_EQ(d->Slot, slot);
        }
    }
    EXPECT_EQ(reg.FindByName(QStringLiteral("PatientsForm")), 42);
    EXPECT_EQ(reg.FindByName(QStringLiteral("patientsform")), -1); // names compare exactly
    // Slots 14 and 22 have empty names, yet an empty name must not find them: the search gives -1,
    // as for an unknown name.
    EXPECT_EQ(reg.FindByName(QString()), -1);
}

} // namespace
