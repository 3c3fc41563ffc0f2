/*
 * Controls which columns a table view shows, in what order and how wide. The free functions
 * arrange, find and measure columns when called, while the KeepColumn functions attach a
 * TColumnFitter that repeats the fitting for as long as the grid lives. The fitter turns grid
 * events and model signals into calls of Fit, directly for a resize or show and through a zero
 * timer for the rest. Fit sizes the other columns first if asked, then gives the chosen column
 * what they leave, and last enforces its minimum.
 */
#include "core/ui/GridColumns.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/ui/BaseLibWindows.h"

#include <QEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>

// Hides every column, then shows the named ones, so a field left out of the list stays hidden. A
// name the query does not have is skipped without using up a display position, so "first" means
// the first field found. Field indexes serve as the grid's column numbers.
void ArrangeGridColumns(QTableView* grid, TQuery& query, const QStringList& fields, int nameWidth)
{
    QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < query.FieldCount(); ++c)
        grid->setColumnHidden(c, true);
    int visual = 0;
    int first = -1;
    for (const QString& field : fields) {
        const int c = query.FindFieldIndex(field);
        if (c < 0)
            continue;
        grid->setColumnHidden(c, false);
        // The visual index is read anew each time because earlier moves shift the sections. With
        // columns 0 1 2 3 and fields at 3 and 1, the order becomes 3 0 1 2, then 3 1 0 2.
        header->moveSection(header->visualIndex(c), visual);
        if (visual == 0) {
            first = c;
            if (nameWidth > 0)
                header->resizeSection(c, nameWidth);
        }
        ++visual;
    }
    // The current cell moves to the column now shown first, so that moving through the rows
    // does not scroll the grid sideways to a column that was first before.
    const QModelIndex current = grid->currentIndex();
    if (first >= 0 && current.isValid() && current.column() != first && grid->selectionModel()) {
        // Changing the current cell can make the view scroll to it, so the scroll position is kept
        // and put back; NoUpdate leaves the selection as it was.
        const int x = grid->horizontalScrollBar()->value();
        grid->selectionModel()->setCurrentIndex(current.siblingAtColumn(first),
                                                QItemSelectionModel::NoUpdate);
        grid->horizontalScrollBar()->setValue(x);
    }
}

int CurrentCellColumn(const QTableView* view)
{
    const QHeaderView* header = view->horizontalHeader();
    const QModelIndex current = view->currentIndex();
    if (current.isValid() && !header->isSectionHidden(current.column()))
        return current.column();
    // Walks by display position, since moved sections make the first column shown differ from the
    // lowest column number.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            return column;
    }
    return -1;
}

int GridFieldColumn(const QTableView* grid, const QString& field)
{
    const QAbstractItemModel* model = grid ? grid->model() : nullptr;
    if (!model)
        return -1;
    bool named = false;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QVariant name = model->headerData(c, Qt::Horizontal, Qt::UserRole);
        if (name.toString() == field)
            return c;
        // One titled column is enough to rule out the query lookup below: such a model lays out
        // its own columns, and a field's index in the query need not match them.
        named = named || name.isValid();
    }
    // A query model, or one shown through identity proxies (which keep its columns).
    while (const auto* proxy = qobject_cast<const QIdentityProxyModel*>(model))
        model = proxy->sourceModel();
    const auto* lazy = qobject_cast<const TQueryModel*>(model);
    return !named && lazy && lazy->Query() ? lazy->Query()->FindFieldIndex(field) : -1;
}

int GridColumnContentWidth(const QTableView* grid, int column)
{
    // QTableView makes sizeHintForColumn protected, while the base class has it public.
    const QAbstractItemView* view = grid;
    return std::max(view->sizeHintForColumn(column),
                    grid->horizontalHeader()->sectionSizeHint(column));
}

