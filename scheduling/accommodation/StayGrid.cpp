/*
 * Reads the stays of a window of days and lays them out as rooms by days for a table view.
 * LoadStayGrid runs the statement from StaysSql, copies the records into plain rows and passes
 * them to TStayGrid, where StayRanges turns a stay into coloured strips that land in the day
 * cells. TStayGridModel then owns the grid and serves it to the view, and TStayCellDelegate paints
 * the strips through a pointer into that grid. Column 0 is the room and the days start at column
 * 1. Reset must come before rooms are added, because it fixes how many cells a row gets.
 */
#include "scheduling/accommodation/StayGrid.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Dialect.h"
#include "core/db/Query.h"
#include "core/ui/BaseLibWindows.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QStringList>

#include <algorithm>

namespace {

// An empty date comes back as an invalid QDate, which PutStripInCells treats as an open start or a
// missing end.
QDate DayOf(TQuery& q, const char* field)
{
    const TField f = q.FieldByName(QLatin1String(field));
    return f.IsNull() ? QDate() : f.AsDate();
}

// No colour and black both end up as 0 here. LoadStayGrid reads 0 the other way, as no colour.
qint64 ColourNumber(const QColor& c)
{
    return c.isValid() ? qint64(MakeColor(c.red(), c.green(), c.blue())) : 0;
}

// Cell returns a reference, so positions outside the grid need an object that outlives the call.
const TStayCell EmptyCell;

} // namespace

// Reads the record the query stands on and leaves the cursor alone. The fields are found by name,
// so a statement used with it must deliver all of these names, including the PER_FULL_NAME and
// CAB_CODE that StaysSql adds to the columns of VISITS.
TStayRow TStayRow::Read(TQuery& q)
{
    TStayRow r;
    r.VisNo = q.FieldByName(QStringLiteral("VIS_NO")).AsFloat();
    r.CabNo = q.FieldByName(QStringLiteral("VIS_CAB_NO")).AsFloat();
    r.PatNo = q.FieldByName(QStringLiteral("VIS_PAT_NO")).AsFloat();
    r.PatName = q.FieldByName(QStringLiteral("PER_FULL_NAME")).AsString();
    r.CabCode = q.FieldByName(QStringLiteral("CAB_CODE")).AsString();
    r.Obr = q.FieldByName(QStringLiteral("VIS_OBR")).AsInteger();
    r.Zap = q.FieldByName(QStringLiteral("VIS_ZAP")).AsInteger();
    r.Ord = q.FieldByName(QStringLiteral("VIS_ORD")).AsInteger();
    r.Kon = q.FieldByName(QStringLiteral("VIS_KON")).AsInteger();
    r.RS = DayOf(q, "VIS_DATE_RS");
    r.RF = DayOf(q, "VIS_DATE_RF");
    r.PS = DayOf(q, "VIS_DATE_PS");
    r.PF = DayOf(q, "VIS_DATE_PF");
    r.FS = DayOf(q, "VIS_DATE_FS");
    r.FF = DayOf(q, "VIS_DATE_FF");
    return r;
}

// Gives none, one or two ranges. Kon is tested apart from the Ord, Zap, Obr chain, in which the
// first positive flag wins. With Kon = 1, Zap = 1 and Ord = 0 the result is a repair over RS to RF
// followed by a booking over PS to PF. The order counts: it becomes the order of the strips in a
// cell, and CellVisitNo takes the first.
std::vector<TStayRange> StayRanges(const TStayRow& s)
{
    std::vector<TStayRange> out;
    const auto add = [&](TStaySlot slot, const QString& label, const QDate& first,
                         const QDate& last) {
        out.push_back({{s.VisNo, label, slot, StayStateColor(slot)}, first, last});
    };
    if (s.Kon == 1)
        add(TStaySlot::Repair, StayStateWord(TStaySlot::Repair), s.RS, s.RF);
    else if (s.Kon == 2)
        add(TStaySlot::Unavailable, StayStateWord(TStaySlot::Unavailable), s.RS, s.RF);
    // A checked-out stay is drawn over its stay range in the stay colour.
    if (s.Ord > 0)
        add(TStaySlot::Stay, s.PatName, s.FS, s.FF);
    else if (s.Zap > 0)
        add(TStaySlot::Booking, s.PatName, s.PS, s.PF);
    else if (s.Obr > 0)
        add(TStaySlot::Request, s.PatName, s.RS, s.RF);
    return out;
}

