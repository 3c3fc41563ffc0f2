#pragma once

// Database fixtures for tests on both engines.
//
// SQLite tests always run, on a temporary file. PostgreSQL tests run when the environment
// variable KARVELIN_TEST_PG names a server in libpq's key=value form, for example
//   KARVELIN_TEST_PG="host=127.0.0.1 port=55432 dbname=karvelin_test user=karvelin password=..."
// When it is set they must reach the server: an unreachable server fails the tests, it never
// skips them. Each PostgreSQL fixture works in a schema of its own, dropped afterwards with the
// SQL monitor's role of that schema.

#include "core/db/Database.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>
#include <ostream>

#include <memory>
#include <string>
#include <vector>

// The engines a parameterised test runs on: SQLite always, PostgreSQL when configured.
std::vector<TEngine> TestEngines();
std::string EngineName(const ::testing::TestParamInfo<TEngine>& info);
bool PgConfigured();

// A fresh, empty database on one engine.
class TTestDatabase
{
public:
    explicit TTestDatabase(TEngine engine);
    ~TTestDatabase();
    TDatabase* Db() { return FDb.get(); }
    TEngine Engine() const { return FEngine; }
    // A second connection to the same database (for tests of what other workstations see).
    std::unique_ptr<TDatabase> OpenSecond(const QString& name);
    // How to reach this database (for code that opens its own connection).
    const TConnectionParams& Params() const { return FParams; }

private:
    TEngine FEngine;
    QTemporaryDir FDir;
    QString FSchema;
    TConnectionParams FParams;
    std::unique_ptr<TDatabase> FDb;
};

// Base fixture for tests parameterised by engine:
//   class MyTest : public TDbTest {};
//   TEST_P(MyTest, Case) { ... Db() ... }
//   INSTANTIATE_TEST_SUITE_P(Engines, MyTest, ::testing::ValuesIn(TestEngines()), EngineName);
class TDbTest : public ::testing::TestWithParam<TEngine>
{
protected:
    void SetUp() override { FTestDb = std::make_unique<TTestDatabase>(GetParam()); }
    void TearDown() override { FTestDb.reset(); }
    TDatabase* Db() { return FTestDb->Db(); }
    TTestDatabase& TestDb() { return *FTestDb; }

private:
    std::unique_ptr<TTestDatabase> FTestDb;
};

// As TDbTest, with the test's database installed as the program's main database (the shared
// queries and helpers work on it) for the duration of the test.
class TMainDbTest : public TDbTest
{
protected:
    void SetUp() override;
    void TearDown() override;
};

#define KV_INSTANTIATE_ENGINES(Suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(TestEngines()), EngineName)

// Readable failure messages for Qt values.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QDateTime& d, std::ostream* os)
{
    *os << d.toString(Qt::ISODate).toStdString();
}
inline void PrintTo(const QDate& d, std::ostream* os)
{
    *os << d.toString(Qt::ISODate).toStdString();
}
inline void PrintTo(const QVariant& v, std::ostream* os)
{
    *os << v.toString().toStdString();
}
QT_END_NAMESPACE
