/*
 * Adds the materials tables, two units and the materials messages to the price-list fixture, with
 * right checks answered from the Rights set. Tests insert materials with AddStuff, run the
 * statements under test and compare the outcome through Names and Members. The base SetUp has to
 * succeed first, because the UNITS and STUFF tables used here are created there.
 */
#pragma once

// A database with the materials tables (on top of the price-list ones) and a few helpers.

#include "JobsFixture.h"
#include "catalogue/materials/StuffData.h"
#include "core/shell/UserRights.h"

#include <QSet>

class TStuffTest : public TJobsTest
{
protected:
    void SetUp() override
    {
        TJobsTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"STFLISTS", "STFLIS", "WARSTF", "ORGANIZATIONS", "COUNTRY"}));
        Exec("insert into UNITS (UNIT_NO, UNIT_DENOTE) values (107, 'шт'), (108, 'уп')");
        AddStuffMessages();
        SetUserFunctionChecker([this](int right) { return Rights.contains(right); });
    }
    void TearDown() override
    {
        // Removes the lambda that points to this object before the fixture goes away.
        SetUserFunctionChecker(nullptr);
        TJobsTest::TearDown();
    }

    // The defaults fit the seeded rows: unit 107 is added in SetUp, and the fixed currency 100 in
    // the base. An empty code is stored as NULL, and the name fills both the short and the full
    // name column.
    qint64 AddStuff(const QString& name, const QString& code = QString(), qint64 unit = 107,
                    double price = 0)
    {
        const qint64 no = NewId++;
        ExecSqlText(QStringLiteral("insert into STUFF (STUFF_NO, STUFF_CODE, STUFF_NAME, "
                                   "STUFF_NAME_FULL, STUFF_PRICE, STUFF_UNIT_NO, STUFF_CUR_NO) "
                                   "values (:No, :Code, :Name, :Name, :Price, :Unit, 100)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Code"), code.isEmpty() ? QVariant() : QVariant(code)},
                     {QStringLiteral("Name"), name},
                     {QStringLiteral("Price"), price},
                     {QStringLiteral("Unit"), unit}});
        return no;
    }

    // The STUFF_NAME column of a built statement, in order.
    QStringList Names(const TBuiltSql& b)
    {
        return StatementColumn(Db(), b.Sql, b.Params, QStringLiteral("STUFF_NAME"));
    }

    // Counts the link rows of this one group; materials in groups below it are not included.
    int Members(qint64 sli)
    {
        return Count("select COUNT(*) from STFLIS where SIL_SLI_NO = :S",
                     {{QStringLiteral("S"), sli}});
    }

    // Empty at the start, so a test must insert the rights it needs.
    QSet<int> Rights;
};
