// "Файл → Открыть базу..." with the working windows open, again and again, as a front desk does
// at a change of shift: each new login is quiet, and the data modules the program makes once
// (visits, staff schedule, stock) work on the new connection.
#include "TestDb.h"
#include "TestLogin.h"

#include "app/Modules.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/report/QuickPrint.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "scheduling/VisData.h"
#include "scheduling/grids/VisDayForm.h"
#include "scheduling/register/VissForm.h"
#include "scheduling/schedule/RcpsData.h"
#include "warehouse/ledger/OsfsData.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QSpinBox>

namespace {

const QString AdminPassword = QStringLiteral("Смена-1");
const QString CloseBaseQuestion = QStringLiteral("Вы хотите закрыть текущую базу?");

void RegisterOnce()
{
    static const bool registered = [] {
        RegisterAllModules();
        return true;
    }();
    (void)registered;
}

class ReloginTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        RegisterOnce();
        PrepareLoginBase(TestDb(), AdminPassword);
        Main = std::make_unique<TMainForm>();
        Main->setAttribute(Qt::WA_DontShowOnScreen);
        Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
        Main->FormShow();
    }
    void TearDown() override
    {
        Main.reset();
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        TDbTest::TearDown();
    }

    // The windows of the day: both booking grids, the visits register, the staff schedule, the
    // stock and the accommodation grid.
    void OpenTheDaysWindows()
    {
        for (const char* name : {"VisDayAction", "VisDaysAction", "VisAction", "RcpsAction",
                                 "OsfsAction", "HcpsAction"}) {
            QAction* action = Main->Action(QLatin1String(name));
            ASSERT_TRUE(action && action->isEnabled()) << name;
            action->trigger();
            QCoreApplication::processEvents();
        }
    }

    // Reads a row by key through the module's record query; the error, if any.
    static QString ReadThrough(TQuery& udi)
    {
        try {
            udi.Close();
            udi.SetParam(QStringLiteral("UdiNo"), 0.0);
            udi.Open();
            udi.Close();
        } catch (const EDatabaseError& e) {
            return e.Message;
        }
        return {};
    }

    std::unique_ptr<TMainForm> Main;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(ReloginTest, NewLoginsWithTheDaysWindowsOpenAreQuiet)
{
    ASSERT_TRUE(MainState().LoggedIn);
    OpenTheDaysWindows();
    for (int login = 1; login <= 2; ++login) {
        Dialogs_.Clear();
        Dialogs_.QueueAnswer(QMessageBox::Yes);
        Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
        Main->Action(QStringLiteral("OpenBaseAction"))->trigger();
        ASSERT_TRUE(MainState().LoggedIn) << login;
        QCoreApplication::processEvents();
        // What the program made once for the day works on the new connection.
        EXPECT_EQ(ReadThrough(EnsureVissDM()->UdiQuery()), QString()) << login;
        EXPECT_EQ(ReadThrough(EnsureRcpsDM()->UdiQuery()), QString()) << login;
        EXPECT_EQ(ReadThrough(EnsureOsfsDM(nullptr)->UdiParQuery()), QString()) << login;
        OpenTheDaysWindows();
        EXPECT_EQ(Dialogs_.ShownTexts(), QStringList{CloseBaseQuestion})
            << login << ": " << Dialogs_.ShownTexts().join(u'|').toStdString();
    }
}

// The booking grids' print buttons are stored by the main window's save step: at a new login
// and when the program closes (the grids themselves are never closed: their close box minimises
// them, and the workplace frees them).
TEST_P(ReloginTest, TheGridsPrintButtonsAreStoredByTheMainWindow)
{
    ASSERT_TRUE(MainState().LoggedIn);
    Main->show(); // the grids load their buttons when they are first shown
    const auto grid = [this](const char* action, int slot) -> TVisGridForm* {
        Main->Action(QLatin1String(action))->trigger();
        QCoreApplication::processEvents();
        QWidget* w = FormsRegistry().Window(slot);
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            w = sub->widget();
        return qobject_cast<TVisGridForm*>(w);
    };
    const auto stored = [] {
        TQuery q(MainDatabase());
        q.SetSql(QStringLiteral("select OPT_DOV_COPIES1 from OPTIONS where OPT_USE_NO = :U"));
        q.SetParam(QStringLiteral("U"), MainState().UserNo);
        q.Open();
        return q.Eof() ? -1 : q.Fields(0).AsInteger();
    };
    TVisGridForm* day = grid("VisDayAction", VisDayFormSlot);
    ASSERT_NE(day, nullptr);
    day->QuickPrint->Button(1).CopiesE->setValue(3);
    day->parentWidget()->close(); // minimised, not closed
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->Action(QStringLiteral("OpenBaseAction"))->trigger();
    ASSERT_TRUE(MainState().LoggedIn);
    EXPECT_EQ(stored(), 3);

    TVisGridForm* days = grid("VisDaysAction", VisDaysFormSlot);
    ASSERT_NE(days, nullptr);
    EXPECT_EQ(days->QuickPrint->Button(1).CopiesE->value(), 3);
    days->QuickPrint->Button(1).CopiesE->setValue(4);
    Main->close();
    EXPECT_EQ(stored(), 4);
}

} // namespace

KV_INSTANTIATE_ENGINES(ReloginTest);
