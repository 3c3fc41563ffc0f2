#include "TestDb.h"

#include "core/db/Database.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/shell/Rights.h"
#include "core/shell/RightsTree.h"
#include "core/shell/UserRights.h"
#include "core/shell/Users.h"
#include "core/shell/UsersData.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"
#include "schema/CreateDatabase.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

class UsersWindowTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("x");
        CreateDatabase(*Db(), options);
        MainState() = TMainState();
        MainState().LoggedIn = true;
        MainState().UserName = QStringLiteral("VAREZURO");
        AdminNo =
            SelectFloat(QStringLiteral("select USE_NO from USERS where USE_NAME = 'VAREZURO'"));
        MainState().UserNo = AdminNo;
        IsAdmin = true;
    }
    void TearDown() override
    {
        ClearUserRights();
        MainState() = TMainState();
        IsAdmin = false;
        TMainDbTest::TearDown();
    }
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
        EXPECT_FALSE(seen.contains(leaf.FunNo)) << leaf.FunNo;
        seen.insert(leaf.FunNo);
        EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from FUNCTIONS where FUN_NO = :F"),
                            {{QStringLiteral("F"), leaf.FunNo}}),
                  1)
            << leaf.FunNo;
        EXPECT_TRUE(GrantRight(u, leaf.FunNo)) << leaf.FunNo;
        EXPECT_TRUE(UserHasRight(u, leaf.FunNo)) << leaf.FunNo;
        EXPECT_TRUE(RemoveRight(u, leaf.FunNo)) << leaf.FunNo;
        EXPECT_FALSE(UserHasRight(u, leaf.FunNo)) << leaf.FunNo;
    }
    EXPECT_TRUE(seen.contains(105040));
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_P(UsersWindowTest, TheTreeGrantsAndRemovesForTheCurrentUser)
{
    TScriptedDialogs dialogs;
    const double u = CreateUser(QStringLiteral("zoya"), QStringLiteral("p"), QStringLiteral("p"));
    TUsersForm form;
    EXPECT_TRUE(form.RightsPanel->isVisibleTo(&form));
    form.SelectUser(u);
    EXPECT_EQ(form.RightsL->text(), U("Права и ограничения пользователя <zoya>"));
    QTreeWidgetItem* leaf = Leaf(form.RightsTree, 100026);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->checkState(0), Qt::Unchecked);
    form.ToggleRight(leaf);
    EXPECT_TRUE(UserHasRight(u, 100026));
    EXPECT_EQ(Leaf(form.RightsTree, 100026)->checkState(0), Qt::Checked);
    form.ToggleRight(Leaf(form.RightsTree, 100026));
    EXPECT_FALSE(UserHasRight(u, 100026));
    // A group node carries no right.
    form.ToggleRight(form.RightsTree->topLevelItem(0));
    EXPECT_EQ(SelectInt(QStringLiteral("select count(*) from USEFUNS where USF_USE_NO = :U"),
                        {{QStringLiteral("U"), u}}),
              0);

    // Workplaces: connect the selected one; disconnecting with nothing selected does nothing.
    ASSERT_GT(form.ArmsL->count(), 0);
    form.ArmsL->item(0)->setSelected(true);
    form.ConnectSelected();
    ASSERT_EQ(form.UserArmsL->count(), 1);
    form.DisconnectSelected();
    EXPECT_EQ(form.UserArmsL->count(), 1);
    form.UserArmsL->item(0)->setSelected(true);
    form.DisconnectSelected();
    EXPECT_EQ(form.UserArmsL->count(), 0);
}

TEST_P(UsersWindowTest, RightsPanelIsHiddenFromUsersWithoutTheRight)
{
    TScriptedDialogs dialogs;
    const double u = CreateUser(QStringLiteral("ivan"), QStringLiteral("p"), QStringLiteral("p"));
    IsAdmin = false;
    MainState().UserName = QStringLiteral("ivan");
    MainState().UserNo = u;
    LoadUserRights(u);
    {
        TUsersForm form;
        EXPECT_FALSE(form.RightsPanel->isVisibleTo(&form));
    }
    IsAdmin = true;
    ASSERT_TRUE(GrantRight(u, 100073));
    IsAdmin = false;
    TUsersForm form;
    EXPECT_TRUE(form.RightsPanel->isVisibleTo(&form));
    // Seeing the rights is not changing them.
    form.SelectUser(u);
    form.ToggleRight(Leaf(form.RightsTree, 100026));
    EXPECT_FALSE(UserHasRight(u, 100026));
}

TEST_P(UsersWindowTest, NewCopyAndDeleteFromTheWindow)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    runner.Queue([](QDialog* d) {
        auto* form = qobject_cast<TUserForm*>(d);
        form->NameE->setText(QStringLiteral("lena"));
        form->PasswordE->setText(QStringLiteral("pw"));
        form->RepeatE->setText(QStringLiteral("pw"));
        return QDialog::Accepted;
    });
    TUsersForm form;
    form.NewUser();
    const double lena = FindUserByName(QStringLiteral("lena"));
    ASSERT_GT(lena, 0);
    EXPECT_EQ(form.CurrentUseNo(), lena);

    dialogs.QueueAnswer(QMessageBox::Yes);
    form.CopyCurrentUser();
    const double copy = FindUserByName(QStringLiteral("*lena*"));
    ASSERT_GT(copy, 0);
    EXPECT_EQ(form.CurrentUseNo(), copy);

    dialogs.QueueAnswer(QMessageBox::Yes);
    form.DeleteCurrentUser();
    EXPECT_EQ(FindUserByName(QStringLiteral("*lena*")), 0);

    form.SelectUser(AdminNo);
    dialogs.Clear();
    form.DeleteCurrentUser();
    EXPECT_EQ(dialogs.ShownTexts(),
              QStringList{U("Удаление системного пользователя VAREZURO запрещено")});
    EXPECT_TRUE(dialogs.AllAnswersUsed());
}

TEST_P(UsersWindowTest, TheDivisionSetByTheStaffingStaysWhenTheDialogIsCancelled)
{
    TScriptedDialogs dialogs;
    TScriptedModalRunner runner;
    const double u = CreateUser(QStringLiteral("mila"), QStringLiteral("p"), QStringLiteral("p"));
    ExecSqlText(QStringLiteral("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_DIV_NO, PRP_CAB_NO) "
                               "values (902, 56, 8, 9)"));
    runner.Queue([](QDialog* d) {
        auto* form = qobject_cast<TUserForm*>(d);
        form->PerNo = 56;
        form->findChild<QPushButton*>(QStringLiteral("StaffingB"))->click();
        return int(QDialog::Rejected);
    });
    TUsersForm form;
    form.SelectUser(u);
    form.EditUser();
    EXPECT_EQ(runner.Shown(), 1);
    EXPECT_EQ(SelectInt(QStringLiteral("select OPT_DIV_NO * 10 + OPT_CAB_NO from OPTIONS "
                                       "where OPT_USE_NO = :U"),
                        {{QStringLiteral("U"), u}}),
              89);
    EXPECT_EQ(FindUserByName(QStringLiteral("mila")), u);
}

KV_INSTANTIATE_ENGINES(UsersWindowTest);

} // namespace
