/*
 * Drives the user administration window and its account dialog from code and compares what the
 * widgets show with what the tables hold. Message boxes are handled by TScriptedDialogs and modal
 * dialogs by functions queued in TScriptedModalRunner, so an answer or a function has to be queued
 * before the action that needs it. The window's handlers are mostly called directly, after
 * SelectUser has chosen the account they act on. Login state, IsAdmin, the grid font and the
 * navigator's state are globals, which the fixture or the test concerned puts back.
 */
#include "TestDb.h"

#include "core/db/Database.h"
#include "core/lib/BaseLib.h"
#include "core/lib/Lib.h"
#include "core/shell/MainState.h"
#include "core/shell/Rights.h"
#include "core/shell/RightsTree.h"
#include "core/shell/UserRights.h"
#include "core/shell/Users.h"
#include "core/shell/UsersData.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Dialogs.h"
#include "core/ui/EditorForm.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Prepares a new database and a logged-in administrator for each test. A window has to be created
// inside the test, after this state is in place, because the rights panel and the password warning
// depend on who is logged in.
class UsersWindowTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("x");
        CreateDatabase(*Db(), options);
        // Reset before it is filled, so that fields not set here hold their defaults and not
        // values from the test before.
        MainState() = TMainState();
        MainState().LoggedIn = true;
        MainState().UserName = QStringLiteral("VAREZURO");
        AdminNo =
            SelectFloat(QStringLiteral("select USE_NO from USERS where USE_NAME = 'VAREZURO'"));
        MainState().UserNo = AdminNo;
        IsAdmin = true;
    }
    // The rights loaded by a test and the login state would otherwise carry over into the next
    // one; the base class goes last because the database belongs to it.
    void TearDown() override
    {
        ClearUserRights();
        MainState() = TMainState();
        IsAdmin = false;
        TMainDbTest::TearDown();
    }
    // Walks the whole tree and compares the second column, which shows the right's number as text.
    // Returns nullptr when no node matches. The tests look a leaf up again after a toggle instead
    // of keeping the pointer, since a refreshed tree may hold new items.
    static QTreeWidgetItem* Leaf(QTreeWidget* tree, int funNo)
    {
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(1) == QString::number(funNo))
                return *it;
        return nullptr;
    }
    double AdminNo = 0;
};

