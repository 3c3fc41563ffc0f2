#pragma once

// The division and book closures and the list filters that list windows build from the
// navigator: the closure rows of one node and their full rebuild, the division, book and
// checked-box conditions of a list's SQL, the presets of a window's division and room filters
// from the user's settings, and attaching the selected rows of a list to the current division.
//
// A filter is SQL text plus the values it binds; no value is ever written into the text. Column
// names are identifiers of the caller's own SQL and are checked as such.

#include <QString>
#include <QStringList>
#include <QVariantMap>

class QCheckBox;
class QLineEdit;
class QTableView;
class TQuery;

// --- the navigator's state that list windows read ---------------------------------------------
// The navigator keeps it current; the routines below read it at the moment they are called.
struct TNavigatorState
{
    bool ByDiv = false;  // "По подразделению"
    bool ByChild = true; // "(+)": with the sub-divisions
    bool ByCnt = false;  // "По проекту"
    double CurDivNo = 0;
    double CurDivParentNo = 0;
    QString CurDivCode;
    QString CurDivName;
    double CurCntNo = 0; // the current row of the projects list
    QString CurCntName;
    double ConLevel = 0; // the shown level of the projects list (0: the top)
    // The parent of a division being inserted (-1: none chosen).
    double NewDivParentNo = -1;
    // What the division editor hands back when it closes.
    double EditedDivNo = 0;
    QString EditedDivCode;
    QString EditedDivName;
    int EditedDivColor = 0;
};
TNavigatorState& NavigatorState();

// --- closure rows --------------------------------------------------------------------------------
// The parent of a division (0 when there is no row or no parent).
double GetParentDivNo(double divNo);
double GetParentPalNo(double palNo);
// The division of the first position a person holds, 0 when none.
double GetPersonDivNo(double perNo);

void InsertDivIndexRow(double master, double detail);
void InsertPalIndexRow(double master, double detail);
// Adds (D, D), (A, D) for every ancestor A and (0, D). The parent walk stops at the first value
// not above 0 and at a division already met (a damaged, circular chain).
void AddDivIndex(double divNo);
void AddPalIndex(double palNo);
// Empties the closure and adds the rows of every node, in key order, in one transaction.
void RebuildDivIndex();
void RebuildPalIndex();

// Whether `node` is `ancestor` itself or lies below it on the parent chain of the divisions
// (or of the books of operations, or of the projects).
bool IsDivInSubtree(double node, double ancestor);
bool IsConInSubtree(double node, double ancestor);

// --- list filters
// ---------------------------------------------------------------------------------- A piece of a
// list's SQL: what to add to the FROM clause, the condition lines and their values.
struct TSqlFilter
{
    QString Tables;    // ", DIVINDEX" or empty
    QStringList Lines; // "and (...)" lines
    QVariantMap Params;
    bool IsEmpty() const { return Tables.isEmpty() && Lines.isEmpty(); }
    // Appends the lines to a query and binds the values.
    void ApplyTo(TQuery& query) const;
    void ApplyTo(QStringList& lines, QVariantMap& params) const;
};

// By division: none when `byDiv` is clear; the division's own rows when `withChildren` is clear;
// the division with all its descendants through DIVINDEX when both are ticked (division 0: every
// indexed division).
TSqlFilter DivFilter(const QString& column, bool byDiv, double divNo, bool withChildren);
// The same from the navigator's boxes and current division.
TSqlFilter MainDivFilter(const QString& column);
// By book of operations, always a condition: the book alone, or with its sub-books through
// PALINDEX. `bookColumn` is the book column of the caller's link rows (PAIL_PAL_NO).
TSqlFilter PalFilter(bool withSubBooks, double palNo,
                     const QString& bookColumn = QStringLiteral("PAIL_PAL_NO"));
// "  and (column = value)" when the box is ticked.
TSqlFilter CheckedFilter(const QString& column, bool checked, const QVariant& value);

// The routines of the list windows, in the shape they call them.
void AddMainDivTable(QString& tables);
void AddMainDivFilter(TQuery& query, const QString& column);
void AddMainDivFilterList(QStringList& lines, QVariantMap& params, const QString& column);
void AddDivTable(QString& tables, bool byDiv, bool withChildren);
void AddDivFilter(TQuery& query, const QString& column, bool byDiv, double divNo,
                  bool withChildren);
void AddCheckedFilter(TQuery& query, const QString& column, bool checked, const QVariant& value);
void AddPalTable(QString& tables, bool withSubBooks);
void AddPalFilter(TQuery& query, bool withSubBooks, double palNo);

// --- presets of a window's division and room filters ------------------------------------------
// The user's settings they read (OPTIONS); FromSettings() takes them from the settings module.
struct TFilterOptions
{
    int DocByDiv = 0; // OPT_DOC_BY_DIV
    int JobByDiv = 0; // OPT_JOB_BY_DIV
    int JobByCab = 0; // OPT_JOB_BY_CAB
    double DivNo = 0; // OPT_DIV_NO
    double CabNo = 0; // OPT_CAB_NO
    static TFilterOptions FromSettings();
};
// Numbers are in/out (0: not given by the caller). Name edits may be null.
void InitDocDivFilter(double& divNo, QCheckBox* box, QLineEdit* divName,
                      const TFilterOptions& opt = TFilterOptions::FromSettings());
void InitJobDivCabFilter(double& divNo, double& cabNo, QCheckBox* divBox, QLineEdit* cabName,
                         QLineEdit* divName, QCheckBox* cabBox,
                         const TFilterOptions& opt = TFilterOptions::FromSettings());
void InitJobCabFilter(double& cabNo, QCheckBox* cabBox, QLineEdit* cabName,
                      const TFilterOptions& opt = TFilterOptions::FromSettings());
void InitJobDivFilter(double& divNo, QCheckBox* divBox, QLineEdit* divName,
                      const TFilterOptions& opt = TFilterOptions::FromSettings());

// --- attach to and detach from the current division ----------------------------------------------
// The selected rows of the grid (the current row alone when none is selected) get the
// navigator's current division (detach: 0) in `divColumn`, after a Yes to the question, in one
// transaction. True when rows were updated; the caller reopens its list. Attaching with no
// division chosen in the navigator says so and changes nothing.
bool AttachToDivision(QTableView* grid, TQuery& query, const QString& table,
                      const QString& keyColumn, const QString& divColumn);
bool DetachFromDivision(QTableView* grid, TQuery& query, const QString& table,
                        const QString& keyColumn, const QString& divColumn);
