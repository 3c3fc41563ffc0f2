#pragma once

// Text export of a list window: the grid's visible columns in their shown order, with their
// titles, one row per line, tab-separated, UTF-8. Every row of the query is written (the rows the
// grid has not fetched yet too); the current row does not move.

#include <QString>

class QTableView;

// Writes the file; false with the reason in `error` when it cannot be written. A title, when
// given, is the first line; a footer the last.
bool ExportGridText(QTableView* grid, const QString& fileName, QString* error = nullptr,
                    const QString& title = {}, const QString& footer = {});
// Asks for the file through the dialogs service, then writes it; false when cancelled or failed
// (the failure shown).
bool ExportGridTextAsk(QTableView* grid, const QString& caption);
// The same with the caption as the file's title line and a closing line after the rows.
bool ExportGridTextAsk(QTableView* grid, const QString& caption, const QString& footer);
