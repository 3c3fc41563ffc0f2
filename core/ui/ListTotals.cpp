#include "core/ui/ListTotals.h"

#include "core/db/Database.h"
#include "core/db/Query.h"

TListTotals ListTotals(TDatabase* db, const QString& sql, const QVariantMap& params,
                       const QStringList& sumFields)
{
    QStringList select = {QStringLiteral("count(*) as KV_ROWS")};
    for (qsizetype i = 0; i < sumFields.size(); ++i) {
        if (!TDatabase::IsIdentifier(sumFields[i]))
            throw EDatabaseError(QStringLiteral("Неверное имя поля: ") + sumFields[i]);
        select << QStringLiteral("sum(KV_LIST.%1) as KV_SUM%2").arg(sumFields[i]).arg(i);
    }
    TQuery q(db);
    q.SetSql(QStringLiteral("select %1 from (\n%2\n) KV_LIST").arg(select.join(u','), sql));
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
