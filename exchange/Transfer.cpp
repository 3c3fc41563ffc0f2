/*
 * Copies visits and orders, with the orders' dependent rows, from one database to another, and
 * deletes from the first what the second holds. Both operations check the user's right first and
 * pick their keys with the same two selection functions, so equal options select by equal
 * conditions. Copying goes through CopyByKeys, which works in chunks of keys and follows the
 * exchange catalogue on rows that exist already. Changes are made in one transaction on the
 * database being written: the target when copying, the first database when deleting.
 */
#include "exchange/Transfer.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Query.h"
#include "core/shell/UserRights.h"
#include "core/ui/Dialogs.h"
#include "exchange/PackageFile.h"

namespace {

// Throws instead of returning a flag, so neither public operation can go on by overlooking the
// answer.
void RequireRight()
{
    if (!HasUserFunction(TransferRight))
        throw EPackageError(QStringLiteral("Перенос и удаление данных по форме оплаты 121 "
                                           "недоступны: нет прав."));
}

// Adds the period conditions to the list and their values to the query. An invalid date leaves its
// side open, so two invalid dates mean no limit. With a limit set, rows with NULL in the column
// drop out, as SQL comparisons with NULL are not true.
void BindPeriod(TQuery& q, QStringList& where, const QString& column,
                const TTransferOptions& options)
{
    if (options.Start.isValid()) {
        where << column + QStringLiteral(" >= :PeriodStart");
        q.SetParam(QStringLiteral("PeriodStart"), options.Start.startOfDay());
    }
    if (options.End.isValid()) {
        // The end day is included whole.
        where << column + QStringLiteral(" < :PeriodEnd");
        // For an end on the 31st the bound is the 1st at 00:00, exclusive, so a row stamped 23:59
        // on the 31st is still taken.
        q.SetParam(QStringLiteral("PeriodEnd"), options.End.addDays(1).startOfDay());
    }
}

QVector<qint64> Keys(TQuery& q)
{
    q.Open();
    QVector<qint64> keys;
    for (q.First(); !q.Eof(); q.Next())
        keys << q.Fields(0).AsLargeInt();
    q.Close();
    return keys;
}

// Table and column names cannot be bound as parameters and are put into the text, so they must
// come from the code or the catalogue; only the key is bound. COUNT(*) returns one row even for an
// empty table, hence no Eof test.
bool Exists(TDatabase& db, const QString& table, const QString& keyColumn, const QVariant& key)
{
    TQuery q(&db);
    q.SetSql(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :Key").arg(table, keyColumn));
    q.SetParam(QStringLiteral("Key"), key);
    q.Open();
    return q.Fields(0).AsLargeInt() > 0;
}

// Copies the rows of `table` whose `selectColumn` is one of the keys; returns the rows written.
int CopyByKeys(TDatabase& source, TDatabase& target, const TExchangeCatalogue& catalogue,
               const QString& table, const QString& selectColumn, const QVector<qint64>& keys)
{
    const int entryNo = FindExchangeTable(catalogue, table);
    // Entry numbers start at 1 and 0 means not found, hence the - 1 below. A table missing from
    // the catalogue is passed over without an error and counts 0 rows.
    if (entryNo == 0 || keys.isEmpty())
        return 0;
    const TExchangeTable& entry = catalogue[entryNo - 1];
    const QStringList targetColumns = DatabaseColumns(&target, table);
    TKeyList list;
    for (const qint64 k : keys)
        list.AddKey(double(k));
    int written = 0;
    while (!list.AtEnd()) {
        // The keys go in chunks to keep the IN list short. A chunk of three gives IN (:K0, :K1,
        // :K2), with the values bound under the same numbers.
        const QVector<qint64> chunk = list.NextChunk();
        QStringList marks;
        for (int i = 0; i < chunk.size(); ++i)
            marks << QStringLiteral(":K%1").arg(i);
        TQuery rows(&source);
        // A course's material lines are its own lines, those of no stock document: a move's
        // arriving line keeps a line's key in OSF_ORD_NO and is no part of any course.
        const bool courseStfs = table == u"ORDSTF" && selectColumn == u"OSF_ORD_NO";
        rows.SetSql(QStringLiteral("SELECT * FROM %1 WHERE %2 IN (%3)%4")
                        .arg(table, selectColumn, marks.join(QStringLiteral(", ")),
                             courseStfs ? QStringLiteral(" AND OSF_OSB_NO IS NULL") : QString()));
        for (int i = 0; i < chunk.size(); ++i)
            rows.SetParam(QStringLiteral("K%1").arg(i), chunk[i]);
        rows.Open();
        QStringList columns;
        // Column names come from the result itself and are checked before this chunk's rows are
        // written. A column the target lacks stops the copy even if the chunk has no rows; extra
        // columns in the target are simply not filled.
        for (int i = 0; i < rows.FieldCount(); ++i) {
            const QString c = rows.FieldName(i).toUpper();
            if (!targetColumns.contains(c))
                throw EPackageError(
                    QStringLiteral("В таблице %1 базы получателя нет поля %2.").arg(table, c));
            columns << c;
        }
        const int keyAt = int(columns.indexOf(entry.Key1));
        if (keyAt < 0)
            throw EPackageError(
                QStringLiteral("В таблице %1 нет ключа %2.").arg(table, entry.Key1));
        QStringList marksV, sets;
        for (int i = 0; i < columns.size(); ++i) {
            // Both lists use the same numbers, so one loop binds the values for either statement.
            // Columns ORD_NO and ORD_PAID give ":V0, :V1" for the insert and "ORD_NO = :V0,
            // ORD_PAID = :V1" for the update.
            marksV << QStringLiteral(":V%1").arg(i);
            sets << QStringLiteral("%1 = :V%2").arg(columns[i]).arg(i);
        }
        for (rows.First(); !rows.Eof(); rows.Next()) {
            const QVariant key = rows.Fields(keyAt).Value();
            const bool exists = Exists(target, table, entry.Key1, key);
            if (exists) {
                // For a row already in the target, the catalogue decides: without Update it is
                // left alone, with Ask the user is asked about that row, and anything but Yes
                // leaves it. Rows left this way are not counted in written.
                if (!entry.Update)
                    continue;
                if (entry.Ask &&
                    Dialogs().Question(QStringLiteral("В таблице %1 обнаружена запись с данным "
                                                      "уникальным ключом. Обновить запись ?")
                                           .arg(table),
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                                       QMessageBox::Information) != QMessageBox::Yes)
                    continue;
            }
            TQuery write(&target);
            write.SetSql(exists ? QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :Key")
                                      .arg(table, sets.join(QStringLiteral(", ")), entry.Key1)
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(table, columns.join(QStringLiteral(", ")),
                                           marksV.join(QStringLiteral(", "))));
            // Values travel as they are: a NULL stays NULL.
            for (int i = 0; i < columns.size(); ++i)
                write.SetParam(QStringLiteral("V%1").arg(i), rows.Fields(i).Value());
            if (exists)
                write.SetParam(QStringLiteral("Key"), key);
            write.ExecSql();
            ++written;
        }
        rows.Close();
    }
    return written;
}

// Commit is reached only if the work returned normally; an exception leaves the scope uncommitted.
// The work has to return a value, since its result is stored before the commit.
template <typename F> auto InTransaction(TDatabase& db, F&& work)
{
    TTransactionScope scope(&db);
    auto result = work();
    scope.Commit();
    return result;
}

// Keeps the keys found in the given table, in their order. It runs one query per key.
QVector<qint64> PresentIn(TDatabase& db, const QString& table, const QString& keyColumn,
                          const QVector<qint64>& keys)
{
    QVector<qint64> present;
    for (const qint64 k : keys)
        if (Exists(db, table, keyColumn, k))
            present << k;
    return present;
}

} // namespace

// With no dates and OnlyMarked off there is no WHERE at all, and the result is every row of
// ORDERS.
QVector<qint64> TransferCourseKeys(TDatabase& source, const TTransferOptions& options)
{
    TQuery q(&source);
    QStringList where;
    BindPeriod(q, where, QStringLiteral("ORD_PAID"), options);
    if (options.OnlyMarked)
        where << QStringLiteral("ORD_MOVE = 1");
    q.SetSql(QStringLiteral("SELECT ORD_NO FROM ORDERS%1 ORDER BY ORD_PAID, ORD_NO")
                 .arg(where.isEmpty()
                          ? QString()
                          : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))));
    return Keys(q);
}

