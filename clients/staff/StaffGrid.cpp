#include "clients/staff/StaffGrid.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/ui/BaseLibWindows.h"
#include "core/ui/GridColumns.h"

#include <QCheckBox>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

namespace {

// Sizes the columns again when the grid takes another font: the grid font style is applied when
// the window is first activated, after its lists were read.
class TFontFollower : public QObject
{
public:
    explicit TFontFollower(QTableView* grid) : QObject(grid), FGrid(grid)
    {
        grid->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FGrid && event->type() == QEvent::FontChange && FGrid->model())
            SizeColumnsToContent(FGrid, -1, 150);
        return false;
    }

private:
    QTableView* FGrid;
};

} // namespace

TQueryModel* SetupStaffGrid(QTableView* grid, TQuery* query, const TGridColumns& columns,
                            QCheckBox* colourBox)
{
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionsClickable(true);
    auto* model = new TQueryModel(query, grid);
    for (const auto& [field, title] : columns)
        model->SetColumnTitle(field, title);
    model->AttachView(grid);
    const auto arrange = [grid, query, columns] {
        QHeaderView* header = grid->horizontalHeader();
        for (int c = 0; c < query->FieldCount(); ++c)
            grid->setColumnHidden(c, true);
        int visual = 0;
        for (const auto& column : columns) {
            const int logical = query->FindFieldIndex(column.first);
            if (logical < 0)
                continue;
            grid->setColumnHidden(logical, false);
            header->moveSection(header->visualIndex(logical), visual++);
        }
        // The columns are as wide as they need (the name is fitted to the grid after), so that
        // the short ones leave the name its room rather than take a hundred pixels each.
        SizeColumnsToContent(grid, -1, 150);
    };
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, arrange);
    new TFontFollower(grid);
    QPointer<QCheckBox> box = colourBox;
    grid->setItemDelegate(new TCellColourDelegate(
        [query, box](const QModelIndex& index, const QStyleOptionViewItem&) {
            if (!box || !box->isChecked())
                return QColor();
            const int col = query->FindFieldIndex(QStringLiteral("DIV_COLOR"));
            if (col < 0)
                return QColor();
            const QVariant v = query->Value(index.row(), col);
            if (v.isNull() || v.toLongLong() == 0)
                return QColor();
            return ColorRefToQColor(TColorRef(v.toLongLong()));
        },
        grid));
    if (colourBox)
        QObject::connect(colourBox, &QCheckBox::toggled, grid->viewport(),
                         [grid] { grid->viewport()->update(); });
    return model;
}

QString GridFieldAt(QTableView*, TQuery* query, int logicalIndex)
{
    return query->FieldName(logicalIndex).toUpper();
}
