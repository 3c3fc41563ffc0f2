#pragma once

// Fixtures on a database that holds only the tables a test names (from the current schema), and
// short forms of the shared statements for the SQL a test writes itself.

#include "TestDb.h"
#include "core/db/Dialect.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

#include <initializer_list>

// Creates the named tables of the current schema on `db`, each with its sequences. A name the
// schema does not know is a fatal failure: call it under ASSERT_NO_FATAL_FAILURE.
inline void CreateSchemaTables(TDatabase& db, std::initializer_list<const char*> names)
{
    const TSchemaDef& schema = Schema463();
    for (const char* name : names) {
        const TTableDef* table = schema.Table(QLatin1String(name));
        ASSERT_NE(table, nullptr) << name;
        db.Exec(CreateTableSql(*table, db.Engine()));
        for (const TSequenceDef& seq : schema.Sequences)
            if (seq.Table == table->Name)
                db.CreateSequence(seq.Name, seq.Start);
    }
}

// Sets a statement and its parameters on `q`, which the caller then opens.
inline void PrepareStatement(TQuery& q, const QString& sql, const QVariantMap& params)
{
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
}

// One column of what a statement lists, in order, as text.
inline QStringList StatementColumn(TDatabase* db, const QString& sql, const QVariantMap& params,
                                   const QString& field)
{
    TQuery q(db);
    PrepareStatement(q, sql, params);
    QStringList out;
    for (q.Open(); !q.Eof(); q.Next())
        out << q.FieldByName(field).AsString();
    return out;
}

// The engine's plan of a statement, a line each: SQLite's query plan, or PostgreSQL's EXPLAIN
// (which the driver cannot prepare: the values go into the text through the driver's own quoting).
inline QStringList StatementPlanLines(TDatabase* db, const QString& sql, const QVariantMap& params)
{
    if (db->Engine() == TEngine::SQLite)
        return StatementColumn(db, QStringLiteral("explain query plan ") + sql, params,
                               QStringLiteral("detail"));
    QString text = sql;
    QStringList names = params.keys();
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& name : names) {
        const QVariant v = TQuery::ToBindValue(params.value(name));
        QSqlField field(name, v.metaType());
        field.setValue(v);
        text.replace(u':' + name, db->Handle().driver()->formatValue(field));
    }
    return StatementColumn(db, QStringLiteral("explain ") + text, {}, QStringLiteral("QUERY PLAN"));
}

// The same plan as one text.
inline QString StatementPlan(TDatabase* db, const QString& sql, const QVariantMap& params)
{
    return StatementPlanLines(db, sql, params).join(u'\n');
}

// TMainDbTest with the tables of a test created by name and its own SQL run on the main database.
class TSqlDbTest : public TMainDbTest
{
protected:
    void CreateTables(std::initializer_list<const char*> names)
    {
        CreateSchemaTables(*Db(), names);
    }
    static void Exec(const char* sql, const QVariantMap& params = {})
    {
        ExecSqlText(QString::fromUtf8(sql), params);
    }
    static int Count(const char* sql, const QVariantMap& params = {})
    {
        return SelectInt(QString::fromUtf8(sql), params);
    }
    static double Number(const char* sql, const QVariantMap& params = {})
    {
        return SelectFloat(QString::fromUtf8(sql), params);
    }
    static QString Str(const char* sql, const QVariantMap& params = {})
    {
        return SelectStr(QString::fromUtf8(sql), params);
    }
};
