#pragma once

// Shows the named fields of a query's grid in the given order and hides the others; the first
// named field (the name column of a list) takes the width the others leave. Call it after every
// reopen, since a reopen may change the field list.

#include <QStringList>

class QTableView;
class TQuery;

void ArrangeGridColumns(QTableView* grid, TQuery& query, const QStringList& fields,
                        int nameWidth = 260);
