#pragma once

// The grids of the staff window and the specialist picker: the listed fields in their order with
// their titles, the other fields hidden, the columns as wide as their contents (at most 150
// pixels; the window fits its name column to the grid), and rows painted in their division's
// colour while the colour box is ticked.

#include <QString>

#include <utility>
#include <vector>

class QCheckBox;
class QTableView;
class TQuery;
class TQueryModel;

using TGridColumns = std::vector<std::pair<QString, QString>>; // field, title

TQueryModel* SetupStaffGrid(QTableView* grid, TQuery* query, const TGridColumns& columns,
                            QCheckBox* colourBox);
// The field of a grid column (view index), for title clicks.
QString GridFieldAt(QTableView* grid, TQuery* query, int logicalIndex);