// --- queries ------------------------------------------------------------------------------------

namespace {

// Appends further "and" conditions, so it has to be called after the where clause and before
// "order by". A number of 0 means no filter, and then neither the text nor the parameter is added.
void AddPlaceFilters(TStaySql& sql, const TStayWindow& w)
{
    if (w.FloorNo != 0) {
        sql.Text += QStringLiteral("and (CAB_CAB_NO = :FloorNo)\n");
        sql.Params[QStringLiteral("FloorNo")] = w.FloorNo;
    }
    if (w.DivNo != 0) {
        // A room linked to the division by several DIVCAB records still comes out once with
        // exists; a join would repeat it and its stays.
        sql.Text += QStringLiteral("and exists (select 1 from DIVCAB where (DCA_CAB_NO = CAB_NO) "
                                   "and (DCA_DIV_NO = :DivNo))\n");
        sql.Params[QStringLiteral("DivNo")] = w.DivNo;
    }
}

} // namespace

// An empty date makes its comparison unknown, so it cannot keep a stay in the result. A stay
// passes when some filled date is on or after First and some filled date, perhaps the same one, is
// before End. A stay that starts before the window and finishes after it therefore passes, while
// one with no dates at all does not.
TStaySql StaysSql(const TStayWindow& w)
{
    TStaySql sql;
    // The client's name is looked up for each stay of the window alone: as a join, PostgreSQL
    // (which cannot estimate the window's condition) reads every client into a hash for a few
    // hundred stays. A stay whose client is gone stays out, as with the join.
    sql.Text = QStringLiteral(
        "select V.*, (select PER_FULL_NAME from PERSONS where PER_NO = VIS_PAT_NO) as "
        "PER_FULL_NAME, CAB_CODE, CAB_NAME, CAB_COLOR, CAB_PRC_SPR\n"
        "from VISITS V\n"
        "join CABINETS on (VIS_CAB_NO = CAB_NO)\n"
        "where (VIS_VTY_NO = 105)\n"
        "and exists (select 1 from PERSONS where PER_NO = VIS_PAT_NO)\n"
        "and not ((VIS_DATE_RS < :First and VIS_DATE_RF < :First and VIS_DATE_PS < :First and "
        "VIS_DATE_PF < :First and VIS_DATE_FS < :First and VIS_DATE_FF < :First)\n"
        "  or (VIS_DATE_RS >= :End and VIS_DATE_RF >= :End and VIS_DATE_PS >= :End and "
        "VIS_DATE_PF >= :End and VIS_DATE_FS >= :End and VIS_DATE_FF >= :End))\n");
    sql.Params[QStringLiteral("First")] = QDateTime(w.First, QTime(0, 0));
    sql.Params[QStringLiteral("End")] = QDateTime(w.End(), QTime(0, 0));
    AddPlaceFilters(sql, w);
    // AddRoom relies on the stays of one room being adjacent. CAB_CODE alone would not ensure that
    // if two rooms shared a code, hence VIS_CAB_NO; VIS_NO then settles the order of strips within
    // a cell.
    sql.Text += QStringLiteral("order by CAB_CODE, VIS_CAB_NO, VIS_NO");
    return sql;
}

// LoadStayGrid reads these five columns by position, so their order must not change without
// changing it too. The sort by code and then number matches StaysSql, which keeps the rooms in the
// same sequence in both modes.
TStaySql RoomsSql(const TStayWindow& w)
{
    TStaySql sql;
    sql.Text = QStringLiteral("select CAB_NO, CAB_CODE, CAB_NAME, CAB_COLOR, CAB_PRC_SPR\n"
                              "from CABINETS\n"
                              "where (CAB_TYPE = 3)\n");
    AddPlaceFilters(sql, w);
    sql.Text += QStringLiteral("order by CAB_CODE, CAB_NO");
    return sql;
}

