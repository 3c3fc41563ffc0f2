#include "TestDb.h"

#include "TestDbChecks.h"
#include "core/db/MonitorRole.h"
#include "core/db/SharedQueries.h"

#include <QSqlQuery>
#include <QUuid>

#include <algorithm>

namespace {
int ConnectionCounter = 0;

QString NextConnectionName()
{
    return QStringLiteral("test_%1").arg(++ConnectionCounter);
}

std::vector<TTestDatabase*>& Live()
{
    static std::vector<TTestDatabase*> databases;
    return databases;
}

std::function<void(TTestDatabase&)>& DropCheck()
{
    static std::function<void(TTestDatabase&)> check;
    return check;
}

} // namespace

bool PgConfigured()
{
    return !qEnvironmentVariableIsEmpty("KARVELIN_TEST_PG");
}

std::vector<TEngine> TestEngines()
{
    std::vector<TEngine> engines{TEngine::SQLite};
    if (PgConfigured())
        engines.push_back(TEngine::PostgreSQL);
    return engines;
}

std::string EngineName(const ::testing::TestParamInfo<TEngine>& info)
{
    return info.param == TEngine::SQLite ? "SQLite" : "PostgreSQL";
}

const std::vector<TTestDatabase*>& LiveTestDatabases()
{
    return Live();
}

void SetDatabaseDropCheck(std::function<void(TTestDatabase&)> check)
{
    DropCheck() = std::move(check);
}

TTestDatabase::TTestDatabase(TEngine engine) : FEngine(engine)
{
    FDb = std::make_unique<TDatabase>(NextConnectionName());
    if (engine == TEngine::SQLite) {
        FParams = TConnectionParams::SQLiteFile(FDir.filePath(QStringLiteral("test.db")));
        FDb->Open(FParams);
        Live().push_back(this);
        return;
    }
    FParams = TConnectionParams::FromPgConnString(qEnvironmentVariable("KARVELIN_TEST_PG"));
    FDb->Open(FParams); // throws when the server cannot be reached: the test fails
    FSchema = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    FDb->Exec(QStringLiteral("CREATE SCHEMA ") + FSchema);
    FDb->Exec(QStringLiteral("SET search_path TO ") + FSchema);
    FParams.Options += QStringLiteral(";options=-csearch_path=") + FSchema;
    Live().push_back(this);
}

std::unique_ptr<TDatabase> TTestDatabase::OpenSecond(const QString& name)
{
    auto db = std::make_unique<TDatabase>(name);
    db->Open(FParams);
    return db;
}

void WithCheckConnection(TTestDatabase& testDb, const std::function<void(TDatabase&)>& check)
{
    // The test's own connection, with what it left open rolled back (the database is about to be
    // dropped with it), or a new one when the test closed its own.
    if (testDb.Db()->Connected()) {
        testDb.Db()->Rollback();
        check(*testDb.Db());
        return;
    }
    const std::unique_ptr<TDatabase> db = testDb.OpenSecond(NextConnectionName());
    check(*db);
    db->Close();
}

TTestDatabase::~TTestDatabase()
{
    // The check runs while the database is still there, whatever the engine.
    if (DropCheck())
        DropCheck()(*this);
    Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end());
    if (FEngine == TEngine::PostgreSQL && FDb->Connected()) {
        try {
            FDb->Rollback();
            // The SQL monitor's role is the whole server's: it goes with the schema it serves.
            try {
                DropMonitorRole(*FDb);
            } catch (const EDatabaseError&) {
            }
            FDb->Exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(FSchema));
        } catch (const EDatabaseError&) {
        }
    }
    FDb->Close();
}

void TMainDbTest::SetUp()
{
    TDbTest::SetUp();
    SetMainDatabase(Db());
}

void TMainDbTest::TearDown()
{
    SetMainDatabase(nullptr);
    TDbTest::TearDown();
}
