/*
 * Collects cells in memory, sheet by sheet, and turns them into an xlsx workbook when the book is
 * closed. Cells and widths go to the sheet added last, so a sheet has to be filled before the next
 * one is added. Closing renders the sheets to XML, joins the parts that tie them together and
 * writes the zip through a save file, so a failed export does not replace a workbook already
 * there. The model export at the end drives the same calls in order: sheet, title, headers, data,
 * close.
 */
#include "core/report/XlsxWriter.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <cmath>
#include <map>
#include <vector>

// The workbook is a zip of a few XML parts. It is written here with QuaZip (the library the
// program already uses for its archives): a second zip library in the same process would clash
// with QuaZip's own copy of the zip routines.

namespace {

// The values are positions in the cellXfs list of StylesXml and go into the cell's "s" attribute
// as they are. A new style needs an entry at the same position there, with the list's count
// raised.
enum TStyle { Plain = 0, Bold = 1, Date = 2, DateTime = 3 };

struct TCell
{
    QVariant Value;
    TStyle Style = Plain;
};

struct TSheet
{
    QString Name;
    // Row, then column, both counted from 0. The maps hold just the cells that were written, and
    // they iterate in ascending order, which the format requires of rows and of the cells in a
    // row.
    std::map<int, std::map<int, TCell>> Rows;
    std::map<int, double> Widths;
};

// Letters for a column counted from 0. There is no zero digit in this numbering, hence the c - 1
// at each step: column 27 starts with c = 28, gives B, goes on with c = 1, gives A, and the name
// is "AB".
QString ColumnName(int column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// Excel's serial day: days since 30.12.1899 and the fraction of the day.
double SerialDate(const QDateTime& dt)
{
    // Noon of 1.1.2000 is 36526 days after the base, so it gives 36526.5. The divisor is the
    // number of milliseconds in a day.
    const qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
    return double(days) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// Characters that XML 1.0 cannot carry are left out of texts.
QString XmlText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // Tab, line feed and carriage return are the control characters that XML allows. Both
        // halves of a surrogate pair are above 0x20, so characters outside the basic plane pass
        // unharmed.
        if (u == 0x9 || u == 0xA || u == 0xD || u >= 0x20)
            out += ch;
    }
    return out;
}

QByteArray SheetXml(const TSheet& sheet)
{
    QByteArray data;
    QXmlStreamWriter w(&data);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("worksheet"));
    w.writeDefaultNamespace(
        QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main"));
    // The column widths have to stand before sheetData in the worksheet, and an empty cols element
    // is not valid, so it is left out when no width was set.
    if (!sheet.Widths.empty()) {
        w.writeStartElement(QStringLiteral("cols"));
        for (const auto& [column, width] : sheet.Widths) {
            w.writeEmptyElement(QStringLiteral("col"));
            // Columns count from 1 in the file and from 0 in the map. With min and max equal, the
            // entry covers a single column.
            w.writeAttribute(QStringLiteral("min"), QString::number(column + 1));
            w.writeAttribute(QStringLiteral("max"), QString::number(column + 1));
            w.writeAttribute(QStringLiteral("width"), QString::number(width));
            w.writeAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
        }
        w.writeEndElement();
    }
    w.writeStartElement(QStringLiteral("sheetData"));
    for (const auto& [row, cells] : sheet.Rows) {
        w.writeStartElement(QStringLiteral("row"));
        w.writeAttribute(QStringLiteral("r"), QString::number(row + 1));
        for (const auto& [column, cell] : cells) {
            w.writeStartElement(QStringLiteral("c"));
            w.writeAttribute(QStringLiteral("r"), ColumnName(column) + QString::number(row + 1));
            // A cell without "s" takes style 0, which is Plain. The attributes, this one and "t"
            // below, must be written before the cell's first child element, because the writer
            // closes the start tag there.
            if (cell.Style != Plain)
                w.writeAttribute(QStringLiteral("s"), QString::number(cell.Style));
            const QVariant& v = cell.Value;
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Float:
                // Numbers of every listed type pass through double and keep 15 significant digits,
                // the precision Excel itself works with. A longer integer, such as a 16-digit card
                // number, has to be given as text to keep its last digit.
                w.writeTextElement(QStringLiteral("v"), QString::number(v.toDouble(), 'g', 15));
                break;
            case QMetaType::QDate:
            case QMetaType::QDateTime:
                // A date is stored as a plain number; it is the style set in Write that makes it
                // show as a date.
                w.writeTextElement(QStringLiteral("v"),
                                   QString::number(SerialDate(v.toDateTime()), 'g', 15));
                break;
            default:
                // Other types are written as their text, kept in the cell itself, so the workbook
                // needs no shared strings part. The preserve attribute keeps leading and trailing
                // spaces.
                w.writeAttribute(QStringLiteral("t"), QStringLiteral("inlineStr"));
                w.writeStartElement(QStringLiteral("is"));
                w.writeStartElement(QStringLiteral("t"));
                w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                w.writeCharacters(XmlText(v.toString()));
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return data;
}

QByteArray StylesXml()
{
    // The four cellXfs entries follow TStyle: plain, bold font, date, date with time. Numbers from
    // 164 up are free for custom formats, and the first two fills are the ones Excel reserves, so
    // both stay although the cells use fill 0.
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

// For text put into XML that is joined by hand, where no writer escapes quotes, ampersands and
// angle brackets.
QString XmlAttr(const QString& text)
{
    return XmlText(text).toHtmlEscaped();
}

} // namespace

struct TXlsxBook::TImpl
{
    QString FileName;
    std::vector<TSheet> Sheets;
    bool Closed = false;
};

TXlsxBook::TXlsxBook(const QString& fileName) : FImpl(new TImpl)
{
    FImpl->FileName = fileName;
}

// A book that was not closed is written here, but its result is lost with the object. A caller
// that needs to know of a failure must call Close itself.
TXlsxBook::~TXlsxBook()
{
    if (!FImpl->Closed)
        Close();
    delete FImpl;
}

void TXlsxBook::AddSheet(const QString& name)
{
    // Sheet names hold at most 31 characters and none of []:*?/\ .
    QString clean = name;
    for (const QChar bad : {u'[', u']', u':', u'*', u'?', u'/', u'\\'})
        clean.replace(bad, u'_');
    clean = clean.left(31);
    // The number is the position the new sheet will have: an unnamed second sheet becomes
    // "Sheet2".
    if (clean.isEmpty())
        clean = QStringLiteral("Sheet%1").arg(FImpl->Sheets.size() + 1);
    FImpl->Sheets.push_back({clean, {}, {}});
}

void TXlsxBook::Write(int row, int column, const QVariant& value, bool bold)
{
    // An invalid or null value leaves the cell as it was, so it does not erase one written
    // earlier. After Close nothing more is taken.
    if (FImpl->Closed || row < 0 || column < 0 || !value.isValid() || value.isNull())
        return;
    if (FImpl->Sheets.empty())
        AddSheet(QStringLiteral("Sheet1"));
    // Bold holds for numbers and texts; the date cases below replace the style, so a date is never
    // bold.
    TCell cell{value, bold ? Bold : Plain};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        if (!std::isfinite(value.toDouble()))
            cell.Value = QString(); // no such number in a workbook
        break;
    case QMetaType::QDate:
        cell.Style = Date;
        break;
    case QMetaType::QDateTime:
        // A time of exactly midnight is taken as no time, and the cell shows the date alone.
        cell.Style = value.toDateTime().time() == QTime(0, 0) ? Date : DateTime;
        break;
    default:
        break;
    }
    FImpl->Sheets.back().Rows[row][column] = cell;
}

void TXlsxBook::SetColumnWidth(int column, double width)
{
    // Unlike Write, this does not add a sheet: a width given before the first sheet is dropped.
    if (!FImpl->Sheets.empty() && column >= 0 && width > 0)
        FImpl->Sheets.back().Widths[column] = width;
}

bool TXlsxBook::Close()
{
    if (FImpl->Closed)
        return FError.isEmpty();
    // Set before the work starts, so that one attempt is made whatever its outcome. Later calls
    // report that attempt by FError, and the destructor does not write again.
    FImpl->Closed = true;
    // A workbook must have at least one sheet, so an empty book still gets one.
    if (FImpl->Sheets.empty())
        AddSheet(QStringLiteral("Sheet1"));

    // The save file writes to a temporary file and takes the target's place on commit; until then
    // an older workbook of that name stays whole.
    QSaveFile out(FImpl->FileName);
    if (!out.open(QIODevice::WriteOnly)) {
        FError = QStringLiteral("Не удалось создать книгу %1: %2")
                     .arg(FImpl->FileName, out.errorString());
        return false;
    }
    QuaZip zip(&out);
    if (!zip.open(QuaZip::mdCreate)) {
        FError = QStringLiteral("Не удалось создать книгу %1").arg(FImpl->FileName);
        out.cancelWriting();
        return false;
    }
    QString contentTypes = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>");
    QString workbook = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>");
    QString workbookRels = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    std::vector<std::pair<QString, QByteArray>> parts;
    for (size_t i = 0; i < FImpl->Sheets.size(); ++i) {
        const QString n = QString::number(i + 1);
        contentTypes += QStringLiteral("<Override PartName=\"/xl/worksheets/sheet%1.xml\" "
                                       "ContentType=\"application/"
                                       "vnd.openxmlformats-officedocument.spreadsheetml."
                                       "worksheet+xml\"/>")
                            .arg(n);
        // Both values go in by one arg call, so a "%2" within a sheet's name is not taken for a
        // placeholder. The rId must match the one in workbookRels, which leads to the sheet's
        // part.
        workbook += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>")
                        .arg(XmlAttr(FImpl->Sheets[i].Name), n);
        workbookRels +=
            QStringLiteral("<Relationship Id=\"rId%1\" "
                           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                           "relationships/worksheet\" Target=\"worksheets/sheet%1.xml\"/>")
                .arg(n);
        parts.emplace_back(QStringLiteral("xl/worksheets/sheet%1.xml").arg(n),
                           SheetXml(FImpl->Sheets[i]));
    }
    // The sheets take rId1 to rIdN, so the styles get the next number: rId3 in a book of two
    // sheets.
    const QString stylesId = QString::number(FImpl->Sheets.size() + 1);
    workbookRels += QStringLiteral("<Relationship Id=\"rId%1\" "
                                   "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                   "relationships/styles\" Target=\"styles.xml\"/>")
                        .arg(stylesId);
    contentTypes += QStringLiteral("</Types>");
    workbook += QStringLiteral("</sheets></workbook>");
    workbookRels += QStringLiteral("</Relationships>");
    parts.emplace_back(QStringLiteral("[Content_Types].xml"), contentTypes.toUtf8());
    parts.emplace_back(
        QStringLiteral("_rels/.rels"),
        QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"));
    parts.emplace_back(QStringLiteral("xl/workbook.xml"), workbook.toUtf8());
    parts.emplace_back(QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels.toUtf8());
    parts.emplace_back(QStringLiteral("xl/styles.xml"), StylesXml());

    bool ok = true;
    for (const auto& [name, data] : parts) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) ||
            file.write(data) != data.size()) {
            ok = false;
            break;
        }
        file.close();
        // Closing the entry finishes its compressed data, so an error may show up only now.
        if (file.getZipError() != 0) {
            ok = false;
            break;
        }
    }
    // Must come before zip.close(), which would otherwise commit the incomplete workbook over the
    // target.
    if (!ok)
        out.cancelWriting();
    zip.close(); // QuaZip commits a save file as it closes it
    // Commits here just when closing the zip has left the save file open; a second commit of a
    // closed one would fail.
    if (out.isOpen() && ok && !out.commit())
        ok = false;
    if (!ok || zip.getZipError() != 0 || !QFile::exists(FImpl->FileName)) {
        FError = QStringLiteral("Не удалось записать книгу %1").arg(FImpl->FileName);
        return false;
    }
    return true;
}