namespace {

// Keeps one grid's column fitted. It is a child of the grid, which deletes it, so nobody else
// holds or frees it.
class TColumnFitter : public QObject
{
public:
    TColumnFitter(QTableView* grid, const QString& field, int column, int lastColumn,
                  int minimumWidth, int othersMaximum = 0, int floor = 0)
        : QObject(grid), FGrid(grid), FField(field), FColumn(column), FLast(lastColumn),
          FMinimum(minimumWidth), FOthersMaximum(othersMaximum), FFloor(floor)
    {
        grid->installEventFilter(this);
        // The header counts its sections again when the grid is handed another model (a window
        // that moves one list between the grids of its tabs), so the fitting follows the model
        // the grid shows.
        connect(grid->horizontalHeader(), &QHeaderView::sectionCountChanged, this,
                &TColumnFitter::Later);
        // Another model of as many columns changes no count: the grid paints it first.
        grid->viewport()->installEventFilter(this);
        Follow();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FGrid && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            Fit();
        // The fit is only scheduled here, so that column widths do not change in the middle of a
        // paint.
        if (watched == FGrid->viewport() && event->type() == QEvent::Paint &&
            FGrid->model() != FModel)
            Later();
        // A grid font applied later (bold) widens what the other columns need.
        if (watched == FGrid && event->type() == QEvent::FontChange)
            Later();
        return false;
    }

private:
    // Moves the signal connections to the model the grid shows now. The early return keeps a model
    // from being connected twice, and the old model is disconnected so that its changes no longer
    // cause fits.
    void Follow()
    {
        QAbstractItemModel* model = FGrid->model();
        if (model == FModel)
            return;
        if (FModel)
            disconnect(FModel, nullptr, this, nullptr);
        FModel = model;
        if (model) {
            connect(model, &QAbstractItemModel::modelReset, this, &TColumnFitter::Later);
            connect(model, &QAbstractItemModel::layoutChanged, this, &TColumnFitter::Later);
            connect(model, &QAbstractItemModel::columnsInserted, this, &TColumnFitter::Later);
            // A model filled row by row (a statement computed by the program).
            connect(model, &QAbstractItemModel::rowsInserted, this, &TColumnFitter::Later);
        }
    }
    // Joins a burst of signals into one fit: a hundred rows inserted one by one before the event
    // loop runs again start a single timer.
    void Later()
    {
        Follow();
        if (FPending)
            return;
        FPending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before Fit, so that a change signalled during the fit can schedule another.
            FPending = false;
            Fit();
        });
    }
    void Fit()
    {
        Follow();
        // A hidden grid is left alone; its Show event brings the fit back here.
        if (!FGrid->isVisible() || !FGrid->model())
            return;
        const int column = FField.isEmpty() ? FColumn : GridFieldColumn(FGrid, FField);
        if (column >= FGrid->model()->columnCount())
            return;
        const int last = FLast >= 0 ? FLast : FGrid->horizontalHeader()->count() - 1;
        if (column < 0 || last < 0)
            return;
        // This has to come before FitGridColumn, which shares out the room by the widths the other
        // columns have at that moment.
        if (FOthersMaximum > 0)
            SizeColumnsToContent(FGrid, column, FOthersMaximum);
        FitGridColumn(FGrid, last, column);
        // The larger of the two limits wins: a floor of 120 against content of 80 gives 120,
        // against content of 150 gives 150. The column is only widened here, so the columns
        // together may then exceed the grid, which scrolls sideways.
        const int minimum = std::max(
            FFloor, FMinimum == FitAtLeastContent ? GridColumnContentWidth(FGrid, column) : FMinimum);
        if (FGrid->columnWidth(column) < minimum)
            FGrid->setColumnWidth(column, minimum);
        // A grid of sized columns wider than itself opens at its first column the first time it
        // shows rows.
        if (FOthersMaximum > 0 && !FOpened && FGrid->model()->rowCount() > 0) {
            // Set once and never cleared, so later fits leave the user's sideways scrolling alone.
            FOpened = true;
            FGrid->horizontalScrollBar()->setValue(0);
        }
    }

    QTableView* FGrid;
    QPointer<QAbstractItemModel> FModel;
    QString FField;
    // Used only when FField is empty; otherwise the column is looked up by name at each fit, as
    // another model may have it elsewhere.
    int FColumn;
    int FLast;
    int FMinimum;
    // 0 leaves the widths of the other columns alone and also turns off the opening scroll.
    int FOthersMaximum;
    int FFloor;
    bool FPending = false;
    bool FOpened = false;
};

} // namespace

void KeepColumnFitted(QTableView* grid, const QString& field, int lastColumn, int minimumWidth)
{
    // The grid owns the new fitter. Each call adds another one, so a single call per grid is
    // enough, however often the list is read again.
    if (grid)
        new TColumnFitter(grid, field, -1, lastColumn, minimumWidth);
}

void KeepColumnsSizedAndFitted(QTableView* grid, const QString& field, int lastColumn, int maximum,
                               int floor)
{
    if (grid)
        new TColumnFitter(grid, field, -1, lastColumn, FitAtLeastContent, maximum, floor);
}

void KeepColumnFitted(QTableView* grid, int column, int lastColumn, int minimumWidth)
{
    if (!grid)
        return;
    grid->horizontalHeader()->setStretchLastSection(false);
    new TColumnFitter(grid, QString(), column, lastColumn, minimumWidth);
}

void SizeColumnsToContent(QTableView* grid, int except, int maximum)
{
    if (!grid || !grid->model())
        return;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (c != except && !grid->isColumnHidden(c))
            grid->setColumnWidth(c, std::min(GridColumnContentWidth(grid, c), maximum));
}
