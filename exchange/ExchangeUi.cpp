/*
 * Builds the grid that TExpABForm uses for its course list and its journal; the parent widget owns
 * it.
 */
#include "exchange/ExchangeUi.h"

#include <QHeaderView>
#include <QTableView>

QTableView* ExchangeGrid(const char* objectName, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(QString::fromLatin1(objectName));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    return grid;
}