TEST_P(UsersWindowTest, EveryLeafOfTheRightsTreeIsARightThatCanBeGrantedAndRemoved)
{
    TScriptedDialogs dialogs;
    const double u = CreateUser(QStringLiteral("leafs"), QStringLiteral("p"), QStringLiteral("p"));
    ASSERT_GT(u, 0);
    QSet<int> seen;
    for (const TRightsLeaf& leaf : RightsTreeLeaves()) {
        // A number listed twice would give two boxes for one right, and ticking one would leave
        // the other out of step until a refresh.
        EXPECT_FALSE(seen.contains(leaf.FunNo)) << leaf.FunNo;
        seen.insert(leaf.FunNo);
        // Each leaf needs its row in FUNCTIONS, and exactly one; the tree's list is kept in code
        // and could drift away from the table.
        EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from FUNCTIONS where FUN_NO = :F"),
                            {{QStringLiteral("F"), leaf.FunNo}}),
                  1)
            << leaf.FunNo;
        EXPECT_TRUE(GrantRight(u, leaf.FunNo)) << leaf.FunNo;
        EXPECT_TRUE(UserHasRight(u, leaf.FunNo)) << leaf.FunNo;
        // Taken away again at once, so the next leaf meets an account without rights and a mix-up
        // between two numbers cannot hide.
        EXPECT_TRUE(RemoveRight(u, leaf.FunNo)) << leaf.FunNo;
        EXPECT_FALSE(UserHasRight(u, leaf.FunNo)) << leaf.FunNo;
    }
    // Also guards against an empty list, with which the loop above would pass without checking
    // anything.
    EXPECT_TRUE(seen.contains(105040));
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_P(UsersWindowTest, TheTreeGrantsAndRemovesForTheCurrentUser)
{
    TScriptedDialogs dialogs;
    const double u = CreateUser(QStringLiteral("zoya"), QStringLiteral("p"), QStringLiteral("p"));
    TUsersForm form;
    // The window has not been shown yet, so isVisible() would be false in either case.
    // isVisibleTo() asks whether the panel would appear together with the form.
    EXPECT_TRUE(form.RightsPanel->isVisibleTo(&form));
    form.SelectUser(u);
    EXPECT_EQ(form.RightsL->text(), U("Права и ограничения пользователя <zoya>"));
    QTreeWidgetItem* leaf = Leaf(form.RightsTree, 100026);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->checkState(0), Qt::Unchecked);
    // The box only shows what is stored: the key that ticks a box leaves it as it was.
    form.show();
    // In Qt the space key acts on the current item of the widget that has the focus, so both are
    // set before the key is sent.
    form.RightsTree->setCurrentItem(leaf);
    form.RightsTree->setFocus();
    QTest::keyClick(form.RightsTree, Qt::Key_Space);
    EXPECT_EQ(leaf->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(UserHasRight(u, 100026));
    // ToggleRight is the path that writes: it changes the stored right and the box follows from
    // what is stored. Calling it a second time takes the right away again.
    form.ToggleRight(leaf);
    EXPECT_TRUE(UserHasRight(u, 100026));
    EXPECT_EQ(Leaf(form.RightsTree, 100026)->checkState(0), Qt::Checked);
    form.ToggleRight(Leaf(form.RightsTree, 100026));
    EXPECT_FALSE(UserHasRight(u, 100026));
    // A group node carries no right.
    form.ToggleRight(form.RightsTree->topLevelItem(0));
    // Counts all rights of the account, so a group node that granted its children, or some other
    // number, would be noticed.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from USEFUNS where USF_USE_NO = :U"),
                        {{QStringLiteral("U"), u}}),
              0);

    // Workplaces: connect the selected one; disconnecting with nothing selected does nothing.
    ASSERT_GT(form.ArmsL->count(), 0);
    form.ArmsL->item(0)->setSelected(true);
    form.ConnectSelected();
    ASSERT_EQ(form.UserArmsL->count(), 1);
    // The row just connected is listed but not selected, which makes this the case of an empty
    // selection.
    form.DisconnectSelected();
    EXPECT_EQ(form.UserArmsL->count(), 1);
    form.UserArmsL->item(0)->setSelected(true);
    form.DisconnectSelected();
    EXPECT_EQ(form.UserArmsL->count(), 0);
}

