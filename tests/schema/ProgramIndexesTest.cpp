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

// An open transaction of another workstation (`other`) that writes `table` and so holds it, as a
// write does, with the lock timeout of `db` short; undone, and the timeout restored, when it goes.
class THeldTable
{
public:
    THeldTable(TDatabase& db, std::unique_ptr<TDatabase> other, const char* table)
        : FDb(db), FOther(std::move(other)), FTimeout(LockTimeout(db))
    {
        FOther->StartTransaction();
        FOther->Exec(
            QStringLiteral("lock table %1 in row exclusive mode").arg(QLatin1String(table)));
        SetLockTimeout(FDb, 200);
    }
    ~THeldTable()
    {
        Release();
        SetLockTimeout(FDb, FTimeout);
    }
    void Release()
    {
        if (FOther->InTransaction())
            FOther->Rollback();
    }

private:
    TDatabase& FDb;
    std::unique_ptr<TDatabase> FOther;
    int FTimeout;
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
    THeldTable booking(*Db(), TestDb().OpenSecond(QStringLiteral("booking")), "VISITS");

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

    booking.Release();
    EXPECT_EQ(AddProgramIndexes(*Db()), QStringList());
    EXPECT_EQ(MissingProgramIndexes(*Db()), QStringList());
}

// On PostgreSQL the lines' one date index holds every column a period's summaries read. A database
// made with the plain one gets the new one from the upgrade, which then drops the plain one
// (offered both, the planner reads the plain one and then every line's row), but only once the new
// one is made: while another workstation holds the lines the plain one stays, named as left.
TEST_P(ProgramIndexes, TheLinesPlainDateIndexGivesWayToTheOneWithTheSums)
{
    if (Db()->Engine() != TEngine::PostgreSQL)
        GTEST_SKIP() << "SQLite keeps both";
    Db()->Exec(QStringLiteral("drop index IND_OJB_DATE_SUMS"));
    Db()->Exec(QStringLiteral("create index IND_OJB_DATE on ORDJOB (OJB_DATE)"));
    ForgetOwnIndexes(*Db());
    EXPECT_EQ(SortedMissingProgramIndexes(*Db()),
              (QStringList{QStringLiteral("IND_OJB_DATE"), QStringLiteral("IND_OJB_DATE_SUMS")}));

    THeldTable course(*Db(), TestDb().OpenSecond(QStringLiteral("course")), "ORDJOB");
    EXPECT_EQ(AddProgramIndexes(*Db()), QStringList{QStringLiteral("IND_OJB_DATE_SUMS")});
    QSet<QString> have = OwnCatalogueNames(*Db());
    EXPECT_TRUE(have.contains(QStringLiteral("IND_OJB_DATE")));
    EXPECT_FALSE(have.contains(QStringLiteral("IND_OJB_DATE_SUMS")));

    course.Release();
    QStringList log;
    EXPECT_EQ(AddProgramIndexes(*Db(), [&log](const QString& line) { log << line; }),
              QStringList());
    EXPECT_TRUE(log.contains(QStringLiteral("drop index IND_OJB_DATE -> OK")))
        << log.join(u'\n').toStdString();
    have = OwnCatalogueNames(*Db());
    EXPECT_FALSE(have.contains(QStringLiteral("IND_OJB_DATE")));
    EXPECT_TRUE(have.contains(QStringLiteral("IND_OJB_DATE_SUMS")));
    EXPECT_EQ(MissingProgramIndexes(*Db()), QStringList());

    // A period's lines come from the new one (the table's rows are few here: the planner is
    // asked for an index to show which).
    Db()->Exec(QStringLiteral("set enable_seqscan to off"));
    Db()->Exec(QStringLiteral("set enable_bitmapscan to off"));
    const auto restorePlanner = qScopeGuard([&] {
        Db()->Exec(QStringLiteral("reset enable_seqscan"));
        Db()->Exec(QStringLiteral("reset enable_bitmapscan"));
    });
    TQuery q(Db());
    q.SetSql(QStringLiteral("explain select sum(OJB_JOB_PRC*OJB_JOB_QNT) from ORDJOB where "
                            "(OJB_DATE >= '2026-03-01') and (OJB_DATE < '2026-04-01')"));
    QStringList plan;
    for (q.Open(); !q.Eof(); q.Next())
        plan << q.Fields(0).AsString();
    EXPECT_TRUE(plan.join(u'\n').contains(QStringLiteral("using ind_ojb_date_sums on ordjob")))
        << plan.join(u'\n').toStdString();
}

KV_INSTANTIATE_ENGINES(ProgramIndexes);

} // namespace
