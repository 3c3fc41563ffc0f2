#pragma once

// Small routines on widgets that many windows share: controls enabled by a right, the "+" box of
// the hidden payment method, the hatched brush of the premises plan, values kept between tags in
// the cells of the booking grids, and the colouring of template and parameter grids.

#include <QBrush>
#include <QColor>
#include <QString>

class QAbstractButton;
class QAction;
class QCheckBox;
class QImage;
class QPixmap;
class QStyleOptionViewItem;
class QTableWidget;

// Both enabled when the user holds the right, both disabled otherwise (either may be null).
void EnableByRight(QAbstractButton* button, QAction* item, int right);
// The "+" box (BlackCB) that reveals rows of payment method 121: visible and ticked for holders
// of right 100000, hidden and unticked for everyone else.
void InitBlackCB(QCheckBox* box);

// A brush of an 8 by 8 pattern: in row i the four pixels in columns (8 - i + j) mod 8, j = 0..3,
// take the colour, giving diagonal stripes four pixels wide; the rest stays white.
QBrush MakeHatchBrush(const QColor& colour);
QImage HatchPattern(const QColor& colour);
// The bitmap takes the graphic's size and the graphic drawn at 0,0.
void CopyGraphicToBitmap(const QImage& graphic, QPixmap& bitmap);

// The text between the first occurrence of the opening tag ("D<") and the first occurrence of the
// closing tag (">D") after it; empty when the text does not hold both in that order.
QString CellTagText(const QString& cell, const QString& openTag, const QString& closeTag);
// The same for a cell of a grid (column, row); an empty cell gives empty text.
void GetGridCellTag(int column, int row, const QString& openTag, QString& result,
                    const QTableWidget* grid, const QString& closeTag);

// Colours of template and parameter grids.
inline const QColor GridHeaderBack(197, 216, 237);
inline const QColor GridHeaderPaleBack(233, 240, 248);
inline const QColor GridHeaderFont(41, 64, 90);
// Colours a cell before the grid's default drawing: a template row of type 3, and a parameter row
// of type 0 (light blue) or -1 (paler blue), get a bold dark blue font on their background;
// other types keep the grid's normal look.
void DrawPliGridCell(int type, QStyleOptionViewItem& option);
void DrawPasGridCell(int type, QStyleOptionViewItem& option);
