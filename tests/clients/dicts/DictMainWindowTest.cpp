// The dictionaries open from their actions of the main window's menu "Справочники", once each,
// after a real login on a new database.
#include "TestDb.h"
#include "TestLogin.h"
#include "clients/dicts/Dictionaries.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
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

const QString AdminPassword = QStringLiteral("Пароль-1");

} // namespace

class DictMainWindowTest : public TDbTest
{
};

TEST_P(DictMainWindowTest, EachDictionaryOpensOnceFromItsMenuAction)
{
    PrepareLoginBase(TestDb(), AdminPassword);
    RegisterClientsWindows();
    // The runner and the dialogs stand in the outer scope, so they outlive the main form, whose
    // opening and closing in the inner block may still need them.
    TScriptedModalRunner runner;
    TScriptedDialogs dialogs;
    {
        TMainForm main;
        main.setAttribute(Qt::WA_DontShowOnScreen);
        main.show(); // a list opens when its window is shown
        // The login script has to wait in the runner before FormShow runs: the login is modal, so
        // nothing queued after that call could answer it.
        runner.Queue(AdminLogin(TestDb().Params(), AdminPassword));
        main.FormShow();
        ASSERT_TRUE(MainState().LoggedIn);
        for (const char* action :
             {"CountriesAction", "TerrsAction", "DistrsAction", "SettlsAction", "StreetsAction",
              "StaffStatusAction", "PerStatusAction", "TrfsAction", "PaysAction", "UnitsAction",
              "HolidaysAction", "SecsAction"}) {
            // The slot number ties the checks together: the registry finds the window and its
            // expected name by it, and ActiveFormCode must equal it once the window is active.
            const int slot = FindMainActionDef(QLatin1String(action))->Slot;
            const auto before = main.MdiArea->subWindowList().size();
            main.Action(QLatin1String(action))->trigger();
            main.Action(QLatin1String(action))->trigger(); // once only
            // Two triggers may add one window, before + 1 and not before + 2, so the second has to
            // reuse the first.
            EXPECT_EQ(main.MdiArea->subWindowList().size(), before + 1) << action;
            auto* sub = qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(slot));
            ASSERT_NE(sub, nullptr) << action;
            EXPECT_EQ(sub->widget()->objectName(), FormsRegistry().Name(slot)) << action;
            auto* panel = sub->widget()->findChild<TDictPanel*>();
            ASSERT_NE(panel, nullptr) << action;
            EXPECT_TRUE(panel->List().Active()) << action;
            EXPECT_EQ(MainState().ActiveFormCode, slot) << action;
        }
        // The fixed rows of a new database are listed: the unit "-", payment methods 120 and 121.
        auto* units = FormsRegistry().Window(70)->findChild<TDictPanel*>();
        EXPECT_EQ(units->List().RecordCount(), 1);
        auto* pays = FormsRegistry().Window(46)->findChild<TDictPanel*>();
        EXPECT_EQ(pays->List().RecordCount(), 2);
        main.CloseWorkplaceForms();
    }
    // The login left global state behind. The database pointer and the main state are reset after
    // the form is destroyed, so the run on the next engine starts logged out.
    SetMainDatabase(nullptr);
    MainState() = TMainState();
}

KV_INSTANTIATE_ENGINES(DictMainWindowTest);
