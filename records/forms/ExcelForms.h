#pragma once

// Excel forms (EXCELREPS) and their cells (EREPAR): a registered workbook whose sheet "Sheet1"
// says in which cell the value of which state parameter stands. The readers here serve every
// window that exchanges values with such a sheet; the changes serve the template forms window.

#include <QList>
#include <QString>

struct TExcelFormCell
{
    double EpaNo = 0;
    double PasNo = 0;
    int Row = 0;    // sheet row, from 1
    int Column = 0; // sheet column, from 1
};

struct TExcelForm
{
    double EreNo = 0;
    QString Code;
    QString Name;
    QString File;     // the workbook's name in the templates folder
    int RowStart = 0; // first sheet row of a report with one row per record
    int ColStart = 0;
    QList<TExcelFormCell> Cells; // cells whose parameter exists, by row
};

// The Excel form with its cells; false when there is no such form.
bool ReadExcelForm(double ereNo, TExcelForm& form);
// The column of the parameter's first cell in the form (0 when it has none).
int ExcelFormColumn(double ereNo, double pasNo);
// The form's workbook in the templates folder; empty with the reason when the name is empty,
// would reach outside the folder, or the file is missing.
QString ExcelFormWorkbook(const TExcelForm& form, QString* error = nullptr);

// --- changes ---------------------------------------------------------------------------------

// The settings of "Импорт из Excel " (columns from 1).
struct TLayoutImportOptions
{
    int NameColumn = 1;
    int ValueColumn = 2;
    int UnitColumn = 3;
    int ReferenceColumn = 4;
    int Rows = 100;
    bool CutAfterColon = true; // "Отбрасывать после двоеточия"
};

struct TLayoutImportReport
{
    int Cells = 0;
    int NewParameters = 0;
    int NewUnits = 0;
};

// Builds the form's cells from the sheet "Sheet1" of the workbook: a row whose name holds a colon
// or whose unit is not empty is a parameter; a parameter found by name (any letter case) gets a
// cell at that row in the value column, a missing one is created first (a number with a unit,
// else a string; its bounds from "low - high" of the reference column). The sheet is read whole
// first, then everything is written in one transaction. False with the error (nothing written).
bool ImportExcelFormLayout(double ereNo, const QString& workbook,
                           const TLayoutImportOptions& options, TLayoutImportReport& report,
                           QString* error);

// A new active template form of kind 1 ("ФОРМА") with the Excel form's code and name, linked to
// it, with one row per cell (the cell's row as the code in the form), in one transaction.
// Returns the new form's key; throws on a database error (nothing created).
double CreateFormFromExcelForm(double ereNo);

// Deletes the Excel form with its cells in one transaction. The workbook and the template forms
// linked to it stay.
void DeleteExcelForm(double ereNo);
