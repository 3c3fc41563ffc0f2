#pragma once

// The plan of a test's statement on either engine.

#include "TestSql.h"

#include <QSqlDriver>
#include <QSqlField>

#include <algorithm>

// The plan of a statement, a line each: SQLite's query plan, or PostgreSQL's (which prepares no
// EXPLAIN: the values go into the text through the driver's own quoting).
inline QStringList StatementPlan(TDatabase* db, const QString& sql, const QVariantMap& params)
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
