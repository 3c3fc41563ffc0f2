/*
 * Tests writing spreadsheet books: values go into a TExcelSheet by hand or from a grid, an .xlsx
 * file is saved in a temporary folder, and the result is checked from two sides. Part and Cells
 * look at the raw XML in the zip, where addresses and styles show, while ReadBack uses the
 * program's own reader. The tests of the full export swap the shell opener or script the save
 * dialog, and that replacement must be in place before the export is called.
 */
#include "core/report/ExcelLib.h"
#include "core/lib/SheetReader.h"
#include "core/report/PrintLib.h"
#include "core/ui/Dialogs.h"

#include <QDir>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <limits>

namespace {

// A book or part that cannot be opened gives empty bytes, on which contains() is false and Cells
// reports an XML error.
QByteArray Part(const QString& zipName, const QString& part)
{
    QuaZip zip(zipName);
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
    // Kept across passes of the loop, because address and style stand on <c> while the text comes
    // later, in its <v> or <t> child.
    QString ref, style;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == u"c") {
            ref = x.attributes().value(QLatin1String("r")).toString();
            style = x.attributes().value(QLatin1String("s")).toString();
        } else if (x.name() == u"v" || x.name() == u"t") {
            // A bold A2 gives "A2=text/s1". A cell without an s attribute gets no suffix, and one
            // with neither <v> nor <t> is left out of the list.
            cells << ref + u'=' + x.readElementText() + (style.isEmpty() ? "" : "/s" + style);
        }
    }
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    return cells;
}

// Inner lists must hold three values, as they are read without a size check. The parent owns the
// returned model.
QStandardItemModel* GridModel(const QList<QList<QVariant>>& rows, QObject* parent)
{
    auto* model = new QStandardItemModel(int(rows.size()), 3, parent);
    const QStringList captions{QStringLiteral("Код"), QStringLiteral("Имя"),
                               QStringLiteral("Текст")};
    const QStringList fields{QStringLiteral("PAS_CODE"), QStringLiteral("PAS_NAME"),
                             QStringLiteral("PAS_MEMO")};
    for (int c = 0; c < 3; ++c) {
        model->setHeaderData(c, Qt::Horizontal, captions[c]);
        model->setHeaderData(c, Qt::Horizontal, fields[c], Qt::UserRole);
    }
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 3; ++c)
            model->setData(model->index(r, c), rows[r][c]);
    return model;
}

TSheetData ReadBack(const QString& file)
{
    TSheetData data;
    QString error;
    // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value. The caller goes on after a failure.
    EXPECT_TRUE(ReadSheet(file, QStringLiteral("Sheet1"), data, &error)) << error.toStdString();
    return data;
}

} // namespace

TEST(ExcelLibTest, SaveWritesTextsNumbersDatesStylesAndWidthsIntoAValidBook)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("книга.xlsx"));
    TExcelSheet sheet;
    sheet.SetCell(2, 1, QStringLiteral("Фамилия & <имя>"), true);
    sheet.SetCell(2, 28, 12.5);
    sheet.SetCell(3, 2, QDate(2026, 12, 14));
    // Dates are written as day serials. 1 March 1900 is 61 and not 60, because the format counts a
    // 29 February 1900 that did not exist; noon adds 0.5, giving 61.5.
    sheet.SetCell(4, 2, QDateTime(QDate(1900, 3, 1), QTime(12, 0)));
    sheet.SetCell(5, 1, QVariant()); // nothing
    // NaN has no numeric form in a sheet. The cell is still written, with an empty value ("B5="),
    // whereas the null in the column before it leaves no entry.
    sheet.SetCell(5, 2, std::numeric_limits<double>::quiet_NaN());
    sheet.SetColumnWidth(1, 24);
    // A bold cell keeps its weight when rows move under it.
    sheet.InsertRow(1);
    sheet.DeleteRow(1);
    EXPECT_TRUE(sheet.Bold(2, 1));
    EXPECT_FALSE(sheet.Bold(2, 28));
    QString error;
    // Sheet names may not hold square brackets or slashes. Such characters become underscores, so
    // "[1]/2" turns into "_1__2", and the reader must be asked for the changed name.
    ASSERT_TRUE(sheet.Save(name, QStringLiteral("Список [1]/2"), &error)) << error.toStdString();

    EXPECT_TRUE(Part(name, QStringLiteral("[Content_Types].xml")).contains("sheet1.xml"));
    const QByteArray workbook = Part(name, QStringLiteral("xl/workbook.xml"));
    EXPECT_TRUE(workbook.contains("name=\"Список _1__2\"")) << workbook.toStdString();
    const QByteArray xml = Part(name, QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(xml.contains("<col min=\"1\" max=\"1\" width=\"24\"")) << xml.toStdString();
    EXPECT_EQ(Cells(xml), (QStringList{QStringLiteral("A2=Фамилия & <имя>/s1"),
                                       QStringLiteral("AB2=12.5"), QStringLiteral("B3=46370/s2"),
                                       QStringLiteral("B4=61.5/s3"), QStringLiteral("B5=")}));
    // The reader of the program reads back what was written.
    TSheetData data;
    ASSERT_TRUE(ReadSheet(name, QStringLiteral("Список _1__2"), data, &error))
        << error.toStdString();
    EXPECT_EQ(data.Cell(2, 1), QStringLiteral("Фамилия & <имя>"));
    EXPECT_EQ(data.Cell(2, 28), QStringLiteral("12.5"));
}

