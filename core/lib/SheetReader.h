#pragma once

// Reads one sheet of a spreadsheet in process: .xlsx (a zip of XML parts) through QuaZip and
// QXmlStreamReader, and the older binary .xls through FreeXL. Cells come back as text, as the
// imports of the system read them: numbers in their shortest decimal form with a point, dates as
// 'YYYY-MM-DD[ HH:MM:SS]', booleans as 0 or 1, empty or missing cells as an empty text.

#include <QHash>
#include <QString>
#include <QStringList>

class TSheetData
{
public:
    // Rows and columns count from 1, as on the sheet; cells beyond the data are empty.
    QString Cell(int row, int column) const;
    // The last row that holds a cell (0 for an empty sheet).
    int RowCount() const { return FRowCount; }
    int ColumnCount() const { return FColumnCount; }
    void SetCell(int row, int column, const QString& text);

private:
    QHash<qint64, QString> FCells;
    int FRowCount = 0;
    int FColumnCount = 0;
};

// The names of the workbook's sheets in their order; false with `error` when it cannot be read.
bool ReadSheetNames(const QString& fileName, QStringList& names, QString* error = nullptr);

// Reads the sheet named `sheet`; when no sheet has that name and the text is a number N, the N-th
// sheet (from 1). The format is told by the file's first bytes (a zip is .xlsx, anything else is
// tried as .xls). False with `error` when the file or the sheet cannot be read.
bool ReadSheet(const QString& fileName, const QString& sheet, TSheetData& data,
               QString* error = nullptr);

// "A1"-style reference to row and column (from 1); false when the text is not a reference.
bool ParseCellRef(const QString& ref, int& row, int& column);
