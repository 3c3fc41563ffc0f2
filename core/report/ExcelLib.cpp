#include "core/report/ExcelLib.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/FileStorage.h"
#include "core/lib/SheetReader.h"
#include "core/report/PrintLib.h"
#include "core/report/XlsxWriter.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QTableView>

// --- the sheet -----------------------------------------------------------------------------------

bool TExcelSheet::Load(const QString& workbook, const QString& sheetName, QString* error)
{
    FRows.clear();
    TSheetData data;
    if (!ReadSheet(workbook, sheetName, data, error))
        return false;
    for (int r = 1; r <= data.RowCount(); ++r)
        for (int c = 1; c <= data.ColumnCount(); ++c) {
            const QString text = data.Cell(r, c);
            if (!text.isEmpty())
                FRows[r][c] = text;
        }
    return true;
}

QVariant TExcelSheet::Cell(int row, int column) const
{
    const auto r = FRows.constFind(row);
    return r == FRows.cend() ? QVariant() : r->value(column);
}

void TExcelSheet::SetCell(int row, int column, const QVariant& value)
{
    if (row < 1 || column < 1)
        return;
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
        auto r = FRows.find(row);
        if (r != FRows.end()) {
            r->remove(column);
            if (r->isEmpty())
                FRows.erase(r);
        }
        return;
    }
    FRows[row][column] = value;
}

void TExcelSheet::InsertRow(int row)
{
    if (row < 1)
        return;
    QMap<int, QMap<int, QVariant>> moved;
    for (auto it = FRows.cbegin(); it != FRows.cend(); ++it)
        moved.insert(it.key() >= row ? it.key() + 1 : it.key(), it.value());
    FRows = std::move(moved);
}

void TExcelSheet::DeleteRow(int row)
{
    if (row < 1)
        return;
    QMap<int, QMap<int, QVariant>> moved;
    for (auto it = FRows.cbegin(); it != FRows.cend(); ++it)
        if (it.key() != row)
            moved.insert(it.key() > row ? it.key() - 1 : it.key(), it.value());
    FRows = std::move(moved);
}

int TExcelSheet::RowCount() const
{
    return FRows.isEmpty() ? 0 : FRows.lastKey();
}

bool TExcelSheet::Save(const QString& fileName, const QString& sheetName, QString* error) const
{
    TXlsxBook book(fileName);
    book.AddSheet(sheetName);
    for (auto r = FRows.cbegin(); r != FRows.cend(); ++r)
        for (auto c = r->cbegin(); c != r->cend(); ++c)
            book.Write(r.key() - 1, c.key() - 1, c.value());
    if (book.Close())
        return true;
    if (error)
        *error = book.ErrorText();
    return false;
}

// --- operations by range -------------------------------------------------------------------------

namespace {

bool RangeRow(const QString& range, int& row)
{
    int column = 0;
    return ParseCellRef(range.trimmed(), row, column);
}

} // namespace

bool InsertExcelRow(TExcelSheet& sheet, const QString& range)
{
    int row = 0;
    if (!RangeRow(range, row))
        return false;
    sheet.InsertRow(row);
    return true;
}

bool DeleteExcelRow(TExcelSheet& sheet, const QString& range)
{
    int row = 0;
    if (!RangeRow(range, row))
        return false;
    sheet.DeleteRow(row);
    return true;
}

void SetExcelCell(TExcelSheet& sheet, int row, int column, const QVariant& value)
{
    sheet.SetCell(row, column, value);
}

void ExcelAddLine(TExcelSheet& sheet, int& row, int& column, const QString& first,
                  const QString& second)
{
    InsertExcelRow(sheet, QStringLiteral("A%1").arg(row));
    SetExcelCell(sheet, row, column, first);
    SetExcelCell(sheet, row, column + 1, second);
    ++row;
}

// --- grids ---------------------------------------------------------------------------------------

QList<TExcelColumn> GridExcelColumns(const QTableView& grid)
{
    QList<TExcelColumn> columns;
    const QAbstractItemModel* model = grid.model();
    if (!model)
        return columns;
    // A query model, or one shown through identity proxies (which keep its columns).
    const QAbstractItemModel* source = model;
    while (const auto* proxy = qobject_cast<const QIdentityProxyModel*>(source))
        source = proxy->sourceModel();
    const auto* queryModel = qobject_cast<const TQueryModel*>(source);
    const QHeaderView* header = grid.horizontalHeader();
    for (int visual = 0; visual < model->columnCount(); ++visual) {
        const int c = header ? header->logicalIndex(visual) : visual;
        if (c < 0 || grid.isColumnHidden(c))
            continue;
        TExcelColumn column;
        column.ModelColumn = c;
        column.Caption = model->headerData(c, Qt::Horizontal).toString();
        if (queryModel && queryModel->Query())
            column.FieldName = queryModel->Query()->FieldName(c);
        else
            column.FieldName = model->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
        if (model->rowCount() > 0)
            column.Blob =
                model->data(model->index(0, c), Qt::EditRole).typeId() == QMetaType::QByteArray;
        columns << column;
    }
    return columns;
}