QVector<qint64> TransferContactKeys(TDatabase& source, const TTransferOptions& options)
{
    TQuery q(&source);
    QStringList where;
    // The condition added after the period is unconditional, so the list is never empty and WHERE
    // can stand in the text.
    BindPeriod(q, where, QStringLiteral("VIS_DATE_PS"), options);
    where << QStringLiteral("VIS_PMT_NO = 121");
    q.SetSql(QStringLiteral("SELECT VIS_NO FROM VISITS WHERE %1 ORDER BY VIS_NO")
                 .arg(where.join(QStringLiteral(" AND "))));
    return Keys(q);
}

TTransferResult TransferData(TDatabase& source, TDatabase& target,
                             const TExchangeCatalogue& catalogue, const TTransferOptions& options)
{
    RequireRight();
    const auto step = [&](const char* text) {
        if (options.Step)
            options.Step(QString::fromUtf8(text));
    };
    // Contacts, orders and their rows share one transaction on the target, so an error in a later
    // table also keeps the earlier ones from being committed.
    return InTransaction(target, [&] {
        TTransferResult r;
        if (options.Contacts) {
            step("Перенос контактов...");
            r.Contacts = CopyByKeys(source, target, catalogue, QStringLiteral("VISITS"),
                                    QStringLiteral("VIS_NO"), TransferContactKeys(source, options));
        }
        if (!options.Courses)
            return r;
        step("Перенос счетов...");
        const QVector<qint64> courses = TransferCourseKeys(source, options);
        // Orders go before the rows that carry their keys, so those rows find their order in the
        // target.
        r.Courses = CopyByKeys(source, target, catalogue, QStringLiteral("ORDERS"),
                               QStringLiteral("ORD_NO"), courses);
        const struct
        {
            const char* Table;
            const char* Column;
        } lines[] = {{"ORDDIA", "ODI_ORD_NO"},
                     {"ORDJOB", "OJB_ORD_NO"},
                     {"ORDSTF", "OSF_ORD_NO"},
                     {"PATSALDO", "PSA_ORD_NO"}};
        // The rows are chosen by the full list of order keys, including orders that were left
        // unchanged in the target. Lines is the sum over the four tables.
        for (const auto& l : lines)
            r.Lines += CopyByKeys(source, target, catalogue, QString::fromLatin1(l.Table),
                                  QString::fromLatin1(l.Column), courses);
        return r;
    });
}

