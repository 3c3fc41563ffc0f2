#include "core/ui/GridColumns.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/ui/BaseLibWindows.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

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
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            return column;
    }
    return -1;
}

namespace {

class TColumnFitter : public QObject
{
public:
    TColumnFitter(QTableView* grid, const QString& field, int column, int lastColumn,
                  int minimumWidth)
        : QObject(grid), FGrid(grid), FField(field), FColumn(column), FLast(lastColumn),
          FMinimum(minimumWidth)
    {
        grid->installEventFilter(this);
        if (QAbstractItemModel* model = grid->model()) {
            connect(model, &QAbstractItemModel::modelReset, this, &TColumnFitter::Later);
            connect(model, &QAbstractItemModel::layoutChanged, this, &TColumnFitter::Later);
            connect(model, &QAbstractItemModel::columnsInserted, this, &TColumnFitter::Later);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FGrid && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            Fit();
        return false;
    }

private:
    void Later()
    {
        QTimer::singleShot(0, this, [this] { Fit(); });
    }
    void Fit()
    {
        if (!FGrid->isVisible() || !FGrid->model())
            return;
        int column = FColumn;
        if (!FField.isEmpty()) {
            auto* model = qobject_cast<TQueryModel*>(FGrid->model());
            if (!model || !model->Query())
                return;
            column = model->Query()->FindFieldIndex(FField);
        }
        if (column >= FGrid->model()->columnCount())
            return;
        const int last = FLast >= 0 ? FLast : FGrid->horizontalHeader()->count() - 1;
        if (column < 0 || last < 0)
            return;
        FitGridColumn(FGrid, last, column);
        if (FGrid->columnWidth(column) < FMinimum)
            FGrid->setColumnWidth(column, FMinimum);
    }

    QTableView* FGrid;
    QString FField;
    int FColumn;
    int FLast;
    int FMinimum;
};

} // namespace

void KeepColumnFitted(QTableView* grid, const QString& field, int lastColumn, int minimumWidth)
{
    if (grid)
        new TColumnFitter(grid, field, -1, lastColumn, minimumWidth);
}

void KeepColumnFitted(QTableView* grid, int column, int lastColumn, int minimumWidth)
{
    if (!grid)
        return;
    grid->horizontalHeader()->setStretchLastSection(false);
    new TColumnFitter(grid, QString(), column, lastColumn, minimumWidth);
}
