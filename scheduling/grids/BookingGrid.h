#pragma once

// The machinery both booking grids share, without widgets: the time columns built from the
// settings, the column of a time and the time range of a cell, the tagged text each cell holds
// and the parsers that read and edit it, reserve marks, continuation cells, the colour of a visit,
// the label of its client and the off-hours marks.
//
// A grid with N time columns has column 0 (the row header), columns 1..N (the slots) and column
// N+1 (the row header again); row 0 holds the column headers "hh:mm", rows 1..R one row key each.
//
// A data cell is empty or, in this order: the visit labels (newest first, older ones after "/";
// "->" before a label that continues a visit of an earlier column), 36 spaces, the visit numbers
// "[key]" newest first, one space and what the cell held before its first visit (an off-hours mark
// "(*)" or "(status)", a reserve mark, or nothing), reserve marks " (5R<key>R)" (6R, 7R), one tag
// group per visit placed ("J<job>J" "K<room>K" "D<specialist>D" "V<course code>V"
// "S<status colour>S" "C<visit colour>C", written "X<" value ">X"), and " Cut" while the visit
// is held for moving.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <vector>

// Tolerances of a start and of a finish (0.0001 day, 8.64 seconds).
constexpr double StartTolerance = 0.0001;
constexpr double FinishTolerance = -0.0001;
// The slot of Manual columns' last column when the setting gives none.
constexpr int DefaultSlotMinutes = 40;
inline const QString CellSpacer = QString(36, QLatin1Char(' '));

struct TGridColumns
{
    enum TMode { None, Auto, Manual } Mode = None;
    QStringList Headers; // column k is Headers[k - 1]
    QString DayStartText;
    QString DayEndText;
    QTime DayStart;
    QTime DayEnd;
    int SlotMinutes = 0; // Auto only
    int SlotCount() const { return int(Headers.size()); }
};

// From `start` to `end` by `slotMinutes`: as many whole slots as fit; no columns for a slot of 0.
TGridColumns BuildAutoColumns(const QString& start, const QString& end, int slotMinutes);
// A comma list of times: every text before a comma is a column. The day ends at the text after
// the last comma when that is a time, else at the last column plus `slotMinutes` (40 when 0), so
// that the last column is never empty.
TGridColumns BuildManualColumns(const QString& list, int slotMinutes);
// The choice of the settings: a division's list, else the user division's list when the slot is
// 0, else Auto columns; `current` stays when the slot is 0 and there is no list.
TGridColumns ChooseColumns(const TGridColumns& current, const QString& filterDivList,
                           const QString& userDivList, const QString& start, const QString& end,
                           int slotMinutes);

// The column of a time, 0 when the columns are not built. `refDate` is the grid's date (day
// grid) or the date of `t` (days grid); `toleranceDays` StartTolerance or FinishTolerance. May be
// below 1 or above N.
int ColumnOfTime(const TGridColumns& columns, const QDateTime& t, double toleranceDays,
                 const QDate& refDate);
// The time range of column k on the date. False (and nothing set) outside 1..N or for a range
// of zero length, which is never booked.
bool CellTimeRange(const TGridColumns& columns, int column, const QDate& date, QDateTime& start,
                   QDateTime& end);

// The columns a visit takes: first..last, both within 1..N; none (first 0) when its start lies
// outside the columns.
struct TVisitSpan
{
    int First = 0;
    int Last = 0;
};
TVisitSpan VisitColumns(const TGridColumns& columns, const QDateTime& start,
                        const QDateTime& finish, const QDate& refDate);

// What a cell shows of a visit besides its label and key.
struct TVisitCellInfo
{
    QString Job;
    QString RoomCode;
    QString DocName;
    QString VisOrd;
    qint64 StatusColour = 0;
    qint64 RoomColour = 0;
};

// --- the cell text ---------------------------------------------------------------------------
// The reserve kind of a label ('5', '6', '7') or 0.
char ReserveOfLabel(const QString& label);
// A visit put into a cell's text; `colour` goes into its tag group.
QString PutVisitInCellText(const QString& old, bool continuation, const QString& key,
                           const QString& label, const TVisitCellInfo& info, qint64 colour);
QString TagGroup(const TVisitCellInfo& info, qint64 colour);
// The newest visit's key, 0 when none.
double CellVisitNo(const QString& cell);
// The key of the last reserve mark found (5R, 6R, 7R in that order), 0 when none.
double CellReserveNo(const QString& cell);
QString RemoveVisitFromCellText(const QString& cell);
QString RemoveReserveFromCellText(const QString& cell);
QString ClearCutMarkText(const QString& cell);

// The label of a visit's client: "# " + pseudonym for a pre-booking (client 10); else by mode:
// the surname word gives the last name, the card word the card number, "PIN" the key; any other
// mode no label.
QString PatientLabel(const QString& mode, double patNo, const QString& lastName,
                     const QString& cardNo, const QString& pseudonym,
                     const QString& surnameWord = QStringLiteral("Фамилия"),
                     const QString& cardWord = QStringLiteral("Медкарта"));

// The rainbow's index of the colour counter among `visits` loaded: counter × 255 / visits rounded
// half to even, modulo 256; 0 when no visit is loaded.
int RainbowIndex(int counter, int visits);

// The off-hours mark of a working-hours status: "(status)", or "(*)" for ordinary hours.
QString OffHoursMark(const QString& status);
// The fill of an off-hours cell by the four status texts (the day grid's messages 1841-1844, in
// the colours 172,255,172; 255,255,128; 187,221,255; 255,157,157): the last text found in the
// cell wins; 0 for none, which the grid draws in the button face colour. An empty text marks
// nothing.
qint64 OffHoursColour(const QString& cell, const QStringList& texts);

// One booking grid's cells and placement state.
class TBookingGrid
{
public:
    TGridColumns Columns;
    bool Rainbow = false;
    int ColorStep = 1;
    int ColorCounter = 0;
    int VisitCount = 0; // visits loaded

    // Clears the cells for `rows` data rows; the header row takes the column headers.
    void Reset(int rows);
    int RowCount() const { return int(FCells.size()) - 1; }
    int ColumnCount() const { return Columns.SlotCount() + 2; }
    QString Cell(int column, int row) const;
    void SetCell(int column, int row, const QString& text);

    // Puts a visit into a cell; outside the cells nothing happens. A first placement counts the
    // colour counter; the colour is the rainbow's or the room's.
    void PutVisitInCell(int column, int row, bool continuation, const QString& key,
                        const QString& label, const TVisitCellInfo& info);
    // Places a loaded visit on its row: the start column and, as continuations, the following
    // columns up to its finish. False when it is not placed.
    bool PlaceVisit(int row, const QDateTime& start, const QDateTime& finish, const QDate& refDate,
                    const QString& key, const QString& label, const TVisitCellInfo& info);
    // Marks every column before the entry's start and after its finish.
    void MarkOffHours(int row, const QDateTime& start, const QDateTime& finish,
                      const QString& status, const QDate& refDate);

private:
    std::vector<QStringList> FCells; // [row][column]
};
