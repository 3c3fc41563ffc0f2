#pragma once

// Draws a booking grid's cell from its text (the grammar of BookingGrid.h): the column headers as
// hours above minutes in narrow columns, the row headers on their row colour, off-hours cells in
// grey or in their status colour, hatched reserve time, the visit's room or rainbow colour, the
// frame and labels of a visit, the cut mark, the service and room or specialist lines, the dot of
// a primary or repeat treatment and the square of the visit's status.

#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>

class TBookingCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class TRowMode { Specialists, Rooms, Days };

    explicit TBookingCellDelegate(QObject* parent = nullptr);

    TRowMode RowMode = TRowMode::Specialists;
    bool RoomColours = false; // "Выделять цветом помещения"
    bool WhiteFont = false;   // "Белый шрифт"
    int DefaultColumnWidth = 64;
    // The texts that colour an off-hours cell by its status (OffHoursColour); none in the days
    // grid.
    QStringList OffHoursTexts;
    // The colour of a data row's header cells (stored colour value; negative: none).
    std::function<qint64(int row)> RowColour;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