// The list's captions and names and the rights' names are shown whole: many rights begin alike
// ("Запрет изменять специалист...") and are told apart only at their end.
TEST_P(UsersWindowTest, NamesAndRightsAreShownWhole)
{
    TScriptedDialogs dialogs;
    CreateUser(QStringLiteral("zoya"), QStringLiteral("p"), QStringLiteral("p"));
    TUsersForm form;
    // 1358 by 738 pixels. The widths are checked at this modest size, where columns have less room
    // than on a large screen.
    form.resize(1366 - 8, 768 - 30);
    form.show();
    // Lets the pending layout and show events run, since column widths measured earlier could
    // still change.
    QCoreApplication::processEvents();
    // The user's grid font comes after the list was read, as a window's activation applies it.
    const TGridFontStyle previous = GridFontStyle();
    // The style is global. It is made bold, applied to this form and put back straight away, so
    // other windows are unaffected while this form keeps the bold font.
    TGridFontStyle bold = previous;
    bold.Bold = true;
    SetGridFontStyle(bold);
    ApplyGridFontStyle(&form);
    SetGridFontStyle(previous);
    QCoreApplication::processEvents();
    // Without this guard the measurements below could pass with the narrower plain font and prove
    // nothing about bold text.
    ASSERT_TRUE(form.UsersG->font().bold());
    // The header has a font of its own, so captions are measured with its metrics and cell texts
    // with those of the grid.
    const QFontMetrics header = form.UsersG->horizontalHeader()->fontMetrics();
    for (int c = 0; c < form.UsersG->columnCount(); ++c) {
        const QString caption = form.UsersG->horizontalHeaderItem(c)->text();
        EXPECT_GE(form.UsersG->columnWidth(c), header.horizontalAdvance(caption))
            << caption.toStdString();
        for (int r = 0; r < form.UsersG->rowCount(); ++r) {
            // A cell may have no item, in which case there is no text to measure.
            if (const QTableWidgetItem* item = form.UsersG->item(r, c)) {
                EXPECT_GE(form.UsersG->columnWidth(c),
                          form.UsersG->fontMetrics().horizontalAdvance(item->text()))
                    << item->text().toStdString();
            }
        }
    }
    for (const TRightsLeaf& leaf : RightsTreeLeaves()) {
        QTreeWidgetItem* item = Leaf(form.RightsTree, leaf.FunNo);
        ASSERT_NE(item, nullptr);
        // Each level, the top one included, shifts the text by one indentation. A leaf directly
        // below a group has depth 2, so with an indentation of 20 and a text of 300 pixels the
        // column has to be at least 2 * 20 + 300 = 340 wide.
        int depth = 1;
        for (const QTreeWidgetItem* up = item->parent(); up; up = up->parent())
            ++depth;
        EXPECT_GE(form.RightsTree->columnWidth(0),
                  depth * form.RightsTree->indentation() +
                      form.RightsTree->fontMetrics().horizontalAdvance(item->text(0)))
            << item->text(0).toStdString();
        EXPECT_EQ(item->toolTip(0), item->text(0));
    }
}

TEST_P(UsersWindowTest, RightsPanelIsHiddenFromUsersWithoutTheRight)
{
    TScriptedDialogs dialogs;
    const double u = CreateUser(QStringLiteral("ivan"), QStringLiteral("p"), QStringLiteral("p"));
    // Switches to ivan only after his account exists, because creating it needs the administrator.
    // Flag, name, key and loaded rights have to change together for the window to see an ordinary
    // user.
    IsAdmin = false;
    MainState().UserName = QStringLiteral("ivan");
    MainState().UserNo = u;
    LoadUserRights(u);
    {
        TUsersForm form;
        EXPECT_FALSE(form.RightsPanel->isVisibleTo(&form));
    }
    // The flag returns just long enough to grant the right, which ivan could not give himself.
    // MainState still names him, so the grant takes effect without loading his rights again.
    IsAdmin = true;
    ASSERT_TRUE(GrantRight(u, 100073));
    IsAdmin = false;
    // A second window is needed because the first was built before the right was granted.
    TUsersForm form;
    EXPECT_TRUE(form.RightsPanel->isVisibleTo(&form));
    // The holder of right 100073 grants and removes rights, the administrator's excepted.
    dialogs.Clear();
    form.SelectUser(u);
    form.ToggleRight(Leaf(form.RightsTree, 100026));
    EXPECT_TRUE(UserHasRight(u, 100026));
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty());
    form.SelectUser(AdminNo);
    // The administrator may or may not hold this right, so its present state is noted and has to
    // be the same after the refused toggle.
    const bool held = UserHasRight(AdminNo, 100026);
    form.ToggleRight(Leaf(form.RightsTree, 100026));
    EXPECT_EQ(UserHasRight(AdminNo, 100026), held);
    EXPECT_EQ(dialogs.ShownTexts(), QStringList{U("В доступе отказано.")});
}

