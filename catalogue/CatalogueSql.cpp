/*
 * Each call builds its own query on the given database, sets the text, binds every map entry to
 * the parameter named by its key, then runs it or reads one value.
 */
#include "catalogue/CatalogueSql.h"

#include "core/db/Query.h"

namespace CatalogueSql {

namespace {
void Bind(TQuery& q, const QString& sql, const QVariantMap& params)
{
    q.SetSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
}
} // namespace

void Exec(TDatabase& db, const QString& sql, const QVariantMap& params)
{
    TQuery q(&db);
    Bind(q, sql, params);
    q.ExecSql();
}

QVariant Value(TDatabase& db, const QString& sql, const QVariantMap& params)
{
    TQuery q(&db);
    Bind(q, sql, params);
    q.Open();
    return q.Eof() ? QVariant() : q.Fields(0).Value();
}

} // namespace CatalogueSql
