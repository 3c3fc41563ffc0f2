/*
 * Turns the layout of an Excel sheet into database records and back into a structure that callers
 * can use. The import path goes from the sheet through an in-memory row list to EREPAR, creating
 * parameters and units on the way; ReadExcelForm later collects those cells, and
 * CreateFormFromExcelForm copies them into the rows of a new template form. The form's own
 * EXCELREPS record has to exist beforehand, as the import adds only cells to it. Each operation
 * that changes data runs inside one transaction scope and commits as its last database step.
 */
#include "records/forms/ExcelForms.h"

#include "core/db/Database.h"
#include "core/db/Query.h"
#include "core/db/SharedQueries.h"
#include "core/db/TableKeys.h"
#include "core/lib/BaseLib.h"
#include "core/lib/FileStorage.h"
#include "core/lib/SheetReader.h"
#include "core/shell/PreData.h"
#include "records/forms/ValueRange.h"

#include <QFileInfo>

#include <vector>

namespace {

// One parameter row of the sheet, as read.
struct TLayoutRow
{
    // Counted from 1 as on the sheet and stored unchanged as EPA_ROW, so skipped rows leave gaps
    // in the numbers.
    int Row = 0;
    QString Name;
    QString Unit;
    // Both bounds stay 0 when the reference cell holds no range, and a new parameter is then
    // stored with 0 and 0.
    double Min = 0;
    double Max = 0;
};

} // namespace

bool ReadExcelForm(double ereNo, TExcelForm& form)
{
    // Cleared before the lookup, so a false result leaves an empty form and not the data of an
    // earlier call.
    form = TExcelForm();
    TQuery q(&RequireMainDatabase());
    q.SetSql(QStringLiteral("select * from EXCELREPS where ERE_NO = :EreNo"));
    q.SetParam(QStringLiteral("EreNo"), ereNo);
    q.Open();
    if (q.IsEmpty())
        return false;
    form.EreNo = ereNo;
    form.Code = q.FieldByName(QStringLiteral("ERE_CODE")).AsString();
    form.Name = q.FieldByName(QStringLiteral("ERE_NAME")).AsString();
    form.File = q.FieldByName(QStringLiteral("ERE_FILE")).AsString();
    form.RowStart = q.FieldByName(QStringLiteral("ERE_ROW_START")).AsInteger();
    form.ColStart = q.FieldByName(QStringLiteral("ERE_COL_START")).AsInteger();
    q.Close();
    // The join drops cells whose parameter is gone. EPA_NO settles the order of cells that share a
    // row.
    q.SetSql(QStringLiteral("select EPA_NO, EPA_PAS_NO, EPA_ROW, EPA_COL from EREPAR\n"
                            "join PARAMETERS on EPA_PAS_NO = PAS_NO\n"
                            "where EPA_ERE_NO = :EreNo\norder by EPA_ROW, EPA_NO"));
    q.SetParam(QStringLiteral("EreNo"), ereNo);
    q.Open();
    for (; !q.Eof(); q.Next())
        form.Cells << TExcelFormCell{q.FieldByName(QStringLiteral("EPA_NO")).AsFloat(),
                                     q.FieldByName(QStringLiteral("EPA_PAS_NO")).AsFloat(),
                                     q.FieldByName(QStringLiteral("EPA_ROW")).AsInteger(),
                                     q.FieldByName(QStringLiteral("EPA_COL")).AsInteger()};
    return true;
}

int ExcelFormColumn(double ereNo, double pasNo)
{
    // The first cell is the one with the lowest EPA_NO, not the leftmost one: with cell 10 in
    // column 5 and cell 12 in column 2 the answer is 5.
    return SelectInt(QStringLiteral("select min(EPA_COL) from EREPAR where EPA_NO = (select "
                                    "min(EPA_NO) from EREPAR where EPA_ERE_NO = :EreNo and "
                                    "EPA_PAS_NO = :PasNo)"),
                     {{QStringLiteral("EreNo"), ereNo}, {QStringLiteral("PasNo"), pasNo}});
}

