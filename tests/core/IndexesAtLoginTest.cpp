// A database made before the program's own indexes: an ordinary user's login makes none (a
// "create index" would wait for every open transaction on its table), the administrator's login
// makes them.

#include "ProgramIndexesFixture.h"
#include "TestDb.h"
#include "TestLogin.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/shell/Main.h"
#include "core/shell/MainState.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/Rights.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ModalRunner.h"

#include <QMessageBox>

namespace {

const QString AdminPassword = QStringLiteral("Админ-1");

class IndexesAtLoginTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        PrepareLoginBase(TestDb(), AdminPassword);
        TQuery q(Db());
        q.SetSql(QStringLiteral("insert into USERS (USE_NO, USE_NAME, USE_PASSWORD) values (501, "
                                "'X', :Hash)"));
        q.SetParam(QStringLiteral("Hash"), HashPassword(QStringLiteral("x")));
        q.ExecSql();
        Dropped = DropProgramIndexes(*Db());
        Main = std::make_unique<TMainForm>();
    }
    void TearDown() override
    {
        Main.reset();
        SetMainDatabase(nullptr);
        MainState() = TMainState();
        ClearUserRights(); // the logins loaded the administrator's rights
        TDbTest::TearDown();
    }

    QStringList Dropped;
    std::unique_ptr<TMainForm> Main;
    TScriptedModalRunner Runner;
    TScriptedDialogs Dialogs_;
};

TEST_P(IndexesAtLoginTest, OnlyTheAdministratorsLoginMakesThem)
{
    ASSERT_FALSE(Dropped.isEmpty());
    Runner.Queue(LoginAs(QStringLiteral("X"), QStringLiteral("x")));
    Dialogs_.QueueAnswer(QMessageBox::Yes); // no profile yet: the reminder, its answer unused
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(SortedMissingProgramIndexes(*Db()), Dropped);

    Main.reset();
    SetMainDatabase(nullptr);
    MainState() = TMainState();
    Main = std::make_unique<TMainForm>();
    Runner.Queue(LoginAs(QStringLiteral("VAREZURO"), AdminPassword));
    Main->FormShow();
    ASSERT_TRUE(MainState().LoggedIn) << Dialogs_.ShownTexts().join(u'|').toStdString();
    EXPECT_EQ(MissingProgramIndexes(*Db()), QStringList());
}

KV_INSTANTIATE_ENGINES(IndexesAtLoginTest);

} // namespace
