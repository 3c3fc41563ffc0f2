#pragma once

// The small routines the price list window's files (JobsForm*.cpp) share; not for other code.

#include "catalogue/CatalogueSql.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QComboBox;
class QObject;
class QTableView;
class QWidget;
class TCellColourDelegate;
class TQuery;
class TQueryModel;

namespace JobsFormParts {

using CatalogueSql::Str;

// Paints a group row of `groups` in its division's colour (DIV_COLOR, when not 0) while `on`.
TCellColourDelegate* DivColourDelegate(TQuery* groups, std::function<bool()> on, QObject* parent);

QTableView* MakeGrid(QWidget* parent, const char* name);

// Shows only the named fields of the list, in this order and under these titles; `stretch` is the
// wide one.
void ShowOnly(QTableView* grid, TQuery* query, const QList<std::pair<QString, QString>>& columns,
              TQueryModel* model, const QString& stretch);

// The combo filled by the statement's rows (`text` shown, `key` as data), `select` chosen.
void FillCombo(QComboBox* combo, const QString& sql, const QString& key, const QString& text,
               qint64 select);

} // namespace JobsFormParts
