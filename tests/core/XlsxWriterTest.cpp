/*
 * Writes small books into a temporary folder, opens them again as zip archives and compares their
 * XML with the expected cells. One test drives TXlsxBook cell by cell, the other hands a whole
 * item model to ExportModelToXlsx. Part unpacks one entry and Cells flattens a sheet into strings,
 * so one list comparison covers addresses, values, styles and order.
 */
#include "core/report/XlsxWriter.h"

#include <QDateTime>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

QByteArray Part(const QString& zipName, const QString& part)
{
    QuaZip zip(zipName);
    // A book that does not open or lacks the part gives an empty array, which then fails the
    // caller's comparison.
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(part))
        return {};
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Each cell of the sheet as "A1=value" (the value of <v> or the inline text) with its style.
QStringList Cells(const QByteArray& sheet)
{
    QStringList cells;
    QXmlStreamReader x(sheet);
    QString ref, style;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == u"c") {
            // Address and style are kept from <c> because the value comes later, in a nested
            // element. A cell with neither <v> nor <t> adds nothing to the list.
            ref = x.attributes().value(QLatin1String("r")).toString();
            style = x.attributes().value(QLatin1String("s")).toString();
        } else if (x.name() == u"v" || x.name() == u"t") {
            cells << ref + u'=' + x.readElementText() + (style.isEmpty() ? "" : "/s" + style);
        }
    }
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    return cells;
}

} // namespace

TEST(XlsxWriter, WritesTextsNumbersDatesAndStylesIntoAValidBook)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("книга.xlsx"));
    TXlsxBook book(name);
    book.AddSheet(QStringLiteral("Список [1]/2"));
    book.Write(0, 0, QStringLiteral("Фамилия & <имя>"), true);
    // Columns count from 0: 0 to 25 are A to Z and 26 is AA, so 27 is AB.
    book.Write(0, 27, 12.5);
    book.Write(1, 1, QDate(2026, 12, 14));
    // Spreadsheet day numbers include a 29 February 1900 that did not exist, so 1 March 1900 is
    // day 61 and noon adds 0.5.
    book.Write(2, 1, QDateTime(QDate(1900, 3, 1), QTime(12, 0)));
    book.Write(3, 0, QVariant()); // nothing
    // NaN leaves a cell with an empty value (B4=), while the null variant above leaves no A4
    // entry.
    book.Write(3, 1, std::numeric_limits<double>::quiet_NaN());
    book.SetColumnWidth(0, 24);
    ASSERT_TRUE(book.Close()) << book.ErrorText().toStdString();

    EXPECT_TRUE(Part(name, QStringLiteral("[Content_Types].xml")).contains("sheet1.xml"));
    const QByteArray workbook = Part(name, QStringLiteral("xl/workbook.xml"));
    EXPECT_TRUE(workbook.contains("name=\"Список _1__2\"")) << workbook.toStdString();
    EXPECT_EQ(Cells(Part(name, QStringLiteral("xl/worksheets/sheet1.xml"))),
              (QStringList{QStringLiteral("A1=Фамилия & <имя>/s1"), QStringLiteral("AB1=12.5"),
                           QStringLiteral("B2=46370/s2"), QStringLiteral("B3=61.5/s3"),
                           QStringLiteral("B4=")}));
}

TEST(XlsxWriter, ModelExportPutsTitleHeadersAndRowsAndReportsAnUnwritableFile)
{
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels(
        {QStringLiteral("Код"), QStringLiteral("Скрыто"), QStringLiteral("Сумма")});
    model.setData(model.index(0, 0), QStringLiteral("=1+1"));
    model.setData(model.index(0, 2), 100);
    model.setData(model.index(1, 0), QStringLiteral("Б"));
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("list.xlsx"));
    QString error;
    // Model column 1 is left out, so column 2 lands in B. The title takes row 1, the headers row
    // 3, the data starts in row 4.
    ASSERT_TRUE(ExportModelToXlsx(model, name, QStringLiteral("Sheet1"), QStringLiteral("Итог"),
                                  &error, {1}));
    // A text that looks like a formula stays a text: the book holds no formulas.
    EXPECT_EQ(Cells(Part(name, QStringLiteral("xl/worksheets/sheet1.xml"))),
              (QStringList{QStringLiteral("A1=Итог/s1"), QStringLiteral("A3=Код/s1"),
                           QStringLiteral("B3=Сумма/s1"), QStringLiteral("A4==1+1"),
                           QStringLiteral("B4=100"), QStringLiteral("A5=Б")}));

    EXPECT_FALSE(ExportModelToXlsx(model, dir.filePath(QStringLiteral("нет/такой/папки.xlsx")),
                                   QStringLiteral("Sheet1"), {}, &error));
    EXPECT_FALSE(error.isEmpty());
}
