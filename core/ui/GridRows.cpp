/*
 * Walks the rows and cells in order, giving each cell one grid row and as many columns as its
 * span.
 */
#include "core/ui/GridRows.h"

#include <QGridLayout>
#include <QLabel>

int PlaceGridRows(QGridLayout* grid, std::initializer_list<TGridRow> rows, int firstRow)
{
    int row = firstRow;
    for (const TGridRow& cells : rows) {
        int column = 0;
        for (const TGridCell& cell : cells) {
            if (cell.Widget)
                grid->addWidget(cell.Widget, row, column, 1, cell.Span);
            else if (cell.Layout)
                grid->addLayout(cell.Layout, row, column, 1, cell.Span);
            else if (!cell.Label.isEmpty())
                grid->addWidget(new QLabel(cell.Label, grid->parentWidget()), row, column, 1,
                                cell.Span);
            // An empty cell moves on too: in {A, {}, {B, 2}}, A lands in column 0 and B covers 2
            // and 3.
            column += cell.Span;
        }
        ++row;
    }
    return row;
}
