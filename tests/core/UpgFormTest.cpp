// The upgrade window and the administrator's gate before it; the deferred work after the upgrade
// runs once.

#include "TestDb.h"
#include "TestLogin.h"

#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/shell/Login.h"
#include "core/shell/LoginData.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/Upg.h"
#include "core/shell/UpgData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"
#include "schema/InstallHooks.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Decodes the literal as UTF-8, so Cyrillic expectations compare equal to the text the windows
// hold.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Both fixtures create their database with this value and the login steps type it again, so the
// two uses have to stay the same. Its Cyrillic letters also take a non-ASCII password through
// hashing and comparison.
const QString AdminPassword = QStringLiteral("Пароль администратора");

// Drives TUpgForm and AfterUpgrade directly, without the main window. SetUp builds a complete
// database and passes the administrator gate on Db(); a test then lowers the stored version or
// sets deferred flags to create the state it needs.
class UpgFormTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        InstallSchemaHooks();
        TCreateDatabaseOptions options;
        options.AdminPassword = AdminPassword;
        CreateDatabase(*Db(), options);
        UpgFlags().Clear();
        // The main window's gate before the upgrade window: the administrator's name and password.
        ASSERT_TRUE(AdmitUpgradeAdministrator(*Db(), QStringLiteral("VAREZURO"), AdminPassword));
    }
    void TearDown() override
    {
        // The flags are reached through a free function and not through the fixture, so one left
        // set here would make a later test run deferred work it did not ask for.
        UpgFlags().Clear();
        TMainDbTest::TearDown();
    }
    // Changes the stored number and nothing else: the tables stay as CreateDatabase built them, so
    // the upgrade steps run against a schema that is already complete.
    void SetVersion(int version)
    {
        ExecSqlText(QStringLiteral("update PREFERENCES set PRE_VERSION = %1").arg(version));
    }
};

TEST_P(UpgFormTest, ShowsBothVersionsAndRunsFromTheTypedOne)
{
    SetVersion(440);
    TScriptedDialogs dialogs;
    TUpgForm form(nullptr, *Db(), 440);
    EXPECT_EQ(form.VerBaseE->text(), QStringLiteral("440"));
    EXPECT_EQ(form.VerProgE->text(), QStringLiteral("463"));
    EXPECT_FALSE(form.VerProgE->isEnabled());
    EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(": Database upgrade")));
    EXPECT_TRUE(form.UpgBtn->isEnabled());
    EXPECT_FALSE(form.UpgradeDone);

    // The operator may type a later start: the steps before it do not run.
    form.VerBaseE->setText(QStringLiteral("459"));
    form.UpgBtnClick();
    EXPECT_TRUE(form.UpgradeDone);
    EXPECT_EQ(form.UpgradeVersion, 463);
    EXPECT_EQ(form.VerBaseE->text(), QStringLiteral("463"));
    EXPECT_FALSE(form.CloseP->isHidden());
    EXPECT_EQ(form.Memo2->text(), U("Обновление базы данных системы KV Karvelin завершено. "
                                    "Нажмите кнопку \"Выход\":"));
    EXPECT_EQ(SelectInt(QStringLiteral("select PRE_VERSION from PREFERENCES")), 463);
    const QString log = form.Memo1->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("update PERSONS set PER_SUM_DEB = 0 where PER_SUM_DEB "
                                            "is null -> OK")));
    // PREFERENCES held 440 when the button was pressed, so the absence of this statement shows
    // that the typed 459 decided where the run began.
    EXPECT_FALSE(log.contains(QStringLiteral("update PERSONS set PER_STAFF")));
    EXPECT_TRUE(dialogs.Shown().empty());
    // The closing button ends the dialog with result 1, the same value the scripted upgrade window
    // returns in the login test below.
    form.BitBtn1->click();
    EXPECT_EQ(form.result(), 1);
}

