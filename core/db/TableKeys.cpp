/*
 * Issues new keys for a table given by its catalogue number. The number is resolved to a sequence
 * name, kept in the database object's cache, and the sequence's next value becomes the key. The
 * variants without a database argument use the main connection and throw when there is none.
 */
#include "core/db/TableKeys.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"

QString TableKeySequence(TDatabase& db, int tableNo)
{
    const QString cacheKey = QStringLiteral("TableKeySequence/%1").arg(tableNo);
    const QVariant cached = db.Cache().value(cacheKey);
    if (cached.isValid())
        return cached.toString();

    TQuery q(&db);
    q.SetSql(QStringLiteral(
        "select TAB_KEY1, TAB_SEQ_ORA, TAB_NAME from TABLESS where TAB_NO = :TabNo"));
    q.SetParam(QStringLiteral("TabNo"), tableNo);
    q.Open();
    if (q.Eof())
        throw EDatabaseError(
            QStringLiteral("Таблица номер %1 не описана в каталоге таблиц").arg(tableNo));
    const QString key = q.FieldByName(QStringLiteral("TAB_KEY1")).AsString().trimmed();
    const QString named = q.FieldByName(QStringLiteral("TAB_SEQ_ORA")).AsString().trimmed();
    const QString table = q.FieldByName(QStringLiteral("TAB_NAME")).AsString().trimmed();
    q.Close();

    QString sequence;
    // The sequence named after the key column comes first: a TAB_KEY1 of LOT gives LOT_SEQ if that
    // exists, otherwise TAB_SEQ_ORA is tried.
    if (!key.isEmpty() && db.SequenceExists(key + QStringLiteral("_SEQ")))
        sequence = key + QStringLiteral("_SEQ");
    else if (!named.isEmpty() && db.SequenceExists(named))
        sequence = named;
    else
        throw EDatabaseError(
            QStringLiteral("Для таблицы %1 (номер %2) нет последовательности ключей")
                .arg(table.isEmpty() ? QStringLiteral("?") : table)
                .arg(tableNo));
    // Reached only on success, so a failed lookup reads the catalogue again next time.
    db.Cache().insert(cacheKey, sequence);
    return sequence;
}

qint64 NewTableKeyOn(TDatabase& db, int tableNo)
{
    return db.NextSequenceValue(TableKeySequence(db, tableNo));
}

double TableSeqNextVal(int tableNo)
{
    // A double is exact for whole numbers up to 2^53; NewTableKeyStr formats the integer itself.
    return double(NewTableKeyOn(RequireMainDatabase(), tableNo));
}

double NewTableKey(int tableNo)
{
    return TableSeqNextVal(tableNo);
}

QString NewTableKeyStr(int tableNo)
{
    return QString::number(NewTableKeyOn(RequireMainDatabase(), tableNo));
}
