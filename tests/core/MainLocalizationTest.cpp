// The localisation and the administrative windows through the main window: a real login on each
// engine, the private language setting, and the windows opened by their actions.

#include "TestDb.h"
#include "TestLogin.h"

#include "core/db/SharedQueries.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Messages.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Login.h"
#include "core/shell/LoginData.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/Monitor.h"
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

const QString Password = QStringLiteral("Пароль-1");

// Login is left to each test, so that a test can first change the settings rows in the database
// and then have the login pick them up.
class MainLocalizationTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        PrepareLoginBase(TestDb(), Password);
    }
    void TearDown() override
    {
        // The window goes first, while the database it works on is still registered. The shared
        // state then returns to its defaults, or the next test would start out logged in.
        Main.reset();
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        SetShowMessageNumbers(false);
        TDbTest::TearDown();
    }
    void LogIn()
    {
        Main = std::make_unique<TMainForm>();
        const TConnectionParams p = TestDb().Params();
        // The answer has to be queued before FormShow, because the login dialog runs inside that
        // call.
        Runner.Queue(AdminLogin(p, Password));
        Main->FormShow();
        // A failed ASSERT leaves only this helper, not the calling test. The texts of the dialogs
        // shown are printed to tell why the login was refused.
        ASSERT_TRUE(MainState().LoggedIn) << Dialogs_.ShownTexts().join(u'|').toStdString();
    }
    // Returns the inner widget of whichever subwindow is active once the action has run, or null
    // when there is none. Callers cast it to the form they expect.
    QWidget* Open(const char* action)
    {
        Main->Action(QLatin1String(action))->trigger();
        QMdiSubWindow* sub = Main->MdiArea->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }

    std::unique_ptr<TMainForm> Main;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(MainLocalizationTest, EnglishSettingShowsTheStoredTextsOfAWindow)
{
    Db()->Exec(QStringLiteral("update OPTIONS set OPT_LANG = 'English', OPT_LANF = 'Yes'"));
    // The button's row carries both a Russian and an English caption, so finding "Run..." on it
    // shows that the language setting made the choice. The second row addresses the window title
    // instead of a control.
    Db()->Exec(QStringLiteral(
        "insert into LOC (LOC_NO, LOC_FORM, LOC_INDEX, LOC_TYPE, LOC_NAME, LOC_CAPT_RUS, "
        "LOC_CAPT_ENG, LOC_HINT_ENG) values (1, 'MonitorForm', 1000, 'TBitBtn', 'ExecBtn', "
        "'Выполнить...', 'Run...', 'Run the statement')"));
    Db()->Exec(QStringLiteral("insert into LOC (LOC_NO, LOC_FORM, LOC_INDEX, LOC_TYPE, LOC_NAME, "
                              "LOC_CAPT_ENG) values (2, 'MonitorForm', 0, 'Caption', 'Caption', "
                              "'SQL Monitor')"));
    LogIn();
    EXPECT_EQ(MainState().Lang, QStringLiteral("English"));
    auto* monitor = qobject_cast<TMonitorForm*>(Open("MonitorAction"));
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->ExecBtn->text(), QStringLiteral("Run..."));
    EXPECT_EQ(monitor->ExecBtn->toolTip(), QStringLiteral("Run the statement"));
    EXPECT_EQ(Main->MdiArea->activeSubWindow()->windowTitle(), QStringLiteral("SQL Monitor"));
    EXPECT_TRUE(monitor->ExecBtn->isEnabled());
    EXPECT_NE(Open("AudsAction"), nullptr);
    EXPECT_NE(Open("LocsAction"), nullptr);

    // Message numbers follow the main window's check action.
    Main->Action(QStringLiteral("ShowMesAction"))->setChecked(true);
    EXPECT_TRUE(GetMes(101).endsWith(QStringLiteral(" Mes(101)")));
    Main->Action(QStringLiteral("ShowMesAction"))->setChecked(false);
    EXPECT_FALSE(GetMes(101).contains(QStringLiteral("Mes(")));
}

// Parameterised tests run only once they are instantiated; GetParam() then gives the engine.
KV_INSTANTIATE_ENGINES(MainLocalizationTest);

} // namespace