TEST_P(UpgFormTest, TextThatIsNotANumberDoesNothing)
{
    SetVersion(300);
    TScriptedDialogs dialogs;
    TUpgForm form(nullptr, *Db(), 300);
    // The last two characters are capital letters O, not zeros, so the text looks like 300 but
    // does not convert to a number.
    form.VerBaseE->setText(QStringLiteral("3OO"));
    form.UpgBtnClick();
    EXPECT_FALSE(form.UpgradeDone);
    // Before a finished run the field holds 100000; a completed one leaves 463 there, as the first
    // test checks.
    EXPECT_EQ(form.UpgradeVersion, 100000);
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(form.CloseP->isHidden());
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_EQ(SelectInt(QStringLiteral("select PRE_VERSION from PREFERENCES")), 300);
}

// Each finished step stores its own number. Starting from 455, the run gets as far as 459, then
// the next step updates PERSONS and is refused. Window and database must both stand at 459, so
// that another press continues from there.
TEST_P(UpgFormTest, FailureStopsTheRunWithoutTheClosingPanel)
{
    SetVersion(455);
    // This has to come before the trigger, which would refuse it too. Giving every person the
    // balance 1 makes the last check possible: if the failed step had changed even one row, the
    // count of ones would fall below the count of all rows.
    ExecSqlText(QStringLiteral("update PERSONS set PER_SUM_DEB = 1"));
    // The engines raise an error from a trigger differently: SQLite does it inside the trigger
    // body, PostgreSQL needs a function created first. Both triggers fire per row, so the refusal
    // depends on PERSONS holding at least one row.
    if (GetParam() == TEngine::SQLite)
        Db()->Exec(QStringLiteral("CREATE TRIGGER KV_REFUSE BEFORE UPDATE ON PERSONS BEGIN "
                                  "SELECT RAISE(ABORT, 'refused'); END"));
    else {
        Db()->Exec(QStringLiteral("CREATE FUNCTION kv_refuse() RETURNS trigger AS $$ BEGIN RAISE "
                                  "EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
        Db()->Exec(QStringLiteral("CREATE TRIGGER KV_REFUSE BEFORE UPDATE ON PERSONS FOR EACH ROW "
                                  "EXECUTE FUNCTION kv_refuse()"));
    }
    TScriptedDialogs dialogs;
    TUpgForm form(nullptr, *Db(), 455);
    form.UpgBtnClick();
    EXPECT_FALSE(form.UpgradeDone);
    EXPECT_TRUE(form.CloseP->isHidden());
    EXPECT_EQ(form.VerBaseE->text(), QStringLiteral("459"));
    EXPECT_EQ(SelectInt(QStringLiteral("select PRE_VERSION from PREFERENCES")), 459);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_TRUE(dialogs.Shown().front().Text.contains(QStringLiteral("refused")));
    // The balances of the failed step were not half written.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from PERSONS where PER_SUM_DEB = 1")),
              SelectInt(QStringLiteral("select count(*) from PERSONS")));
    EXPECT_TRUE(form.UpgBtn->isEnabled());
}

// Two workstations show the window at once: while one runs the steps the other is told to wait;
// pressing again after the first has finished finds the database up to date and runs nothing.
TEST_P(UpgFormTest, SecondWorkstationWaitsForTheFirst)
{
    SetVersion(450);
    TScriptedDialogs dialogs;
    TUpgForm form(nullptr, *Db(), 450);
    // Holding the lock from a second connection is tried on PostgreSQL alone; on SQLite the test
    // goes straight to the case where the other run has finished.
    if (GetParam() == TEngine::PostgreSQL) {
        auto other = TestDb().OpenSecond(QStringLiteral("UPG_OTHER"));
        // The gate is passed separately for this connection, since SetUp passed it for Db().
        ASSERT_TRUE(AdmitUpgradeAdministrator(*other, QStringLiteral("VAREZURO"), AdminPassword));
        // Takes the lock without running any step, which stands for a workstation in the middle of
        // its upgrade. It refers to the connection and is declared after it, so at the end of the
        // block it is destroyed first.
        TUpgradeRun first(*other, 450);
        ASSERT_TRUE(first.Lock());
        form.UpgBtnClick();
        EXPECT_FALSE(form.UpgradeDone);
        EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_TRUE(dialogs.Shown().front().Text.contains(U("другом рабочем месте")));
        EXPECT_EQ(SelectInt(QStringLiteral("select PRE_VERSION from PREFERENCES")), 450);
        // Drops the waiting message, so the final check for no dialogs concerns the second press
        // alone.
        dialogs.Clear();
    }
    // The other workstation finished meanwhile.
    SetVersion(463);
    // The form was built with 450 while the database now says 463. The run must therefore look at
    // the stored version again: it reports success, yet logs no executed statement.
    form.UpgBtnClick();
    EXPECT_TRUE(form.UpgradeDone);
    EXPECT_FALSE(form.Memo1->toPlainText().contains(QStringLiteral("-> OK")));
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_P(UpgFormTest, OnlyTheAdministratorStartsTheUpgrade)
{
    // KASSA gets a valid password of its own, so its refusal below comes from who the user is and
    // not from a wrong password.
    ExecSqlText(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD) values (900, "
                               "'KASSA', :Hash)"),
                {{QStringLiteral("Hash"), HashPassword(QStringLiteral("kassa"))}});
    struct TCase
    {
        const char* Name;
        QString Password;
        bool Admitted;
    };
    // Blanks around the name are ignored, but letter case is not. The last row pairs the right
    // password with an unknown name, so the password alone does not admit anyone.
    const TCase cases[] = {
        {"VAREZURO", AdminPassword, true},
        {" VAREZURO ", AdminPassword, true},
        {"varezuro", AdminPassword, false}, // the login compares names exactly
        {"VAREZURO", QStringLiteral("wrong"), false},
        {"VAREZURO", QString(), false},
        {"KASSA", QStringLiteral("kassa"), false},
        {"NOBODY", AdminPassword, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsAdministratorLogin(*Db(), QLatin1String(c.Name), c.Password), c.Admitted)
            << c.Name;
    // An older database may still hold the password as typed.
    ExecSqlText(QStringLiteral("update USERS set USE_PASSWORD = 'plain' where USE_NAME = "
                               "'VAREZURO'"));
    EXPECT_TRUE(IsAdministratorLogin(*Db(), QStringLiteral("VAREZURO"), QStringLiteral("plain")));
    // One letter short of the stored text: a matching beginning is not enough.
    EXPECT_FALSE(IsAdministratorLogin(*Db(), QStringLiteral("VAREZURO"), QStringLiteral("plai")));
}

TEST_P(UpgFormTest, DeferredWorkRunsOnceAndClearsItsFlags)
{
    ExecSqlText(QStringLiteral("delete from FORMS where FORM_NAME in ('DotsForm', 'ObjsForm')"));
    ExecSqlText(QStringLiteral("update FORMS set FORM_TITLE = 'X' where FORM_NAME = "
                               "'DoctorsForm'"));
    // With the index gone, the two rows below can go in without a PIL_NO. The deferred step must
    // number them and then build the index again.
    Db()->Exec(QStringLiteral("DROP INDEX IND_PIL_NO"));
    ExecSqlText(QStringLiteral("insert into PARLIS (PIL_PLI_NO, PIL_ROW) values (1, 1)"));
    ExecSqlText(QStringLiteral("insert into PARLIS (PIL_PLI_NO, PIL_ROW) values (1, 2)"));
    // Flag 345 stands for restoring the rows of FORMS, flag 385 for numbering PARLIS in a window
    // of its own.
    UpgFlags().UpgFlag345 = true;
    UpgFlags().UpgFlag385 = true;

    TScriptedModalRunner runner;
    // The step runs while AfterUpgrade is showing the window, so it has to press the buttons
    // itself; its return value serves as the dialog's result.
    runner.Queue([](QDialog* d) {
        auto* form = static_cast<TCalcPliNoForm*>(d);
        EXPECT_EQ(form->windowTitle(), U("Дополнительное обновление, шаг 385"));
        form->UpgBtnClick();
        EXPECT_FALSE(form->CloseP->isHidden());
        form->BitBtn1->click();
        return 1;
    });
    TLibDM lib(Db());
    AfterUpgrade(lib);
    // Two flags were set but one window appeared: the FORMS work is done without asking.
    EXPECT_EQ(runner.Shown(), 1);
    EXPECT_FALSE(UpgFlags().Any());
    // Rows of the forms table: the missing ones are back, DotsForm with its later code and order.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from FORMS where FORM_NAME = 'DotsForm' "
                                       "and FORM_CODE = '052' and FORM_IND = '68'")),
              1);
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from FORMS where FORM_NAME = "
                                       "'ObjsForm' and FORM_NO = 1029")),
              1);
    EXPECT_EQ(SelectStr(QStringLiteral("select FORM_TITLE from FORMS where FORM_NAME = "
                                       "'DoctorsForm'")),
              U("Специалисты и штатное расписание"));
    // A distinct count skips nulls, so 2 means that both rows were numbered and that their numbers
    // differ.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(distinct PIL_NO) from PARLIS")), 2);
    // The index is there: a second row with the same key is refused.
    EXPECT_THROW(ExecSqlText(QStringLiteral("update PARLIS set PIL_NO = 100 where PIL_ROW = 2 "
                                            "or PIL_ROW = 1")),
                 EDatabaseError);

    // A second pass of the login loop (after a wrong password): nothing is done again.
    AfterUpgrade(lib);
    // The first call cleared the flags, so the count stays at 1 although no further window is
    // queued.
    EXPECT_EQ(runner.Shown(), 1);
}

