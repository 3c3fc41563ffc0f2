#pragma once

// Import of a price list from a spreadsheet: one sheet row per price-list row, column 1 the code
// (5 or 6 characters: a group; 4: skipped; "END": the end), column 2 the name, column 3 the price.
// Every row is read and checked first; questions about duplicate groups are asked before anything
// is written; then all rows are written in one transaction, and the rows that were skipped are
// reported.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class TDatabase;
class TSheetData;

struct TJobsImportOptions
{
    int FirstRow = 3;
    int LastRow = 38;
    qint64 TariffNo = 0;
    qint64 CurrencyNo = 100;    // PRE_CALC_CUR_NO
    bool CodePlusGroup = false; // "Код услуги = Код услуги + Код Группы"
    bool AttachToSelected = false; // "Прикрепить к существующей (выделенной) группе"
    qint64 SelectedGroup = 0; // the current group row of the price-list window
    // Hears of the sheet row in work, as it is read and again as it is written.
    std::function<void(int row)> RowShown;
};

enum class TImportRowKind { Group, Item, Skipped };

struct TJobsImportRow
{
    int Row = 0;
    TImportRowKind Kind = TImportRowKind::Skipped;
    QString Code;
    QString Name;
    QString FullName;
    QString JobType;
    double Price = 0;
    // For an item: the index of its group row in the plan (-1: none) or an existing group.
    int GroupRow = -1;
    qint64 ExistingGroup = 0;
    // For a group row whose duplicate the user declined: the group its items join instead
    // (an existing key, or another group row of the plan).
    qint64 UseExistingGroup = 0;
    int UsePlannedRow = -1;
};

struct TJobsImportPlan
{
    QVector<TJobsImportRow> Rows;
    int RowsRead = 0;    // sheet rows read, up to but not counting "END"
    QStringList Skipped; // "Строка N: why"
    bool Cancelled = false;
};

// Asks a Yes/No/Cancel question (the dialogs service in the program, a script in tests).
using TImportAsk = std::function<QMessageBox::StandardButton(const QString& question)>;

// Reads and checks the rows; asks about groups that exist already (in the database or earlier in
// the sheet). Cancel to a question gives a plan marked Cancelled.
TJobsImportPlan PlanJobsImport(TDatabase& db, const TSheetData& sheet,
                               const TJobsImportOptions& options, const TImportAsk& ask);

struct TJobsImportResult
{
    int Groups = 0;
    int Items = 0;
};
// Writes the plan in one transaction; a database error rolls everything back and throws.
TJobsImportResult WriteJobsImport(TDatabase& db, const TJobsImportPlan& plan,
                                  const TJobsImportOptions& options);

// The whole run as the import dialog starts it: the tariff check, the question, reading the
// sheet, the plan, the write and the closing message (through the dialogs service). Returns the
// message shown at the end, or the refusal.
QString RunJobsImport(TDatabase& db, const QString& fileName, const QString& sheet,
                      const TJobsImportOptions& options);
