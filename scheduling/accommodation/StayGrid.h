#pragma once

// The accommodation grid without its window: rooms by days, each day cell holding the list of
// stays that cover the day. The stays are read by one window query (a stay is read when one of its
// six dates lies on or after the first day and one before the end), each stay gives up to two
// strips by the state rule (a repair or unavailable strip over the request range, and a
// stay, booking or request strip under the resident's name), and each strip is written into the
// cells of its range that lie inside the window. A cell keeps any number of stays; its tagged
// text is only its rendering.

#include "scheduling/accommodation/StayState.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDate>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariantMap>

#include <vector>

class TDatabase;
class TDialect;
class TQuery;

// One stay of the window query.
struct TStayRow
{
    double VisNo = 0;
    double CabNo = 0;
    double PatNo = 0;
    QString PatName; // PER_FULL_NAME
    QString CabCode;
    int Obr = 0, Zap = 0, Ord = 0, Kon = 0;
    QDate RS, RF, PS, PF, FS, FF;
    static TStayRow Read(TQuery& q);
};

// A strip of a cell: one stay in one state.
struct TStayStrip
{
    double VisNo = 0;
    QString Label;
    TStaySlot Slot = TStaySlot::Request;
    QColor Colour;
    bool operator==(const TStayStrip&) const = default;
};
using TStayCell = std::vector<TStayStrip>;

// What the state rule draws of a stay: the strip and its first and last day.
struct TStayRange
{
    TStayStrip Strip;
    QDate First, Last;
};
std::vector<TStayRange> StayRanges(const TStayRow& row);

// The window's filters; a key of 0 means no filter.
struct TStayWindow
{
    QDate First;
    int Days = 12;
    double FloorNo = 0;
    double DivNo = 0;
    QDate End() const { return First.addDays(Days); }
};

struct TStaySql
{
    QString Text;
    QVariantMap Params;
};
// The stays of the window (THcpsForm.LoadStays), in room code order. Every stay is read,
// payment method 121 included: a room must never look free to a user without right 100000.
// Nothing of a stay's method or sums is shown by the grid's cells or the list's columns.
TStaySql StaysSql(const TStayWindow& w);
// The rooms of type 3 (THcpsForm.LoadRooms), in code order.
TStaySql RoomsSql(const TStayWindow& w);
// The latest and the earliest of a stay's six dates; an empty date counts for neither, and a stay
// without any date has neither. The stays' indexes of the schema (IND_VIS_STAY_LAST,
// IND_VIS_STAY_SPAN, schema/ProgramIndexes.cpp) hold them in this very form.
QString StayLastDateExpr(const TDialect& d);
QString StayFirstDateExpr(const TDialect& d);

// The column of a day: 1 for the first day of the window.
int ColumnOfDay(const QDate& day, const QDate& first);
// The tagged text of a cell: "{n}" and, per stay k, " k<label>kC<colour>CkV<visit>Vk"; empty for
// an empty cell. The colour is the stored number (red + green·256 + blue·65536).
QString AccommodationCellText(const TStayCell& cell);
// The header of a room row: code, 23 blanks and the tags of key, colour and price.
QString RoomHeaderText(const QString& code, double cabNo, qint64 colour, const QString& price);
// The header of a day column: "dd.MM ddd", with " *" on Saturdays and Sundays.
QString DayHeaderText(const QDate& day);

// The grid's rooms and cells.
struct TStayGridRoom
{
    double CabNo = 0;
    QString Code;
    QString Name;
    QColor Colour; // invalid: the window colour
    QString Price; // CAB_PRC_SPR
};

class TStayGrid
{
public:
    void Reset(const QDate& first, int days);
    // A row for the room unless it has one; returns its row.
    int AddRoom(const TStayGridRoom& room);
    int RowOfRoom(double cabNo) const;
    // Writes the stay's strips into its row's cells inside the window.
    void PutStay(int row, const TStayRow& stay);
    void PutStripInCells(int row, const TStayStrip& strip, const QDate& first, const QDate& last);

    // Both fills: every room of `rooms` (free rooms shown), or a row per room of the stays.
    void FillAllRooms(const std::vector<TStayGridRoom>& rooms, const std::vector<TStayRow>& stays);
    void FillOccupiedRooms(const std::vector<TStayGridRoom>& stayRooms,
                           const std::vector<TStayRow>& stays);

    int RowCount() const { return int(FRooms.size()); }
    int Days() const { return FDays; }
    QDate First() const { return FFirst; }
    const TStayGridRoom& Room(int row) const { return FRooms[size_t(row)]; }
    // Cells by row and column 1..Days.
    const TStayCell& Cell(int row, int column) const;
    // The first stay of a cell, 0 when it is empty or out of the grid.
    double CellVisitNo(int row, int column) const;

private:
    QDate FFirst;
    int FDays = 0;
    std::vector<TStayGridRoom> FRooms;
    std::vector<std::vector<TStayCell>> FCells;
};

// The window's refresh without its widgets: the stays of the window into `stays` (the list's
// query, left open) and the grid filled from them, with every room of type 3 when `freeRooms`.
TStayGrid LoadStayGrid(TQuery& stays, const TStayWindow& w, bool freeRooms);

// The grid's model: column 0 the rooms, columns 1..N the days.
class TStayGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum { StripsRole = Qt::UserRole + 1, RoomRole };
    explicit TStayGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void SetGrid(TStayGrid grid);
    const TStayGrid& Grid() const { return FGrid; }
    QString Corner;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    TStayGrid FGrid;
};

// Draws a room header (its colour, the code in bold, the price in red) and a day cell as one strip
// per stay with its name, framed in red. Strips narrow to fit when a cell holds many stays.
class TStayCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The strip height for a cell: 15 pixels (at the default font), less when n strips would
    // not fit into the height.
    static int StripHeight(int cellHeight, int strips, int fontHeight);
    // The width the room headers of the grid take in the grid's font: the widest of the codes
    // (in bold) and the prices, with the margins they are drawn with.
    static int RoomColumnWidth(const TStayGrid& grid, const QFont& font);
};