TEST_P(UsersWindowTest, TheListFollowsTheNavigatorsDivision)
{
    const double u = CreateUser(QStringLiteral("ivan"), QStringLiteral("p"), QStringLiteral("p"));
    // The division is just a number in the account's settings here; no row in DIVISIONS is needed
    // for the filter to work.
    ASSERT_TRUE(AttachUsersToDivision({u}, 300));
    TUsersForm form;
    // The unfiltered count includes the administrator. It has to exceed one, or the filtered
    // result of one row would not show that something was left out.
    const int all = form.UsersG->rowCount();
    ASSERT_GT(all, 1);
    // Cast to QWidget first, so that the interface has to be found at run time from a plain widget
    // pointer. It fails if the form stops inheriting INavigatorFollower.
    auto* follower = dynamic_cast<INavigatorFollower*>(static_cast<QWidget*>(&form));
    ASSERT_NE(follower, nullptr); // the navigator reaches the window this way
    // The destructor resets the global navigator state even when a failed ASSERT leaves the test
    // early; otherwise later windows would open with a filtered list.
    struct TNavigatorReset
    {
        ~TNavigatorReset() { NavigatorState() = TNavigatorState(); }
    } reset;
    NavigatorState().ByDiv = true;
    NavigatorState().ByChild = false;
    NavigatorState().CurDivNo = 300;
    follower->NavigatorRefresh();
    EXPECT_EQ(form.UsersG->rowCount(), 1);
    EXPECT_EQ(form.CurrentUseNo(), u);
    NavigatorState() = TNavigatorState();
    follower->NavigatorRefresh();
    EXPECT_EQ(form.UsersG->rowCount(), all);
}

TEST_P(UsersWindowTest, NewCopyAndDeleteFromTheWindow)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    QString shownKey;
    // Runs while NewUser has its dialog open, filling the fields as a person would and then
    // accepting. shownKey is captured by reference to carry the displayed key out for comparison.
    runner.Queue([&shownKey](QDialog* d) {
        auto* form = qobject_cast<TUserForm*>(d);
        // "ID:" shows the new account's key.
        shownKey = form->IdE->text();
        EXPECT_TRUE(form->IdE->isReadOnly());
        form->NameE->setText(QStringLiteral("lena"));
        form->PasswordE->setText(QStringLiteral("pw"));
        form->RepeatE->setText(QStringLiteral("pw"));
        return QDialog::Accepted;
    });
    TUsersForm form;
    form.NewUser();
    const double lena = FindUserByName(QStringLiteral("lena"));
    ASSERT_GT(lena, 0);
    // The list moves to the account just made, and the copy below depends on that because it works
    // on the current row.
    EXPECT_EQ(form.CurrentUseNo(), lena);
    // The key shown before saving is the one stored. The conversion to qint64 matters:
    // QString::number on a double keeps six significant digits, so 1234567 would come out as
    // 1.23457e+06.
    EXPECT_EQ(shownKey, QString::number(qint64(lena)));

    // Copying asks for confirmation, so the answer has to be waiting before the call.
    dialogs.QueueAnswer(QMessageBox::Yes);
    form.CopyCurrentUser();
    const double copy = FindUserByName(QStringLiteral("*lena*"));
    ASSERT_GT(copy, 0);
    // The copy is now the current account, so the deletion that follows removes it and not lena.
    EXPECT_EQ(form.CurrentUseNo(), copy);

    dialogs.QueueAnswer(QMessageBox::Yes);
    form.DeleteCurrentUser();
    EXPECT_EQ(FindUserByName(QStringLiteral("*lena*")), 0);

    form.SelectUser(AdminNo);
    dialogs.Clear();
    // No answer is queued for this call: the administrator's account is refused before a question
    // is asked.
    form.DeleteCurrentUser();
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{U("Удаление системного пользователя VAREZURO запрещено")});
    // Both queued answers were taken, so copying and deleting did ask.
    EXPECT_TRUE(dialogs.AllAnswersUsed());
}