TEST_P(UpgFormTest, DeferredFormRowTakesAFreeNumber)
{
    // Another form holds the number the missing one would take.
    ExecSqlText(QStringLiteral("delete from FORMS where FORM_NAME = 'AudsForm'"));
    // ObjsForm normally has 1029, as the test above checks; moving it to 1030 occupies the number
    // AudsForm would get.
    ExecSqlText(QStringLiteral("update FORMS set FORM_NO = 1030 where FORM_NAME = 'ObjsForm'"));
    // With flag 385 left clear no window opens, so this test needs no modal runner.
    UpgFlags().UpgFlag345 = true;
    TLibDM lib(Db());
    AfterUpgrade(lib);
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from FORMS where FORM_NAME = 'AudsForm' "
                                       "and FORM_NO >= 1032")),
              1);
    // Exactly one row keeps 1030: ObjsForm was neither overwritten nor given a double.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from FORMS where FORM_NO = 1030")), 1);
}

KV_INSTANTIATE_ENGINES(UpgFormTest);

// The main window's login on a database of an older version.
class UpgLoginTest : public TDbTest
{
protected:
    // Builds a database that looks old: an unnumbered PARLIS row, no index on PIL_NO and version
    // 380. As 380 lies below 385, the upgrade passes the step that leaves the numbering for later.
    // The main window is created last, when all this is in place.
    void SetUp() override
    {
        TDbTest::SetUp();
        PrepareLoginBase(TestDb(), AdminPassword);
        TQuery q(Db());
        q.SetSql(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD) values "
                                "(900, 'KASSA', :Hash)"));
        q.SetParam(QStringLiteral("Hash"), HashPassword(QStringLiteral("kassa")));
        q.ExecSql();
        q.SetSql(QStringLiteral("insert into PARLIS (PIL_PLI_NO, PIL_ROW) values (1, 1)"));
        q.ExecSql();
        Db()->Exec(QStringLiteral("DROP INDEX IND_PIL_NO"));
        q.SetSql(QStringLiteral("update PREFERENCES set PRE_VERSION = 380"));
        q.ExecSql();
        UpgFlags().Clear();
        Main = std::make_unique<TMainForm>();
    }
    void TearDown() override
    {
        // The window goes first, while the database and state it works with still exist. Resetting
        // MainState afterwards keeps the next test from starting as logged in.
        Main.reset();
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        UpgFlags().Clear();
        TDbTest::TearDown();
    }
    // Asks the database itself, so the checks rest on the stored number and not on what a window
    // displays.
    int Version()
    {
        TQuery q(Db());
        q.SetSql(QStringLiteral("select PRE_VERSION from PREFERENCES"));
        q.Open();
        return int(q.Fields(0).AsFloat());
    }
    std::unique_ptr<TMainForm> Main;
    // Members are constructed before SetUp runs, so the runner and the dialog script are already
    // in place when the main window is created.
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(UpgLoginTest, AdministratorUpgradesThroughTheWindowThenLogsIn)
{
    // The queue follows the order in which the windows must appear: login, upgrade, numbering. A
    // step that meets another window gets null from qobject_cast and records a failure instead of
    // using a wrong pointer.
    Runner.Queue(AdminLogin(TestDb().Params(), AdminPassword));
    Runner.Queue([](QDialog* d) {
        auto* form = qobject_cast<TUpgForm*>(d);
        EXPECT_NE(form, nullptr);
        if (!form)
            return 0;
        EXPECT_EQ(form->VerBaseE->text(), QStringLiteral("380"));
        form->UpgBtn->click();
        EXPECT_TRUE(form->UpgradeDone);
        form->BitBtn1->click();
        return 1;
    });
    // After connecting again: the numbering of the template list rows, before the user check.
    Runner.Queue([](QDialog* d) {
        auto* form = qobject_cast<TCalcPliNoForm*>(d);
        EXPECT_NE(form, nullptr);
        if (form)
            form->UpgBtnClick();
        return 1;
    });
    // One call goes through the whole sequence, with the queued steps answering each window, and
    // returns when the login has ended.
    Main->FormShow();
    EXPECT_TRUE(MainState().LoggedIn) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(Version(), 463);
    EXPECT_TRUE(Runner.AllUsed());
    // Position 0 is the login window; the two names after it prove that the upgrade came before
    // the numbering.
    EXPECT_EQ(Runner.ShownNames().mid(1, 2),
              (QStringList{QStringLiteral("UpgForm"), QStringLiteral("CalcPliNoForm")}));
    EXPECT_FALSE(UpgFlags().Any());
}

