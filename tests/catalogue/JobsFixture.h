/*
 * Prepares a database in which price-list code can run: SetUp creates the tables, then seeds the
 * table registry, the root group, three currencies, two tariffs and the messages. Tests and
 * derived fixtures add items through AddJob, which writes a job and its prices under fresh
 * numbers. The NewId counter is shared with the helpers of derived fixtures, which must call this
 * SetUp before their own inserts.
 */
#pragma once

// A database with the price-list tables and the tables they refer to.

#include "TestSql.h"
#include "catalogue/pricelist/JobsData.h"
#include "core/db/Query.h"
#include "core/lib/BaseLib.h"
#include "core/ui/Dialogs.h"

class TJobsTest : public TSqlDbTest
{
protected:
    void SetUp() override
    {
        TSqlDbTest::SetUp();
        // On failure this leaves SetUp at once, before any seeding; derived fixtures notice it
        // through HasFatalFailure.
        ASSERT_NO_FATAL_FAILURE(
            CreateTables({"TABLESS", "JOBS", "JOBPRICES", "JOBLISTS", "JOBLIS", "JOBSTF", "STUFF",
                          "TARIFFS", "CURRENCY", "ORDJOB", "ORDSTF", "DIVISIONS", "JOBSALS",
                          "JOBDIA", "JOBENC", "MESSAGES", "UNITS", "PERLISTS"}));
        Exec(
            "insert into TABLESS (TAB_NO, TAB_KEY1, TAB_NAME, TAB_SEQ_ORA) values "
            "(128, 'JLI_NO', 'JOBLISTS', 'JLI_NO_SEQ'), (129, 'JPR_NO', 'JOBPRICES', "
            "'JPR_NO_SEQ'), (130, 'JOB_NO', 'JOBS', 'JOB_NO_SEQ'), "
            "(132, 'JOBSTF_NO', 'JOBSTF', 'JOBSTF_NO_SEQ'), (131, 'JSL', 'JOBSALS', 'JSL_NO_SEQ')");
        // The root group is its own parent, so a walk up through JLI_JLI_NO has to stop at -1 or
        // it would never end.
        Exec("insert into JOBLISTS (JLI_NO, JLI_CODE, JLI_NAME, JLI_JLI_NO) values "
             "(-1, '0', '[..]', -1)");
        // These keys, with tariffs 1 and 2 below, are the values to use in the price tuples of
        // AddJob.
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
             "(100, 'руб', 'Рубль', 1), (101, 'USD', 'Доллар', 90), (102, 'EUR', 'Евро', 100)");
        Exec("insert into TARIFFS (TRF_NO, TRF_NAME, TRF_CODE) values "
             "(1, 'Основной', 'О'), (2, 'ДМС', 'Д')");
        AddJobsMessages();
    }

    // An item with one price per (tariff, cost, currency).
    qint64 AddJob(const QString& code, const QString& name, const QString& type = JobKind::Service,
                  std::initializer_list<std::tuple<int, double, int>> prices = {})
    {
        const qint64 no = NewId++;
        ExecSqlText(QStringLiteral("insert into JOBS (JOB_NO, JOB_DENOTE, JOB_NAME, JOB_TYPE, "
                                   "JOB_MATS_COUNT) values (:No, :Code, :Name, :Type, 0)"),
                    {{QStringLiteral("No"), no},
                     {QStringLiteral("Code"), code},
                     {QStringLiteral("Name"), name},
                     {QStringLiteral("Type"), type}});
        // Each price takes its own number after the job's. On a fresh fixture, prices {{1, 500,
        // 100}, {2, 5, 101}} give job 1000 and price rows 1001 and 1002, and the next helper
        // starts at 1003.
        for (const auto& [trf, cost, cur] : prices)
            ExecSqlText(QStringLiteral("insert into JOBPRICES (JPR_NO, JPR_JOB_NO, JPR_TRF_NO, "
                                       "JPR_COST, JPR_CURRENCY_NO) values (:P, :J, :T, :C, :Cur)"),
                        {{QStringLiteral("P"), NewId++},
                         {QStringLiteral("J"), no},
                         {QStringLiteral("T"), trf},
                         {QStringLiteral("C"), cost},
                         {QStringLiteral("Cur"), cur}});
        return no;
    }

    // Starts well above the fixed keys seeded in SetUp, so generated rows don't clash with them.
    // GoogleTest builds a new fixture object per test, so the count restarts each time.
    qint64 NewId = 1000;
    TScriptedDialogs Dialogs_;
};
