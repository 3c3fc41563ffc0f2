/*
 * Fills a test database with a small services register whose sums can be worked out by hand. SetUp
 * runs the base set-up, creates the tables, writes the reference rows and then adds the job lines
 * through Line, which dates them relative to Day. Tests take their expected counts and totals from
 * these rows, so a changed price, rate, hour or client here changes the results they must expect.
 */
#pragma once

// Ten service lines of 10.03.2026 and the days around it: course 500 (client 30, open), course
// 501 (client 31, paid that day), course 502 (method 121), a line of no course (7), specialist 20
// with two staffing rows, 22 with one, 21 with none, service 1 in two groups, a dollar line (3)
// and a euro line (9). The divisions of the staffing rows (1, 2) are not in DIVISIONS.

#include "TestSql.h"

#include <QDateTime>

class TOjbsTest : public TSqlDbTest
{
protected:
    static inline const QDate Day{2026, 3, 10};

    void SetUp() override
    {
        TSqlDbTest::SetUp();
        // A fatal assertion leaves only the function it stands in; the wrapper makes a failure in
        // CreateTables end SetUp too, before the inserts run against missing tables.
        ASSERT_NO_FATAL_FAILURE(CreateTables(
            {"ORDJOB", "ORDERS", "JOBS", "CURRENCY", "PERSONS", "DIAGNOSES", "OBJECTS", "POSPER",
             "JOBLIS", "JOBLISTS", "ORGANIZATIONS", "ORDSTF", "DIVINDEX", "TARIFFS", "JOBPRICES",
             "JOBSALS", "RECEPTIONS", "PREFERENCES", "DIVISIONS"}));
        Exec("insert into CURRENCY (CURRENCY_NO, CUR_DENOTE, CUR_NAME, CUR_RATE_USD) values "
             "(100, 'руб.', 'Рубль', 1), (101, 'USD', 'Доллар США', 90), "
             "(102, 'EUR', 'Евро', 100)");
        Exec("insert into ORGANIZATIONS (ORG_NO, ORG_NAME, ORG_TYPE) values (5, 'Страховая', "
             "'ORG')");
        Exec("insert into PERSONS (PER_NO, PER_FULL_NAME, PER_ORG_NO, PER_STAFF_TARIF) values "
             "(30, 'Аристов', 5, 0), (31, 'Борисова', 0, 0), (20, 'Врачев', 0, 0.1), "
             "(21, 'Гусев', 0, 0), (22, 'Дьяконов', 0, 0)");
        // Joined to POSPER by person, a line of specialist 20 comes back twice and a line of 21
        // not at all, so such a join must not feed the sums directly.
        Exec("insert into POSPER (PRP_NO, PRP_PER_NO, PRP_DIV_NO, PRP_PRC_HOUR) values "
             "(1, 20, 1, 200), (2, 20, 2, 300), (3, 22, 1, 150)");
        // The codes A_1 and X%1 hold LIKE wildcards: read as patterns they also match AB1 and XY1
        // of service 2, so an unescaped search finds two services instead of one.
        Exec("insert into JOBS (JOB_NO, JOB_NAME, JOB_DENOTE, JOB_UET, JOB_TYPE, JOB_CODE1, "
             "JOB_CODE2, JOB_STFS_COST, JOB_STFS_K) values "
             "(1, 'Осмотр', 'A01', 1, 'У', 'A_1', 'X%1', 10, 0.5), "
             "(2, 'Пломба', 'B02', 2, 'У', 'AB1', 'XY1', 0, 0), "
             "(3, 'Паста', 'T03', 0, 'Т', '', '', 0, 0)");
        Exec("insert into JOBLISTS (JLI_NO, JLI_CODE, JLI_NAME) values (10, 'G1', 'Терапия'), "
             "(11, 'G2', 'Диагностика')");
        Exec("insert into JOBLIS (JIL_JLI_NO, JIL_JOB_NO) values (10, 1), (11, 1), (10, 2), "
             "(11, 3)");
        Exec("insert into DIAGNOSES (DIA_NO, DIA_CODE, DIA_TEXT) values (7, 'K02', 'Кариес')");
        Exec("insert into ORDERS (ORD_NO, ORD_PAT_NO, ORD_PMT_NO, ORD_ORG_NO, ORD_PAID) values "
             "(500, 30, 1, 5, null), (501, 31, 1, 0, :P), (502, 30, 121, 0, :P)",
             {{QStringLiteral("P"), QDateTime(Day, QTime(18, 0))}});
        // no, ord, pat, doc, med, job, qnt, prc, ko, cur, rate, day offset, hour, dia
        Line(1, 500, 30, 20, 21, 1, 1, 100, 1.0, 100, 1, 0, 9, 7);
        Line(2, 500, 30, 20, 0, 2, 2, 50, 0.9, 100, 1, 0, 10, 0);
        Line(3, 500, 30, 21, 20, 1, 1, 10, 1, 101, 90, 0, 23, 7);
        Line(4, 501, 31, 22, 0, 3, 3, 20, 1, 100, 1, 0, 11, 0);
        Line(5, 501, 31, 20, 0, 1, 1, 100, 0.5, 100, 1, 0, 12, 0);
        Line(6, 502, 30, 21, 0, 2, 1, 1000, 1, 100, 1, 0, 13, 0);
        Line(7, 0, 31, 22, 0, 1, 1, 30, 1, 100, 1, 0, 14, 0);
        Line(8, 500, 30, 20, 0, 2, 1, 40, 1, 100, 1, -1, 12, 0);
        Line(9, 501, 31, 21, 0, 3, 1, 5, 1, 102, 100, 0, 15, 0);
        Line(10, 500, 30, 22, 0, 1, 2, 15, 1, 100, 1, 1, 0, 0);
        Exec("insert into ORDSTF (OSF_NO, OSF_OJB_NO) values (1, 7), (2, 1)");
    }