namespace {
// StaysSql spells out the same six columns in its window condition, so a change to this list has
// to be made there as well.
const char* const StayDates[] = {"VIS_DATE_RS", "VIS_DATE_RF", "VIS_DATE_PS",
                                 "VIS_DATE_PF", "VIS_DATE_FS", "VIS_DATE_FF"};

// PostgreSQL's greatest and least pass over empty values; SQLite's max and min of several values
// are empty when one is, so there an empty date stands as a text below (or above) every date.
QString StayDateBound(const TDialect& d, bool last)
{
    // When all six dates are empty, PostgreSQL yields null but SQLite yields the substitute text,
    // so the result is meant for comparing and sorting rather than for reading as a date.
    QStringList dates;
    for (const char* date : StayDates)
        dates << (d.Engine() == TEngine::PostgreSQL
                      ? QString::fromLatin1(date)
                      : QStringLiteral("coalesce(%1, '%2')")
                            .arg(QLatin1String(date), last ? QString() : QStringLiteral("9")));
    const char* fn =
        d.Engine() == TEngine::PostgreSQL ? (last ? "greatest" : "least") : (last ? "max" : "min");
    return QStringLiteral("%1(%2)").arg(QLatin1String(fn), dates.join(QStringLiteral(", ")));
}
} // namespace

QString StayLastDateExpr(const TDialect& d)
{
    return StayDateBound(d, true);
}

QString StayFirstDateExpr(const TDialect& d)
{
    return StayDateBound(d, false);
}

// --- texts --------------------------------------------------------------------------------------

int ColumnOfDay(const QDate& day, const QDate& first)
{
    // The added 1 skips the room column: with a window from 1 June, 3 June is 2 days on and gets
    // column 3. Days before the window give 0 or less, so callers clamp first.
    return int(first.daysTo(day)) + 1;
}

// Strips are numbered from 1 and the number is repeated around each part. One strip labelled A
// with colour 255 and visit 17 gives "{1} 1<A>1C<255>C1V<17>V1"; an empty cell gives an empty
// text.
QString AccommodationCellText(const TStayCell& cell)
{
    if (cell.empty())
        return QString();
    QString text = QStringLiteral("{%1}").arg(cell.size());
    for (size_t i = 0; i < cell.size(); ++i) {
        const QString k = QString::number(i + 1);
        const TStayStrip& s = cell[i];
        text += u' ' + k + u'<' + s.Label + u'>' + k + QStringLiteral("C<") +
                QString::number(ColourNumber(s.Colour)) + QStringLiteral(">C") + k +
                QStringLiteral("V<") + QString::number(qint64(s.VisNo)) + QStringLiteral(">V") + k;
    }
    return text;
}

// Code 12, room 5, colour 0 and price 900 give "12", 24 spaces, then "N<5>N 1C<0>C1 P<900>P".
QString RoomHeaderText(const QString& code, double cabNo, qint64 colour, const QString& price)
{
    return code + QString(23, u' ') + QStringLiteral(" N<") + QString::number(qint64(cabNo)) +
           QStringLiteral(">N 1C<") + QString::number(colour) + QStringLiteral(">C1 P<") + price +
           QStringLiteral(">P");
}

// The day name is Russian whatever the system locale is. Qt counts Monday as 1, so 6 and 7 are the
// weekend and get the star.
QString DayHeaderText(const QDate& day)
{
    const QLocale locale(QLocale::Russian);
    QString text = day.toString(QStringLiteral("dd.MM ")) +
                   locale.dayName(day.dayOfWeek(), QLocale::ShortFormat);
    if (day.dayOfWeek() >= 6)
        text += QStringLiteral(" *");
    return text;
}

// --- the grid -----------------------------------------------------------------------------------

