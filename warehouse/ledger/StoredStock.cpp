/*
 * Reads a lot's stored stock with one query and gives a list's ORDER BY a unique ending.
 */
#include "warehouse/ledger/StoredStock.h"

#include "core/db/Query.h"

#include <QStringList>

double StoredLotStock(TDatabase* db, double parNo)
{
    TQuery q(db);
    q.SetSql(QStringLiteral("select PST_DEB - PST_GIV from PARSTOCK where PST_PAR_NO = :Par"));
    q.SetParam(QStringLiteral("Par"), parNo);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsFloat();
}

// Compares the bare column of an item: "p.par_no desc" is cut to "par_no" and leaves the order as
// it is, while "PAR_CODE desc" becomes "PAR_CODE desc, PAR_NO".
QString LotOrderByKey(const QString& order)
{
    const QStringList items = order.split(u',', Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const QString column = item.trimmed().section(u' ', 0, 0).section(u'.', -1);
        if (column.compare(QLatin1String("PAR_NO"), Qt::CaseInsensitive) == 0)
            return order;
    }
    return items.isEmpty() ? QStringLiteral("PAR_NO") : order + QStringLiteral(", PAR_NO");
}
