// The upgrade window and the administrator's gate before it; the deferred work after the upgrade
// runs once.

#include "TestDb.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "core/shell/MainState.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/Upg.h"
#include "core/shell/UpgData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"
#include "schema/InstallHooks.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

const QString AdminPassword = QStringLiteral("Пароль администратора");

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
    }
    void TearDown() override
    {
        UpgFlags().Clear();
        TMainDbTest::TearDown();
    }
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
    EXPECT_FALSE(log.contains(QStringLiteral("update PERSONS set PER_STAFF")));
    EXPECT_TRUE(dialogs.Shown().empty());
    form.BitBtn1->click();
    EXPECT_EQ(form.result(), 1);
}

TEST_P(UpgFormTest, TextThatIsNotANumberDoesNothing)
{
    SetVersion(300);
    TScriptedDialogs dialogs;
    TUpgForm form(nullptr, *Db(), 300);
    form.VerBaseE->setText(QStringLiteral("3OO"));
    form.UpgBtnClick();
    EXPECT_FALSE(form.UpgradeDone);
    EXPECT_EQ(form.UpgradeVersion, 100000);
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(form.CloseP->isHidden());
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_EQ(SelectInt(QStringLiteral("select PRE_VERSION from PREFERENCES")), 300);
}

TEST_P(UpgFormTest, FailureStopsTheRunWithoutTheClosingPanel)
{
    SetVersion(455);
    ExecSqlText(QStringLiteral("update PERSONS set PER_SUM_DEB = 1"));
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

TEST_P(UpgFormTest, OnlyTheAdministratorStartsTheUpgrade)
{
    ExecSqlText(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD) values (900, "
                               "'KASSA', :Hash)"),
                {{QStringLiteral("Hash"), HashPassword(QStringLiteral("kassa"))}});
    struct TCase
    {
        const char* Name;
        QString Password;
        bool Admitted;
    };
    const TCase cases[] = {
        {"VAREZURO", AdminPassword, true},
        {" varezuro ", AdminPassword, true},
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
    EXPECT_FALSE(IsAdministratorLogin(*Db(), QStringLiteral("VAREZURO"), QStringLiteral("plai")));
}

TEST_P(UpgFormTest, DeferredWorkRunsOnceAndClearsItsFlags)
{
    ExecSqlText(QStringLiteral("delete from FORMS where FORM_NAME in ('DotsForm', 'ObjsForm')"));
    ExecSqlText(QStringLiteral("update FORMS set FORM_TITLE = 'X' where FORM_NAME = "
                               "'DoctorsForm'"));
    Db()->Exec(QStringLiteral("DROP INDEX IND_PIL_NO"));
    ExecSqlText(QStringLiteral("insert into PARLIS (PIL_PLI_NO, PIL_ROW) values (1, 1)"));
    ExecSqlText(QStringLiteral("insert into PARLIS (PIL_PLI_NO, PIL_ROW) values (1, 2)"));
    UpgFlags().UpgFlag345 = true;
    UpgFlags().UpgFlag385 = true;

    TScriptedModalRunner runner;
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
    EXPECT_EQ(SelectInt(QStringLiteral("select count(distinct PIL_NO) from PARLIS")), 2);
    // The index is there: a second row with the same key is refused.
    EXPECT_THROW(ExecSqlText(QStringLiteral("update PARLIS set PIL_NO = 100 where PIL_ROW = 2 "
                                            "or PIL_ROW = 1")),
                 EDatabaseError);

    // A second pass of the login loop (after a wrong password): nothing is done again.
    AfterUpgrade(lib);
    EXPECT_EQ(runner.Shown(), 1);
}

TEST_P(UpgFormTest, DeferredFormRowTakesAFreeNumber)
{
    // Another form holds the number the missing one would take.
    ExecSqlText(QStringLiteral("delete from FORMS where FORM_NAME = 'AudsForm'"));
    ExecSqlText(QStringLiteral("update FORMS set FORM_NO = 1030 where FORM_NAME = 'ObjsForm'"));
    UpgFlags().UpgFlag345 = true;
    TLibDM lib(Db());
    AfterUpgrade(lib);
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from FORMS where FORM_NAME = 'AudsForm' "
                                       "and FORM_NO >= 1032")),
              1);
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from FORMS where FORM_NO = 1030")), 1);
}

KV_INSTANTIATE_ENGINES(UpgFormTest);

} // namespace