TEST_P(UsersWindowTest, TheDivisionSetByTheStaffingStaysWhenTheDialogIsCancelled)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    const double u = CreateUser(QStringLiteral("mila"), QStringLiteral("p"), QStringLiteral("p"));
    ExecSqlText(QStringLiteral("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_DIV_NO, PRP_CAB_NO) "
                               "values (902, 56, 8, 9)"));
    // Presses the button that takes the division from the staffing and then cancels the dialog.
    // PerNo is set before the click because the handler looks up the position by it.
    runner.Queue([](QDialog* d) {
        auto* form = qobject_cast<TUserForm*>(d);
        form->PerNo = 56;
        form->findChild<QPushButton*>(QStringLiteral("StaffingB"))->click();
        return int(QDialog::Rejected);
    });
    TUsersForm form;
    form.SelectUser(u);
    form.EditUser();
    // Makes sure the dialog really opened and the queued function ran.
    EXPECT_EQ(runner.Shown(), 1);
    // Division and room are read as one number: 8 * 10 + 9 = 89. The click stored them at once, so
    // cancelling did not take them back.
    EXPECT_EQ(SelectInt(QStringLiteral("select OPT_DIV_NO * 10 + OPT_CAB_NO from OPTIONS "
                                       "where OPT_USE_NO = :U"),
                        {{QStringLiteral("U"), u}}),
              89);
    EXPECT_EQ(FindUserByName(QStringLiteral("mila")), u);
}

// Three accounts whose order differs by each column, each in a division of its own.
TEST_P(UsersWindowTest, TitlesSortTheListAndColourShowsTheDivisions)
{
    TScriptedDialogs dialogs;
    ExecSqlText(QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_COLOR) values "
                               "(801, 'Б-отдел', 255)"));
    ExecSqlText(QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_COLOR) values "
                               "(802, 'А-отдел', 0)"));
    ExecSqlText(QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_COLOR) values "
                               "(803, 'В-отдел', 16711680)"));
    // By name the order is anna, boris, vera; by person Андреева, Борисов, Яковлева, hence vera,
    // boris, anna; by division А, Б, В, hence boris, anna, vera. No two orders agree, so sorting
    // by the wrong column cannot pass.
    const struct
    {
        const char* Name;
        const char* Person;
        int Div;
    } users[] = {{"anna", "Яковлева", 801}, {"boris", "Борисов", 802}, {"vera", "Андреева", 803}};
    for (const auto& u : users) {
        const double no = CreateUser(QLatin1String(u.Name), QStringLiteral("p"),
                                     QStringLiteral("p"), 0, U(u.Person));
        ASSERT_GT(no, 0);
        AttachUsersToDivision({no}, u.Div);
    }
    TUsersForm form;
    // Leaves the administrator's row out, so the expected lists hold just the three accounts made
    // here.
    auto names = [&form] {
        QStringList list;
        for (int row = 0; row < form.UsersG->rowCount(); ++row)
            if (form.UsersG->item(row, 0)->text() != QStringLiteral("VAREZURO"))
                list << form.UsersG->item(row, 0)->text();
        return list;
    };
    // A row in the middle of the list is chosen so that the check after sorting shows the
    // selection following the account.
    form.SelectUser(FindUserByName(QStringLiteral("boris")));
    EXPECT_EQ(names(), (QStringList{"anna", "boris", "vera"}));
    // A click on a title sorts by that column and stays on the current account.
    Q_EMIT form.UsersG->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(names(), (QStringList{"vera", "boris", "anna"}));
    EXPECT_EQ(form.CurrentUseNo(), FindUserByName(QStringLiteral("boris")));
    // Sorts by the third column through the method directly, without a click on its title.
    form.SortBy(2);
    EXPECT_EQ(names(), (QStringList{"boris", "anna", "vera"}));

    // "Цвет": each row in its division's colour (the stored number is blue-green-red); a
    // division without a colour leaves its rows as they are.
    auto background = [&form](const char* name) {
        for (int row = 0; row < form.UsersG->rowCount(); ++row)
            if (form.UsersG->item(row, 0)->text() == QLatin1String(name))
                return form.UsersG->item(row, 3)->background();
        // An unknown name gives a default brush, whose style is NoBrush like that of an uncoloured
        // row. The checks for a particular colour are therefore the ones that prove a row was
        // found.
        return QBrush();
    };
    EXPECT_EQ(background("anna").style(), Qt::NoBrush);
    form.ColorCB->setChecked(true);
    // Red is the lowest byte: 255 is 0x0000FF and gives (255, 0, 0), while 16711680 is 0xFF0000
    // and gives (0, 0, 255). The 0 of boris's division means no colour, not black.
    EXPECT_EQ(background("anna").color(), QColor(255, 0, 0));
    EXPECT_EQ(background("vera").color(), QColor(0, 0, 255));
    EXPECT_EQ(background("boris").style(), Qt::NoBrush);
    // Reading the list again must not lose the colours while the box is ticked.
    form.Refresh();
    EXPECT_EQ(background("anna").color(), QColor(255, 0, 0));
    form.ColorCB->setChecked(false);
    EXPECT_EQ(background("anna").style(), Qt::NoBrush);
}