QString ExcelFormWorkbook(const TExcelForm& form, QString* error)
{
    // Without the PreDM module the folder is empty, which ends in the same refusal as a file
    // outside the templates folder.
    const QString folder = PreDM() ? PreDM()->TemplatesDir : QString();
    QString path;
    QString why;
    // The order matters: path is filled by ConfinedPath, so the existence test can only come after
    // it.
    if (form.File.trimmed().isEmpty())
        why = QStringLiteral("У формы Excel \"%1\" не указан файл.").arg(form.Name);
    else if (folder.isEmpty() || !ConfinedPath(folder, form.File.trimmed(), path))
        why = QStringLiteral("Файл \"%1\" формы Excel должен находиться в папке шаблонов.")
                  .arg(form.File);
    else if (!QFileInfo::exists(path))
        why = QStringLiteral("Файл \"%1\" не найден.").arg(path);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return {};
    }
    return path;
}

bool ImportExcelFormLayout(double ereNo, const QString& workbook, const TLayoutImportOptions& o,
                           TLayoutImportReport& report, QString* error)
{
    // Zeroed at once and filled only after the commit, so a failed import reports no counts.
    report = TLayoutImportReport();
    for (int column : {o.NameColumn, o.ValueColumn, o.UnitColumn, o.ReferenceColumn})
        if (column < 1) {
            if (error)
                *error = QStringLiteral("Номер столбца должен быть не меньше 1.");
            return false;
        }
    TSheetData sheet;
    if (!ReadSheet(workbook, QStringLiteral("Sheet1"), sheet, error))
        return false;
    // The whole sheet first.
    std::vector<TLayoutRow> rows;
    // The smaller limit wins: with Rows at 100 and a sheet of 40 rows, rows 1 to 40 are read.
    for (int r = 1; r <= qMin(o.Rows, sheet.RowCount()); ++r) {
        TLayoutRow row;
        row.Row = r;
        row.Name = sheet.Cell(r, o.NameColumn).trimmed();
        row.Unit = sheet.Cell(r, o.UnitColumn).trimmed();
        // Separates parameters from headings: "Pulse:" passes without a unit and "Pulse" passes
        // with one, but "Pulse" alone is skipped. This must run before the cut below, which
        // removes the colon it looks for.
        if (row.Name.isEmpty() || (!row.Name.contains(u':') && row.Unit.isEmpty()))
            continue;
        if (o.CutAfterColon && row.Name.contains(u':'))
            row.Name = row.Name.left(row.Name.indexOf(u':'));
        // A name that starts with a colon is empty after the cut and cannot serve as a parameter
        // name.
        if (row.Name.isEmpty())
            continue;
        // Low and High are read only when IsRange is set; any other reference text leaves the
        // bounds at 0 without rejecting the row.
        const TValueRange range = ParseValueRange(sheet.Cell(r, o.ReferenceColumn));
        if (range.IsRange) {
            row.Min = *range.Low;
            row.Max = *range.High;
        }
        rows.push_back(row);
    }
    // Then one transaction: a parameter or unit made for an earlier row is found by a later one.
    TTransactionScope scope(&RequireMainDatabase());
    // Counts are gathered apart from the caller's report, so an exception halfway does not leave
    // it showing work that was not committed.
    TLayoutImportReport done;
    for (const TLayoutRow& row : rows) {
        // Among several parameters of the same name the lowest key is taken. A parameter found
        // here keeps its stored unit, type and bounds; those of the sheet are used only for a new
        // one.
        double pasNo = SelectFloat(
            QStringLiteral(
                "select min(PAS_NO) from PARAMETERS where UPPER(PAS_NAME) = UPPER(:Name)"),
            {{QStringLiteral("Name"), row.Name}});
        // Key 0 stands for "not found", here and in the unit lookup below.
        if (pasNo == 0) {
            double unitNo = 0;
            if (!row.Unit.isEmpty()) {
                // The denotation is compared as written, without the UPPER applied to parameter
                // names.
                unitNo = SelectFloat(
                    QStringLiteral("select min(UNIT_NO) from UNITS where UNIT_DENOTE = :Unit"),
                    {{QStringLiteral("Unit"), row.Unit}});
                if (unitNo == 0) {
                    unitNo = NewTableKey(186);
                    // The sheet gives only the denotation, so it is stored as the unit's name too.
                    ExecSqlText(
                        QStringLiteral("insert into UNITS (UNIT_NO, UNIT_DENOTE, UNIT_NAME) "
                                       "values (:No, :Unit, :Unit)"),
                        {{QStringLiteral("No"), unitNo}, {QStringLiteral("Unit"), row.Unit}});
                    ++done.NewUnits;
                }
            }
            pasNo = NewTableKey(150);
            ExecSqlText(QStringLiteral("insert into PARAMETERS (PAS_NO, PAS_NAME, PAS_VALMIN, "
                                       "PAS_VALMAX, PAS_TYPE, PAS_UNIT_NO) values (:No, :Name, "
                                       ":Min, :Max, :Type, :Unit)"),
                        {{QStringLiteral("No"), pasNo},
                         {QStringLiteral("Name"), row.Name},
                         {QStringLiteral("Min"), row.Min},
                         {QStringLiteral("Max"), row.Max},
                         {QStringLiteral("Type"), row.Unit.isEmpty() ? 1 : 3},
                         {QStringLiteral("Unit"), unitNo}});
            ++done.NewParameters;
        }
        // One cell is added per accepted row, even when two rows name the same parameter: both
        // cells then point to the same PAS_NO. Cells the form already has are left in place.
        ExecSqlText(QStringLiteral("insert into EREPAR (EPA_NO, EPA_ERE_NO, EPA_PAS_NO, EPA_ROW, "
                                   "EPA_COL) values (:No, :EreNo, :PasNo, :Row, :Col)"),
                    {{QStringLiteral("No"), double(RequireMainDatabase().NextSequenceValue(
                                                QStringLiteral("EPA_NO_SEQ")))},
                     {QStringLiteral("EreNo"), ereNo},
                     {QStringLiteral("PasNo"), pasNo},
                     {QStringLiteral("Row"), row.Row},
                     {QStringLiteral("Col"), o.ValueColumn}});
        ++done.Cells;
    }
    scope.Commit();
    report = done;
    return true;
}

