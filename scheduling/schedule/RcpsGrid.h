#pragma once

// The work schedule without widgets: the working-hours entries of a period as a grid of
// specialists (one row per specialist and room, in the order of the list) by days, with a side
// column of each row's hours, hourly rate and pay; the writes made directly on the cells (the
// brush, one-click delete, the week copied and pasted); the printed week and month as text lines
// and the timesheet workbook. Cells are texts of tagged fields ("X<" value ">X").
//
// Every write refuses a user holding right 100004 (the schedule read-only) before anything is
// written; every value is bound.

#include "core/lib/Lib.h"
#include "scheduling/register/VissSql.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

class TDatabase;
class TRcpsDM;

constexpr int RcpsReadOnlyRight = 100004;

// The sort of the rows: "По подразделению", "По имени", "По кабинету".
enum class TRcpsSort { ByDivision, ByName, ByRoom };

struct TRcpsState
{
    QDate First;
    int Days = 14;
    bool OnlyStaff = false; // "Только штатные"
    bool ByCab = false;     // "По кабинету:" (the room of the staffing row)
    double CabNo = 0;
    TRcpsSort Sort = TRcpsSort::ByDivision;
    bool HoursMinutes = false; // "8 ч 30 м" (else "8:30")
    TSqlFilter Div;            // the main window's division filter on PRP_DIV_NO
};

TVissSql RcpsListSql(const TRcpsState& state);

// The tagged field of a cell, empty when missing.
QString RcpsTag(const QString& cell, char letter);
// A day's title: "dd.mm ddd", with " *" on Saturdays and Sundays.
QString RcpsDayTitle(const QDate& date);
// A length in days as "hh:nn" or "hh ч nn м".
QString RcpsDuration(double days, bool hoursMinutes);
// The text of a day cell.
QString RcpsDayCell(const QDateTime& start, const QDateTime& finish, const QString& status,
                    const QString& roomCode, double rcpNo, bool hoursMinutes);

class TRcpsBook
{
public:
    explicit TRcpsBook(TDatabase* db);

    TDatabase* Database() const { return FDb; }
    TRcpsState State;

    // Row 0 is the title row; columns 0 (label), 1 (name) and 2..N+1 the days.
    std::vector<QStringList> Cells;
    QStringList Side;            // the side column, one text per row
    std::vector<double> RowDocs; // the specialist of each row (0 for the title row)
    int ColumnCount() const { return State.Days + 2; }
    int RowCount() const { return int(Cells.size()); }
    QString Cell(int col, int row) const;
    QDate DayOfColumn(int col) const { return State.First.addDays(col - 2); }
    // The column of a start (integer part of the days from the first day + 2).
    int DayColumn(const QDateTime& start) const;
    double CellReceptionNo(int col, int row) const;

    void Refresh(); // the query and both grids

    // The brush: a new entry in an empty cell or the cell's entry rewritten, from the entries
    // module's template; refused without a template room. The busy question is asked first.
    bool InsertReceptionAtCell(int col, int row, TRcpsDM& dm);
    bool UpdateReceptionAtCell(int col, int row, TRcpsDM& dm);
    bool DeleteReceptionAtCell(int col, int row);

    // The copy buffer: the days and the entries of the selected cells.
    QDate CopyFirst, CopyLast;
    std::vector<double> CopyKeys;
    void CopyRange(int left, int top, int right, int bottom);
    // Onto the days from `target`: in one transaction the copied entries are read, the target
    // days' entries of the copied specialists and rooms are deleted, and the copies are inserted
    // moved by whole days. False when refused or on a database error (nothing changed).
    bool Paste(const QDate& target);

    // The printed schedule as text lines, one per row (the title row included): the row's first
    // field in 18 characters, then per day 15 characters (week, seven days from the first) or 2
    // (month, every day shown).
    QStringList WeekLines() const;
    QStringList MonthLines() const;

    // The timesheet workbook: the period line at row 5, titles at row 7, one row per grid row from
    // row 9; rows above 5 copied (values) from `templateFile` when it exists.
    bool WriteTimesheet(const QString& fileName, const QString& templateFile,
                        QString* error = nullptr) const;

private:
    bool WriteCell(int col, int row, TRcpsDM& dm, double rcpNo);
    TDatabase* FDb;
};