void TStayGrid::Reset(const QDate& first, int days)
{
    FFirst = first;
    // Zero or a negative count becomes one day, so the last day of the window cannot fall before
    // the first.
    FDays = std::max(days, 1);
    FRooms.clear();
    FCells.clear();
}

// Exact comparison of doubles works here because both sides are keys read from the database, not
// computed values. The -1 for an unlisted room is passed on to PutStripInCells, which ignores it.
int TStayGrid::RowOfRoom(double cabNo) const
{
    for (size_t i = 0; i < FRooms.size(); ++i)
        if (FRooms[i].CabNo == cabNo)
            return int(i);
    return -1;
}

int TStayGrid::AddRoom(const TStayGridRoom& room)
{
    // Compares with the last room alone, so rooms 5, 5, 7 give rows 0, 0, 1, but 5, 7, 5 would
    // give three rows. Input must be grouped by room.
    if (!FRooms.empty() && FRooms.back().CabNo == room.CabNo)
        return int(FRooms.size()) - 1;
    // FRooms and FCells run in parallel: the same index is the same row in both, so they must grow
    // together.
    FRooms.push_back(room);
    FCells.emplace_back(size_t(FDays));
    return int(FRooms.size()) - 1;
}

// Both ends of the range are inclusive. In a window of 1 to 7 June, a range from 30 May to 3 June
// is cut to 1 to 3 June and fills columns 1, 2 and 3.
void TStayGrid::PutStripInCells(int row, const TStayStrip& strip, const QDate& first,
                                const QDate& last)
{
    if (row < 0 || row >= RowCount())
        return;
    const QDate windowLast = FFirst.addDays(FDays - 1);
    // An empty start reaches back before every column; an empty end marks only the start day.
    QDate from = first.isValid() ? first : FFirst;
    QDate to = last.isValid() ? last : first;
    if (!to.isValid()) // no date at all: day 0 of the date scale, before every window
        return;
    // Only the part of the range inside the window is walked.
    from = std::max(from, FFirst);
    to = std::min(to, windowLast);
    // A range wholly outside the window, or one whose end precedes its start, leaves from later
    // than to, and nothing is added. Strips are appended, so overlapping stays share a cell in the
    // order they were put.
    for (QDate d = from; d <= to; d = d.addDays(1))
        FCells[size_t(row)][size_t(ColumnOfDay(d, FFirst) - 1)].push_back(strip);
}

void TStayGrid::PutStay(int row, const TStayRow& stay)
{
    for (const TStayRange& r : StayRanges(stay))
        PutStripInCells(row, r.Strip, r.First, r.Last);
}

// The rows are complete before the first stay is placed, so rooms without stays keep their empty
// row. A stay whose room is not in the list, for example because StaysSql does not test the room
// type, is left out.
void TStayGrid::FillAllRooms(const std::vector<TStayGridRoom>& rooms,
                             const std::vector<TStayRow>& stays)
{
    for (const TStayGridRoom& room : rooms)
        AddRoom(room);
    for (const TStayRow& s : stays)
        PutStay(RowOfRoom(s.CabNo), s);
}

// The two lists are parallel: stayRooms[i] is the room of stays[i]. Rows appear as new rooms turn
// up, so a room without stays gets no row.
void TStayGrid::FillOccupiedRooms(const std::vector<TStayGridRoom>& stayRooms,
                                  const std::vector<TStayRow>& stays)
{
    for (size_t i = 0; i < stays.size() && i < stayRooms.size(); ++i)
        PutStay(AddRoom(stayRooms[i]), stays[i]);
}

// The reference points into the grid and must not be kept across a refill. Column 0 counts as
// outside, since it holds the room and has no strips.
const TStayCell& TStayGrid::Cell(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 1 || column > FDays)
        return EmptyCell;
    return FCells[size_t(row)][size_t(column - 1)];
}

// Where stays overlap, the first strip stands for the cell; with the order of StaysSql that is the
// lowest visit number. 0 means there is no stay.
double TStayGrid::CellVisitNo(int row, int column) const
{
    const TStayCell& c = Cell(row, column);
    return c.empty() ? 0 : c.front().VisNo;
}

