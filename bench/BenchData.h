#pragma once

// What the benchmark programs share while they make their data: the database of an engine (a
// file in the temporary folder, or a schema of its own on the server KARVELIN_TEST_PG names), the
// tables of the real schema made afresh with their indexes, rows inserted many to a statement,
// and the values bound as the query class binds them.

#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

// Rows inserted 500 to a statement: the server round trips dominate otherwise.
class TBenchBatch
{
public:
    TBenchBatch(TDatabase& db, const QString& head, int columns)
        : FDb(db), FHead(head), FCols(columns)
    {}
    ~TBenchBatch() { Flush(); }
    TBenchBatch(const TBenchBatch&) = delete;
    TBenchBatch& operator=(const TBenchBatch&) = delete;

    void Row(const QVariantList& values)
    {
        FValues += values;
        if (++FRows == 500)
            Flush();
    }
    void Flush()
    {
        if (FRows == 0)
            return;
        QStringList one, many;
        for (int i = 0; i < FCols; ++i)
            one << QStringLiteral("?");
        for (int r = 0; r < FRows; ++r)
            many << u'(' + one.join(u',') + u')';
        QSqlQuery q(FDb.Handle());
        q.prepare(FHead + QStringLiteral(" values ") + many.join(u','));
        for (const QVariant& v : std::as_const(FValues))
            q.addBindValue(v);
        if (!q.exec())
            qFatal("insert: %s", qPrintable(q.lastError().text()));
        FValues.clear();
        FRows = 0;
    }

private:
    TDatabase& FDb;
    QString FHead;
    int FCols;
    int FRows = 0;
    QVariantList FValues;
};

// The database of a benchmark on an engine: `file` in the temporary folder on SQLite, the schema
// `pgSchema` (made when missing) on PostgreSQL.
inline std::unique_ptr<TDatabase> OpenBenchDatabase(TEngine engine, const QString& name,
                                                    const char* file, const char* pgSchema)
{
    auto db = std::make_unique<TDatabase>(name);
    if (engine == TEngine::SQLite) {
        db->Open(TConnectionParams::SQLiteFile(QDir::temp().filePath(QLatin1String(file))));
    } else {
        db->Open(TConnectionParams::FromPgConnString(qEnvironmentVariable("KARVELIN_TEST_PG")));
        db->Exec(QStringLiteral("create schema if not exists ") + QLatin1String(pgSchema));
        db->Exec(QStringLiteral("set search_path to %1, public").arg(QLatin1String(pgSchema)));
    }
    return db;
}

// The tables dropped and made afresh from the schema.
template <typename TNames> void RemakeBenchTables(TDatabase& db, const TNames& tables)
{
    for (const char* name : tables) {
        if (db.TableExists(QLatin1String(name)))
            db.Exec(QStringLiteral("drop table ") + QLatin1String(name));
        db.Exec(CreateTableSql(*Schema463().Table(QLatin1String(name)), db.Engine()));
    }
}

// The schema's own indexes of the tables, then their statistics.
template <typename TNames> void IndexAndAnalyzeBenchTables(TDatabase& db, const TNames& tables)
{
    for (const TIndexDef& index : Schema463().Indexes)
        for (const char* name : tables)
            if (index.Table == QLatin1String(name))
                db.Exec(CreateIndexSql(index));
    for (const char* name : tables)
        db.Exec(QStringLiteral("analyze ") + QLatin1String(name));
}

// What the query class binds for a value: dates as the canonical text.
inline QVariant BenchBindable(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return TDialect::StorageText(v.toDateTime());
    if (v.typeId() == QMetaType::QDate)
        return TDialect::StorageText(v.toDate());
    return v;
}

// The milliseconds a piece of work takes.
template <typename F> double TimedMs(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Both engines' arguments of a case (PostgreSQL when KARVELIN_TEST_PG is set), the engine first.
inline int BenchEngines()
{
    return qEnvironmentVariableIsSet("KARVELIN_TEST_PG") ? 2 : 1;
}
inline TEngine BenchEngineOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? TEngine::SQLite : TEngine::PostgreSQL;
}
