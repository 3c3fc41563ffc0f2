#pragma once

// A grid column of numbers shown with a fixed count of decimals ("0.000" for quantities, "0.00"
// for money), right-aligned; an empty value and a text that is no number show as they are.

#include <QStyledItemDelegate>

class QTableView;

class TDecimalsDelegate : public QStyledItemDelegate
{
public:
    TDecimalsDelegate(int decimals, QObject* parent);
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    int Decimals() const { return FDecimals; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int FDecimals;
};

// Gives each listed column of the grid its count of decimals; the grid owns the delegates.
void SetColumnDecimals(QTableView* grid, const QList<QPair<int, int>>& columnDecimals);
