/*
 * Sets widget states from the user's rights, paints hatch patterns and bitmaps, cuts tagged values
 * out of cell text, and colours grid cells through their style option. The functions keep no state
 * between calls, so a change of rights shows only when the enabling functions are called again.
 */
#include "core/ui/LibWidgets.h"

#include "core/lib/CourseLock.h"
#include "core/shell/UserRights.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <QTableWidget>

void EnableByRight(QAbstractButton* button, QAction* item, int right)
{
    const bool held = HasUserFunction(right);
    if (button)
        button->setEnabled(held);
    if (item)
        item->setEnabled(held);
}

void InitBlackCB(QCheckBox* box)
{
    if (!box)
        return;
    const bool held = HasUserFunction(RightSeeHiddenMethod);
    box->setVisible(held);
    box->setChecked(held);
}

QImage HatchPattern(const QColor& colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            image.setPixelColor((8 - i + j) % 8, i, colour);
    return image;
}

QBrush MakeHatchBrush(const QColor& colour)
{
    return QBrush(HatchPattern(colour));
}

void CopyGraphicToBitmap(const QImage& graphic, QPixmap& bitmap)
{
    bitmap = QPixmap(graphic.size());
    // A new pixmap starts with undefined content; the white shows through wherever the graphic is
    // transparent.
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    painter.drawImage(0, 0, graphic);
}

QString CellTagText(const QString& cell, const QString& openTag, const QString& closeTag)
{
    const qsizetype open = cell.indexOf(openTag);
    // An empty tag is found at any position, so it has to be refused explicitly.
    if (open < 0 || openTag.isEmpty())
        return {};
    // With tags "D<" and ">D", "xD<12>Dy" gives open 1, start 3 and close 5, so two characters,
    // "12", are returned.
    const qsizetype start = open + openTag.size();
    const qsizetype close = cell.indexOf(closeTag, start);
    if (close < 0 || closeTag.isEmpty())
        return {};
    return cell.mid(start, close - start);
}

void GetGridCellTag(int column, int row, const QString& openTag, QString& result,
                    const QTableWidget* grid, const QString& closeTag)
{
    // QTableWidget takes the row first and returns null for a cell that was never given an item.
    const QTableWidgetItem* item = grid ? grid->item(row, column) : nullptr;
    result = item ? CellTagText(item->text(), openTag, closeTag) : QString();
}

namespace {

void Colour(QStyleOptionViewItem& option, const QColor& back)
{
    option.backgroundBrush = back;
    option.font.setBold(true);
    option.palette.setColor(QPalette::Text, GridHeaderFont);
    // Selected cells draw their text with this role, so both are set to keep the font colour under
    // selection.
    option.palette.setColor(QPalette::HighlightedText, GridHeaderFont);
}

} // namespace

void DrawPliGridCell(int type, QStyleOptionViewItem& option)
{
    if (type == 3)
        Colour(option, GridHeaderBack);
}

void DrawPasGridCell(int type, QStyleOptionViewItem& option)
{
    if (type == 0)
        Colour(option, GridHeaderBack);
    else if (type == -1)
        Colour(option, GridHeaderPaleBack);
}
