#pragma once

// Filling the materials catalogue in bulk: from a spreadsheet (columns: code, name, country,
// maker; one material per row) and from lines of text (one name per line). Both create only
// materials whose full name is new, with price 0, and can put them into a group or subgroup.
//
// Every row is read and checked first; then everything is written in one transaction and the
// rows that were skipped are reported. Missing countries and makers are created only from cells
// that hold a name.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class TDatabase;
class TSheetData;

struct TStuffImportOptions
{
    int FirstRow = 2;
    int LastRow = 1970;
    bool CodePlusGroup = false; // "Код материала = Код Группы + Код материала" (a code cell that
                                // is empty still gets the material's key as its code)
    qint64 TargetList = 0; // the group or subgroup the new materials join (0: none)
    // Hears of the sheet row in work, as it is read and again as it is written.
    std::function<void(int row)> RowShown;
};

struct TStuffImportRow
{
    int Row = 0;
    QString Code, Name, FullName, Country, Maker;
};

struct TStuffImportPlan
{
    QVector<TStuffImportRow> Rows; // the rows to write
    int RowsRead = 0;              // rows processed, up to but not counting "END"
    QStringList Skipped;           // "Строка N: why"
};

struct TStuffImportResult
{
    int Materials = 0, Countries = 0, Makers = 0;
};

// Reads and checks the rows from FirstRow to LastRow; stops at a code "END" without importing it.
TStuffImportPlan PlanStuffImport(TDatabase& db, const TSheetData& sheet,
                                 const TStuffImportOptions& options);
// Writes the plan in one transaction (a database error rolls everything back and throws).
TStuffImportResult WriteStuffImport(TDatabase& db, const TStuffImportPlan& plan,
                                    const TStuffImportOptions& options);
// The whole spreadsheet run: read, plan, write; returns the closing text (or the error).
QString RunStuffImport(TDatabase& db, const QString& fileName, const QString& sheet,
                       const TStuffImportOptions& options);

// The text import: one material per non-empty line (name = first 50 characters, full name = first
// 255, trimmed); a line whose full name exists exactly is skipped. The unit is 107 when it exists,
// else the first unit of the catalogue; without any unit nothing is written. Returns the closing
// text.
QString ImportStuffText(TDatabase& db, const QStringList& lines, qint64 targetList,
                        TStuffImportResult* result = nullptr);
