#include "EngineCatalogue.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSqlError>

#include <tuple>

QSqlQuery Select(TDatabase* db, const QString& sql)
{
    QSqlQuery q(db->Handle());
    q.setForwardOnly(true);
    // The failure is non-fatal: the query is still returned, its next() yields false, and the
    // caller ends with an empty result.
    if (!q.exec(sql))
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return q;
}

QSet<QString> EngineTables(TDatabase* db)
{
    QSet<QString> names;
    QSqlQuery q =
        Select(db, db->Engine() == TEngine::SQLite
                       ? QStringLiteral("select name from sqlite_master where type = 'table' "
                                        "and name not like 'sqlite_%'")
                       : QStringLiteral("select table_name from information_schema.tables "
                                        "where table_schema = current_schema()"));
    while (q.next())
        names.insert(q.value(0).toString().toUpper());
    return names;
}

QVector<TEngineColumn> EngineColumns(TDatabase* db, const QString& table)
{
    QVector<TEngineColumn> cols;
    if (db->Engine() == TEngine::SQLite) {
        // Fields of table_info: 1 name, 2 declared type, 3 the NOT NULL flag, 4 default.
        QSqlQuery q = Select(db, QStringLiteral("pragma table_info(%1)").arg(table));
        while (q.next())
            cols.append({q.value(1).toString().toUpper(), q.value(2).toString(),
                         q.value(3).toInt() != 0, q.value(4).toString()});
        return cols;
    }
    // The name is compared as a string, and PostgreSQL folds unquoted names to lower case, hence
    // toLower().
    QSqlQuery q = Select(
        db, QStringLiteral("select column_name, data_type, character_maximum_length, "
                           "datetime_precision, is_nullable, column_default "
                           "from information_schema.columns where table_schema = "
                           "current_schema() and table_name = '%1' order by ordinal_position")
                .arg(table.toLower()));
    while (q.next()) {
        QString type = q.value(1).toString();
        // A length of 40 gives "character varying(40)", and a timestamp of precision 0 gives
        // "timestamp without time zone(0)". Other types without a length keep their bare name.
        if (!q.value(2).isNull())
            type += QStringLiteral("(%1)").arg(q.value(2).toInt());
        else if (type.startsWith(u"timestamp"))
            type += QStringLiteral("(%1)").arg(q.value(3).toInt());
        cols.append({q.value(0).toString().toUpper(), type, q.value(4).toString() == u"NO",
                     q.value(5).toString()});
    }
    return cols;
}

