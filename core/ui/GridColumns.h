#pragma once

// Shows the named fields of a query's grid in the given order and hides the others; the first
// named field (the name column of a list) takes the width the others leave (nameWidth; 0 keeps its
// width), and the current cell moves into it. Call it after every reopen, since a reopen may
// change the field list.

#include <QStringList>

class QTableView;
class TQuery;

void ArrangeGridColumns(QTableView* grid, TQuery& query, const QStringList& fields,
                        int nameWidth = 260);

// The column a grid's current cell stays in when a row is made current: the one it is in while
// that column is shown, else the first column shown (a grid that hides or moves its first field
// is not scrolled sideways to it). -1 when no column is shown.
int CurrentCellColumn(const QTableView* view);

// The column of a grid that shows a field: the column whose title carries the field's name under
// Qt::UserRole (a model that lays out its own columns), else a query model's field. -1 when none
// shows it.
int GridFieldColumn(const QTableView* grid, const QString& field);

// Keeps one column of the grid widened to fill the grid (FitGridColumn over the display positions
// 0..lastColumn, -1: every column) each time the grid is resized or its rows are read again, so a
// name or a date is not cut, whichever model the grid is showing at the time. `field` names the
// column as GridFieldColumn finds it; a grid that gives the column a wider width of its own keeps
// at least `minimumWidth`, or with FitAtLeastContent as much as the column's title and the values
// in sight need (a detailed list wider than its window scrolls sideways rather than cut them).
constexpr int FitAtLeastContent = -1;
// What a column's title and the values in sight need.
int GridColumnContentWidth(const QTableView* grid, int column);
void KeepColumnFitted(QTableView* grid, const QString& field, int lastColumn = -1,
                      int minimumWidth = 0);

// The same with FitAtLeastContent, each other shown column first made as wide as its title and
// the values in sight need (at most `maximum` pixels): a list whose dates, numbers and sums show
// whole, the name taking what they leave, or the list scrolling sideways when they need more.
// The grid opens at its first column the first time it shows rows. The fitted column keeps at
// least `floor` pixels, also while the list is empty.
void KeepColumnsSizedAndFitted(QTableView* grid, const QString& field, int lastColumn, int maximum,
                               int floor = 0);

// The same for a grid of fixed columns (a table of its own cells): `column` is the model's column.
// The grid's last column no longer stretches, so that the fitted one keeps its width.
void KeepColumnFitted(QTableView* grid, int column, int lastColumn = -1, int minimumWidth = 0);

// Sets each shown column of the grid but `except` (a model column) as wide as its title and the
// values in sight need, at most `maximum` pixels: the short columns of a list (a code, a mark, a
// date) leave the room to the column fitted to the grid. Call it after the list is read again.
void SizeColumnsToContent(QTableView* grid, int except, int maximum);
