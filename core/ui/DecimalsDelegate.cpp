/*
 * Shows a grid column's numbers with a fixed count of decimals through a delegate that
 * SetColumnDecimals puts on the column.
 */
#include "core/ui/DecimalsDelegate.h"

#include <QAbstractItemDelegate>
#include <QTableView>

TDecimalsDelegate::TDecimalsDelegate(int decimals, QObject* parent)
    : QStyledItemDelegate(parent), FDecimals(decimals)
{}

QString TDecimalsDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    // A null number can still convert to 0 with ok set, so without the null test an empty cell
    // would show 0.00.
    if (value.isNull() || !ok || value.toString().isEmpty())
        return QStyledItemDelegate::displayText(value, locale);
    return QString::number(v, 'f', FDecimals);
}

void TDecimalsDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}

void SetColumnDecimals(QTableView* grid, const QList<QPair<int, int>>& columnDecimals)
{
    for (const auto& [column, decimals] : columnDecimals) {
        auto* old = dynamic_cast<TDecimalsDelegate*>(grid->itemDelegateForColumn(column));
        if (old && old->Decimals() == decimals)
            continue;
        grid->setItemDelegateForColumn(column, new TDecimalsDelegate(decimals, grid));
        // Deleted only after the column has its new delegate; a delegate of another class casts to
        // null and is left alone.
        delete old;
    }
}
