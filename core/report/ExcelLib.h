#pragma once

// The spreadsheet helper behind every .xlsx the program writes ("Экспорт в MS Excel" and the
// other workbooks): a sheet held in memory, filled from a template workbook's sheet and written as
// a new .xlsx in process, with the row arithmetic of the sheet layout all list exports share
// (captions, field names, a blank row, the data rows, then a footer with the time of the report).
// Rows and columns count from 1, as on the sheet. A template's cell values are kept; its
// formatting is not.

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

class QAbstractItemModel;
class QTableView;
class QWidget;
class TQuery;

class TExcelSheet
{
public:
    // Fills the sheet from the workbook's sheet (a missing or unreadable workbook leaves it
    // empty and false, with the error).
    bool Load(const QString& workbook, const QString& sheetName, QString* error = nullptr);

    QVariant Cell(int row, int column) const;
    // Numbers are written as numbers, dates and times as dates (dd.mm.yyyy [hh:mm]), everything
    // else as text (never as a formula); an empty value clears the cell.
    void SetCell(int row, int column, const QVariant& value, bool bold = false);
    bool Bold(int row, int column) const;
    // A column's width in characters (a width of 0 or less leaves the column as it is).
    void SetColumnWidth(int column, double width);
    // A whole row inserted before `row` (the rows below move down), or deleted (they move up).
    void InsertRow(int row);
    void DeleteRow(int row);
    int RowCount() const; // the last row that holds a cell

    // Writes the sheet as a new workbook with one sheet of that name (characters a sheet name
    // cannot hold become "_", and it is cut to 31); false with the error.
    bool Save(const QString& fileName, const QString& sheetName, QString* error = nullptr) const;

private:
    struct TCell
    {
        QVariant Value;
        bool Bold = false;
    };
    QMap<int, QMap<int, TCell>> FRows;
    QMap<int, double> FWidths;
};

// The sheet operations by a range text ("A" followed by a row); a text that is no cell reference
// changes nothing and returns false.
bool InsertExcelRow(TExcelSheet& sheet, const QString& range);
bool DeleteExcelRow(TExcelSheet& sheet, const QString& range);
void SetExcelCell(TExcelSheet& sheet, int row, int column, const QVariant& value);
// Inserts a row at "A" + row, writes the two texts into (row, column) and (row, column + 1) and
// moves row on by one.
void ExcelAddLine(TExcelSheet& sheet, int& row, int& column, const QString& first,
                  const QString& second);

// One column of an exported grid: its caption, the field it shows (empty: none) and whether the
// field holds bytes or long text, whose cells stay empty.
struct TExcelColumn
{
    int ModelColumn = 0;
    QString Caption;
    QString FieldName;
    bool Blob = false;
};

// The visible columns of a grid in their order; field names are the query's where the model is
// a query model, and a column whose values are bytes counts as a blob.
QList<TExcelColumn> GridExcelColumns(const QTableView& grid);

// Writes the grid's rows onto the sheet from (startRow, startColumn): captions, field names, a
// blank line, one line per row, then a blank line and the footer in column 1. Every line is
// inserted, pushing down what the template holds below. Returns the row after the footer.
int ExportGridToSheet(TExcelSheet& sheet, const QAbstractItemModel& model,
                      const QList<TExcelColumn>& columns, int startRow, int startColumn);

// A field of a field list: its name, type word and display label.
struct TExcelField
{
    QString Name;
    QString Type;
    QString Label;
};
// The type word of a value type: "VARCHAR2 ()", "DATE", "NUMBER ()", "LONG RAW", else the
// type's own name.
QString ExcelTypeWord(const QVariant& sample);
// The fields of an open query, each typed by its current value.
QList<TExcelField> QueryExcelFields(TQuery& query);
// Writes a blank line, the title and a blank line, then one line per field (name, type word,
// label); `row` ends after the last field.
void ExportFieldsToExcel(TExcelSheet& sheet, const QList<TExcelField>& fields, int& row, int column,
                         const QString& title);

// The footer lines of a report from (row, 1): "Отчет подготовлен системой KV Karvelin" and the
// time of the report.
void WriteExcelFooter(TExcelSheet& sheet, int row);

// A plain export of a grid to a new workbook of one sheet "Sheet1": the title in bold and a blank
// row (when the title is not empty), the captions of the grid's shown columns in bold, then its
// rows, the columns in the model's order. False with the error when the file cannot be written.
bool ExportGridToBook(const QTableView& grid, const QString& fileName, const QString& title,
                      QString* error = nullptr);

// The whole export of a grid: the template workbook of the templates folder (`templateName`,
// "Отчет Excel.xls" and alike; a missing template gives an empty sheet), its sheet "Sheet1"
// filled from (startRow, 1), written as a new .xlsx under the name the user confirms (".xlsx"
// added when the name has another ending) and opened with the desktop's application. `fileName`
// given skips the question. False when cancelled or failed (the error shown).
bool ExportGridToExcel(const QTableView& grid, const QString& templateName, int startRow,
                       const QString& offerFolder, const QString& fileName = {});

// The export of a grid into a template workbook that must be there ("Счет Excel.xls", the
// statistics workbooks): without that workbook in the templates folder it says so and asks for
// no file; otherwise `ExportGridToExcel` from (startRow, 1), offered in the documents folder.
bool ExportGridToTemplate(const QTableView& grid, const QString& templateName, int startRow,
                          const QString& fileName = {});

// The template workbook of that name in the templates folder (the name itself, else the same
// name as .xlsx); empty when there is none or the name would reach outside the folder.
QString ExcelTemplatePath(const QString& templateName);

// The file name offered for an export of the template (its name as .xlsx in the documents
// folder) and asked of the user; empty when cancelled.
QString AskExcelFileName(const QString& templateName, const QString& folder);
// Writes the sheet to the file and opens it in the desktop's application; false with the error
// shown.
bool SaveAndOpenExcel(const TExcelSheet& sheet, const QString& fileName);