double CreateFormFromExcelForm(double ereNo)
{
    TDatabase& db = RequireMainDatabase();
    TTransactionScope scope(&db);
    const double pliNo = NewTableKey(152);
    // The form record is inserted before its rows because they refer to it through PIL_PLI_NO.
    ExecSqlText(QStringLiteral("insert into PARLISTS (PLI_NO, PLI_CODE, PLI_NAME, PLI_PLT_NO, "
                               "PLI_VALID, PLI_ERE_NO) select :PliNo, ERE_CODE, ERE_NAME, 1, 1, "
                               "ERE_NO from EXCELREPS where ERE_NO = :EreNo"),
                {{QStringLiteral("PliNo"), pliNo}, {QStringLiteral("EreNo"), ereNo}});
    TQuery cells(&db);
    cells.SetSql(QStringLiteral("select EPA_NO, EPA_PAS_NO, EPA_ROW from EREPAR where EPA_ERE_NO = "
                                ":EreNo order by EPA_ROW, EPA_NO"));
    cells.SetParam(QStringLiteral("EreNo"), ereNo);
    cells.Open();
    // PIL_EPA_NO keeps the link to the source cell, and the sheet row is carried over without
    // renumbering: cells in rows 3 and 7 become form rows 3 and 7, not 1 and 2.
    for (; !cells.Eof(); cells.Next())
        ExecSqlText(
            QStringLiteral("insert into PARLIS (PIL_NO, PIL_PLI_NO, PIL_PAS_NO, "
                           "PIL_EPA_NO, PIL_ROW) values (:PilNo, :PliNo, :PasNo, :EpaNo, "
                           ":Row)"),
            {{QStringLiteral("PilNo"), double(db.NextSequenceValue(QStringLiteral("PIL_NO_SEQ")))},
             {QStringLiteral("PliNo"), pliNo},
             {QStringLiteral("PasNo"), cells.FieldByName(QStringLiteral("EPA_PAS_NO")).AsFloat()},
             {QStringLiteral("EpaNo"), cells.FieldByName(QStringLiteral("EPA_NO")).AsFloat()},
             {QStringLiteral("Row"), cells.FieldByName(QStringLiteral("EPA_ROW")).AsInteger()}});
    scope.Commit();
    return pliNo;
}

void DeleteExcelForm(double ereNo)
{
    TTransactionScope scope(&RequireMainDatabase());
    const QVariantMap key{{QStringLiteral("EreNo"), ereNo}};
    // Cells go first, since they refer to the form by its key.
    ExecSqlText(QStringLiteral("delete from EREPAR where EPA_ERE_NO = :EreNo"), key);
    ExecSqlText(QStringLiteral("delete from EXCELREPS where ERE_NO = :EreNo"), key);
    scope.Commit();
}
