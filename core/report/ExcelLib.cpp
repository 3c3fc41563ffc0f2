/*
 * Builds a sheet in memory as sparse maps of rows and columns, fills it from a template or a grid,
 * and writes it out as a one-sheet .xlsx. An export first picks the target name, loads the
 * template, inserts and fills rows through the range helpers, then saves and opens the result. On
 * saving, the stored cells are turned into styled cells, then into the sheet's XML, and packed
 * with fixed parts into a zip that replaces the target only at commit. The row counters passed
 * between helpers carry the layout, so rows must be inserted and filled from the top down.
 * Failures come back as false with a text, which the outermost export functions show to the user.
 */
#include "core/report/ExcelLib.h"

#include "core/db/Query.h"
#include "core/db/QueryModel.h"
#include "core/lib/FileStorage.h"
#include "core/lib/SheetReader.h"
#include "core/report/PrintLib.h"
#include "core/shell/PreData.h"
#include "core/ui/Dialogs.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QSaveFile>
#include <QTableView>
#include <QXmlStreamWriter>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <cmath>
#include <vector>

// --- the sheet -----------------------------------------------------------------------------------

bool TExcelSheet::Load(const QString& workbook, const QString& sheetName, QString* error)
{
    // The old cells go before the reading starts, so a failed load leaves no rows of an earlier
    // sheet behind. Column widths set before are kept.
    FRows.clear();
    TSheetData data;
    if (!ReadSheet(workbook, sheetName, data, error))
        return false;
    for (int r = 1; r <= data.RowCount(); ++r)
        for (int c = 1; c <= data.ColumnCount(); ++c) {
            // The values arrive as text and without bold. Empty cells are not stored, which keeps
            // the map sparse and lets the last key stand for the last used row.
            const QString text = data.Cell(r, c);
            if (!text.isEmpty())
                FRows[r][c] = {text, false};
        }
    return true;
}

QVariant TExcelSheet::Cell(int row, int column) const
{
    // constFind is used because operator[] would add an empty row to a map that is not const. A
    // missing row or a missing column both give an invalid QVariant, so a caller cannot tell them
    // apart.
    const auto r = FRows.constFind(row);
    return r == FRows.cend() ? QVariant() : r->value(column).Value;
}

bool TExcelSheet::Bold(int row, int column) const
{
    const auto r = FRows.constFind(row);
    return r != FRows.cend() && r->value(column).Bold;
}

void TExcelSheet::SetColumnWidth(int column, double width)
{
    // A refused value leaves an earlier width in place. Widths belong to columns alone and are
    // untouched by inserting or deleting rows.
    if (column >= 1 && width > 0)
        FWidths[column] = width;
}

void TExcelSheet::SetCell(int row, int column, const QVariant& value, bool bold)
{
    // Positions below 1 are ignored without a sign to the caller; a key of 0 would otherwise
    // become a cell reference such as "A0", which a workbook cannot hold.
    if (row < 1 || column < 1)
        return;
    // An empty string needs its own test, since a QVariant holding one is not null. Zero and false
    // are real values and are stored.
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty())) {
        auto r = FRows.find(row);
        if (r != FRows.end()) {
            // When the last cell of a row goes, the row entry goes too. RowCount takes the last
            // key, so an empty row left here would count as used.
            r->remove(column);
            if (r->isEmpty())
                FRows.erase(r);
        }
        return;
    }
    // The whole cell is replaced, so writing a value without the bold flag also takes the bold off
    // a cell that had it.
    FRows[row][column] = {value, bold};
}

void TExcelSheet::InsertRow(int row)
{
    if (row < 1)
        return;
    // Map keys cannot be changed in place, so the rows are copied into a new map under their new
    // numbers. Inserting at 3 with rows 2, 3 and 5 filled gives rows 2, 4 and 6; row 3 then has no
    // entry, which is how a blank row is held.
    QMap<int, QMap<int, TCell>> moved;
    for (auto it = FRows.cbegin(); it != FRows.cend(); ++it)
        moved.insert(it.key() >= row ? it.key() + 1 : it.key(), it.value());
    FRows = std::move(moved);
}

void TExcelSheet::DeleteRow(int row)
{
    if (row < 1)
        return;
    // The deleted row is left out and the later ones move up by one. Deleting 3 from rows 2, 3 and
    // 5 gives rows 2 and 4. If row 3 holds nothing, the rows below still move up.
    QMap<int, QMap<int, TCell>> moved;
    for (auto it = FRows.cbegin(); it != FRows.cend(); ++it)
        if (it.key() != row)
            moved.insert(it.key() > row ? it.key() - 1 : it.key(), it.value());
    FRows = std::move(moved);
}

