#pragma once

// The statements of the payroll window, built from its filter state alone: keys and dates bound,
// sort columns from a list of known ones. The general statement and the hourly-only list are put
// together from grouped statements (the role summaries, the hours and the hourly rates of all
// persons at once), never one statement per person.

#include "core/db/Dialect.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>

class TDatabase;
class TDialect;

struct TOslsFilter
{
    bool ByDate = true; // "За период с:": both days whole
    QDate From, To;
    std::array<bool, 4> ByDoc{};   // "Сп1:" .. "Сп4:"
    std::array<double, 4> DocNo{}; // 0: nobody chosen
    bool PaidOnly = false;         // "Только оплаченные счета"
    // Lines of courses of payment method 121 count only for a user holding right 100000.
    bool SeeHidden = false;
    // The database's engine: how the sums of a period look a line's course up (any engine's
    // statement gives the same rows on both; the engine's own is the quick one).
    TEngine Engine = TEngine::SQLite;
    // SQLite: the lines' date index is there (ServiceDateIndexPresent), and the sums of a
    // period read the period's lines along it when no first specialist is chosen.
    bool DateIndex = false;
};

struct TOslsSql
{
    QString Sql;
    QVariantMap Params;
};

// The column code of a role 1..4: DOC, MED, ME3, ME4.
QString OslsRoleCode(int role);

// The detailed view of a role: the grid's columns in their order (OJB_DATE, JOB_DENOTE,
// JOB_NAME, OJB_ORD_NO, TRF_CODE, CALC_JOB_PRC, OJB_JOB_QNT, CALC_JOB_QNT_PRC, CALC_JOB_QNT_PRK,
// CalcCheck, CALC_ROLE_PRC, CALC_ROLE_PRK, CALC_ROLE_QNT_PRC, CALC_ROLE_QNT_PRK, DOC_NAME,
// MED_NAME, ME3_NAME, ME4_NAME, PAT_NAME, OJB_SAL_NUM, the four role keys, OJB_PAT_NO, ROLE_KO),
// then the line's other columns.
TOslsSql BuildOslsRoleSql(const TOslsFilter& f, int role, const QString& sortField = {});
// The order a title click on a field of a detailed grid gives; empty for a column it does not
// sort by.
QString OslsOrderOf(const QString& field);
// The sums per specialist of a role: PER_NO, PER_FULL_NAME, SUM_JOB, SUM_JOB_KO, SUM_UET,
// SUM_PAY, SUM_PAY_KO, SUM_QNT. Roles 1 and 2 apply only the filters "Сп1:" and "Сп2:".
TOslsSql BuildOslsSummarySql(const TOslsFilter& f, int role);
// The general statement's piece rates in one pass over the period's lines: a row per role and
// person (ROLE_NO, PER_NO, PER_FULL_NAME, SUM_JOB_KO, SUM_PAY_KO and IN_ROLE, the lines that the
// role's summary counts, and IN_LIST, the lines that name the person in the statement: any role
// under all four specialist filters, paid or not), in the statement's order.
TOslsSql BuildOslsStatementSql(const TOslsFilter& f);
// The hourly-only persons: working hours and no line as specialist 1 or 2.
TOslsSql BuildOslsHourlySql(const TOslsFilter& f);
// Hours per person (RCP_DOC_NO, HOURS) of the working-hours entries that start on or after the
// first day and end by the midnight after the last day.
TOslsSql BuildOslsHoursSql(const TDialect& dialect, const QDate& from, const QDate& to);
// The hourly rate of each person's first staffing row (PRP_PER_NO, PRP_PRC_HOUR).
TOslsSql BuildOslsRatesSql();

struct TOslsRow
{
    double PerNo = 0;
    QString Name;
    std::array<double, 4> Job{};  // output with KO per role (SumJobPrc1..4)
    std::array<double, 4> Pay{};  // pay with KO per role (SumDocPrc, SumMedPrc, ...)
    std::array<bool, 4> InRole{}; // the person has a row in the role's summary
    double Hours = 0, HourPrc = 0, SumRcps = 0, Total = 0;
};

// "Сдельные и почасовые".
QList<TOslsRow> OslsGeneralStatement(TDatabase* db, const TOslsFilter& f);
// "Только почасовые".
QList<TOslsRow> OslsHourlyOnly(TDatabase* db, const TOslsFilter& f);
// The status texts of the two lists.
QStringList OslsStatementTexts(const QList<TOslsRow>& rows);
QStringList OslsHourlyTexts(const QList<TOslsRow>& rows);
