/*
 * Builds table views over a caller's query and reopens such lists while keeping the current row.
 * The view's layout is applied when the model resets, since the columns are known only from the
 * query's fields. The grid holds a raw pointer to the query, so the query must outlive it.
 */
#include "scheduling/premises/PremisesGrid.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/BaseLibEdit.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/Guarded.h"

#include <QHeaderView>
#include <QTableView>

// A read-only grid over a query: the given columns with their titles, the others hidden, rows
// filled with the colour column when it is not 0.
QTableView* MakePremisesGrid(QWidget* parent, const QString& name, TQuery* query,
                             const QList<QPair<QString, QString>>& columns,
                             const QString& colourField)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    // The grid is the parent of the model and, below, of the delegate, so both are destroyed with
    // it; setItemDelegate itself takes no ownership.
    auto* model = new TQueryModel(query, grid);
    QStringList shown;
    for (const auto& [field, title] : columns) {
        model->SetColumnTitle(field, title);
        shown << field;
    }
    model->AttachView(grid);
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, [grid, query, shown] {
        // The query's field name is upper-cased but the requested names are not, so callers must
        // give them in upper case or the column is hidden.
        for (int c = 0; c < query->FieldCount(); ++c)
            grid->setColumnHidden(c, !shown.contains(query->FieldName(c).toUpper()));
        // The shown columns in the order given.
        for (int i = 0; i < shown.size(); ++i) {
            // Moving needs the current visual position, which changes with each move. Filling
            // positions from the left leaves the columns already placed where they are. A field
            // the query lacks is skipped.
            const int logical = query->FindFieldIndex(shown.at(i));
            if (logical >= 0)
                grid->horizontalHeader()->moveSection(
                    grid->horizontalHeader()->visualIndex(logical), i);
        }
        // Every column but the last (which takes the free width) as wide as its content.
        for (int i = 0; i + 1 < shown.size(); ++i) {
            const int logical = query->FindFieldIndex(shown.at(i));
            if (logical >= 0)
                grid->resizeColumnToContents(logical);
        }
    });
    grid->setItemDelegate(new TCellColourDelegate(
        [query, colourField](const QModelIndex& index, const QStyleOptionViewItem&) {
            // Looked up for each cell, so the colour column is found even after the query's fields
            // change, and it works while hidden. Without such a column the invalid colour is
            // returned.
            const int col = colourField.isEmpty() ? -1 : query->FindFieldIndex(colourField);
            if (col < 0)
                return QColor();
            const double colour = index.sibling(index.row(), col).data().toDouble();
            return colour != 0 ? ColorRefToQColor(TColorRef(colour)) : QColor();
        },
        grid));
    return grid;
}

void ReopenPremisesList(TQuery& list, const QString& keyField, double keep)
{
    // The current row's key must be read by the caller before this call, because reopening
    // replaces the rows.
    Guarded([&] {
        ReopenAndLocateKey(&list, keyField, keep);
        return true;
    });
}