int TExcelSheet::RowCount() const
{
    // QMap keeps its keys sorted, so the last key is the lowest filled row on the sheet. Blank
    // rows inserted at the end do not count.
    return FRows.isEmpty() ? 0 : FRows.lastKey();
}

// --- writing the workbook ------------------------------------------------------------------------

// The workbook is a zip of a few XML parts. It is written here with QuaZip (the library the
// program already uses for its archives): a second zip library in the same process would clash
// with QuaZip's own copy of the zip routines.

namespace {

// The cell formats of the styles part, by their index.
enum TStyle { PlainStyle = 0, BoldStyle = 1, DateStyle = 2, DateTimeStyle = 3 };

// A cell as it is written: row and column from 1.
struct TBookCell
{
    int Row = 0;
    int Column = 0;
    QVariant Value;
    TStyle Style = PlainStyle;
};

QString ColumnName(int column)
{
    // Column letters are a base-26 number without a zero digit, hence the c - 1 in both steps. For
    // 28 the first pass gives 27 % 26 = 1, "B", and leaves 27 / 26 = 1, which gives "A": "AB". For
    // 26 it gives "Z" and leaves 0.
    QString name;
    for (int c = column; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// Excel's serial day: days since 30.12.1899 and the fraction of the day.
double SerialDate(const QDateTime& dt)
{
    // Starting at 30.12.1899 makes up for the 29.02.1900 that Excel counts although it never
    // existed, so the numbers agree with Excel from 01.03.1900 (61) on. 01.01.2000 at noon gives
    // 36526.5.
    const qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
    return double(days) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// Characters that XML 1.0 cannot carry are left out of texts.
QString XmlText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        // Tab, line feed and carriage return are the only control characters below 0x20 that XML
        // 1.0 allows. A single other one would make the part malformed and the workbook
        // unreadable.
        const char16_t u = ch.unicode();
        if (u == 0x9 || u == 0xA || u == 0xD || u >= 0x20)
            out += ch;
    }
    return out;
}

QString XmlAttr(const QString& text)
{
    // Escaping is for XML put together by hand. Text that goes through QXmlStreamWriter must get
    // XmlText alone, because the writer escapes by itself and "&" would otherwise come out as
    // "&amp;amp;".
    return XmlText(text).toHtmlEscaped();
}

// The value and format a cell is written with: a date as a date, a number that a workbook cannot
// hold as an empty text.
TBookCell BookCell(int row, int column, const QVariant& value, bool bold)
{
    // Bold is only the starting style. The styles part has no bold date format, so the date cases
    // below replace it.
    TBookCell cell{row, column, value, bold ? BoldStyle : PlainStyle};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // XML number cells have no form for infinity or NaN. The empty QString changes the type,
        // so SheetXml takes its text branch and writes an empty text.
        if (!std::isfinite(value.toDouble()))
            cell.Value = QString();
        break;
    case QMetaType::QDate:
        cell.Style = DateStyle;
        break;
    case QMetaType::QDateTime:
        // A time of exactly midnight is taken to mean a plain date: 05.03.2024 00:00 is shown as
        // 05.03.2024, while 05.03.2024 00:01 keeps its time.
        cell.Style = value.toDateTime().time() == QTime(0, 0) ? DateStyle : DateTimeStyle;
        break;
    default:
        break;
    }
    return cell;
}

// The cells in the order of rows, then of columns.
QByteArray SheetXml(const std::vector<TBookCell>& cells, const QMap<int, double>& widths)
{
    // Cells must come sorted, because a row element is opened whenever the row number changes;
    // unsorted input would give the same row twice. An empty list still gives a valid sheet with
    // an empty sheetData.
    QByteArray data;
    QXmlStreamWriter w(&data);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("worksheet"));
    w.writeDefaultNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
    // The schema wants cols before sheetData and does not allow it to be empty, so it is written
    // first and only when a width is set. Each entry covers one column, with min and max equal.
    if (!widths.isEmpty()) {
        w.writeStartElement(QStringLiteral("cols"));
        for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
            w.writeEmptyElement(QStringLiteral("col"));
            w.writeAttribute(QStringLiteral("min"), QString::number(it.key()));
            w.writeAttribute(QStringLiteral("max"), QString::number(it.key()));
            w.writeAttribute(QStringLiteral("width"), QString::number(it.value()));
            w.writeAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
        }
        w.writeEndElement();
    }
    w.writeStartElement(QStringLiteral("sheetData"));
    int row = 0;
    for (const TBookCell& cell : cells) {
        // Rows count from 1, so 0 means that no row element is open yet. A new row number closes
        // the previous element first; rows without cells are simply not written.
        if (cell.Row != row) {
            if (row != 0)
                w.writeEndElement();
            row = cell.Row;
            w.writeStartElement(QStringLiteral("row"));
            w.writeAttribute(QStringLiteral("r"), QString::number(row));
        }
        w.writeStartElement(QStringLiteral("c"));
        w.writeAttribute(QStringLiteral("r"), ColumnName(cell.Column) + QString::number(row));
        // Attributes have to be written before any child element, so the style goes here and the
        // type in the text branch comes before its content. Without an s attribute a cell takes
        // format 0, the plain one.
        if (cell.Style != PlainStyle)
            w.writeAttribute(QStringLiteral("s"), QString::number(cell.Style));
        const QVariant& v = cell.Value;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            // Fifteen significant digits are the precision Excel itself keeps, and they hide
            // binary noise: 0.1 + 0.2 is written as 0.3. The text does not depend on the locale,
            // so the decimal separator is a point.
            w.writeTextElement(QStringLiteral("v"), QString::number(v.toDouble(), 'g', 15));
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            // A date is an ordinary number in the file; only the style makes it show as a date. A
            // QDate becomes midnight of that day and so has no fraction.
            w.writeTextElement(QStringLiteral("v"),
                               QString::number(SerialDate(v.toDateTime()), 'g', 15));
            break;
        default:
            // Inline strings keep the text inside the cell, so no shared strings part is needed,
            // and a text such as "=A1" stays a text. Types not named above, such as a bool or a
            // time, also come here in their toString form.
            w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
            w.writeStartElement(QStringLiteral("is"));
            w.writeStartElement(QStringLiteral("t"));
            // Without this attribute a reader may drop leading and trailing spaces of the text.
            w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            w.writeCharacters(XmlText(v.toString()));
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    // The last row is still open here, unless there were no cells at all. After it sheetData and
    // worksheet are closed.
    if (row != 0)
        w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return data;
}