bool ExportModelToXlsx(const QAbstractItemModel& model, const QString& fileName,
                       const QString& sheetName, const QString& title, QString* error,
                       const QList<int>& hiddenColumns)
{
    TXlsxBook book(fileName);
    book.AddSheet(sheetName);
    int row = 0;
    if (!title.isEmpty()) {
        book.Write(row, 0, title, true);
        // The title is followed by an empty row: headers then stand in row 2 and data starts in
        // row 3, counted from 0. Without a title the headers are in row 0.
        row += 2;
    }
    // Model columns in sheet order, without gaps for hidden ones: with column 1 of four hidden,
    // the list is 0, 2, 3, and these fill sheet columns 0, 1, 2.
    QList<int> columns;
    for (int c = 0; c < model.columnCount(); ++c)
        if (!hiddenColumns.contains(c))
            columns << c;
    for (int i = 0; i < columns.size(); ++i) {
        book.Write(row, i, model.headerData(columns[i], Qt::Horizontal), true);
        book.SetColumnWidth(i, 14);
    }
    ++row;
    // Reads top-level rows. The edit role is asked for so that numbers and dates can arrive as
    // typed values, which Write stores as such, rather than as display text.
    for (int r = 0; r < model.rowCount(); ++r, ++row)
        for (int i = 0; i < columns.size(); ++i)
            book.Write(row, i, model.data(model.index(r, columns[i]), Qt::EditRole));
    // Closed explicitly, while the error text can still be read. On success the caller's error
    // string is left untouched.
    const bool ok = book.Close();
    if (!ok && error)
        *error = book.ErrorText();
    return ok;
}
