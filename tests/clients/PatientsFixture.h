#pragma once

// A database with the tables the clients list, the client data module and the identity documents
// work on, and a small set of persons whose names, dates, balances and courses tell the filters
// apart.

#include "DictFixture.h"
#include "core/shell/UserRights.h"

#include <QDate>
#include <QDateTime>

class TPatientsTest : public TDictTest
{
protected:
    void SetUp() override
    {
        TDictTest::SetUp();
        // No rights unless a test grants them (other suites may leave a checker installed).
        SetUserFunctionChecker(nullptr);
        if (HasFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"SERVICE_CARDS", "DOCTYPES", "ORDJOB", "VISITS", "PERLIS", "PERLISTS",
                          "PATSALDO", "ORDDIA", "ORDSTF", "ATTACHMENTS", "SICKLISTS", "PICTURES",
                          "NOTES", "LOG", "ADVGROUPS", "ADVSOURCES"}));
    }

    void TearDown() override
    {
        SetUserFunctionChecker(nullptr);
        TDictTest::TearDown();
    }

    void AddPerson(int no, const char* name, const QVariantMap& more = {})
    {
        QVariantMap values = more;
        values.insert(QStringLiteral("PER_NO"), no);
        values.insert(QStringLiteral("PER_FULL_NAME"), QString::fromUtf8(name));
        if (!values.contains(QStringLiteral("PER_CLIENT")))
            values.insert(QStringLiteral("PER_CLIENT"), QStringLiteral("Пациент"));
        QStringList cols, params;
        for (auto it = values.begin(); it != values.end(); ++it) {
            cols << it.key();
            params << u':' + it.key();
        }
        ExecSqlText(QStringLiteral("insert into PERSONS (%1) values (%2)")
                        .arg(cols.join(u','), params.join(u',')),
                    values);
    }

    // The persons of a list, in list order.
    static QList<int> Keys(TQuery& q)
    {
        QList<int> keys;
        for (q.First(); !q.Eof(); q.Next())
            keys << q.FieldByName(QStringLiteral("PER_NO")).AsInteger();
        return keys;
    }
};