TEST(ExcelLibTest, PlainGridExportPutsTitleShownColumnsAndRowsAndReportsAnUnwritableFile)
{
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels(
        {QStringLiteral("Код"), QStringLiteral("Скрыто"), QStringLiteral("Сумма")});
    model.setData(model.index(0, 0), QStringLiteral("=1+1"));
    model.setData(model.index(0, 1), QStringLiteral("не видно"));
    model.setData(model.index(0, 2), 100);
    model.setData(model.index(1, 0), QStringLiteral("Б"));
    QTableView grid;
    grid.setModel(&model);
    // Columns are numbered after the hidden ones are dropped, so the sum moves from the third
    // column of the grid to B in the book.
    grid.setColumnHidden(1, true);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("list.xlsx"));
    QString error;
    // The title takes row 1 and row 2 stays blank, so captions stand on row 3 and data starts on
    // row 4. The second record has no sum, hence no B5. In "A4==1+1" the first sign is the
    // separator of Cells.
    ASSERT_TRUE(ExportGridToBook(grid, name, QStringLiteral("Итог"), &error));
    // A text that looks like a formula stays a text: the book holds no formulas.
    EXPECT_EQ(Cells(Part(name, QStringLiteral("xl/worksheets/sheet1.xml"))),
              (QStringList{QStringLiteral("A1=Итог/s1"), QStringLiteral("A3=Код/s1"),
                           QStringLiteral("B3=Сумма/s1"), QStringLiteral("A4==1+1"),
                           QStringLiteral("B4=100"), QStringLiteral("A5=Б")}));
    // Without a title the captions stand on the first row.
    ASSERT_TRUE(ExportGridToBook(grid, name, {}, &error));
    EXPECT_EQ(ReadBack(name).Cell(1, 2), QStringLiteral("Сумма"));

    error.clear();
    EXPECT_FALSE(
        ExportGridToBook(grid, dir.filePath(QStringLiteral("нет/такой/папки.xlsx")), {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ExcelLibTest, AddLineMovesTheRowDownAndTheCounterOn)
{
    TExcelSheet sheet;
    sheet.SetCell(10, 1, QStringLiteral("old"));
    int row = 10;
    int column = 2;
    // The line is inserted at row 10, which pushes "old" to 11, and its texts fill columns 2 and
    // 3. row comes back as 11, ready for the next line, while column keeps its starting value.
    ExcelAddLine(sheet, row, column, QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(row, 11);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(sheet.Cell(11, 1).toString(), QStringLiteral("old"));
    EXPECT_EQ(sheet.Cell(10, 2).toString(), QStringLiteral("a"));
    EXPECT_EQ(sheet.Cell(10, 3).toString(), QStringLiteral("b"));
    // The row is taken from a cell address, so A10 removes row 10. A bare "10" without a column
    // letter is refused and the sheet stays as it was.
    EXPECT_TRUE(DeleteExcelRow(sheet, QStringLiteral("A10")));
    EXPECT_EQ(sheet.Cell(10, 1).toString(), QStringLiteral("old"));
    EXPECT_FALSE(InsertExcelRow(sheet, QStringLiteral("10")));
    EXPECT_EQ(sheet.Cell(10, 1).toString(), QStringLiteral("old"));
}

TEST(ExcelLibTest, EmptyGridFromRowFiveHasItsFooterOnRowsTenAndEleven)
{
    QTemporaryDir dir;
    QObject owner;
    QStandardItemModel* model = GridModel({}, &owner);
    QTableView grid;
    grid.setModel(model);
    TExcelSheet sheet;
    // Captions take row 5, field names row 6, and row 7 is blank, so data would begin on row 8.
    // The footer follows two blank rows after the data: row 10 with no records, row 12 with the
    // two of the next test.
    ExportGridToSheet(sheet, *model, GridExcelColumns(grid), 5, 1);
    const QString file = dir.filePath(QStringLiteral("out.xlsx"));
    ASSERT_TRUE(sheet.Save(file, QStringLiteral("Sheet1")));
    const TSheetData data = ReadBack(file);
    EXPECT_EQ(data.Cell(5, 1), QStringLiteral("Код"));
    EXPECT_EQ(data.Cell(5, 3), QStringLiteral("Текст"));
    EXPECT_EQ(data.Cell(6, 2), QStringLiteral("PAS_NAME"));
    for (int r = 7; r <= 9; ++r)
        EXPECT_TRUE(data.Cell(r, 1).isEmpty()) << r;
    EXPECT_EQ(data.Cell(10, 1), QStringLiteral("Отчет подготовлен системой KV Karvelin"));
    EXPECT_TRUE(
        data.Cell(11, 1).startsWith(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))));
    EXPECT_EQ(data.RowCount(), 11);
}

TEST(ExcelLibTest, GridRowsPushTheTemplateDownAndLeaveBlobsEmpty)
{
    QTemporaryDir dir;
    // A template with a heading above the start row and a line below it.
    const QString templ = dir.filePath(QStringLiteral("Отчет Excel.xlsx"));
    {
        TExcelSheet book;
        book.SetCell(1, 1, QStringLiteral("Клиника 'Север'"));
        book.SetCell(5, 1, QStringLiteral("строка шаблона"));
        book.SetCell(6, 2, QStringLiteral("подпись"));
        ASSERT_TRUE(book.Save(templ, QStringLiteral("Sheet1")));
    }
    QObject owner;
    QStandardItemModel* model =
        GridModel({{QStringLiteral("001"), QStringLiteral("Гемоглобин"), QByteArray("{\\rtf1}")},
                   {7.5, QStringLiteral("СОЭ"), QByteArray()}},
                  &owner);
    QTableView grid;
    grid.setModel(model);
    const QList<TExcelColumn> columns = GridExcelColumns(grid);
    ASSERT_EQ(columns.size(), 3);
    // Byte arrays mark the column as Blob, and the export leaves its cells empty instead of
    // writing raw bytes.
    EXPECT_TRUE(columns[2].Blob);
    TExcelSheet sheet;
    ASSERT_TRUE(sheet.Load(templ, QStringLiteral("Sheet1")));
    ExportGridToSheet(sheet, *model, columns, 5, 1);
    const QString file = dir.filePath(QStringLiteral("out.xlsx"));
    ASSERT_TRUE(sheet.Save(file, QStringLiteral("Sheet1")));
    const TSheetData data = ReadBack(file);
    EXPECT_EQ(data.Cell(1, 1), QStringLiteral("Клиника 'Север'"));
    EXPECT_EQ(data.Cell(8, 1), QStringLiteral("001"));
    EXPECT_EQ(data.Cell(8, 2), QStringLiteral("Гемоглобин"));
    EXPECT_TRUE(data.Cell(8, 3).isEmpty());
    EXPECT_EQ(data.Cell(9, 1), QStringLiteral("7.5"));
    // The first data line lands on the template's row 5, pushed down by the three header lines;
    // its row 6 goes down with every inserted line.
    EXPECT_NE(data.Cell(8, 1), QStringLiteral("строка шаблона"));
    // The template's row 6 has moved down by six. The footer falls on the same row but writes in
    // column 1, so the text in column 2 survives beside it.
    EXPECT_EQ(data.Cell(12, 2), QStringLiteral("подпись"));
    EXPECT_EQ(data.Cell(12, 1), QStringLiteral("Отчет подготовлен системой KV Karvelin"));
}

TEST(ExcelLibTest, ExportWritesTheConfirmedFileAndOpensIt)
{
    QTemporaryDir dir;
    QObject owner;
    QStandardItemModel* model =
        GridModel({{QStringLiteral("1"), QStringLiteral("Вес"), QString()}}, &owner);
    QTableView grid;
    grid.setModel(model);
    grid.setColumnHidden(1, true);
    QList<QUrl> opened;
    // Reports success without starting a program. The lambda refers to the local list, so the
    // previous opener is put back right after the export, ahead of the ASSERT that could leave the
    // test.
    const TShellOpener previous = SetShellOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    const QString file = dir.filePath(QStringLiteral("values.xlsx"));
    // Passing the file as the last argument settles the name beforehand; the last test of this
    // suite leaves it out and gets the save dialog.
    EXPECT_TRUE(ExportGridToExcel(grid, QStringLiteral("Отчет Excel.xls"), 5, dir.path(), file));
    SetShellOpener(previous);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toLocalFile(), QFileInfo(file).absoluteFilePath());
    const TSheetData data = ReadBack(file);
    EXPECT_EQ(data.Cell(5, 1), QStringLiteral("Код"));
    EXPECT_EQ(data.Cell(5, 2), QStringLiteral("Текст")); // the hidden column is left out
    EXPECT_EQ(data.Cell(8, 1), QStringLiteral("1"));
}

