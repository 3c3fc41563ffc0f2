#pragma once

// Text export of a list window: the grid's visible columns in their shown order, one row per
// line, tab-separated, UTF-8, the line of their titles after the rows (the layout of
// GridsTextExport.h). Every row of the query is written (the rows the grid has not fetched yet
// too); the current row does not move.

#include <QString>

class QTableView;

// Writes the file; false with the reason in `error` when it cannot be written. The title is the
// first line, then the rows and the titles' line, then the footer.
bool ExportGridText(QTableView* grid, const QString& fileName, QString* error = nullptr,
                    const QString& title = {}, const QString& footer = {});
// Asks for the file in the dialog "Экспорт в текстовый файл", then writes it with the caption as
// its title line; false when cancelled or failed (the failure shown).
bool ExportGridTextAsk(QTableView* grid, const QString& caption);
// The same with the caption as the file's title line and a closing line after the rows.
bool ExportGridTextAsk(QTableView* grid, const QString& caption, const QString& footer);
