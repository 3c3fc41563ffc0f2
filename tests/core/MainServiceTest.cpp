// The settings editors, the service functions and the timers reached from the main window's
// menus after a real login, headless.
#include "TestDb.h"
#include "TestLogin.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/Login.h"
#include "core/shell/LoginData.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/MainTimers.h"
#include "core/shell/OptForm.h"
#include "core/shell/PreData.h"
#include "core/shell/PreForm.h"
#include "core/shell/ServiceFunctions.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"
#include "schema/InstallHooks.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

namespace {

const QString AdminPassword = QStringLiteral("Пароль-1");

// Every test starts logged in, which also means that the login dialog is the first one the runner
// records.
class MainServiceTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        PrepareLoginBase(TestDb(), AdminPassword);
        Main = std::make_unique<TMainForm>();
        Runner.Queue(AdminLogin(TestDb().Params(), AdminPassword));
        Main->FormShow();
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // a window that is not logged in.
        ASSERT_TRUE(MainState().LoggedIn) << Dialogs_.ShownTexts().join(u'|').toStdString();
        MainState().ProgramDir = ProgramDir.path();
        QDir(BackupFolder()).removeRecursively(); // no backup of an earlier test
    }
    void TearDown() override
    {
        // The window is destroyed before its database is unregistered and the state it shares is
        // reset.
        Main.reset();
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        TDbTest::TearDown();
    }
    void Trigger(const char* action) { Main->Action(QLatin1String(action))->trigger(); }

    QTemporaryDir ProgramDir;
    std::unique_ptr<TMainForm> Main;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(MainServiceTest, AdministratorBacksUpFromTheMenu)
{
    EXPECT_TRUE(Main->Timers()->StopTimer.isActive()) << "the stop is polled after login";
    // The backup asks for confirmation first, so the answer must be waiting before the action is
    // triggered.
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Trigger("SaveBaseAction");
    // The expected name is built from today's date and the engine, with the program's own
    // functions.
    const QString file = BackupFolder() + BackupFileName(QDate::currentDate(), GetParam());
    ASSERT_TRUE(QFile::exists(file)) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_TRUE(Dialogs_.ShownTexts().last().startsWith(
        QStringLiteral("Резервное копирование базы данных завершено")));
    // On SQLite the backup is itself a database file, so it can be opened under a separate
    // connection name and the administrator's row read back. On the other engines the test stops
    // at the file and the closing message.
    if (GetParam() == TEngine::SQLite) {
        TDatabase copy(QStringLiteral("KV_MENU_COPY"));
        copy.Open(TConnectionParams::SQLiteFile(file));
        TQuery q(&copy);
        q.SetSql(QStringLiteral("select count(*) from USERS where USE_NAME = 'VAREZURO'"));
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger(), 1);
        q.Close();
        copy.Close();
    }
}

TEST_P(MainServiceTest, SettingsActionsOpenTheirEditors)
{
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TPreForm*>(d);
        EXPECT_NE(f, nullptr);
        // ASSERT cannot be used in a function that returns a value, so the null pointer is caught
        // by hand after the EXPECT.
        if (!f)
            return 2;
        f->BaseNameE->setText(QStringLiteral("Филиал"));
        // setText() does not emit textEdited, which Qt reserves for typing by the user. The signal
        // is sent by hand so that the form takes the new name as an edit.
        Q_EMIT f->BaseNameE->textEdited(f->BaseNameE->text());
        f->OKBtnClick();
        return 0;
    });
    Trigger("PreAction");
    // Read back from the database, so the test sees what was saved and not what the editor shows.
    EXPECT_EQ(SelectStr(QStringLiteral("select PRE_BASE_NAME from PREFERENCES where PRE_NO = 100")),
              QStringLiteral("Филиал"));
    Runner.Queue([](QDialog* d) {
        auto* f = qobject_cast<TOptForm*>(d);
        EXPECT_NE(f, nullptr);
        if (!f)
            return 2;
        EXPECT_EQ(f->UserL->text(), QStringLiteral("VAREZURO"));
        f->OKBtnClick();
        return 0;
    });
    Trigger("OptAction");
    // The first name recorded is the login dialog from SetUp, so it is left out.
    EXPECT_EQ(Runner.ShownNames().mid(1),
              (QStringList{QStringLiteral("PreForm"), QStringLiteral("OptForm")}));
    // None of the service actions says it is not available any more.
    Dialogs_.Clear();
    SetExchangeInboxCheck(nullptr);
    Trigger("ImpAllAction");
    EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{QStringLiteral("Новых пакетов не обнаружено.")});
    // Only the prefix is compared, because the time after it comes from the real clock.
    EXPECT_TRUE(Main->InfoP->text().startsWith(QStringLiteral("Таймер: ")));
}

TEST_P(MainServiceTest, RollBackUndoesTheOpenTransaction)
{
    // The transaction is opened on the main window's own connection, the one the menu action rolls
    // back.
    Main->Database.StartTransaction();
    TQuery q(&Main->Database);
    q.SetSql(
        QStringLiteral("insert into BASES (BAS_NO, BAS_CODE, BAS_NAME) values (3, 'B3', 'X')"));
    q.ExecSql();
    Trigger("RollBackAction");
    EXPECT_FALSE(Main->Database.InTransaction());
    // The table has no rows at the start, so zero means that the inserted row is gone.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from BASES")), 0);
}

TEST_P(MainServiceTest, DueReminderPopsUp)
{
    // The visit belongs to the logged-in user, has its alarm set and was due two minutes ago, so
    // it counts as due by the real clock.
    ExecSqlText(QStringLiteral("insert into VISITS (VIS_NO, VIS_DOC_NO, VIS_STA_NO, VIS_ALARM, "
                               "VIS_DATE_RE, VIS_GOAL) values (300, :Doc, 3, 1, :Re, 'Звонок')"),
                {{QStringLiteral("Doc"), MainState().UserPerNo},
                 {QStringLiteral("Re"), QDateTime::currentDateTime().addSecs(-120)}});
    Trigger("AlarmAction");
    EXPECT_TRUE(Main->Action(QStringLiteral("AlarmAction"))->isChecked());
    ASSERT_TRUE(Main->Timers()->Timer1.isActive());
    QString goal;
    // The goal stays empty if the dialog or its field is missing, and the comparison below then
    // fails.
    Runner.Queue([&goal](QDialog* d) {
        if (auto* e = d->findChild<QLineEdit*>(QStringLiteral("VIS_GOAL")))
            goal = e->text();
        return 1;
    });
    // The tick is called directly, so the test does not wait for the timer to fire.
    Main->Timers()->ReminderTick();
    EXPECT_EQ(goal, QStringLiteral("Звонок"));
    EXPECT_EQ(Dialogs_.Beeps(), 1);
}

KV_INSTANTIATE_ENGINES(MainServiceTest);

} // namespace
