#pragma once

// Writes small .xlsx workbooks for the tests by hand (a zip of XML parts), so that each test can
// choose how a cell is stored: a shared string, an inline string, a number, with or without its
// reference.

#include <QString>
#include <QStringList>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <utility>
#include <vector>

struct TXlsxSheet
{
    QString Name;
    QString Xml; // the <sheetData> content
};

inline QString XmlEscape(const QString& text)
{
    return text.toHtmlEscaped();
}

// A cell holding a shared string (its index is taken from `shared`, which grows).
inline QString SharedCell(QStringList& shared, const QString& ref, const QString& text)
{
    qsizetype i = shared.indexOf(text);
    if (i < 0) {
        shared << text;
        i = shared.size() - 1;
    }
    return QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(ref).arg(i);
}
inline QString InlineCell(const QString& ref, const QString& text)
{
    return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>")
        .arg(ref, XmlEscape(text));
}
inline QString NumberCell(const QString& ref, const QString& number)
{
    return QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, number);
}

// A sheet of price-list rows (code, name, price), each row at its number, every text shared.
inline TXlsxSheet PriceSheet(QStringList& shared, const QString& name,
                             const std::vector<std::pair<int, QStringList>>& rows)
{
    TXlsxSheet sheet{name, {}};
    for (const auto& [row, cells] : rows) {
        sheet.Xml += QStringLiteral("<row r=\"%1\">").arg(row);
        for (int c = 0; c < cells.size(); ++c) {
            if (cells[c].isNull())
                continue;
            const QString ref = QString(QChar(u'A' + c)) + QString::number(row);
            bool number = false;
            cells[c].toDouble(&number);
            sheet.Xml +=
                number && c == 2 ? NumberCell(ref, cells[c]) : SharedCell(shared, ref, cells[c]);
        }
        sheet.Xml += QStringLiteral("</row>");
    }
    return sheet;
}

inline bool WriteXlsx(const QString& fileName, const std::vector<TXlsxSheet>& sheets,
                      const QStringList& shared)
{
    QuaZip zip(fileName);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    const auto part = [&zip](const QString& name, const QString& text) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            return false;
        f.write(text.toUtf8());
        f.close();
        return f.getZipError() == 0;
    };
    const QString ns =
        QStringLiteral("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships\"");
    QString book =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook %1><sheets>").arg(ns);
    QString rels =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    bool ok = true;
    for (size_t i = 0; i < sheets.size(); ++i) {
        // Sheets are stored in reverse file order, so that only the relationships find them.
        const QString file = QStringLiteral("worksheets/data%1.xml").arg(sheets.size() - i);
        book += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>")
                    .arg(XmlEscape(sheets[i].Name))
                    .arg(i + 1);
        rels += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"http://schemas.openxmlformats."
                               "org/officeDocument/2006/relationships/worksheet\" Target=\"%2\"/>")
                    .arg(i + 1)
                    .arg(file);
        ok = ok && part(QStringLiteral("xl/") + file,
                        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                                       "%1><sheetData>%2</sheetData></worksheet>")
                            .arg(ns, sheets[i].Xml));
    }
    book += QStringLiteral("</sheets></workbook>");
    rels += QStringLiteral("</Relationships>");
    QString sst = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst %1>").arg(ns);
    for (const QString& s : shared)
        sst += QStringLiteral("<si><t xml:space=\"preserve\">%1</t></si>").arg(XmlEscape(s));
    sst += QStringLiteral("</sst>");
    ok = ok && part(QStringLiteral("xl/workbook.xml"), book) &&
         part(QStringLiteral("xl/_rels/workbook.xml.rels"), rels) &&
         part(QStringLiteral("xl/sharedStrings.xml"), sst) &&
         part(QStringLiteral("[Content_Types].xml"),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                             "xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                             "content-types\"/>"));
    zip.close();
    return ok && zip.getZipError() == 0;
}

// A workbook whose sheets each hold one text in A1, in the order given (name, text).
inline bool WriteTitledSheets(const QString& fileName,
                              const std::vector<std::pair<QString, QString>>& sheets)
{
    std::vector<TXlsxSheet> parts;
    for (const auto& [name, text] : sheets)
        parts.push_back(
            {name,
             QStringLiteral("<row r=\"1\">%1</row>").arg(InlineCell(QStringLiteral("A1"), text))});
    return WriteXlsx(fileName, parts, {});
}
