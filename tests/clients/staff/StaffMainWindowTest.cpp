// The staff window opens once from the main window's action after a real login, lists the staff
// and offers "Новый..." in the specialist picker while it exists.
#include "TestDb.h"
#include "TestLogin.h"
#include "clients/dicts/Dictionaries.h"
#include "clients/staff/DocSel.h"
#include "clients/staff/StaffData.h"
#include "clients/staff/StaffWindow.h"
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

// Drives the real main form through a scripted login and opens the staff window by triggering its
// action. The window is then looked up in the forms registry, its query is searched for a known
// member, and the picker is opened beside it. Modal dialogs are answered by scripts that must be
// queued before the call that shows them. The login fills global state, which is reset at the end.
const QString AdminPassword = QStringLiteral("Пароль-1");

} // namespace

class StaffMainWindowTest : public TDbTest
{
};

TEST_P(StaffMainWindowTest, StaffActionOpensTheStaffWindowOnce)
{
    PrepareLoginBase(TestDb(), AdminPassword);
    RegisterClientsWindows();
    // Declared outside the block so that the scripted runner and dialogs outlive the main form.
    TScriptedModalRunner runner;
    TScriptedDialogs dialogs;
    {
        TMainForm main;
        main.setAttribute(Qt::WA_DontShowOnScreen);
        main.show();
        // FormShow runs the login, so its script has to be waiting by then.
        runner.Queue(AdminLogin(TestDb().Params(), AdminPassword));
        main.FormShow();
        ASSERT_TRUE(MainState().LoggedIn);
        // Inserted before the window opens, so that the list it loads already contains 501.
        ExecSqlText(QStringLiteral("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_STAFF) values "
                                   "(501, 'Новикова Анна', 'Персонал')"));
        const auto before = main.MdiArea->subWindowList().size();
        main.Action(QStringLiteral("DocsAction"))->trigger();
        // The second trigger must reuse the open window; the count below may grow by one only.
        main.Action(QStringLiteral("DocsAction"))->trigger();
        EXPECT_EQ(main.MdiArea->subWindowList().size(), before + 1);
        // The registry holds the MDI frame, and the staff form is the widget inside it.
        auto* sub = qobject_cast<QMdiSubWindow*>(FormsRegistry().Window(StaffWindowSlot));
        ASSERT_NE(sub, nullptr);
        auto* staff = qobject_cast<TDocsForm*>(sub->widget());
        ASSERT_NE(staff, nullptr);
        EXPECT_EQ(staff->objectName(), FormsRegistry().Name(StaffWindowSlot));
        EXPECT_EQ(MainState().ActiveFormCode, StaffWindowSlot);
        ASSERT_TRUE(staff->TabQuery().Active());
        EXPECT_TRUE(staff->TabQuery().Locate(QStringLiteral("PER_NO"), 501));

        // While the staff window exists the picker can add a member.
        runner.Queue([](QDialog* d) {
            EXPECT_TRUE(qobject_cast<TDocSelForm*>(d)->NewBtn->isEnabled());
            // Result 2 cancels the picker, which is why SelectSpecialist returns false below.
            return 2;
        });
        TDocChoice choice;
        EXPECT_FALSE(SelectSpecialist(0, choice));
        main.CloseWorkplaceForms();
    }
    // Done after the block, when the main form is destroyed, so that later tests find no database
    // or login left over.
    SetMainDatabase(nullptr);
    MainState() = TMainState();
}

KV_INSTANTIATE_ENGINES(StaffMainWindowTest);