TEST_P(UpgLoginTest, OthersCannotStartItAndTheProgramEnds)
{
    // The window is shown first so that the last check means something: a window that was never
    // shown would be invisible anyway.
    Main->show();
    Runner.Queue(LoginAs(QStringLiteral("KASSA"), QStringLiteral("kassa")));
    Main->FormShow();
    EXPECT_FALSE(MainState().LoggedIn);
    EXPECT_EQ(Version(), 380);
    EXPECT_EQ(Runner.Shown(), 1); // no upgrade window
    ASSERT_GE(Dialogs_.Shown().size(), 1u);
    EXPECT_TRUE(Dialogs_.ShownTexts().first().contains(QStringLiteral("VAREZURO")));
    EXPECT_FALSE(Main->isVisible());
}

TEST_P(UpgLoginTest, ClosingTheWindowUnfinishedEndsTheProgram)
{
    Main->show();
    Runner.Queue(AdminLogin(TestDb().Params(), AdminPassword));
    // Answers the upgrade window with result 0 and touches nothing in it, so the version has to
    // remain 380.
    Runner.QueueResult(0); // closed without pressing "Обновить..."
    Main->FormShow();
    EXPECT_FALSE(MainState().LoggedIn);
    EXPECT_EQ(Version(), 380);
    EXPECT_FALSE(Main->isVisible());
}

KV_INSTANTIATE_ENGINES(UpgLoginTest);

} // namespace