void WriteExcelFooter(TExcelSheet& sheet, int row)
{
    SetExcelCell(sheet, row, 1, QStringLiteral("Отчет подготовлен системой KV Karvelin"));
    SetExcelCell(sheet, row + 1, 1,
                 QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
}

int ExportGridToSheet(TExcelSheet& sheet, const QAbstractItemModel& model,
                      const QList<TExcelColumn>& columns, int startRow, int startColumn)
{
    int r = startRow;
    InsertExcelRow(sheet, QStringLiteral("A%1").arg(r));
    for (int i = 0; i < columns.size(); ++i)
        SetExcelCell(sheet, r, startColumn + i, columns[i].Caption);
    ++r;
    InsertExcelRow(sheet, QStringLiteral("A%1").arg(r));
    for (int i = 0; i < columns.size(); ++i)
        SetExcelCell(sheet, r, startColumn + i, columns[i].FieldName);
    int c = startColumn;
    ++r;
    ExcelAddLine(sheet, r, c, {}, {});
    auto& source = const_cast<QAbstractItemModel&>(model);
    while (source.canFetchMore({}))
        source.fetchMore({});
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int i = 0; i < columns.size(); ++i) {
            const TExcelColumn& column = columns[i];
            QVariant value;
            if (!column.FieldName.isEmpty() && !column.Blob) {
                value = model.data(model.index(row, column.ModelColumn), Qt::EditRole);
                if (value.typeId() == QMetaType::QByteArray)
                    value = QVariant();
                else if (!value.isNull() && value.typeId() != QMetaType::Double &&
                         value.typeId() != QMetaType::Int && value.typeId() != QMetaType::LongLong)
                    value = model.data(model.index(row, column.ModelColumn)).toString();
            }
            SetExcelCell(sheet, r, startColumn + i, value);
        }
        ++r;
        InsertExcelRow(sheet, QStringLiteral("A%1").arg(r));
    }
    ExcelAddLine(sheet, r, c, {}, {});
    WriteExcelFooter(sheet, r + 1);
    return r + 3;
}

// --- field lists ---------------------------------------------------------------------------------

QString ExcelTypeWord(const QVariant& sample)
{
    switch (sample.typeId()) {
    case QMetaType::QString:
        return QStringLiteral("VARCHAR2 ()");
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return QStringLiteral("DATE");
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QStringLiteral("NUMBER ()");
    case QMetaType::QByteArray:
        return QStringLiteral("LONG RAW");
    default:
        return sample.isValid() ? QString::fromLatin1(sample.typeName()) : QString();
    }
}

QList<TExcelField> QueryExcelFields(TQuery& query)
{
    QList<TExcelField> fields;
    for (int i = 0; i < query.FieldCount(); ++i) {
        TExcelField field;
        field.Name = query.FieldName(i);
        field.Type = ExcelTypeWord(query.Active() && !query.IsEmpty() ? query.Fields(i).Value()
                                                                      : QVariant());
        field.Label = field.Name;
        fields << field;
    }
    return fields;
}

void ExportFieldsToExcel(TExcelSheet& sheet, const QList<TExcelField>& fields, int& row, int column,
                         const QString& title)
{
    int r = row;
    int c = column;
    ExcelAddLine(sheet, r, c, {}, {});
    ExcelAddLine(sheet, r, c, title, {});
    ExcelAddLine(sheet, r, c, {}, {});
    row = r;
    for (int i = 0; i < fields.size(); ++i) {
        SetExcelCell(sheet, r + i, c, fields[i].Name);
        SetExcelCell(sheet, r + i, c + 1, fields[i].Type);
        SetExcelCell(sheet, r + i, c + 2, fields[i].Label);
        InsertExcelRow(sheet, QStringLiteral("A%1").arg(r + i + 1));
        row = r + i;
    }
    if (!fields.isEmpty())
        ++row;
}

// --- the whole export ----------------------------------------------------------------------------

QString ExcelTemplatePath(const QString& templateName)
{
    const QString folder = PreDM() ? PreDM()->TemplatesDir : QString();
    if (folder.isEmpty())
        return {};
    QString path;
    if (ConfinedPath(folder, templateName, path) && QFileInfo::exists(path))
        return path;
    const QString xlsx = QFileInfo(templateName).completeBaseName() + QStringLiteral(".xlsx");
    if (ConfinedPath(folder, xlsx, path) && QFileInfo::exists(path))
        return path;
    return {};
}

QString AskExcelFileName(const QString& templateName, const QString& folder)
{
    QString offer = QFileInfo(templateName).completeBaseName() + QStringLiteral(".xlsx");
    if (!folder.isEmpty())
        offer = QDir(folder).filePath(offer);
    return Dialogs().SaveFileName(QStringLiteral("Экспорт в MS Excel"), offer,
                                  QStringLiteral("Книги Excel (*.xlsx)"));
}

bool SaveAndOpenExcel(const TExcelSheet& sheet, const QString& fileName)
{
    QString error;
    if (!sheet.Save(fileName, QStringLiteral("Sheet1"), &error)) {
        ShowError(error);
        return false;
    }
    const QFileInfo info(fileName);
    OpenFileInShell(info.absoluteFilePath(), QString(), {info.absolutePath()});
    return true;
}

bool ExportGridToExcel(const QTableView& grid, const QString& templateName, int startRow,
                       const QString& offerFolder, const QString& fileName)
{
    if (!grid.model())
        return false;
    QString target = fileName.isEmpty() ? AskExcelFileName(templateName, offerFolder) : fileName;
    if (target.isEmpty())
        return false;
    // The workbook is written as .xlsx, and named so.
    if (!target.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        target += QStringLiteral(".xlsx");
    TExcelSheet sheet;
    const QString templatePath = ExcelTemplatePath(templateName);
    QString error;
    if (!templatePath.isEmpty() && !sheet.Load(templatePath, QStringLiteral("Sheet1"), &error)) {
        ShowError(error);
        return false;
    }
    ExportGridToSheet(sheet, *grid.model(), GridExcelColumns(grid), startRow, 1);
    return SaveAndOpenExcel(sheet, target);
}
