// The navigator's "По подразделению" through the main window: what switches it on, and that the
// program keeps nothing of it from one start to the next.
#include "LoggedInFixture.h"

#include "core/lib/Lib.h"
#include "core/shell/FormsRegistry.h"
#include "core/shell/Navigator.h"
#include "finance/journal/OpssForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>

namespace {

class NavigatorFilterTest : public TLoggedInTest
{
protected:
    TScriptedModalRunner Runner;
};

// Answering Yes to attaching a new book to the navigator's division switches the filter on (with
// the navigator hidden too); the main window's save step stores nothing of it, and the next start
// of the program finds it off.
TEST_P(NavigatorFilterTest, SwitchedOnByTheBookQuestionAndNeverStored)
{
    Main->setAttribute(Qt::WA_DontShowOnScreen);
    Main->show();
    Main->Action(QStringLiteral("ExplorerAction"))->setChecked(false);
    ExecSqlText(QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_DIV_NO, DIV_LEVEL, "
                               "DIV_CHILDS) values (501, 'Терапия', 0, 0, 0)"));
    // The navigator's state is the process's own: what an earlier test left there goes first.
    NavigatorState() = TNavigatorState();
    NavigatorState().CurDivNo = 501;
    ASSERT_FALSE(Main->Navigator->ByDivCB->isChecked());
    ASSERT_TRUE(Main->Navigator->AutoFilterItem->isChecked());
    Main->Action(QStringLiteral("OpssAction"))->trigger();
    QCoreApplication::processEvents();
    QWidget* w = FormsRegistry().Window(36);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
        w = sub->widget();
    auto* journal = qobject_cast<TOpssForm*>(w);
    ASSERT_NE(journal, nullptr);
    if (journal->BooksTree->topLevelItemCount() > 0)
        journal->BooksTree->setCurrentItem(journal->BooksTree->topLevelItem(0));
    Runner.Queue([](QDialog* d) {
        auto* book = qobject_cast<TPayListForm*>(d);
        EXPECT_NE(book, nullptr);
        if (!book)
            return 0;
        book->NameE->setText(QStringLiteral("Аренда"));
        book->accept();
        return 0;
    });
    Dialogs_.QueueAnswer(QMessageBox::Yes);
    ASSERT_TRUE(journal->AddBook(false));
    EXPECT_TRUE(Dialogs_.ShownTexts().contains(
        QStringLiteral("Прикрепить книгу (статью доходов и расходов) <Аренда> к подразделению "
                       "<Терапия>?")));
    EXPECT_TRUE(Main->Navigator->ByDivCB->isChecked());
    EXPECT_TRUE(NavigatorState().ByDiv);

    // The program ends with the filter on; it keeps nothing of it, and starts with it off.
    Main->close();
    Main.reset();
    NavigatorState() = TNavigatorState();
    Main = std::make_unique<TMainForm>();
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), QStringLiteral("Экран-1")));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn);
    EXPECT_FALSE(Main->Navigator->ByDivCB->isChecked());
    EXPECT_FALSE(NavigatorState().ByDiv);
}

// The filter is the user's: a click on a division ticks it (the auto-filter), and closing and
// opening the navigator again ("Окна -> Навигатор"), by its page's × or by its panel's own ×,
// leaves it as the user left it; one click on "Навигатор" opens the panel again.
TEST_P(NavigatorFilterTest, ReopeningTheNavigatorLeavesTheFilterAsTheUserLeftIt)
{
    ExecSqlText(QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_DIV_NO, DIV_LEVEL, "
                               "DIV_CHILDS) values (501, 'Терапия', 0, 0, 0), "
                               "(502, 'Хирургия', 0, 0, 0)"));
    NavigatorState() = TNavigatorState();
    Main->setAttribute(Qt::WA_DontShowOnScreen);
    Main->resize(1200, 700);
    Main->show();
    TNavigator* nav = Main->Navigator;
    QAction* explorer = Main->Action(QStringLiteral("ExplorerAction"));
    const auto open = [&] {
        explorer->trigger();
        QCoreApplication::processEvents();
    };
    if (!explorer->isChecked())
        open();
    ASSERT_TRUE(Main->NavigatorDock->isVisible());
    nav->RefreshDivTree();
    ASSERT_EQ(nav->TreeView->topLevelItemCount(), 2);
    QCoreApplication::processEvents();

    // A click on "Хирургия" ticks the filter; the user clears it.
    QTreeWidgetItem* surgery = nav->TreeView->topLevelItem(1);
    QTest::mouseClick(nav->TreeView->viewport(), Qt::LeftButton, {},
                      nav->TreeView->visualItemRect(surgery).center());
    EXPECT_TRUE(nav->ByDivCB->isChecked());
    EXPECT_EQ(NavigatorState().CurDivNo, 502);
    nav->ByDivCB->click();
    ASSERT_FALSE(nav->ByDivCB->isChecked());

    const std::pair<const char*, std::function<void()>> closers[] = {
        {"the page's ×",
         [&] { nav->findChild<QToolButton*>(QStringLiteral("DivCloseBtn"))->click(); }},
        {"the panel's ×", [&] { Main->NavigatorDock->close(); }},
    };
    for (const auto& [what, close] : closers) {
        SCOPED_TRACE(what);
        close();
        QCoreApplication::processEvents();
        EXPECT_FALSE(Main->NavigatorDock->isVisible());
        EXPECT_FALSE(explorer->isChecked());
        open();
        EXPECT_TRUE(Main->NavigatorDock->isVisible());
        EXPECT_FALSE(nav->ByDivCB->isChecked());
        EXPECT_FALSE(NavigatorState().ByDiv);
        EXPECT_EQ(NavigatorState().CurDivNo, 502);
    }
    // Reloading the tree ("&Обновить...") leaves it too.
    nav->RefreshDivTree();
    QCoreApplication::processEvents();
    EXPECT_FALSE(nav->ByDivCB->isChecked());
}

} // namespace

KV_INSTANTIATE_ENGINES(NavigatorFilterTest);
