// The organisations and currencies windows open from their main-window actions after a real
// login on a new database, and the organisation picker of the library is theirs.
#include "TestDb.h"
#include "TestLogin.h"
#include "clients/orgs/Currencies.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/orgs/OrgsForms.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/lib/Pickers.h"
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
#include <QSettings>

namespace {

// The same constant prepares the login base and answers the login window, so the two cannot drift
// apart.
const QString AdminPassword = QStringLiteral("Пароль-1");

} // namespace

class OrgsMainWindowTest : public TDbTest
{
};

// The client windows are registered before the main form is built and before their actions are
// triggered. The runner and the dialogs are declared outside the inner block, so they outlive the
// main window that uses them.
TEST_P(OrgsMainWindowTest, OrganisationsAndCurrenciesOpenFromTheirActions)
{
    PrepareLoginBase(TestDb(), AdminPassword);
    RegisterClientsWindows();
    TScriptedModalRunner runner;
    TScriptedDialogs dialogs;
    {
        TMainForm main;
        // With this attribute show() goes through the normal events without putting a window on
        // the screen.
        main.setAttribute(Qt::WA_DontShowOnScreen);
        main.show();
        // FormShow runs the login as a modal window, so the answers have to be queued before it is
        // called.
        runner.Queue(AdminLogin(TestDb().Params(), AdminPassword));
        main.FormShow();
        ASSERT_TRUE(MainState().LoggedIn);
        for (const char* action : {"OrgsAction", "CurrencyAction"}) {
            // The action's slot is also the window's number in the forms registry, which is how
            // the opened window is found again below.
            const int slot = FindMainActionDef(QLatin1String(action))->Slot;
            const auto before = main.MdiArea->subWindowList().size();
            main.Action(QLatin1String(action))->trigger();
            // The second trigger must bring the existing window forward instead of adding another
            // one, so the count grows by one for two triggers.
            main.Action(QLatin1String(action))->trigger(); // once only
            EXPECT_EQ(main.MdiArea->subWindowList().size(), before + 1) << action;
            auto* sub = qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(slot));
            ASSERT_NE(sub, nullptr) << action;
            EXPECT_EQ(sub->widget()->objectName(), FormsRegistry().Name(slot)) << action;
            EXPECT_EQ(MainState().ActiveFormCode, slot) << action;
        }
        auto* orgs = qobject_cast<TOrgsForm*>(
            qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(32))->widget());
        ASSERT_NE(orgs, nullptr);
        EXPECT_TRUE(orgs->Orgs->Query().Active());
        // The system organisation "N/A" is not listed; the picker offers it to an administrator.
        EXPECT_TRUE(orgs->Orgs->IsEmpty());
        runner.Queue([](QDialog* d) {
            EXPECT_EQ(d->objectName(), QStringLiteral("OrgSelForm"));
            auto* picker = static_cast<TOrgSelForm*>(d);
            EXPECT_EQ(picker->CurrentName(), QStringLiteral("N/A"));
            return 0;
        });
        TPickResult r;
        EXPECT_FALSE(RunPicker(TPickerKind::Org, {}, r));
        auto* currencies = FormsRegistry().Window(8)->findChild<TDictPanel*>();
        ASSERT_NE(currencies, nullptr);
        EXPECT_TRUE(currencies->List().Active());
        // The windows hold open queries, so they are closed while the database is still set.
        main.CloseWorkplaceForms();
    }
    // These are global settings. They are put back so that the next engine's run starts logged out
    // and without a pointer to this test's database.
    SetMainDatabase(nullptr);
    MainState() = TMainState();
}

KV_INSTANTIATE_ENGINES(OrgsMainWindowTest);
