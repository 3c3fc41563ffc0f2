// The program's own indexes come with the schema: a new database has every one, the upgrade adds
// them to a database made without them, and a table another workstation holds is left for later
// without holding the rest up.

#include "ProgramIndexesFixture.h"
#include "TestDb.h"
#include "core/db/DbLocks.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/shell/MainState.h"
#include "core/shell/UpgData.h"
#include "schema/CreateDatabase.h"
#include "schema/UpgradeSteps.h"

#include <QScopeGuard>

namespace {

class ProgramIndexes : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("Пароль администратора");
        CreateDatabase(*Db(), options);
    }
    void TearDown() override
    {
        IsAdmin = false;
        MainState() = TMainState();
        UpgFlags().Clear();
        TMainDbTest::TearDown();
    }
    qint64 Count(const QString& sql)
    {
        TQuery q(Db());
        q.SetSql(sql);
        q.Open();
        return q.Fields(0).AsLargeInt();
    }
};

TEST_P(ProgramIndexes, ANewDatabaseHasEveryOne)
{
    const QSet<QString> have = OwnCatalogueNames(*Db());
    // On PostgreSQL the trigram ones too: the test role may install the extension.
    for (const QString& name : ProgramIndexNames(Db()->Engine()))
        EXPECT_TRUE(have.contains(name)) << name.toStdString();
    if (Db()->Engine() == TEngine::SQLite) {
        for (const char* trigger : {"VIS_SEARCH_AI", "VIS_SEARCH_AD", "VIS_SEARCH_AU",
                                    "FIL_SEARCH_AI", "FIL_SEARCH_AD", "FIL_SEARCH_AU"})
            EXPECT_TRUE(have.contains(QLatin1String(trigger))) << trigger;
    }
    EXPECT_EQ(MissingProgramIndexes(*Db()), QStringList());
    // Nothing left to make.
    EXPECT_EQ(AddProgramIndexes(*Db()), QStringList());
    EXPECT_FALSE(Db()->InTransaction());
}

// A database of version 463 made before them: the upgrade run by the administrator makes them
// after its steps, and the full-text tables take the rows already stored.
TEST_P(ProgramIndexes, TheUpgradeAddsThemToADatabaseMadeWithout)
{
    const QStringList dropped = DropProgramIndexes(*Db());
    ASSERT_EQ(dropped, SortedMissingProgramIndexes(*Db()));
    ASSERT_TRUE(dropped.contains(QStringLiteral("IND_VIS_DATE_PS")));
    ExecSqlText(QStringLiteral("insert into FILES (FIL_NO, FIL_NAME_SHORT, FIL_NAME_LONG) values "
                               "(1, 'a.pdf', 'D:/Архив/a.pdf')"));

    MainState().LoggedIn = true;
    IsAdmin = true;
    QStringList log;
    TUpgradeRun run(*Db(), SchemaVersion);
    run.OnLog = [&log](const QString& line) { log << line; };
    RunUpgradeSteps(run);
    EXPECT_EQ(MissingProgramIndexes(*Db()), QStringList());
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("create index IND_VIS_DATE_PS on VISITS")))
        << log.join(u'\n').toStdString();
    if (Db()->Engine() == TEngine::SQLite) {
        EXPECT_EQ(Count(QStringLiteral("select count(*) from FIL_SEARCH where FIL_SEARCH match "
                                       "'\"АРХИВ\"'")),
                  1);
    }
}

// An open booking on another workstation holds VISITS: the indexes of that table give up after
// the lock timeout and are named, the others are made, and a later run makes the rest.
TEST_P(ProgramIndexes, ATableAnotherWorkstationHoldsIsLeftForLater)
{
    if (Db()->Engine() != TEngine::PostgreSQL)
        GTEST_SKIP() << "an embedded file serves one program";
    DropProgramIndexes(*Db());
    auto other = TestDb().OpenSecond(QStringLiteral("booking"));
    other->StartTransaction();
    other->Exec(QStringLiteral("lock table VISITS in row exclusive mode")); // as a write does
    const int timeout = LockTimeout(*Db());
    SetLockTimeout(*Db(), 200);
    const auto restore = qScopeGuard([&] {
        if (other->InTransaction())
            other->Rollback();
        SetLockTimeout(*Db(), timeout);
    });

    const QStringList failed = AddProgramIndexes(*Db());
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_TRUE(failed.contains(QStringLiteral("IND_VIS_DATE_PS")))
        << failed.join(u',').toStdString();
    for (const QString& name : failed)
        EXPECT_TRUE(name.startsWith(QStringLiteral("IND_VIS_"))) << name.toStdString();
    QStringList missing = MissingProgramIndexes(*Db());
    missing.sort();
    QStringList sortedFailed = failed;
    sortedFailed.sort();
    EXPECT_EQ(missing, sortedFailed);

    other->Rollback();
    EXPECT_EQ(AddProgramIndexes(*Db()), QStringList());
    EXPECT_EQ(MissingProgramIndexes(*Db()), QStringList());
}

KV_INSTANTIATE_ENGINES(ProgramIndexes);

} // namespace
