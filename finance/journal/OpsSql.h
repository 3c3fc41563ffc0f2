#pragma once

// The statements of the journal of charges and payments, built from the window's filter state
// alone: every value is bound, sort clauses come from a list of known columns, and currencies are
// told by key. The window opens what these return; tests and benchmarks run them directly.

#include "core/db/Dialect.h"
#include "core/lib/Lib.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

#include <optional>

// One filter of the panel: its box and the key beside it (no key: the name field is empty).
struct TOpsKeyFilter
{
    bool On = false;
    std::optional<double> No;
    bool Applies() const { return On && No.has_value(); }
};

struct TOpsFilter
{
    bool ByPeriod = false;
    QDate From, To; // both needed for the period to apply
    TOpsKeyFilter Cab, Per, Org;
    TOpsKeyFilter Sp[4]; // specialists 1..4: PSA_DOC_NO, PSA_MED_NO, PSA_ME3_NO, PSA_ME4_NO
    TOpsKeyFilter Pmt{false, 0.0}; // "ФО:" filters on 0 until a form is chosen
    bool Unattached = false; // "Не прикрепленные к подразделению"
    bool WithHidden = false; // "+": payment method 121 shown
    bool MovedOnly = false;  // "%"
    bool ByBook = false;     // "По книге (статье)"
    double BookNo = 0;
    bool WithSubBooks = false; // "(...)"
    // The book holds many operations (BookHoldsMany): the list walks its own order and asks the
    // book about each operation, which gives the first rows at once; a small book is read first
    // and drives the list.
    bool ManyInBook = false;
    TSqlFilter Div; // the main window's division filter on PSA_DIV_NO
};

// The detailed list's sub-pages.
enum class TOpsPage { Income, Expense, Both };
// The persons summary's grouping: specialists 1..4 or clients.
enum class TOpsGroup { Sp1, Sp2, Sp3, Sp4, Client };

struct TOpsCurrencies
{
    double UnifyCurNo = 0; // the detailed list's unifying currency
    double BaseCurNo = 0;  // PRE_BASE_CUR_NO: products without division
    double UsdCurNo = 101; // divided by PSA_USD_RATE
};

struct TOpsSort
{
    QString Column; // a column title's sort column; anything unknown gives the list's default
    bool Desc = false;
};

struct TOpsSql
{
    QString Sql; // the order clause on its last line
    QVariantMap Params;
};

// The conditions every list shares: deposits out, then the panel's filters in its order (book
// and division aside). The period runs from the start day 00:00 to the day after the end.
TOpsSql OpsConditions(const TOpsFilter& f);

// "Детальный перечень": the operations with their currencies, client, organisation and payment
// form names,
// the four computed columns in the unifying currency (KRE_CALC, DEB_CALC, KRE_CALR, DEB_CALR),
// CalcCheck and CalcMove. Filtered by a book, the division filter is left out.
TOpsSql BuildOpsSql(const TDialect& dialect, const TOpsFilter& f, TOpsPage page,
                    const TOpsCurrencies& cur, const TOpsSort& sort = {});
// "Сводка по персонам": PER_NO, PER_FULL_NAME, PER_STAFF_TARIF, SUMKRE, SUMKRE1, SUMDEB, SUMDEB1,
// SALARY, SALARY1 per grouping person.
TOpsSql BuildSvoSql(const TDialect& dialect, const TOpsFilter& f, TOpsGroup group,
                    const TOpsSort& sort = {});
// The summaries are read whole (their totals need every row): this many rows at once, so that
// the grouping runs once rather than once a page.
constexpr int OpsSummaryPageRows = 32768;
// The detailed lists ask the server for the rows a screen shows first, as a first page, and for
// more as the grid scrolls. A first page much larger than a screen makes PostgreSQL plan a walk
// of a large book's operations in parallel, and starting the workers costs far more than the
// walk itself.
constexpr int OpsFirstPageRows = 100;
// "Сводка по дням": PSA_DAY and the four sums, DIFF1 = SUMDEB1 - SUMKRE1.
TOpsSql BuildSvdSql(const TDialect& dialect, const TOpsFilter& f, const TOpsSort& sort = {});

// The sort column a title asks for, from the list of known ones ("" for an unknown one).
QString OpsSortColumn(const QString& column);

// The persons summary's sum filter, a client-side filter text: the rouble columns when the sum
// currency is the calculation currency (PRE_CALC_CUR_NO), the dollar columns otherwise; empty
// when neither box is ticked.
struct TOpsSumFilter
{
    bool ByKre = false, ByDeb = false;
    double KreLow = 0, KreHigh = 100, DebLow = 0, DebHigh = 100;
    double CurNo = 0;
};
QString OpsSumFilterText(const TOpsSumFilter& s, double calcCurNo);

// The detailed list's totals fields of a sub-page ("Доходы": KRE_CALC, DEB_CALC; "Расходы":
// KRE_CALR, DEB_CALR) and the status texts made of them.
QStringList OpsTotalFields(TOpsPage page);
QStringList OpsStatusTexts(TOpsPage page, double charged, double paid);
