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
#include "core/ui/Dialogs.h"
#include "core/ui/DictForm.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"
#include "schema/InstallHooks.h"

#include <QAction>
#include <QComboBox>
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

KV_INSTANTIATE_ENGINES(PatientsMainWindowTest);