QMap<QString, TEngineIndex> EngineIndexes(TDatabase* db)
{
    QMap<QString, TEngineIndex> result;
    if (db->Engine() == TEngine::SQLite) {
        for (const QString& table : EngineTables(db)) {
            QSqlQuery list = Select(db, QStringLiteral("pragma index_list(%1)").arg(table));
            QList<std::tuple<QString, bool, QString>> indexes;
            while (list.next())
                indexes.append({list.value(1).toString(), list.value(2).toInt() != 0,
                                list.value(3).toString()});
            for (const auto& [name, unique, origin] : indexes) {
                // Origin "pk" marks the index SQLite made for a PRIMARY KEY clause.
                TEngineIndex index{table, {}, unique, origin == u"pk"};
                QSqlQuery info = Select(db, QStringLiteral("pragma index_info(%1)").arg(name));
                while (info.next())
                    index.Columns << info.value(2).toString().toUpper();
                // index_info reports a null name for an expression, which arrives here as an empty
                // string.
                if (index.Columns.contains(QString())) {
                    // An index on an expression: its columns as its statement writes them.
                    QSqlQuery sql =
                        Select(db, QStringLiteral("select sql from sqlite_master where name = '%1'")
                                       .arg(name));
                    const QString text = sql.next() ? sql.value(0).toString().toUpper() : QString();
                    // The outermost brackets enclose the column list: "... ON T (UPPER(A), B)"
                    // gives "UPPER(A)" and "B". Splitting at commas requires that no expression
                    // contains one.
                    const qsizetype open = text.indexOf(u'(');
                    index.Columns.clear();
                    for (const QString& c :
                         text.mid(open + 1, text.lastIndexOf(u')') - open - 1).split(u','))
                        index.Columns << c.trimmed();
                }
                // Engines name key indexes in their own ways, so a primary key is filed under its
                // table instead.
                result.insert(index.Primary ? QStringLiteral("PK ") + table : name.toUpper(),
                              index);
            }
            // A single INTEGER key is the table's rowid and has no index of its own.
            QSqlQuery cols = Select(db, QStringLiteral("pragma table_info(%1)").arg(table));
            QStringList pk;
            // Field 5 is the column's place in the primary key counted from 1, and 0 outside it.
            while (cols.next())
                if (cols.value(5).toInt() > 0)
                    pk << cols.value(1).toString().toUpper();
            if (!pk.isEmpty() && !result.contains(QStringLiteral("PK ") + table))
                result.insert(QStringLiteral("PK ") + table, TEngineIndex{table, pk, true, true});
        }
        return result;
    }
    // Returns one row per index column. pg_get_indexdef with a column number gives a name or an
    // expression alike, and ordering by k.ord keeps the columns in key order.
    QSqlQuery q =
        Select(db, QStringLiteral(
                       "select ic.relname, tc.relname, ix.indisunique, ix.indisprimary, "
                       "pg_get_indexdef(ix.indexrelid, k.ord::int, true) "
                       "from pg_index ix join pg_class ic on ic.oid = ix.indexrelid "
                       "join pg_class tc on tc.oid = ix.indrelid join pg_namespace n on n.oid = "
                       "tc.relnamespace "
                       "cross join lateral unnest(ix.indkey) with ordinality as k(attnum, ord) "
                       "where n.nspname = current_schema() order by ic.relname, k.ord"));
    while (q.next()) {
        const QString table = q.value(1).toString().toUpper();
        const bool primary = q.value(3).toBool();
        const QString key =
            primary ? QStringLiteral("PK ") + table : q.value(0).toString().toUpper();
        // The first row of an index creates its entry; later rows find it again and add their
        // column.
        TEngineIndex& index = result[key];
        index.Table = table;
        index.Unique = q.value(2).toBool();
        index.Primary = primary;
        // An expression comes back as "upper(use_name::text)" or "upper((use_name)::text)".
        static const QRegularExpression doubled(QStringLiteral(R"(\(\(([A-Z0-9_]+)\)\))"));
        // Upper-casing comes first because both the cast and the pattern are matched in capitals.
        // "upper((use_name)::text)" becomes "UPPER((USE_NAME))", then "UPPER(USE_NAME)".
        index.Columns << q.value(4)
                             .toString()
                             .toUpper()
                             .remove(QStringLiteral("::TEXT"))
                             .replace(doubled, QStringLiteral("(\\1)"));
    }
    return result;
}

QMap<QString, qint64> EngineSequences(TDatabase* db)
{
    QMap<QString, qint64> result;
    if (db->Engine() == TEngine::SQLite) {
        QSqlQuery q = Select(db, QStringLiteral("select SEQ_NAME, SEQ_NEXT from KV_SEQUENCES"));
        while (q.next())
            result.insert(q.value(0).toString().toUpper(), q.value(1).toLongLong());
        return result;
    }
    QSqlQuery q =
        Select(db, QStringLiteral("select sequencename, start_value, last_value, increment_by "
                                  "from pg_sequences where schemaname = current_schema()"));
    // last_value is null until the first draw, so the next value is then the start. With start 100
    // and step 1, two draws leave last_value at 101 and the result is 102.
    while (q.next())
        result.insert(q.value(0).toString().toUpper(),
                      q.value(2).isNull() ? q.value(1).toLongLong()
                                          : q.value(2).toLongLong() + q.value(3).toLongLong());
    return result;
}
