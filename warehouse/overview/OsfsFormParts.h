#pragma once

// The small routines the stock overview's files (OsfsForm*.cpp) share; not for other code.

#include "core/db/QueryModel.h"
#include "warehouse/StockUi.h"
#include "warehouse/overview/OsfsForm.h"

#include <QString>
#include <QVariant>

#include <functional>

class QCheckBox;
class QDate;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QWidget;
class TQuery;

namespace OsfsFormParts {

QString U(const char* text);

// By page, the title of its export; the document types the type filter may choose.
extern const char* const ExportTitles[TOsfsForm::TabCount];
extern const char* const TypeCodes[6];

// The columns a page shows, with their titles.
const TGridColumns& Columns(TOsfsForm::TTab tab);
// Quantities of a list read "0.000", prices and sums "0.00".
void ShowFigureDecimals(QTableView* grid, TQuery& list);

// A list model that colours cells by a rule of the window.
class TMarkedModel : public TQueryModel
{
public:
    using TRule = std::function<QVariant(int row, int column, int role)>;
    using TDisplay = std::function<QVariant(int row, int column)>;
    TMarkedModel(TQuery* query, QObject* parent, TRule rule)
        : TQueryModel(query, parent), FRule(std::move(rule))
    {}
    TDisplay FDisplay;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (FRule && (role == Qt::BackgroundRole || role == Qt::ForegroundRole) &&
            index.isValid() && index.row() < rowCount()) {
            const QVariant v = FRule(index.row(), index.column(), role);
            if (v.isValid())
                return v;
        }
        if (FDisplay && role == Qt::DisplayRole && index.isValid() && index.row() < rowCount()) {
            const QVariant v = FDisplay(index.row(), index.column());
            if (v.isValid())
                return v;
        }
        return TQueryModel::data(index, role);
    }

private:
    TRule FRule;
};

QTableView* MakeGrid(QWidget* parent, const char* name, bool multi);
// The widest a list's column other than its name grows to fit its values (pixels).
constexpr int ListColumnMaximum = 300;
QCheckBox* Box(QWidget* parent, const char* name, const QString& text, bool checked = false);
QLineEdit* Edit(QWidget* parent, const char* name, bool readOnly = false);
QPushButton* Button(QWidget* parent, const char* name, const QString& text,
                    const QString& tip = QString());
QRadioButton* Radio(QWidget* parent, const char* name, const QString& text, bool checked = false);

QString DateText(const QDate& d);

// The number in `field` of the list's row, 0 without the field.
double Num(TQuery& q, int row, const char* field);

} // namespace OsfsFormParts
