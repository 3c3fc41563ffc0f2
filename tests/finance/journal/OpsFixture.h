/*
 * Creates the tables of the operations journal, fills the reference rows and gives derived tests
 * short ways to add operations and read statements back. SetUp inserts no operations or books;
 * each test adds its own with AddOp, which completes a few given values to a full row. Keys and
 * Row then run a prepared statement with its parameters and return plain values to compare.
 */
#pragma once

// Operations of three days in March, in three currencies, for the journal's statements and the
// books of operations.

#include "TestSql.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "finance/journal/OpsBooks.h"
#include "finance/journal/OpsSql.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>

class TOpsTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        // A failure while creating the tables ends the set-up here, before the inserts run against
        // tables that do not exist.
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"PATSALDO", "ORDERS", "CURRENCY", "PERSONS", "ORGANIZATIONS", "PAYLISTS",
                          "PAYLIS", "PALINDEX", "PALCNT", "DIVINDEX", "PAYMETHODS"}));
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
             "(100, 'руб.', 'Рубль', 1), (101, 'USD', 'Доллар США', 90), "
             "(102, 'EUR', 'Евро', 100)");
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME) values (0, 'N/A'), (5, 'Страховая'), "
             "(10, 'Залоги')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_STAFF_TARIF) values "
             "(30, 'Клиентов Карл', 0), (31, 'Безналов Борис', 0), (20, 'Врачев Виктор', 0.5), "
             "(21, 'Третьяков Тимур', 0.1)");
        // Both accounts start with the transfer mark at 0 and not null, so tests can add it to an
        // operation's mark and get a number.
        Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_MOVE) values (500, 30, 0), (501, 31, 0)");
        Exec("insert into PAYMETHODS (PMT_NO, PMT_NAME) values (1, 'Наличные'), "
             "(120, 'Безналичные'), (121, 'Прочие')");
    }

    // Only the number and the date must be given. A positional list such as {1, At(2, 10), 0, 100,
    // {}} puts 0 in Kre and 100 in Deb.
    struct TOp
    {
        double No;
        QDateTime Date;
        double Kre = 0, Deb = 0;
        QVariantMap Extra; // other columns by name
    };
    static void AddOp(const TOp& op)
    {
        // The defaults describe an unmarked payment by method 1 in currency 100 at rate 1. Columns
        // not named here, such as PSA_ORD_NO, are left out of the insert unless Extra brings them.
        QVariantMap v{{QStringLiteral("PSA_NO"), op.No},
                      {QStringLiteral("PSA_DATE"), op.Date},
                      {QStringLiteral("PSA_SUM_KRE"), op.Kre},
                      {QStringLiteral("PSA_SUM_DEB"), op.Deb},
                      {QStringLiteral("PSA_CUR_NO_KRE"), 100},
                      {QStringLiteral("PSA_CUR_NO_DEB"), 100},
                      {QStringLiteral("PSA_CUR_RATE_KRE"), 1},
                      {QStringLiteral("PSA_CUR_RATE_DEB"), 1},
                      {QStringLiteral("PSA_USD_RATE"), 90},
                      {QStringLiteral("PSA_ORG_NO"), 0},
                      {QStringLiteral("PSA_PMT_NO"), 1},
                      {QStringLiteral("PSA_PAYT_NAME"), QStringLiteral("Оплата")},
                      {QStringLiteral("PSA_CHECK"), 0},
                      {QStringLiteral("PSA_MOVE"), 0}};
        // Inserting under an existing key replaces its value, so {"PSA_PMT_NO", 121} overrides the
        // default 1 and no column is listed twice.
        for (auto it = op.Extra.begin(); it != op.Extra.end(); ++it)
            v.insert(it.key(), it.value());
        QStringList cols, params;
        // Names and placeholders are gathered in one pass, so each column lines up with its own
        // parameter; the values are bound by name and never become part of the text.
        for (auto it = v.begin(); it != v.end(); ++it) {
            cols << it.key();
            params << u':' + it.key();
        }
        ExecSqlText(QStringLiteral("insert into PATSALDO (%1) values (%2)")
                        .arg(cols.join(u','), params.join(u',')),
                    v);
    }
    static QDateTime At(int day, int h, int m = 0, int s = 0)
    {
        return QDateTime(QDate(2026, 3, day), QTime(h, m, s));
    }

    QList<double> Keys(const TOpsSql& sql, const char* column = "PSA_NO",
                       const QString& filter = {})
    {
        TQuery q(Db());
        q.SetSql(sql.Sql);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        // The filter is given to the query object before it is opened and leaves the statement's
        // own text unchanged.
        if (!filter.isEmpty()) {
            q.SetFilter(filter);
            q.SetFiltered(true);
        }
        q.Open();
        QList<double> keys;
        for (; !q.Eof(); q.Next())
            keys << q.FieldByName(QLatin1String(column)).AsFloat();
        // The keys are sorted, so a comparison does not depend on the statement's row order;
        // repeated keys are kept and show up as duplicates.
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // The first row's values of the named columns.
    QVariantList Row(const TOpsSql& sql, const QStringList& columns)
    {
        TQuery q(Db());
        q.SetSql(sql.Sql);
        for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
            q.SetParam(it.key(), it.value());
        q.Open();
        QVariantList out;
        // The result has one value for each requested column, in the order asked; if the statement
        // returns no row, they are all null.
        for (const QString& c : columns)
            out << (q.Eof() ? QVariant() : q.FieldByName(c).Value());
        return out;
    }
    TDialect Dialect() { return Db()->Dialect(); }
};
