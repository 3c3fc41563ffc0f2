// The stock window and the navigator's "По подразделению": the stock state switches it on once;
// what the user chooses after that stays, whichever tab is shown again and however often the
// window is reopened.
#include "LoggedInFixture.h"

#include "core/lib/Lib.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/MainActions.h"
#include "core/shell/Navigator.h"
#include "warehouse/overview/OsfsForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMdiSubWindow>

namespace {

class StockDivisionFilterTest : public TLoggedInTest
{
protected:
    TOsfsForm* OpenStock()
    {
        Main->Action(QStringLiteral("OsfsAction"))->trigger();
        QCoreApplication::processEvents();
        const TMainActionDef* def = FindMainActionDef(QStringLiteral("OsfsAction"));
        QWidget* w = def ? FormsRegistry().Window(def->Slot) : nullptr;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            w = sub->widget();
        return qobject_cast<TOsfsForm*>(w);
    }
};

TEST_P(StockDivisionFilterTest, TheUsersChoiceStaysWhenTheStockStateIsShownAgain)
{
    ExecSqlText(QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_DIV_NO, DIV_LEVEL, "
                               "DIV_CHILDS) values (501, 'Склад', 0, 0, 0)"));
    NavigatorState() = TNavigatorState();
    NavigatorState().CurDivNo = 501;
    Main->setAttribute(Qt::WA_DontShowOnScreen);
    Main->resize(1366, 738);
    Main->show();
    TNavigator* nav = Main->Navigator;
    TOsfsForm* stock = OpenStock();
    ASSERT_NE(stock, nullptr);
    ASSERT_FALSE(nav->ByDivCB->isChecked());

    // The stock state is a store's: shown the first time, it switches the filter on.
    stock->SetCurrentTab(TOsfsForm::SclTab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(nav->ByDivCB->isChecked());

    // The user switches it off: another tab and back, and the window closed and reopened, leave
    // it off.
    nav->ByDivCB->click();
    ASSERT_FALSE(NavigatorState().ByDiv);
    stock->SetCurrentTab(TOsfsForm::OsfTab);
    stock->SetCurrentTab(TOsfsForm::SclTab);
    QCoreApplication::processEvents();
    EXPECT_FALSE(nav->ByDivCB->isChecked());
    if (auto* frame = qobject_cast<QMdiSubWindow*>(stock->parentWidget()))
        frame->close();
    QCoreApplication::processEvents();
    stock = OpenStock();
    ASSERT_NE(stock, nullptr);
    stock->SetCurrentTab(TOsfsForm::OsbTab);
    stock->SetCurrentTab(TOsfsForm::SclTab);
    QCoreApplication::processEvents();
    EXPECT_FALSE(nav->ByDivCB->isChecked());
    EXPECT_FALSE(NavigatorState().ByDiv);
    NavigatorState() = TNavigatorState();
}

} // namespace

KV_INSTANTIATE_ENGINES(StockDivisionFilterTest);