TEST(ExcelLibTest, FieldListWritesTypeWordsBelowTheTitle)
{
    struct TCase
    {
        QVariant Sample;
        QString Word;
    };
    const TCase cases[] = {{QStringLiteral("x"), QStringLiteral("VARCHAR2 ()")},
                           {QDate(2024, 1, 1), QStringLiteral("DATE")},
                           {QDateTime(QDate(2024, 1, 1), QTime(1, 2)), QStringLiteral("DATE")},
                           {1.5, QStringLiteral("NUMBER ()")},
                           {QByteArray("x"), QStringLiteral("LONG RAW")}};
    for (const TCase& c : cases)
        EXPECT_EQ(ExcelTypeWord(c.Sample), c.Word) << c.Word.toStdString();

    TExcelSheet sheet;
    sheet.SetCell(3, 4, QStringLiteral("below"));
    int row = 3;
    // Starting from row 3, the title goes to row 4 and the fields to rows 6 and 7, and row ends at
    // 8. "below" ends up beside PAS_NO without being overwritten, as the list fills columns 1 to
    // 3.
    ExportFieldsToExcel(
        sheet,
        {{QStringLiteral("PAS_NO"), QStringLiteral("NUMBER ()"), QStringLiteral("№")},
         {QStringLiteral("PAS_NAME"), QStringLiteral("VARCHAR2 ()"), QStringLiteral("Имя")}},
        row, 1, QStringLiteral("PARAMS"));
    EXPECT_EQ(sheet.Cell(4, 1).toString(), QStringLiteral("PARAMS"));
    EXPECT_EQ(sheet.Cell(6, 1).toString(), QStringLiteral("PAS_NO"));
    EXPECT_EQ(sheet.Cell(6, 2).toString(), QStringLiteral("NUMBER ()"));
    EXPECT_EQ(sheet.Cell(7, 3).toString(), QStringLiteral("Имя"));
    EXPECT_EQ(row, 8);
    EXPECT_EQ(sheet.Cell(6, 4).toString(), QStringLiteral("below")); // pushed by the three lines
}