// The stays query belongs to the caller and is left open with its records after loading, while the
// rooms query is local. With freeRooms the rows come from RoomsSql, otherwise from the stays
// themselves.
TStayGrid LoadStayGrid(TQuery& stays, const TStayWindow& w, bool freeRooms)
{
    const auto colourOf = [](qint64 c) { return c ? ColorRefToQColor(TColorRef(c)) : QColor(); };
    const TStaySql sql = StaysSql(w);
    stays.Close();
    // The filter parameters appear in the text only when their filter is set, so a FloorNo or
    // DivNo from an earlier window must not linger.
    stays.ClearParams();
    stays.SetSql(sql.Text);
    for (auto it = sql.Params.begin(); it != sql.Params.end(); ++it)
        stays.SetParam(it.key(), it.value());
    stays.Open();
    std::vector<TStayRow> rows;
    std::vector<TStayGridRoom> stayRooms;
    // The positions are looked up once before the loop, and by name, because V.* puts all columns
    // of VISITS ahead of these.
    const int name = stays.FindFieldIndex(QStringLiteral("CAB_NAME"));
    const int colour = stays.FindFieldIndex(QStringLiteral("CAB_COLOR"));
    const int price = stays.FindFieldIndex(QStringLiteral("CAB_PRC_SPR"));
    for (stays.First(); !stays.Eof(); stays.Next()) {
        rows.push_back(TStayRow::Read(stays));
        stayRooms.push_back({rows.back().CabNo, rows.back().CabCode, stays.Fields(name).AsString(),
                             colourOf(stays.Fields(colour).AsLargeInt()),
                             stays.Fields(price).AsString()});
    }
    TStayGrid grid;
    grid.Reset(w.First, w.Days);
    if (!freeRooms) {
        grid.FillOccupiedRooms(stayRooms, rows);
        return grid;
    }
    const TStaySql roomsSql = RoomsSql(w);
    TQuery q(stays.Database());
    q.SetSql(roomsSql.Text);
    for (auto it = roomsSql.Params.begin(); it != roomsSql.Params.end(); ++it)
        q.SetParam(it.key(), it.value());
    std::vector<TStayGridRoom> rooms;
    for (q.Open(); !q.Eof(); q.Next())
        rooms.push_back({q.Fields(0).AsFloat(), q.Fields(1).AsString(), q.Fields(2).AsString(),
                         colourOf(q.Fields(3).AsLargeInt()), q.Fields(4).AsString()});
    grid.FillAllRooms(rooms, rows);
    return grid;
}

// --- model --------------------------------------------------------------------------------------

void TStayGridModel::SetGrid(TStayGrid grid)
{
    // The numbers of rows and columns can both change, and pointers handed out under StripsRole go
    // stale, so the swap has to happen inside a model reset.
    beginResetModel();
    FGrid = std::move(grid);
    endResetModel();
}

int TStayGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FGrid.RowCount();
}

int TStayGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FGrid.Days() + 1;
}

QVariant TStayGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    if (column == 0) {
        const TStayGridRoom& room = FGrid.Room(row);
        switch (role) {
        case Qt::DisplayRole:
            return room.Code;
        case Qt::ToolTipRole:
            return room.Name;
        case RoomRole:
            return room.CabNo;
        default:
            return QVariant();
        }
    }
    // This must stay a reference: StripsRole hands out its address, and the address of a local
    // copy would dangle once data returns.
    const TStayCell& cell = FGrid.Cell(row, column);
    switch (role) {
    case Qt::DisplayRole:
        return AccommodationCellText(cell);
    case Qt::ToolTipRole: {
        QStringList names;
        for (const TStayStrip& s : cell)
            names << s.Label;
        return names.join(u'\n');
    }
    case StripsRole:
        return QVariant::fromValue(static_cast<const void*>(&cell));
    default:
        return QVariant();
    }
}