// Selects from A by the options, keeps the keys that B holds as well and deletes those from A. If
// A yields keys 5, 6 and 7 and B has 5 and 7, then 6 stays. B is only read.
TTransferResult DeleteTransferred(TDatabase& a, TDatabase& b, const TTransferOptions& options)
{
    RequireRight();
    // Only what B holds is deleted from A.
    const QVector<qint64> contacts =
        options.Contacts ? PresentIn(b, QStringLiteral("VISITS"), QStringLiteral("VIS_NO"),
                                     TransferContactKeys(a, options))
                         : QVector<qint64>();
    const QVector<qint64> courses =
        options.Courses ? PresentIn(b, QStringLiteral("ORDERS"), QStringLiteral("ORD_NO"),
                                    TransferCourseKeys(a, options))
                        : QVector<qint64>();
    return InTransaction(a, [&] {
        TTransferResult r;
        for (const qint64 k : contacts) {
            TQuery q(&a);
            q.SetSql(QStringLiteral("DELETE FROM VISITS WHERE VIS_NO = :Key"));
            q.SetParam(QStringLiteral("Key"), k);
            q.ExecSql();
            // Counts the keys handled, not the rows the statement reports as deleted.
            ++r.Contacts;
        }
        for (const qint64 k : courses) {
            // PATSALDO rows carry the order's key, so they are removed before the order itself.
            for (const char* sql : {"DELETE FROM PATSALDO WHERE PSA_ORD_NO = :Key",
                                    "DELETE FROM ORDERS WHERE ORD_NO = :Key"}) {
                TQuery q(&a);
                q.SetSql(QString::fromLatin1(sql));
                q.SetParam(QStringLiteral("Key"), k);
                q.ExecSql();
            }
            ++r.Courses;
        }
        return r;
    });
}