namespace {

// A chooser that notes the name it was offered and whether that name's folder was there when it
// opened; it is cancelled.
class TOfferRecordingDialogs : public TScriptedDialogs
{
public:
    // The folder is checked here because a check after the export could not tell whether it was
    // made before or after the dialog opened. An empty name means cancelled.
    QString SaveFileName(const QString&, const QString& dir, const QString&) override
    {
        Offered = dir;
        FolderWasThere = QFileInfo(dir).absoluteDir().exists();
        return {};
    }
    QString Offered;
    bool FolderWasThere = false;
};

} // namespace

TEST(ExcelLibTest, TheSaveDialogOpensInTheOfferedFolderEvenBeforeItExists)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Документы/Отчеты"));
    ASSERT_FALSE(QFileInfo::exists(folder));
    QObject owner;
    QTableView grid;
    grid.setModel(GridModel({{QStringLiteral("1"), QStringLiteral("Вес"), QString()}}, &owner));
    // The export is not handed this object and still reaches it, so it must exist before the call.
    TOfferRecordingDialogs dialogs;
    EXPECT_FALSE(ExportGridToExcel(grid, QStringLiteral("Отчет Excel.xls"), 5, folder));
    EXPECT_EQ(dialogs.Offered, QDir(folder).filePath(QStringLiteral("Отчет Excel.xlsx")));
    EXPECT_TRUE(dialogs.FolderWasThere);
    EXPECT_TRUE(dialogs.ShownTexts().isEmpty()) << "a cancelled export says nothing";
}