    // A zero ord or dia is stored as null, while a zero pat or med is stored as the number 0. Hour
    // 9 becomes 09:30 on Day plus dayOffset.
    static void Line(int no, int ord, int pat, int doc, int med, int job, double qnt, double prc,
                     double ko, int cur, double rate, int dayOffset, int hour, int dia)
    {
        Exec("insert into ORDJOB (OJB_NO, OJB_ORD_NO, OJB_PAT_NO, OJB_DOC_NO, OJB_MED_NO, "
             "OJB_ME3_NO, OJB_ME4_NO, OJB_JOB_NO, OJB_JOB_QNT, OJB_JOB_PRC, OJB_JOB_KO, "
             "OJB_JOB_CUR_NO, OJB_CUR_RATE, OJB_USD_RATE, OJB_DATE, OJB_DIA_NO, OJB_TRF_NO, "
             "OJB_CHECK, OJB_DOC_KO, OJB_MED_KO, OJB_ME3_KO, OJB_ME4_KO) values (:N, :O, :P, :D, "
             ":M, 0, 0, :J, :Q, :Pr, :Ko, :C, :R, 90, :Dt, :Dia, 1, 0, 1, 1, 1, 1)",
             {{QStringLiteral("N"), no},
              {QStringLiteral("O"), ord == 0 ? QVariant() : QVariant(ord)},
              {QStringLiteral("P"), pat},
              {QStringLiteral("D"), doc},
              {QStringLiteral("M"), med},
              {QStringLiteral("J"), job},
              {QStringLiteral("Q"), qnt},
              {QStringLiteral("Pr"), prc},
              {QStringLiteral("Ko"), ko},
              {QStringLiteral("C"), cur},
              {QStringLiteral("R"), rate},
              {QStringLiteral("Dt"), QDateTime(Day.addDays(dayOffset), QTime(hour, 30))},
              {QStringLiteral("Dia"), dia == 0 ? QVariant() : QVariant(dia)}});
    }
};
