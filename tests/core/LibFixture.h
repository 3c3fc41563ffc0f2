/*
 * Gives tests a fully created database with a TLibDM on it, plus two helpers that build their SQL
 * from a table name and a map of values. Table names, column names and conditions go into the
 * statement as text; values travel as parameters.
 */
#pragma once

// A database of the full schema with the library data module on it, for the tests of the
// lookups, writers, audit log and file storage.

#include "TestDb.h"

#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/lib/LibData.h"
#include "schema/CreateDatabase.h"

#include <QVariantMap>

#include <memory>

inline void InsertRow(const QString& table, const QVariantMap& values)
{
    // QVariantMap returns its keys sorted: {B: 1, A: 2} becomes "(A, B) values (:A, :B)".
    const QStringList columns = values.keys();
    ExecSqlText(
        QStringLiteral("insert into %1 (%2) values (:%3)")
            .arg(table, columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :"))),
        values);
}

inline int CountRows(const QString& table, const QString& where = QString(),
                     const QVariantMap& params = {})
{
    return SelectInt(QStringLiteral("select count(*) from ") + table +
                         (where.isEmpty() ? QString() : QStringLiteral(" where ") + where),
                     params);
}

class TLibDbTest : public TMainDbTest
{
protected:
    void SetUp() override
    {
        TMainDbTest::SetUp();
        TCreateDatabaseOptions options;
        options.AdminPassword = QStringLiteral("пароль администратора");
        CreateDatabase(*Db(), options);
        Lib = std::make_unique<TLibDM>(Db());
    }
    void TearDown() override
    {
        // Lib works on the test's database, so it goes first.
        Lib.reset();
        TMainDbTest::TearDown();
    }
    std::unique_ptr<TLibDM> Lib;
};
