#pragma once

// The schema as the engine's own catalogue reports it: tables, columns, indexes and sequences.
// The schema tests compare a database with the description, and an upgraded database with a new
// one, through these.

#include "core/db/Database.h"

#include <QMap>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVector>

#include <ostream>

// Runs a statement straight on the connection; a failure fails the test.
QSqlQuery Select(TDatabase* db, const QString& sql);

// What the engine reports for a column.
struct TEngineColumn
{
    QString Name;
    QString Type; // SQLite: the declared type; PostgreSQL: data_type plus (length) or (precision)
    bool NotNull = false;
    QString Default;
    bool operator==(const TEngineColumn&) const = default;
};

inline void PrintTo(const TEngineColumn& c, std::ostream* os)
{
    *os << c.Name.toStdString() << ' ' << c.Type.toStdString() << (c.NotNull ? " NOT NULL" : "")
        << (c.Default.isEmpty() ? "" : " DEFAULT ") << c.Default.toStdString();
}

QSet<QString> EngineTables(TDatabase* db);
QVector<TEngineColumn> EngineColumns(TDatabase* db, const QString& table);

struct TEngineIndex
{
    QString Table;
    QStringList Columns;
    bool Unique = false;
    bool Primary = false;
    bool operator==(const TEngineIndex&) const = default;
};

// Every index of the schema by name (upper case); primary keys under the key "PK <table>".
QMap<QString, TEngineIndex> EngineIndexes(TDatabase* db);
// Sequences with the value the next draw returns.
QMap<QString, qint64> EngineSequences(TDatabase* db);
