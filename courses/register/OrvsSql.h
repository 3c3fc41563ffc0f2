#pragma once

// The statements of the bills register as plain functions: the register's filters in, SQL text
// and its bound values out. Every key, number and date is a bound value; orders come from a fixed
// mapping of the grid's fields to real columns.

#include "core/db/Dialect.h"
#include "core/lib/Lib.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

#include <array>

// The register's specialist roles, in the order of its columns, filters and buttons:
// specialist 1 = ORD_DOC1_NO, 2 = ORD_DOC3_NO, 3 = ORD_DOC2_NO, 4 = ORD_DOC4_NO.
const std::array<const char*, 4>& OrvsDocColumns();

struct TOrvsFilters
{
    bool ByNo = false; // "ID:" (an integer; empty: no condition; any other text: no bill)
    QString NoText;
    bool ByPeriod = true; // "Выполненные с:" ... "по:", up to the "по:" date's midnight
    QDate DateS, DateF;
    bool ByPat = false; // "Клиент:"
    double PatNo = 0;
    bool ByOrg = false; // "Организация:"
    double OrgNo = 0;
    std::array<bool, 4> ByDoc{};   // "Специалист 1:" ... "Специалист 4:"
    std::array<double, 4> DocNo{}; // by role, see OrvsDocColumns()
    // "ФО:". No condition hides payment method 121 here: the register lists bills of every
    // method, and its "+" box only ticks "ФО:".
    bool ByPmt = false;
    double PmtNo = 0;
    bool NoDiv = false;  // "Без подразделения"
    bool Marked = false; // "%"
    TSqlFilter Div;      // the main window's division filter on ORD_DIV_NO
};

struct TOrvsSql
{
    QString Text;
    QVariantMap Params;
};

inline const QString OrvsDefaultOrder = QStringLiteral("ORD_STRT");
inline const QString OrvsNotesDefaultOrder = QStringLiteral("NOTE_DATE");

// Why the list is empty when "ID:" is ticked with a text that is no whole number; empty
// otherwise.
QString OrvsNotANumber(const TOrvsFilters& f);

// The rows of the bills list's first page: a screen of the grid and more; the rest is read as
// the grid scrolls, each page twice the last. The walk through the clients' names looks up as
// many clients as the page needs, so a short first page keeps it quick.
constexpr int OrvsFirstPageRows = 100;

// The bills list; `order` is a clause from OrvsOrderOf (or the default) with its direction. A
// person's name sorts by the list's column of it (with ties by the key in the same direction as
// a list read in pages orders them). The client's name with no condition that narrows the bills
// (a period of a month or more does not) is walked from the clients' name index (bills without a
// client where the empty name sorts), in the form the engine of `dialect` reads at once; the form
// of SQLite means the same on both.
TOrvsSql BuildOrvsListSql(const TOrvsFilters& f, const QString& order = OrvsDefaultOrder,
                          const TDialect& dialect = TDialect(TEngine::SQLite));
// The list's key-only driver (TQuery::SetPageDriver) for an order the list sorts: its keys in
// the list's order, with the joins that choose the rows and the one the order needs alone, so
// that the engine sorts keys, not rows, and the names are read for a page's rows only; no text
// for the default order (read from the date index) and for the walk through the clients' names.
// `dialect` chooses how a person's name is sorted.
TOrvsSql BuildOrvsDriverSql(const TOrvsFilters& f, const QString& order,
                            const TDialect& dialect = TDialect(TEngine::SQLite));
// The order a title click on a field of the bills grid gives: a person column by the name of the
// person in that role, "%" by ORD_MOVE; empty for a field the list does not sort by.
QString OrvsOrderOf(const QString& field);

// The service lines of a bill (nothing for bill 0).
TOrvsSql BuildOrvsJobsSql(double ordNo);
// The material lines of a bill, or of one service line when `byJob` is set and `ojbNo` is not 0.
TOrvsSql BuildOrvsStfsSql(double ordNo, bool byJob, double ojbNo);
// The card entries: of the bill when `byOrd` is set and the bill is not 0, else of the period;
// then the client, specialist 1 and organisation (of the entry's client) filters.
TOrvsSql BuildOrvsNotesSql(const TOrvsFilters& f, bool byOrd, double ordNo,
                           const QString& order = OrvsNotesDefaultOrder);
// "По услуге: <name>, код <code>" while ticked, "По услуге" otherwise.
QString OrvsByJobCaption(bool ticked, const QString& jobName, const QString& jobDenote);
// The "%" column: "-" for 0 or empty, "%" for 1, empty otherwise.
QString OrvsMoveMark(const QVariant& move);

// The four sums of the status bar, in the order of its panels 2 to 5.
const QStringList& OrvsSumFields();
QString OrvsSumText(int panel, double value); // panel 0..3
