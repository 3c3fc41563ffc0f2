#pragma once

// The read-only lists of the premises windows: a grid over a query showing the given columns with
// their titles in that order, rows filled with the colour column's value when it is not 0.

#include <QList>
#include <QPair>
#include <QString>

class QTableView;
class QWidget;
class TQuery;

QTableView* MakePremisesGrid(QWidget* parent, const QString& name, TQuery* query,
                             const QList<QPair<QString, QString>>& columns,
                             const QString& colourField = QString());
