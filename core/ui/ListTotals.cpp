/*
 * Wraps a list's statement as a subquery and lets the database count and sum its rows in one pass.
 * The builder fixes the column order, count first and then the sums as named, and the reader
 * relies on it by fetching results by position.
 */
#include "core/ui/ListTotals.h"

#include "core/db/Database.h"
#include "core/db/Query.h"

QString ListTotalsSql(const QString& sql, const QStringList& sumFields)
{
    QStringList select = {QStringLiteral("count(*) as KV_ROWS")};
    for (qsizetype i = 0; i < sumFields.size(); ++i) {
        // The name goes into the SQL text and cannot be bound as a parameter, hence the check.
        if (!TDatabase::IsIdentifier(sumFields[i]))
            throw EDatabaseError(QStringLiteral("Неверное имя поля: ") + sumFields[i]);
        select << QStringLiteral("sum(KV_LIST.%1) as KV_SUM%2").arg(sumFields[i]).arg(i);
    }
    // The order does not change a total: a trailing order line is left out, so that no engine
    // sorts the rows it only counts.
    QStringList lines = sql.split(u'\n');
    // Only a last line that begins with the clause is dropped; one that starts mid-line stays.
    if (!lines.isEmpty() &&
        lines.back().trimmed().startsWith(QStringLiteral("order by"), Qt::CaseInsensitive))
        lines.removeLast();
    // The line break before the bracket keeps a trailing "--" comment in the list's statement from
    // swallowing it.
    return QStringLiteral("select %1 from (\n%2\n) KV_LIST")
        .arg(select.join(u','), lines.join(u'\n'));
}

TListTotals ListTotals(TDatabase* db, const QString& sql, const QVariantMap& params,
                       const QStringList& sumFields)
{
    TQuery q(db);
    q.SetSql(ListTotalsSql(sql, sumFields));
    for (auto it = params.begin(); it != params.end(); ++it)
        q.SetParam(it.key(), it.value());
    q.Open();
    TListTotals totals;
    totals.Rows = q.Fields(0).AsInteger();
    for (qsizetype i = 0; i < sumFields.size(); ++i)
        totals.Sums << q.Fields(int(i) + 1).AsFloat();
    q.Close();
    return totals;
}