QByteArray StylesXml()
{
    // The four xf entries in cellXfs are found by position and must stay in the order of TStyle:
    // plain, bold, date, date with time. Custom number formats start at 164 because lower ids
    // belong to the built-in ones, and the first two fills are reserved by Excel, so both are
    // present though unused. The count attributes have to follow any added entry.
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"dd.mm.yyyy hh:mm\"/></numFmts>"
        "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
        "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs>"
        "<cellXfs count=\"4\">"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"/>"
        "</cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
        "</cellStyles></styleSheet>");
}

// Sheet names hold at most 31 characters and none of []:*?/\ .
QString SheetName(const QString& name)
{
    // Each bad character is replaced by one "_", so the length stays the same until the cut: "a/b"
    // becomes "a_b". An empty name is not allowed in a workbook, so it becomes "Sheet1".
    QString clean = name;
    for (const QChar bad : {u'[', u']', u':', u'*', u'?', u'/', u'\\'})
        clean.replace(bad, u'_');
    clean = clean.left(31);
    return clean.isEmpty() ? QStringLiteral("Sheet1") : clean;
}

// Writes a workbook of one sheet; false with the error.
bool WriteBook(const QString& fileName, const QString& sheetName,
               const std::vector<TBookCell>& cells, const QMap<int, double>& widths, QString* error)
{
    // Sets the error only if the caller wants one and returns false, so that each failure can
    // leave the function in one statement.
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // The save file collects the data in a temporary file and replaces the target only on commit,
    // so an existing workbook survives a failed export. The zip below holds a pointer to it and is
    // declared later, so it is destroyed first.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return fail(
            QStringLiteral("Не удалось создать книгу %1: %2").arg(fileName, out.errorString()));
    QuaZip zip(&out);
    if (!zip.open(QuaZip::mdCreate)) {
        out.cancelWriting();
        return fail(QStringLiteral("Не удалось создать книгу %1").arg(fileName));
    }
    const QString contentTypes = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
    // The r:id here must match an Id in the workbook relations below. The sheet name is cut first
    // and escaped afterwards, so the limit of 31 counts real characters and no entity such as
    // "&amp;" is cut in half.
    const QString workbook =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheets><sheet name=\"%1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
            .arg(XmlAttr(SheetName(sheetName)));
    // Targets are relative to the xl folder. The part names appear in the content types, in these
    // relations and in the list of parts below, and have to be changed together.
    const QString workbookRels = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/></Relationships>");
    const std::pair<QString, QByteArray> parts[] = {
        {QStringLiteral("xl/worksheets/sheet1.xml"), SheetXml(cells, widths)},
        {QStringLiteral("[Content_Types].xml"), contentTypes.toUtf8()},
        {QStringLiteral("_rels/.rels"),
         QByteArrayLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
             "<Relationships "
             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>")},
        {QStringLiteral("xl/workbook.xml"), workbook.toUtf8()},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels.toUtf8()},
        {QStringLiteral("xl/styles.xml"), StylesXml()}};
    bool ok = true;
    // A zip takes one open entry at a time, so each part is written and closed before the next. On
    // a break the entry's destructor closes it.
    for (const auto& [name, data] : parts) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) ||
            file.write(data) != data.size()) {
            ok = false;
            break;
        }
        file.close();
        // Compressed data is flushed when the entry is closed, so an error may only show here,
        // after write has reported success.
        if (file.getZipError() != 0) {
            ok = false;
            break;
        }
    }
    // This must come before the zip is closed: closing commits the save file, and only a cancelled
    // one is then thrown away instead of replacing the target.
    if (!ok)
        out.cancelWriting();
    zip.close(); // QuaZip commits a save file as it closes it
    // Commit is called only if closing the zip has left the save file open; a second commit on a
    // closed file would fail.
    if (out.isOpen() && ok && !out.commit())
        ok = false;
    // Closing the zip returns nothing, so its result is read from the zip's error code, and the
    // file is also looked for on the disk.
    if (!ok || zip.getZipError() != 0 || !QFileInfo::exists(fileName))
        return fail(QStringLiteral("Не удалось записать книгу %1").arg(fileName));
    return true;
}

} // namespace

