#pragma once

// What the statistics windows read from SALSTA: the weeks lying wholly inside a period, of one
// pass ("+" ticked: the rows with everything; unticked: the rows without method 121), summed by
// registrar or specialist or listed week by week, and the grids' columns with their computed
// figures (empty where a divisor is 0).

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

class TDatabase;

struct TSlsPeriod
{
    QDate First;
    QDate Last;
    bool Hidden = false; // the rows of pass 121
};

using TSlsRow = QVariantMap;

// One column of a grid: a stored (or summed) field, or a figure computed from the row.
struct TSlsColumn
{
    QString Caption;
    QString Field;                                // empty on a computed column
    std::function<QVariant(const TSlsRow&)> Calc; // set on a computed column
    QVariant Value(const TSlsRow& row) const { return Calc ? Calc(row) : row.value(Field); }
};

// a / b × factor, or an empty value when b is 0 or empty.
QVariant SlsDiv(const QVariant& a, const QVariant& b, double factor = 1);

// The field a title click sorts by: empty for a computed column (which does not sort).
QString SlsSortField(const QList<TSlsColumn>& columns, int column);

// The registrars' sums (PER_NO, PER_FULL_NAME, SLS_POB, SLS_POR, SLS_TOB, SLS_PZA, SLS_PKO,
// SLS_PLE, SLS_VIS, SLS_PAT) ordered by `sortField` (one of these names; anything else sorts by
// name).
QList<TSlsRow> SlsOpesSummary(TDatabase* db, const TSlsPeriod& period, const QString& sortField);
// The enterprise's sums of the period (SLS_TLE, SLS_PKO, SLS_PKR, SLS_PLE and the four income
// sums), one row.
TSlsRow SlsDocsTotals(TDatabase* db, const TSlsPeriod& period);
// The specialists' sums (PER_NO, PER_FULL_NAME and the fields of the totals).
QList<TSlsRow> SlsDocsSummary(TDatabase* db, const TSlsPeriod& period, const QString& sortField);
// The weekly rows of a specialist (doc), a registrar (ope) or, with both 0, the enterprise.
QList<TSlsRow> SlsWeeks(TDatabase* db, const TSlsPeriod& period, qint64 doc, qint64 ope);

// The grids' columns.
QList<TSlsColumn> SlsOpesColumns();                        // registrars' summary
QList<TSlsColumn> SlsOpeWeekColumns();                     // a registrar's weeks
QList<TSlsColumn> SlsDocsColumns();                        // period totals and specialists' summary
QList<TSlsColumn> SlsRatingColumns(const TSlsRow& totals); // specialists' shares and ratings
QList<TSlsColumn> SlsDocWeekColumns();                     // a specialist's weeks
QList<TSlsColumn> SlsTotVisitColumns();                    // the enterprise's weeks: visits
QList<TSlsColumn> SlsTotIncomeColumns();                   // the enterprise's weeks: income

// The legend of the abbreviations.
QString SlsLegend();
