// The benchmark programs' shared library: rows through the prepared batch, the databases of a
// program (the SQLite copy without statistics, the PostgreSQL schema), its temporary folder, the
// connections closed before Qt SQL ends, and the verdicts of the cases against their targets.
#include "TestDb.h"
#include "bench/BenchData.h"
#include "bench/BenchReport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

qint64 Scalar(TDatabase& db, const QString& sql)
{
    QSqlQuery q(db.Handle());
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

class BenchBatchTest : public TDbTest
{};

// Row counts around the statement's size: none, fewer than one statement, exactly one, several
// and a tail; every row lands whole, in its own columns, nulls included.
TEST_P(BenchBatchTest, EveryRowLandsInItsColumns)
{
    const int per = TBenchBatch::RowsPerStatement(Db()->Engine(), 3);
    for (const int rows : {0, 1, per - 1, per, 2 * per + 3}) {
        SCOPED_TRACE(rows);
        Db()->Exec(QStringLiteral("create table T (A integer, B varchar(20), C integer)"));
        {
            TBenchBatch batch(*Db(), QStringLiteral("insert into T (A, B, C)"), 3);
            for (int i = 1; i <= rows; ++i)
                batch.Row({i, QStringLiteral("имя %1").arg(i), i % 2 ? QVariant(i * 10) : QVariant()});
        }
        EXPECT_EQ(Scalar(*Db(), QStringLiteral("select count(*) from T")), rows);
        EXPECT_EQ(Scalar(*Db(), QStringLiteral("select count(*) from T where B = 'имя ' || A")),
                  rows);
        EXPECT_EQ(Scalar(*Db(), QStringLiteral("select count(*) from T where C is null")), rows / 2);
        EXPECT_EQ(Scalar(*Db(), QStringLiteral("select count(*) from T where C = A * 10")),
                  rows - rows / 2);
        Db()->Exec(QStringLiteral("drop table T"));
    }
}

// A flush in the middle writes what is held; the batch goes on with the prepared statement.
TEST_P(BenchBatchTest, FlushWritesTheHeldRowsAndGoesOn)
{
    Db()->Exec(QStringLiteral("create table T (A integer)"));
    const int per = TBenchBatch::RowsPerStatement(Db()->Engine(), 1);
    TBenchBatch batch(*Db(), QStringLiteral("insert into T (A)"), 1);
    batch.Row({1});
    batch.Flush();
    EXPECT_EQ(Scalar(*Db(), QStringLiteral("select count(*) from T")), 1);
    for (int i = 2; i <= per + 2; ++i)
        batch.Row({i});
    batch.Flush();
    EXPECT_EQ(Scalar(*Db(), QStringLiteral("select count(*) from T")), per + 2);
    EXPECT_EQ(Scalar(*Db(), QStringLiteral("select sum(A) from T")), (per + 2) * (per + 3) / 2);
}

// The schema's tables a program reads are made where they are missing, with their missing
// sequences at the start given; a table already there keeps its rows and its sequence.
TEST_P(BenchBatchTest, MissingSchemaTablesAreMadeAndPresentOnesKept)
{
    EXPECT_TRUE(EnsureBenchTables(*Db(), {QStringLiteral("UNITS")}));
    InsertBenchUnit(*Db());
    EXPECT_TRUE(EnsureBenchTables(*Db(), {QStringLiteral("UNITS"), QStringLiteral("NOTES")}, 500));
    EXPECT_FALSE(EnsureBenchTables(*Db(), {QStringLiteral("UNITS"), QStringLiteral("NOTES")}, 900));
    EXPECT_EQ(Scalar(*Db(), QStringLiteral("select count(*) from UNITS where UNIT_DENOTE = 'шт'")),
              1);
    EXPECT_TRUE(Db()->TableExists(QStringLiteral("NOTES")));
    EXPECT_EQ(qint64(Db()->NextSequenceValue(QStringLiteral("NOTE_NO_SEQ"))), 500);
}

KV_INSTANTIATE_ENGINES(BenchBatchTest);

// A small program's data: a table, its index and its statistics.
void MakeSmall(TDatabase& db)
{
    if (BenchTableHas(db, QStringLiteral("T"), 300))
        return;
    db.Exec(QStringLiteral("create table T (A integer, B integer)"));
    {
        TBenchBatch batch(db, QStringLiteral("insert into T (A, B)"), 2);
        for (int i = 0; i < 300; ++i)
            batch.Row({i, i % 7});
    }
    db.Exec(QStringLiteral("create index IND_T_B on T (B)"));
    AnalyzeBenchTables(db, {QStringLiteral("T")});
}

bool HasStatistics(TDatabase& db)
{
    return db.TableExists(QStringLiteral("sqlite_stat1")) &&
           Scalar(db, QStringLiteral("select count(*) from sqlite_stat1")) > 0;
}

class BenchDatabaseTest : public ::testing::Test
{
protected:
    void TearDown() override { CloseBenchDatabases(); }
};

// The SQLite file has its statistics; the copy has the same rows and none, also after the data
// work of a case analyses again; both lie in the program's own temporary folder.
TEST_F(BenchDatabaseTest, TheSqliteCopyHasTheDataWithoutStatistics)
{
    const TBenchSource source{QStringLiteral("small"), QStringLiteral("small.db"),
                              QStringLiteral("kv_bench_test"), MakeSmall, {}};
    TDatabase& sqlite = BenchDatabase(TBenchEngine::SQLite, source);
    TDatabase& bare = BenchDatabase(TBenchEngine::SQLiteNoStats, source);
    ASSERT_NE(&sqlite, &bare);
    EXPECT_EQ(&sqlite, &BenchDatabase(TBenchEngine::SQLite, source));
    EXPECT_TRUE(HasStatistics(sqlite));
    EXPECT_FALSE(BenchWithoutStatistics(sqlite));
    EXPECT_TRUE(BenchWithoutStatistics(bare));
    EXPECT_EQ(Scalar(bare, QStringLiteral("select count(*) from T where B = 3")), 43);
    EXPECT_FALSE(HasStatistics(bare));
    AnalyzeBenchTables(bare, {QStringLiteral("T")});
    EXPECT_FALSE(HasStatistics(bare));

    const QFileInfo file(BenchFilePath(source.File));
    EXPECT_TRUE(file.exists());
    EXPECT_NE(QDir(file.absolutePath()), QDir::temp());
    EXPECT_EQ(QDir(file.absolutePath() + QStringLiteral("/..")).canonicalPath(),
              QDir::temp().canonicalPath());
}

// The connections are gone when the registry closes (before the application ends), and a later
// use opens them again.
TEST_F(BenchDatabaseTest, ClosingRemovesEveryConnection)
{
    const TBenchSource source{QStringLiteral("closing"), QStringLiteral("closing.db"),
                              QStringLiteral("kv_bench_test"), MakeSmall, {}};
    const QString name = BenchDatabase(TBenchEngine::SQLite, source).ConnectionName();
    BenchDatabase(TBenchEngine::SQLiteNoStats, source);
    EXPECT_TRUE(QSqlDatabase::contains(name));
    CloseBenchDatabases();
    EXPECT_FALSE(QSqlDatabase::contains(name));
    for (const QString& left : QSqlDatabase::connectionNames())
        EXPECT_FALSE(left.startsWith(QStringLiteral("closing"))) << left.toStdString();
    EXPECT_EQ(Scalar(BenchDatabase(TBenchEngine::SQLite, source),
                     QStringLiteral("select count(*) from T")),
              300);
}

// On the server the data lies in the program's own schema, made once and found again.
TEST_F(BenchDatabaseTest, ThePostgresDataLiesInItsSchema)
{
    if (qEnvironmentVariableIsEmpty("KARVELIN_TEST_PG"))
        GTEST_SKIP() << "no PostgreSQL server named";
    int made = 0;
    const TBenchSource source{QStringLiteral("pg"), QStringLiteral("pg.db"),
                              QStringLiteral("kv_bench_test_data"), [&made](TDatabase& db) {
                                  if (db.TableExists(QStringLiteral("T")))
                                      db.Exec(QStringLiteral("drop table T"));
                                  ++made;
                                  MakeSmall(db);
                              },
                              {}};
    TDatabase& db = BenchDatabase(TBenchEngine::PostgreSQL, source);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(Scalar(db, QStringLiteral("select count(*) from kv_bench_test_data.T")), 300);
    db.Exec(QStringLiteral("drop schema kv_bench_test_data cascade"));
}

// Each layer case against the target of its name (an exact name before a "prefix*"); bare
// figures and cases without a target are no verdicts.
TEST(BenchReportTest, CasesOverTheirTargetsAreNamed)
{
    SetBenchTargets({{"list", FirstRowsTarget},
                     {"search*", KeystrokeTarget},
                     {"search, slow sheet", GridTarget}});
    BenchMillis() = {{"SQLite | list | layer", 49.9},
                     {"PostgreSQL | list | layer", 50.1},
                     {"PostgreSQL | list | bare", 500},
                     {"SQLite | search, name | layer", 120},
                     {"SQLite | search, slow sheet | layer", 250},
                     {"SQLite | bulk fill | layer", 90000}};
    const TBenchVerdicts v = BenchVerdicts();
    EXPECT_EQ(v.Measured,
              (std::vector<std::string>{"PostgreSQL | list", "SQLite | list",
                                        "SQLite | search, name", "SQLite | search, slow sheet"}));
    EXPECT_EQ(v.Over, (std::vector<std::string>{"PostgreSQL | list", "SQLite | search, name"}));
    EXPECT_EQ(BenchTargetOf("bulk fill"), NoTarget);
    BenchMillis().clear();
    SetBenchTargets({});
}

} // namespace
