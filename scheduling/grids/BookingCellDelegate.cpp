/*
 * Paints one cell of a booking grid from the tagged text the model returns. The paint method first
 * deals with the header row and the two row header columns, which leave early, and then builds a
 * data cell in layers: background, marks, visit colour, texts, dot and status square. A later
 * layer covers an earlier one, so the order of the steps decides what stays visible. The public
 * fields are the settings of the next repaint.
 */
#include "scheduling/grids/BookingCellDelegate.h"

#include "core/ui/BaseLibWindows.h"
#include "core/ui/LibWidgets.h"
#include "scheduling/grids/BookingGrid.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace {

// Builds both delimiters from the one letter: 'J' gives J< as the opening and >J as the closing
// mark.
QString Tag(const QString& cell, char letter)
{
    const QChar l = QLatin1Char(letter);
    return CellTagText(cell, QString(l) + u'<', QString(u'>') + l);
}

// Takes dy as the top of the text: drawText expects the baseline, so the font's ascent is added.
// The clip keeps a long text out of the next cell, and the restore lifts it again for the steps
// that follow.
void TextAt(QPainter* p, const QRect& cell, int dx, int dy, const QString& text)
{
    p->save();
    p->setClipRect(cell);
    p->drawText(QPoint(cell.left() + dx, cell.top() + dy + p->fontMetrics().ascent()), text);
    p->restore();
}

} // namespace

TBookingCellDelegate::TBookingCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void TBookingCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const int col = index.column();
    const int row = index.row();
    const int last = index.model()->columnCount() - 1;
    const QString cell = index.data(Qt::DisplayRole).toString();
    // An outline drawn with a one pixel pen reaches one pixel past the rectangle's width and
    // height, so frames use a smaller rectangle to stay inside the cell.
    const QRect r = option.rect.adjusted(0, 0, -1, -1);
    const QPalette& pal = QApplication::palette();
    p->save();
    p->fillRect(option.rect, row == 0 || col == 0 || col == last ? pal.color(QPalette::Button)
                                                                 : QColor(Qt::white));
    p->setPen(Qt::black);
    if (row == 0) {
        // 1: narrow columns show the hours above the minutes.
        if (DefaultColumnWidth < 30 && col > 0 && col < last) {
            TextAt(p, option.rect, 1, 2, cell.mid(0, 2));
            TextAt(p, option.rect, 1, 16, cell.mid(3, 2));
        } else {
            TextAt(p, option.rect, 2, 2, cell);
        }
        p->restore();
        return;
    }
    if (col == 0 || col == last) {
        // 2: the row header on its colour.
        const qint64 colour = RowColour ? RowColour(row) : -1;
        if (colour >= 0)
            p->fillRect(option.rect, ColorRefToQColor(TColorRef(colour)));
        if (RowMode == TRowMode::Days) {
            TextAt(p, option.rect, 2, 2, Tag(cell, 'D'));
            TextAt(p, option.rect, 2, 15, Tag(cell, 'W'));
        } else if (RowMode == TRowMode::Specialists) {
            TextAt(p, option.rect, 2, 2, Tag(cell, 'D'));
            TextAt(p, option.rect, 2, 15, Tag(cell, 'R'));
            TextAt(p, option.rect, 2, 28, Tag(cell, 'P'));
        } else {
            TextAt(p, option.rect, 2, 2, Tag(cell, 'R'));
        }
        p->restore();
        return;
    }
    // 3: off-hours.
    if (cell.contains(u'(')) {
        QColor fill;
        if (cell.contains(QStringLiteral("(*)")))
            fill = pal.color(QPalette::Button);
        if (const qint64 status = OffHoursColour(cell, OffHoursTexts))
            fill = ColorRefToQColor(TColorRef(status));
        // A status in brackets that matches none of the texts leaves the fill invalid, so the cell
        // stays white and gets the frame alone.
        if (fill.isValid())
            p->fillRect(option.rect, fill);
        p->setPen(QPen(pal.color(QPalette::Mid), 1));
        p->drawRect(r);
    }
    // 4: reserve time, hatched in its colour.
    QColor reserve;
    if (cell.contains(QStringLiteral("(5R")))
        reserve = QColor(228, 14, 19);
    if (cell.contains(QStringLiteral("(6R")))
        reserve = QColor(245, 227, 3);
    if (cell.contains(QStringLiteral("(7R")))
        reserve = QColor(0, 128, 0);
    if (reserve.isValid() && cell.contains(QStringLiteral("R)"))) {
        p->setPen(QPen(reserve, 1));
        p->setBrush(QBrush(reserve, Qt::BDiagPattern));
        p->drawRect(r);
        p->setBrush(Qt::NoBrush);
    }
    // 5: the visit's colour.
    const QString colourTag = Tag(cell, 'C');
    // This fill covers the whole cell, hatching and off-hours frame included, so it has to come
    // before the texts and the cut mark.
    if (RoomColours && !colourTag.isEmpty())
        p->fillRect(option.rect, ColorRefToQColor(TColorRef(colourTag.toLongLong())));
    const QColor font = WhiteFont ? QColor(Qt::white) : QColor(Qt::black);
    // 6: a visit's frame and labels.
    if (cell.contains(u'[')) {
        p->setPen(QPen(Qt::red, 1));
        p->drawRect(r);
        p->setPen(font);
        // The whole stored text is drawn; the 36 spaces after the labels push the numbers and tags
        // to the right, where the clip cuts them off unless the cell is wide.
        TextAt(p, option.rect, 2, 2, cell);
    }
    // 7: held for moving.
    if (cell.contains(QStringLiteral("Cut"))) {
        p->setPen(QPen(Qt::red, 1));
        p->drawLine(r.topLeft(), r.bottomRight());
        p->drawLine(r.topRight(), r.bottomLeft());
    }
    // 8: the service and the room or the specialist.
    if (!cell.isEmpty() && col >= 2) {
        p->setPen(font);
        TextAt(p, option.rect, 2, 15, Tag(cell, 'J'));
        // With specialists as rows the header already names the person, so the third line shows
        // the room; in the other modes it shows the specialist.
        TextAt(p, option.rect, 2, 28,
               RowMode == TRowMode::Specialists ? Tag(cell, 'K') : Tag(cell, 'D'));
    }
    // 9: a red dot for a primary treatment, a green one for a repeat.
    const QString ord = Tag(cell, 'V');
    if (!ord.isEmpty() && ord != u"0") {
        QColor dot = p->brush().color();
        if (ord == u"10")
            dot = QColor(230, 0, 0);
        else if (ord == u"5")
            dot = QColor(0, 198, 0);
        // The slightly larger white disc leaves a light rim, so the dot stands out on a coloured
        // cell.
        p->setPen(Qt::white);
        p->setBrush(Qt::white);
        p->drawEllipse(
            QRect(QPoint(r.right() - 12, r.bottom() - 13), QPoint(r.right() - 2, r.bottom() - 2)));
        p->setPen(dot);
        p->setBrush(dot);
        p->drawEllipse(
            QRect(QPoint(r.right() - 11, r.bottom() - 11), QPoint(r.right() - 3, r.bottom() - 3)));
    }
    // 10: the status square.
    const QString status = Tag(cell, 'S');
    if (!status.isEmpty() && status != u"0") {
        const QRect square(QPoint(r.right() - 12, r.top() + 16),
                           QPoint(r.right() - 2, r.top() + 27));
        p->fillRect(square, ColorRefToQColor(TColorRef(status.toLongLong())));
        p->setPen(Qt::white);
        p->setBrush(Qt::NoBrush);
        p->drawRect(square);
    }
    p->restore();
}
