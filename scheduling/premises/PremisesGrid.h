#pragma once

// The read-only lists of the premises windows: a grid over a query showing the given columns with
// their titles in that order, rows filled with the colour column's value when it is not 0; and
// the reopen of such a list on the row that was current.

#include <QList>
#include <QPair>
#include <QString>

class QTableView;
class QWidget;
class TQuery;

QTableView* MakePremisesGrid(QWidget* parent, const QString& name, TQuery* query,
                             const QList<QPair<QString, QString>>& columns,
                             const QString& colourField = QString());

// Opens the list on its statement again and makes the row keyed `keep` current when the list
// still holds it (0 or no key field: the first row); an error is shown and the list stays closed.
void ReopenPremisesList(TQuery& list, const QString& keyField = QString(), double keep = 0);
