#pragma once

// The text export of grids ("Экспорт в текстовый файл") that the list windows offer: a first part
// and an optional second part, each a title line, a grid's rows with the line of its column
// captions after them, and a closing line.

#include <QString>

class QDate;
class QTableView;

struct TGridsTextPart
{
    QString Title;              // the line before the grid
    QTableView* Grid = nullptr; // none: neither rows nor captions
    QString Closing;            // the line after the grid
};

// Writes the file (replaced): the first part's title, its grid's rows, each the values of its
// shown columns in their shown order separated by a tab (bytes written empty), the line of its
// column captions, its closing line; an empty line; then the second part the same way. Every row
// of the grid's query goes, those the grid has not fetched yet too; the current row does not move.
// False with the reason in `error` when the file cannot be written.
bool WriteGridsText(const QString& fileName, const TGridsTextPart& first,
                    const TGridsTextPart& second = {}, QString* error = nullptr);

// Asks for the file in the dialog "Экспорт в текстовый файл" (the export folder of the general
// settings, the name TextExportName of today, text files chosen), writes it and says "Экспорт
// данных в текстовый файл завершена.". A given `fileName` is written without asking. False when
// cancelled or when the file could not be written (that said).
bool ExportGridsToText(const TGridsTextPart& first, const TGridsTextPart& second = {},
                       const QString& fileName = {});

// The name the dialog proposes: the day as "yymmdd" followed by "exp".
QString TextExportName(const QDate& day);
// A file name from a save dialog: a name without an extension takes that of the chosen file
// type (`type` as the filter names it, "Text file (*.txt)"); a type without one ("All files
// (*)") leaves the name as typed.
QString WithTypeExtension(const QString& name, const QString& type);