TEST_P(UsersWindowTest, UserDialogShowsTheDivisionAndRoomByName)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    const double u = CreateUser(QStringLiteral("mila"), QStringLiteral("p"), QStringLiteral("p"));
    ExecSqlText(QStringLiteral("insert into DIVISIONS (DIV_NO, DIV_NAME, DIV_CODE) values "
                               "(8, 'Терапия', 'T1')"));
    ExecSqlText(QStringLiteral("insert into CABINETS (CAB_NO, CAB_NAME, CAB_CODE) values (9, "
                               "'Кабинет врача', '12')"));
    ExecSqlText(QStringLiteral("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_DIV_NO, PRP_CAB_NO) "
                               "values (902, 56, 8, 9)"));
    {
        TUserForm dialog(false, nullptr, u);
        EXPECT_TRUE(dialog.DivE->text().isEmpty());
        EXPECT_TRUE(dialog.DivE->isReadOnly());
        dialog.PerNo = 56;
        // Finds the person's position from PerNo and fills both fields, shown as the name followed
        // by the code in brackets.
        dialog.SetByStaffing();
        EXPECT_EQ(dialog.DivE->text(), U("Терапия (T1)"));
        EXPECT_EQ(dialog.CabE->text(), U("Кабинет врача (12)"));
    }
    // A second dialog for the same account reads the settings from the database, so the division
    // was stored by SetByStaffing without the first dialog being accepted.
    TUserForm again(false, nullptr, u);
    EXPECT_EQ(again.DivE->text(), U("Терапия (T1)"));
    EXPECT_EQ(again.IdE->text(), QString::number(qint64(u)));
}

// The person's field is narrower than a long name: it shows the name's beginning, and the whole
// name as its tip.
TEST_P(UsersWindowTest, ALongPersonsNameShowsFromItsBeginning)
{
    TUserForm dialog(false, nullptr, AdminNo);
    const QString name = U("Константинопольская-Задунайская Александра Владимировна");
    // In Qt, setText leaves the cursor at the end, which scrolls a long text to its last letters.
    // The dialog has to react to the change by moving the cursor back to 0 and setting the tip.
    dialog.PersonE->setText(name);
    EXPECT_EQ(dialog.PersonE->cursorPosition(), 0);
    EXPECT_EQ(dialog.PersonE->toolTip(), name);
}

TEST_P(UsersWindowTest, SettingsEditTheChosenUsersPrivateRow)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    const double u = CreateUser(QStringLiteral("mila"), QStringLiteral("p"), QStringLiteral("p"));
    // CreateUser has already written a settings row, so it is removed to obtain an account without
    // one.
    ExecSqlText(QStringLiteral("delete from OPTIONS where OPT_USE_NO = :U"),
                {{QStringLiteral("U"), u}});
    runner.Queue([](QDialog* d) {
        // An EXPECT, because this function returns a value and the ASSERT macros compile only in
        // functions returning void.
        EXPECT_NE(qobject_cast<TEditorForm*>(d), nullptr);
        return int(QDialog::Accepted);
    });
    TUsersForm form;
    form.SelectUser(u);
    form.EditUserSettings();
    EXPECT_EQ(runner.Shown(), 1);
    // A user without private settings gets his row; the administrator's own stays one.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from OPTIONS where OPT_USE_NO = :U"),
                        {{QStringLiteral("U"), u}}),
              1);
    // Guards against the editor adding or changing rows under the logged-in user's key instead of
    // the selected one.
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from OPTIONS where OPT_USE_NO = :U"),
                        {{QStringLiteral("U"), AdminNo}}),
              1);
    EXPECT_EQ(form.CurrentUseNo(), u);
}