bool TExcelSheet::Save(const QString& fileName, const QString& sheetName, QString* error) const
{
    // The maps run in ascending order of rows and then of columns, which is the order SheetXml
    // relies on, so no sorting is needed.
    std::vector<TBookCell> cells;
    for (auto r = FRows.cbegin(); r != FRows.cend(); ++r)
        for (auto c = r->cbegin(); c != r->cend(); ++c)
            cells.push_back(BookCell(r.key(), c.key(), c->Value, c->Bold));
    return WriteBook(fileName, sheetName, cells, FWidths, error);
}

// --- operations by range -------------------------------------------------------------------------

namespace {

bool RangeRow(const QString& range, int& row)
{
    // The column is needed for the parsing but then dropped, since these operations concern whole
    // rows: "A5" and "C5" mean the same.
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
    // The row is inserted before the texts are written, so what stood at this row moves down and
    // is not overwritten. With row 5 the texts land in row 5, the old row 5 is now 6, and row ends
    // as 6. Two empty texts give a blank line. The column is taken by reference but not changed.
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
    // Proxies may be stacked, so they are peeled off until another kind of model is found. A proxy
    // without a source gives null, on which the cast also gives null and the loop ends.
    while (const auto* proxy = qobject_cast<const QIdentityProxyModel*>(source))
        source = proxy->sourceModel();
    const auto* queryModel = qobject_cast<const TQueryModel*>(source);
    const QHeaderView* header = grid.horizontalHeader();
    for (int visual = 0; visual < model->columnCount(); ++visual) {
        // The header turns the position on the screen into the model's column, so columns the user
        // has dragged are exported in the order shown. Hidden ones are skipped under their model
        // number.
        const int c = header ? header->logicalIndex(visual) : visual;
        if (c < 0 || grid.isColumnHidden(c))
            continue;
        TExcelColumn column;
        column.ModelColumn = c;
        column.Caption = model->headerData(c, Qt::Horizontal).toString();
        // Column c can be used for the query directly because identity proxies do not renumber
        // columns. Other models give the field name through the header's UserRole; if that is
        // empty, the column keeps its caption but its cells stay empty.
        if (queryModel && queryModel->Query())
            column.FieldName = queryModel->Query()->FieldName(c);
        else
            column.FieldName = model->headerData(c, Qt::Horizontal, Qt::UserRole).toString();
        // Only the first row is examined, and without rows the flag stays false. ExportGridToSheet
        // therefore tests each value for bytes again.
        if (model->rowCount() > 0)
            column.Blob =
                model->data(model->index(0, c), Qt::EditRole).typeId() == QMetaType::QByteArray;
        columns << column;
    }
    return columns;
}

void WriteExcelFooter(TExcelSheet& sheet, int row)
{
    // The two lines are written into existing rows, none are inserted, and the time is written as
    // text. The caller has to choose a row where column 1 may be overwritten.
    SetExcelCell(sheet, row, 1, QStringLiteral("Отчет подготовлен системой KV Karvelin"));
    SetExcelCell(sheet, row + 1, 1,
                 QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
}

int ExportGridToSheet(TExcelSheet& sheet, const QAbstractItemModel& model,
                      const QList<TExcelColumn>& columns, int startRow, int startColumn)
{
    // With startRow 5 and two data rows, the captions are in row 5, the field names in 6, a blank
    // line in 7, the data in 8 and 9, blank lines in 10 and 11 and the footer in 12 and 13; the
    // result is 14.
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
    // A model may load its rows in portions, and rowCount counts only those loaded so far.
    // Everything is fetched before the loop so that the whole list is exported; fetchMore is not
    // const, hence the cast.
    auto& source = const_cast<QAbstractItemModel&>(model);
    while (source.canFetchMore({}))
        source.fetchMore({});
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int i = 0; i < columns.size(); ++i) {
            const TExcelColumn& column = columns[i];
            QVariant value;
            // A column without a field, or a blob, gives an empty value for every row but still
            // takes its place, so the later columns stay under their captions.
            if (!column.FieldName.isEmpty() && !column.Blob) {
                value = model.data(model.index(row, column.ModelColumn), Qt::EditRole);
                // Doubles and integers stay numbers that can be summed on the sheet. Other values
                // are taken again in the display role, so dates and the like appear as the grid
                // shows them, as text. Bytes become empty, and a null stays null and clears the
                // cell.
                if (value.typeId() == QMetaType::QByteArray)
                    value = QVariant();
                else if (!value.isNull() && value.typeId() != QMetaType::Double &&
                         value.typeId() != QMetaType::Int && value.typeId() != QMetaType::LongLong)
                    value = model.data(model.index(row, column.ModelColumn)).toString();
            }
            SetExcelCell(sheet, r, startColumn + i, value);
        }
        // A fresh row is opened after every data row, the last one included, so the following rows
        // move down one by one as the list grows.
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
    // The type of the variant decides, not its content. An invalid variant falls to the default
    // case and gives an empty word.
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
        // Values are read only when the query is open and has a row. Otherwise an invalid variant
        // is passed, so the fields are still listed by name but with an empty type.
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
    // Set here already so that an empty field list leaves row just after the heading. From row 1
    // the title is in row 2 and the first field in 4; three fields fill rows 4 to 6, the loop
    // leaves row at 6, and the last step makes it 7.
    row = r;
    for (int i = 0; i < fields.size(); ++i) {
        SetExcelCell(sheet, r + i, c, fields[i].Name);
        SetExcelCell(sheet, r + i, c + 1, fields[i].Type);
        SetExcelCell(sheet, r + i, c + 2, fields[i].Label);
        // Opens the row for the next field, or a blank one after the last field, moving down what
        // follows.
        InsertExcelRow(sheet, QStringLiteral("A%1").arg(r + i + 1));
        row = r + i;
    }
    if (!fields.isEmpty())
        ++row;
}

// --- a plain export of a grid --------------------------------------------------------------------

bool ExportGridToBook(const QTableView& grid, const QString& fileName, const QString& title,
                      QString* error)
{
    TExcelSheet sheet;
    const QAbstractItemModel* model = grid.model();
    int row = 1;
    if (!title.isEmpty()) {
        sheet.SetCell(row, 1, title, true);
        // Skips the title and leaves one blank row, so with a title the captions are in row 3,
        // without one in row 1.
        row += 2;
    }
    // The columns are collected once so that captions and data use the same list and hidden ones
    // leave no gap. Without a model the list stays empty and a workbook with at most the title is
    // still written.
    QList<int> columns;
    for (int c = 0; model && c < model->columnCount(); ++c)
        if (!grid.isColumnHidden(c))
            columns << c;
    for (int i = 0; i < columns.size(); ++i) {
        sheet.SetCell(row, i + 1, model->headerData(columns[i], Qt::Horizontal), true);
        // Each exported column gets the same width, whatever its width on the screen.
        sheet.SetColumnWidth(i + 1, 14);
    }
    ++row;
    // Raw edit values are passed on, so dates stay real dates in this export, unlike in
    // ExportGridToSheet, which writes them as displayed text.
    for (int r = 0; model && r < model->rowCount(); ++r, ++row)
        for (int i = 0; i < columns.size(); ++i)
            sheet.SetCell(row, i + 1, model->data(model->index(r, columns[i]), Qt::EditRole));
    return sheet.Save(fileName, QStringLiteral("Sheet1"), error);
}

// --- the whole export ----------------------------------------------------------------------------

QString ExcelTemplatePath(const QString& templateName)
{
    const QString folder = PreDM() ? PreDM()->TemplatesDir : QString();
    if (folder.isEmpty())
        return {};
    QString path;
    // The path is confined to the folder first and only then looked up, so a name leading outside
    // is never tested for existence. The same holds for the second try.
    if (ConfinedPath(folder, templateName, path) && QFileInfo::exists(path))
        return path;
    // A template asked for as "Отчет Excel.xls" is also found as "Отчет Excel.xlsx". Only the last
    // ending is replaced, so "a.b.xls" becomes "a.b.xlsx", and any folder part of the name is
    // dropped.
    const QString xlsx = QFileInfo(templateName).completeBaseName() + QStringLiteral(".xlsx");
    if (ConfinedPath(folder, xlsx, path) && QFileInfo::exists(path))
        return path;
    return {};
}

QString AskExcelFileName(const QString& templateName, const QString& folder)
{
    // "Счет Excel.xls" is offered as "Счет Excel.xlsx". Without a folder the bare name is offered.
    QString offer = QFileInfo(templateName).completeBaseName() + QStringLiteral(".xlsx");
    if (!folder.isEmpty()) {
        // A chooser given a folder that is not there opens somewhere else: the offered folder is
        // made first.
        QDir().mkpath(folder);
        offer = QDir(folder).filePath(offer);
    }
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
    // The file name may be relative, so the full path is worked out before it is handed to the
    // shell. The result says only that the workbook was saved; whether it could be opened does not
    // change it.
    const QFileInfo info(fileName);
    OpenFileInShell(info.absoluteFilePath(), QString(), {info.absolutePath()});
    return true;
}

bool ExportGridToExcel(const QTableView& grid, const QString& templateName, int startRow,
                       const QString& offerFolder, const QString& fileName)
{
    if (!grid.model())
        return false;
    // The user is asked before the template is read, so cancelling costs nothing and leaves no
    // file.
    QString target = fileName.isEmpty() ? AskExcelFileName(templateName, offerFolder) : fileName;
    if (target.isEmpty())
        return false;
    // The workbook is written as .xlsx, and named so.
    if (!target.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        target += QStringLiteral(".xlsx");
    TExcelSheet sheet;
    const QString templatePath = ExcelTemplatePath(templateName);
    QString error;
    // A missing template gives an empty path and the export goes on with an empty sheet, but a
    // template that exists and cannot be read stops it.
    if (!templatePath.isEmpty() && !sheet.Load(templatePath, QStringLiteral("Sheet1"), &error)) {
        ShowError(error);
        return false;
    }
    ExportGridToSheet(sheet, *grid.model(), GridExcelColumns(grid), startRow, 1);
    return SaveAndOpenExcel(sheet, target);
}

bool ExportGridToTemplate(const QTableView& grid, const QString& templateName, int startRow,
                          const QString& fileName)
{
    if (!grid.model())
        return false;
    // The template is checked before anything is asked, so the user does not choose a file name in
    // vain. ExportGridToExcel looks the template up again and would by itself accept a missing
    // one.
    if (ExcelTemplatePath(templateName).isEmpty()) {
        ShowWarning(QStringLiteral("Не найден шаблон \"") + templateName +
                    QStringLiteral("\" в папке шаблонов ") +
                    (PreDM() ? PreDM()->TemplatesDir : QString()) +
                    QStringLiteral(". Экспорт в MS Excel не выполнен."));
        return false;
    }
    return ExportGridToExcel(grid, templateName, startRow, PreDM() ? PreDM()->DocsDir : QString(),
                             fileName);
}
