#pragma once

// The statements of the services register, built from the window's filter state alone: keys,
// dates and typed codes are bound values, sort clauses come from a list of known columns, and the
// currency of the detailed list's converted columns is told by key.

#include "core/db/Dialect.h"
#include "core/lib/Lib.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One filter of the panel: its box and the key beside it (none: no key chosen).
struct TOjbKey
{
    bool On = false;
    std::optional<double> No;
    bool Applies() const { return On && No.has_value(); }
};

enum class TOjbDateType { Done, Paid }; // "Выполненные с:", "Оплаченные с:"
enum class TOjbDivMode { Specialists, Services, Course }; // whose division the main filter reads
// How a period's summaries and totals meet the conditions of their lines' courses and clients:
// each line's course and client looked up by key in its conditions, or joined laterally by key
// (PostgreSQL alone: it then reads the period's lines once and looks each key up once). The rows
// are the same.
enum class TOjbLinks { PerLine, PerKey };
TOjbLinks OjbsLinksFor(TEngine engine);

struct TOjbsFilter
{
    bool ByDate = true;
    TOjbDateType DateType = TOjbDateType::Done;
    QDate From, To; // both needed; both days whole
    TOjbKey Obj, Dia, Pat, Job, Pmt, Trf, Jli;
    TOjbKey Doc[4]; // specialists 1..4: OJB_DOC_NO, OJB_MED_NO, OJB_ME3_NO, OJB_ME4_NO
    TOjbKey Org;    // key 0: lines of no organisation
    bool OrgByCard = false; // "По организации в карте клиента" (else "в счете")
    bool Services = true;    // "Услуги"
    bool Goods = true;       // "Товары"
    bool WithHidden = false; // "+" ticked by a user holding right 100000
    bool ByCode1 = false, ByCode2 = false;
    QString Code1, Code2;   // "Аналитический код:", "Внешний код:"
    bool StaffOnly = false; // "Только по штатным сотрудникам"
    TOjbDivMode DivMode = TOjbDivMode::Course;
    // The main window's division filter: on, its division and whether sub-divisions count.
    bool DivOn = false;
    double DivNo = 0;
    bool DivChildren = false;
    TOjbLinks Links = TOjbLinks::PerLine; // OjbsLinksFor the database's engine
};

// The currency of the detailed list's converted columns.
struct TOjbCurrency
{
    double CurNo = 0;      // chosen in the register
    double BaseCurNo = 0;  // PRE_BASE_CUR_NO: multiplied by OJB_CUR_RATE
    double UsdCurNo = 101; // multiplied by OJB_CUR_RATE and divided by OJB_USD_RATE
    QString Denote;        // CURNAME
};

// A page's sort: the column its title names and the direction text (" DESC", " ASC" or empty).
struct TOjbSort
{
    QString Column;
    QString Dir;
    // The next direction of a title click: " DESC" first, then " ASC" and " DESC" in turn.
    void Toggle(const QString& column);
};

struct TOjbsSql
{
    QString Sql; // the order clause on its last line
    QVariantMap Params;
};

enum class TOjbPage { Services, Groups, Specialists, Clients, Detail };

// Whether the course (ORDERS) takes part in the detailed list.
bool OjbsNeedsCourse(const TOjbsFilter& f);

// "Детальный перечень": the line with its names and codes, CALC_TOT_PRC, CALC_TOT_PRK, the
// converted CALC_JOBPRC_CUR, CALC_TOTPRC_CUR, CALC_TOTPRK_CUR, CURNAME and CalcCheck; the client
// and the four specialists as PER_FULL_NAME, PER_FULL_NAME_1 .. PER_FULL_NAME_4.
TOjbsSql BuildOjbsDetailSql(const TOjbsFilter& f, const TOjbCurrency& cur, const TOjbSort& sort);
// The detailed list's rows as its totals read them: OJB_JOB_QNT, CALC_TOTPRC_CUR and
// CALC_TOTPRK_CUR of the same lines, without the names and in no order (see ListTotals).
TOjbsSql BuildOjbsDetailTotalRowsSql(const TOjbsFilter& f, const TOjbCurrency& cur);
// The key-only driver of the detailed list read in pages (TQuery::SetPageDriver): OJB_NO of the
// same lines in the same order, with the list's parameters; empty when the order needs a name.
QString BuildOjbsDetailDriverSql(const TOjbsFilter& f, const TOjbSort& sort);
// "Сводка по услугам": OJB_JOB_NO, JOB_NAME, JOB_DENOTE, JOB_UET, SUM_QNT, SUM_PRC, SUM_PRK,
// SumUET (JOB_UET times the quantity), DIA_CODE (empty without the breakdown).
TOjbsSql BuildOjbsServiceSql(const TOjbsFilter& f, bool byDiagnoses, const TOjbSort& sort);
// "Сводка по группам": JLI_NO, JLI_CODE, JLI_NAME, SUM_UET, SUM_QNT, SUM_PRC, SUM_PRK.
TOjbsSql BuildOjbsGroupSql(const TOjbsFilter& f, const TOjbSort& sort);
// "Сводка по специалистам" of role 1..4: PER_NO, PER_FULL_NAME, PER_STAFF_TARIF, SUM_UET,
// SUM_QNT, SUM_PRC, SUM_PRK, Salary.
TOjbsSql BuildOjbsSpecialistSql(const TOjbsFilter& f, int role, const TOjbSort& sort);
// "Сводка по клиентам": PER_NO, PER_FULL_NAME, ORG_NAME, SUM_UET, SUM_QNT, SUM_PRC, SUM_PRK.
TOjbsSql BuildOjbsClientSql(const TOjbsFilter& f, const TOjbSort& sort);

// The order clause a page's sort gives (empty column: the page's default), or empty when the
// column is not one the page sorts by (computed in the window).
QString OjbsOrderOf(TOjbPage page, const TOjbSort& sort, bool byDiagnoses = false);
QString OjbsDefaultSort(TOjbPage page);

// The totals of a page in the order of its status panels 1..n ("Итого:" is panel 0).
struct TOjbTotals
{
    double Qnt = 0, Sum = 0, SumKo = 0, Uet = 0;
};
QStringList OjbsStatusTexts(TOjbPage page, const TOjbTotals& t, const QString& denote = {});
// The fields each page sums, in the order of TOjbTotals (the detailed list has no labour units).
QStringList OjbsTotalFields(TOjbPage page);
// The header of a page's list: "Услуги и товары - детальный перечень - 12" and the like.
QString OjbsHeader(TOjbPage page, const TOjbsFilter& f, int rows);
