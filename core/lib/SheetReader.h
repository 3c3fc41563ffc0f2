#pragma once

// Reads one sheet of a spreadsheet in process: .xlsx (a zip of XML parts) through QuaZip and
// QXmlStreamReader, and the older binary .xls through FreeXL. Cells come back as text, as the
// imports of the system read them: numbers in their shortest decimal form with a point, dates as
// 'YYYY-MM-DD[ HH:MM:SS]', booleans as 0 or 1, empty or missing cells as an empty text.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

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

// What a workbook from outside may hold: a reading past these bounds is refused with a message
// (a small file can unpack to millions of cells or strings).
struct TSheetLimits
{
    int MaxSharedStrings = 1000000;
    qint64 MaxSharedChars = qint64(64) << 20; // the characters of every shared string together
    qint64 MaxCells = 2000000;                // cells on the sheet, empty ones included
    int MaxRow = 1048576;
    int MaxColumn = 16384;
};

// How a sheet is read: its bounds, and what hears of the progress (how far of how much, in
// bytes of the sheet's part or in rows) and answers false to cancel.
struct TSheetReading
{
    TSheetLimits Limits;
    std::function<bool(qint64 done, qint64 total)> Progress;
};

// The progress of reading a workbook shown to the user: a dialog that appears when the reading
// takes a while, with a button that cancels it.
std::function<bool(qint64, qint64)> SheetReadingProgress(const QString& fileName);

// The names of the workbook's sheets in their order; false with `error` when it cannot be read.
bool ReadSheetNames(const QString& fileName, QStringList& names, QString* error = nullptr);

// Reads the sheet named `sheet`; when no sheet has that name and the text is a number N, the N-th
// sheet (from 1). The format is told by the file's first bytes (a zip is .xlsx, anything else is
// tried as .xls). False with `error` when the file or the sheet cannot be read, is beyond the
// bounds, or the reading was cancelled; `data` is then empty.
bool ReadSheet(const QString& fileName, const QString& sheet, TSheetData& data,
               QString* error = nullptr, const TSheetReading& how = {});

// "A1"-style reference to row and column (from 1); false when the text is not a reference.
bool ParseCellRef(const QString& ref, int& row, int& column);
