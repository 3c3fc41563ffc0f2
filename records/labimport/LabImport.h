#pragma once

// Import of laboratory results from a workbook. The sheet "Sheet1" holds one measured value per
// row, from the first data row (2) down to the first row whose parameter name is empty; by
// default its columns are: 4 the case-history number (НИБ), 5 the date, 6 the surname, 7 the first
// name, 8 the patronymic, 9 the parameter's name, 10 the value, 11 its unit, 12 the reference
// range ("min-max"); the registry's tab "Импорт XLS" may move any of them. Every row is read
// first; the person of each block of rows is found (or asked for) before anything is written;
// then each block's record with its values (and its new client, new parameters and units) is
// written in one transaction, in which a row that fails is undone alone, reported with its row
// number, and the next row goes on. A block none of whose rows is written leaves nothing, and a
// file none of whose rows is written stores nothing at all and says so.

#include <QString>
#include <QStringList>

#include <functional>

class TQuery;
class TSheetData;

// The layout of the sheet ("Импорт XLS"): 1-based columns and the first data row.
struct TLabImportSettings
{
    int HistColumn = 4;
    int DateColumn = 5;
    int LastNameColumn = 6;
    int FirstNameColumn = 7;
    int SecondNameColumn = 8;
    int NameColumn = 9;
    int ValueColumn = 10;
    int UnitColumn = 11;
    int RangeColumn = 12;
    int FirstRow = 2;
    double PliNo = 0; // the template form that receives new parameters; 0: none
};

struct TLabImportReport
{
    int FirstRow = 0;
    int StopRow = 0; // the first row whose parameter name is empty
    int Records = 0;
    int NewPersons = 0;
    int NewParameters = 0;
    int Values = 0;
    QStringList Skipped;    // "Строка N: reason"
    QStringList NotNumbers; // values kept as text
    bool Written = false;
    QString Error; // the whole import failed: nothing was written
};

// Several persons carry the block's names: the chosen PER_NO, 0 to skip the block. The query is
// open on the namesakes (CountSamePersons).
using TNamesakePicker = std::function<double(TQuery& persons)>;

// "*12,5*" -> "12.5": the first two asterisks become blanks, the first comma a point, blanks are
// trimmed. Empty (and "." or ",") gives an empty text; `number` is set when the text is a number.
QString CleanNumberText(const QString& text, bool* number = nullptr);

TLabImportReport ImportLabResults(const TSheetData& sheet, const QString& fileName,
                                  const TLabImportSettings& settings,
                                  const TNamesakePicker& picker);

// The closing message of an import.
QString LabImportMessage(const QString& fileName, const TLabImportReport& report);

// Reads "Sheet1" of the workbook (.xlsx or .xls) and imports it, the namesakes asked through
// the choice dialog; the messages are shown. False when nothing was written.
bool ImportLabResultsFromExcel(const QString& fileName, const TLabImportSettings& settings);
