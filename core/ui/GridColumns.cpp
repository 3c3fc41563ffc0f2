#include "core/ui/GridColumns.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/ui/BaseLibWindows.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

void ArrangeGridColumns(QTableView* grid, TQuery& query, const QStringList& fields, int nameWidth)
{
    QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < query.FieldCount(); ++c)
        grid->setColumnHidden(c, true);
    int visual = 0;
    for (const QString& field : fields) {
        const int c = query.FindFieldIndex(field);
        if (c < 0)
            continue;
        grid->setColumnHidden(c, false);
        header->moveSection(header->visualIndex(c), visual);
        if (visual == 0 && nameWidth > 0)
            header->resizeSection(c, nameWidth);
        ++visual;
    }
    // The current cell moves to the first column shown: left in a field that was moved or hidden,
    // it would scroll the grid sideways away from its own first columns.
    const QModelIndex current = grid->currentIndex();
    const int first = header->logicalIndex(0);
    if (current.isValid() && visual > 0 && current.column() != first)
        grid->setCurrentIndex(current.sibling(current.row(), first));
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
    TColumnFitter(QTableView* grid, const QString& field, int lastColumn)
        : QObject(grid), FGrid(grid), FField(field), FLast(lastColumn)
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
        auto* model = qobject_cast<TQueryModel*>(FGrid->model());
        if (!model || !model->Query() || !FGrid->isVisible())
            return;
        const int column = model->Query()->FindFieldIndex(FField);
        const int last = FLast >= 0 ? FLast : FGrid->horizontalHeader()->count() - 1;
        if (column >= 0 && last >= 0)
            FitGridColumn(FGrid, last, column);
    }

    QTableView* FGrid;
    QString FField;
    int FLast;
};

} // namespace

void KeepColumnFitted(QTableView* grid, const QString& field, int lastColumn)
{
    if (grid)
        new TColumnFitter(grid, field, lastColumn);
}