TEST_P(UsersWindowTest, RightNamesTakeTheWidthOfTheTreeAndTheCodeOnlyItsOwn)
{
    TUsersForm form;
    form.resize(1400, 850);
    form.show();
    form.RightsTree->expandAll();
    QHeaderView* header = form.RightsTree->header();
    // The viewport leaves out the frame and a vertical scroll bar, so this is the width the two
    // columns really share. The tree is expanded first because that can bring the scroll bar in.
    const int viewport = form.RightsTree->viewport()->width();
    ASSERT_GT(viewport, 400);
    // The code column needs room for its caption or for seven digits, whichever is wider, plus 24
    // pixels of slack. With a viewport of 600 and a needed width of 70, it may take up to 94,
    // leaving at least 505 for the names.
    const int codeWidth = std::max(header->sectionSizeHint(1),
                                   form.RightsTree->fontMetrics().horizontalAdvance(U("1000000")));
    EXPECT_LE(header->sectionSize(1), codeWidth + 24);
    EXPECT_GE(header->sectionSize(0) + header->sectionSize(1), viewport - 1);
}

// Accounts without a password let nobody in and the login does not tell them from a wrong
// password: the administrator sees them here, nobody else does.
TEST_P(UsersWindowTest, AccountsWithoutAPasswordAreShownToTheAdministrator)
{
    TScriptedDialogs dialogs;
    ASSERT_GT(CreateUser(QStringLiteral("anna"), QStringLiteral("p"), QStringLiteral("p")), 0);
    // Inserted with SQL because CreateUser refuses an account without a password. A NULL and a
    // password of blanks are both treated as none.
    ExecSqlText(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD) values "
                               "(901, 'BEZPAROLYA', NULL)"));
    ExecSqlText(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD) values "
                               "(902, 'PUSTO', '   ')"));
    // Collects the names whose first cell carries an icon, which is how the list marks such
    // accounts.
    const auto marked = [](TUsersForm& form) {
        QStringList names;
        for (int row = 0; row < form.UsersG->rowCount(); ++row)
            if (!form.UsersG->item(row, 0)->icon().isNull())
                names << form.UsersG->item(row, 0)->text();
        return names;
    };
    {
        TUsersForm form;
        EXPECT_TRUE(form.NoPasswordL->isVisibleTo(&form));
        EXPECT_TRUE(form.NoPasswordL->text().contains(QStringLiteral("BEZPAROLYA, PUSTO")))
            << form.NoPasswordL->text().toStdString();
        EXPECT_EQ(marked(form),
                  (QStringList{QStringLiteral("BEZPAROLYA"), QStringLiteral("PUSTO")}));
        // Once a password is set, the account is no longer shown so.
        ASSERT_TRUE(SetUserPassword(901, QStringLiteral("q"), QStringLiteral("q")));
        // The password was set behind the window's back, so the list has to be read again before
        // the mark can go.
        form.Refresh();
        EXPECT_EQ(marked(form), QStringList{QStringLiteral("PUSTO")});
    }
    // PUSTO still has no password at this point, so an empty result below means that the marks are
    // withheld, not that there is nothing to mark.
    IsAdmin = false;
    TUsersForm other;
    EXPECT_FALSE(other.NoPasswordL->isVisibleTo(&other));
    EXPECT_TRUE(marked(other).isEmpty());
}

// TEST_P only declares the tests; without this instantiation none of them would run.
KV_INSTANTIATE_ENGINES(UsersWindowTest);

} // namespace