QVariant TStayGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return role == Qt::DisplayRole ? QVariant(Corner) : QVariant();
    // Section 1 is the first day of the window, the reverse of ColumnOfDay.
    const QDate day = FGrid.First().addDays(section - 1);
    if (role == Qt::DisplayRole)
        return DayHeaderText(day);
    if (role == Qt::ForegroundRole && day.dayOfWeek() >= 6)
        return QColor(Qt::red);
    if (role == Qt::BackgroundRole && day.dayOfWeek() >= 6)
        return QColor(Qt::white);
    return QVariant();
}

// --- drawing ------------------------------------------------------------------------------------

int TStayCellDelegate::StripHeight(int cellHeight, int strips, int fontHeight)
{
    // With font height 11 a strip is 15 high. Three strips in a cell of 60 need 45 and keep 15;
    // five would need 75, so they shrink to 12. Forty would get 1 and are held at 2, which
    // overruns the cell and is cut off by the clip in paint. Testing for no strips first also
    // avoids dividing by zero.
    const int h = std::max(4 + fontHeight, 1); // 15 at the default font
    if (strips <= 0 || h * strips <= cellHeight)
        return h;
    return std::max(cellHeight / strips, 2);
}

// Codes are measured in bold and prices in the plain font because paint draws them so. An empty
// grid gives just the 7 pixels of margin.
int TStayCellDelegate::RoomColumnWidth(const TStayGrid& grid, const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics codes(bold);
    const QFontMetrics prices(font);
    int width = 0;
    for (int row = 0; row < grid.RowCount(); ++row)
        width = std::max({width, codes.horizontalAdvance(grid.Room(row).Code),
                          prices.horizontalAdvance(grid.Room(row).Price)});
    return width + 2 + 1 + 4; // drawn 2 pixels in, 1 short of the right edge, and a little air
}

void TStayCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const QRect r = option.rect;
    const QColor window = QApplication::palette().color(QPalette::Base);
    // The view goes on using this painter for other cells, so each way out has to restore it.
    painter->save();
    if (index.column() == 0) {
        // The cast holds only while the view sits directly on TStayGridModel; with a proxy model
        // between them, index.model() would be the proxy.
        const auto* model = static_cast<const TStayGridModel*>(index.model());
        const TStayGridRoom& room = model->Grid().Room(index.row());
        painter->fillRect(r, room.Colour.isValid() ? room.Colour : window);
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(Qt::black);
        painter->drawText(r.adjusted(2, 2, -1, -1), Qt::AlignLeft | Qt::AlignTop, room.Code);
        painter->setFont(option.font);
        painter->setPen(QColor(206, 0, 0));
        painter->drawText(r.adjusted(2, 15, -1, -1), Qt::AlignLeft | Qt::AlignTop, room.Price);
        painter->restore();
        return;
    }
    const auto* cell =
        static_cast<const TStayCell*>(index.data(TStayGridModel::StripsRole).value<const void*>());
    if (!cell || cell->empty()) {
        // Restored before the base class paints, so that it gets the painter as the view set it.
        // It draws the background and selection of an empty cell.
        painter->restore();
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The strips are painted over this, so the highlight shows only in the part of the cell below
    // the last strip.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(r, option.palette.highlight());
    const int n = int(cell->size());
    const int h = StripHeight(r.height(), n, QFontInfo(option.font).pixelSize());
    painter->setClipRect(r);
    for (int k = 0; k < n; ++k) {
        const TStayStrip& s = (*cell)[size_t(k)];
        const QRect strip(r.left(), r.top() + k * h, r.width(), h);
        // Black is treated like a missing colour, because the black text would be unreadable on
        // it.
        painter->fillRect(strip,
                          s.Colour.isValid() && s.Colour != QColor(0, 0, 0) ? s.Colour : window);
        painter->setPen(Qt::black);
        painter->drawText(strip.adjusted(2, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter, s.Label);
    }
    painter->setPen(Qt::red);
    // A one-pixel outline from drawRect reaches one pixel beyond the rectangle at the right and
    // bottom, so it is shrunk to stay inside the cell.
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    painter->restore();
}
