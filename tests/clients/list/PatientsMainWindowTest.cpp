// The clients list lives with the workplace and comes up from the main window's action
// "Клиенты"; the document types open from theirs. After a real login on a new database.
#include "TestDb.h"
#include "TestLogin.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/list/Patients.h"
#include "clients/list/PatientsData.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Login.h"
#include "core/shell/LoginData.h"
#include "core/shell/Main.h"
#include "core/shell/MainActions.h"
#include "core/shell/MainState.h"
#include "core/shell/PasswordHash.h"
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"
#include "schema/InstallHooks.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>

namespace {

const QString AdminPassword = QStringLiteral("Пароль-1");

} // namespace

class PatientsMainWindowTest : public TDbTest
{
};

TEST_P(PatientsMainWindowTest, ClientsListComesWithTheWorkplaceAndFindsAClient)
{
    PrepareLoginBase(TestDb(), AdminPassword);
    RegisterClientsWindows();
    TScriptedModalRunner runner;
    TScriptedDialogs dialogs;
    {
        TMainForm main;
        main.setAttribute(Qt::WA_DontShowOnScreen);
        main.show();
        runner.Queue(AdminLogin(TestDb().Params(), AdminPassword));
        main.FormShow();
        ASSERT_TRUE(MainState().LoggedIn);
        ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_CLIENT) "
                                   "values (500, 'Соловьёв Игорь', 'Пациент')"));

        // Created with the workplace, brought up by its action, never twice.
        auto* sub = qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(ClientsSlot));
        ASSERT_NE(sub, nullptr);
        const auto windows = main.MdiArea->subWindowList().size();
        main.Action(QStringLiteral("PatsAction"))->trigger();
        main.Action(QStringLiteral("PatsAction"))->trigger();
        EXPECT_EQ(main.MdiArea->subWindowList().size(), windows);
        auto* form = qobject_cast<TPatientsForm*>(sub->widget());
        ASSERT_NE(form, nullptr);
        EXPECT_NE(PatsDM(), nullptr);
        form->SearchE->setText(QStringLiteral("сол"));
        EXPECT_EQ(form->Data().TabQuery().RecordCount(), 1);
        EXPECT_EQ(form->Data().TabQuery().FieldByName(QStringLiteral("PER_NO")).AsFloat(), 500);
        // The administrator holds every right but the read-only ones: he adds clients.
        form->ApplyRightsAndEdition();
        EXPECT_TRUE(form->NewBtn->isEnabled());

        // The narrow strip's button shows the main window's navigator and hides it again.
        QAction* explorer = main.Action(QStringLiteral("ExplorerAction"));
        const bool navShown = explorer->isChecked();
        ASSERT_TRUE(form->NavBtn->isEnabled());
        form->NavBtn->click();
        EXPECT_EQ(explorer->isChecked(), !navShown);
        EXPECT_EQ(main.NavigatorDock->isVisible(), !navShown);
        form->NavBtn->click();
        EXPECT_EQ(explorer->isChecked(), navShown);
        EXPECT_EQ(main.NavigatorDock->isVisible(), navShown);

        main.Action(QStringLiteral("DocTypesAction"))->trigger();
        auto* docTypes = qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(12));
        ASSERT_NE(docTypes, nullptr);
        EXPECT_EQ(docTypes->widget()->objectName(), QStringLiteral("DocTypesForm"));
        main.CloseWorkplaceForms();
        EXPECT_EQ(PatsDM(), nullptr); // freed with its window
    }
    SetMainDatabase(nullptr);
    MainState() = TMainState();
}

TEST_P(PatientsMainWindowTest, SecondUserSeesTheClientsAtOnceAndTheProfileReminderOpensNothing)
{
    PrepareLoginBase(TestDb(), AdminPassword);
    RegisterClientsWindows();
    // A registrar without a profile, whose workplace offers the clients list and who may edit his
    // private settings; two clients in the base.
    for (const QString& sql :
         {QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD, USE_CLINAME) values "
                         "(500, 'REG', '") +
              HashPassword(QStringLiteral("r")) + QStringLiteral("', 'Регистратор')"),
          QStringLiteral("insert into ARMS (ARM_NO, ARM_NAME) values (500, 'Регистратура')"),
          QStringLiteral("insert into ARMFORMS (ARF_NO, ARF_ARM_NO, ARF_FORM_NO) select 500, 500, "
                         "FORM_NO from FORMS where FORM_NAME = 'PatientsForm'"),
          QStringLiteral(
              "insert into OPERATORS (OPE_NO, OPE_USE_NO, OPE_ARM_NO) values (500, 500, 500)"),
          QStringLiteral("update USERS set USE_OPE_NO_LAST = 500 where USE_NO = 500"),
          QStringLiteral(
              "insert into USEFUNS (USF_NO, USF_USE_NO, USF_FUN_NO) values (500, 500, 100072)"),
          QStringLiteral(
              "insert into PERSONS (PER_NO, PER_FULL_NAME, PER_CLIENT) values "
              "(500, 'Соловьёв Игорь', 'Пациент'), (501, 'Яковлева Анна', 'Пациент')")}) {
        TQuery q(Db());
        q.SetSql(sql);
        q.ExecSql();
    }
    TScriptedModalRunner runner;
    TScriptedDialogs dialogs;
    {
        TMainForm main;
        main.setAttribute(Qt::WA_DontShowOnScreen);
        main.show();
        runner.Queue(LoginAs(QStringLiteral("REG"), QStringLiteral("r")));
        // "Профиль пользователя не задан...": a reminder, whose "Да" opens nothing.
        dialogs.QueueAnswer(QMessageBox::Yes);
        main.FormShow();
        ASSERT_TRUE(MainState().LoggedIn);
        EXPECT_TRUE(dialogs.ShownTexts().value(0).startsWith(
            QStringLiteral("Профиль пользователя не задан.")));
        QCoreApplication::processEvents();
        EXPECT_EQ(runner.ShownNames().size(), 1); // the login alone

        auto* sub = qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(ClientsSlot));
        ASSERT_NE(sub, nullptr);
        auto* form = qobject_cast<TPatientsForm*>(sub->widget());
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->SearchE->text().isEmpty());
        EXPECT_EQ(form->Data().TabQuery().RecordCount(), 2);
        main.CloseWorkplaceForms();
    }
    SetMainDatabase(nullptr);
    MainState() = TMainState();
}

KV_INSTANTIATE_ENGINES(PatientsMainWindowTest);
