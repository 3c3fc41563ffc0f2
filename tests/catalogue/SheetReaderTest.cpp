// The spreadsheet reader of core: .xlsx parts read in process.

#include "core/lib/SheetReader.h"
#include "XlsxWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Column letters count in base 26 with A as 1: AA is 26 + 1 = 27, and XFD is 24 * 676 + 6 * 26 + 4
// = 16384, the last column of an .xlsx sheet. XFE would be 16385 and must be refused, as must row
// 0, a missing part, trailing letters and non-Latin letters. Lower case is accepted.
TEST(SheetReader, CellReferences)
{
    struct TCase
    {
        const char* ref;
        bool ok;
        int row, column;
    } cases[] = {
        {"A1", true, 1, 1},       {"c7", true, 7, 3},   {"Z10", true, 10, 26}, {"AA3", true, 3, 27},
        {"XFD1", true, 1, 16384}, {"A0", false, 0, 0},  {"1A", false, 0, 0},   {"A", false, 0, 0},
        {"", false, 0, 0},        {"A1B", false, 0, 0}, {"XFE1", false, 0, 0}, {"Я1", false, 0, 0},
    };
    for (const TCase& c : cases) {
        int row = 0, column = 0;
        EXPECT_EQ(ParseCellRef(QString::fromUtf8(c.ref), row, column), c.ok) << c.ref;
        // The outputs are checked only on success; what a refused reference leaves in them is not
        // laid down here.
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.ref;
            EXPECT_EQ(column, c.column) << c.ref;
        }
    }
}

// Gives each test its own temporary directory, which QTemporaryDir deletes with its files when the
// fixture is destroyed.
class SheetReaderFile : public ::testing::Test
{
protected:
    QString Path(const char* name) { return Dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir Dir;
};

TEST_F(SheetReaderFile, KindsOfCellsAndGaps)
{
    // Order matters in this list: "01001" must be entry 0, because the hand-written cell with
    // <v>0</v> in the second row refers to it by index.
    QStringList shared;
    TXlsxSheet first{QStringLiteral("Прайс"), {}};
    // Row 2 fills only A, C and E, so B and D are gaps inside a row. The next row has no number
    // and must land on 3, with its cells in columns 1 to 4.
    first.Xml =
        QStringLiteral("<row r=\"2\">") +
        SharedCell(shared, QStringLiteral("A2"), QStringLiteral("01001")) +
        InlineCell(QStringLiteral("C2"), QStringLiteral("Терапия & <гигиена>")) +
        NumberCell(QStringLiteral("E2"), QStringLiteral("125.5")) + QStringLiteral("</row>") +
        // a row without its number follows row 2; cells without references follow each other
        QStringLiteral("<row><c t=\"s\"><v>0</v></c><c><v>1E3</v></c>"
                       "<c t=\"str\"><v>=итог</v></c><c t=\"b\"><v>1</v></c></row>") +
        // a row further down, after a gap
        QStringLiteral("<row r=\"9\"><c r=\"B9\" t=\"s\"><v>1</v></c></row>");
    // Becomes entry 1, the one B9 points to, so it must be added after the cells above and before
    // the workbook is written.
    shared << QStringLiteral("placeholder");
    const QString fileName = Path("book.xlsx");
    ASSERT_TRUE(WriteXlsx(fileName, {TXlsxSheet{QStringLiteral("Пусто"), {}}, first}, shared));

    QStringList names;
    ASSERT_TRUE(ReadSheetNames(fileName, names));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Пусто"), QStringLiteral("Прайс")}));

    // The same sheet is read by its name and by its place counted from 1; both ways must give the
    // same cells.
    TSheetData byName, byNumber;
    QString error;
    ASSERT_TRUE(ReadSheet(fileName, QStringLiteral("Прайс"), byName, &error))
        << error.toStdString();
    ASSERT_TRUE(ReadSheet(fileName, QStringLiteral("2"), byNumber, &error)) << error.toStdString();
    for (const TSheetData* d : {&byName, &byNumber}) {
        EXPECT_EQ(d->Cell(2, 1), QStringLiteral("01001"));
        // B2 is absent from the XML; a gap reads as an empty string and doesn't shift C2 to the
        // left.
        EXPECT_EQ(d->Cell(2, 2), QString());
        EXPECT_EQ(d->Cell(2, 3), QStringLiteral("Терапия & <гигиена>"));
        EXPECT_EQ(d->Cell(2, 5), QStringLiteral("125.5"));
        EXPECT_EQ(d->Cell(3, 1), QStringLiteral("01001"));
        // Numbers come back as plain text, so 1E3 is expected as "1000" and not in its stored
        // form.
        EXPECT_EQ(d->Cell(3, 2), QStringLiteral("1000"));
        EXPECT_EQ(d->Cell(3, 3), QStringLiteral("=итог"));
        EXPECT_EQ(d->Cell(3, 4), QStringLiteral("1"));
        EXPECT_EQ(d->Cell(9, 2), QStringLiteral("placeholder"));
        // The counts are the furthest row and column, not the number stored: three rows are
        // present but the last is 9, and the widest cell is E2, column 5.
        EXPECT_EQ(d->RowCount(), 9);
        EXPECT_EQ(d->ColumnCount(), 5);
    }
    // A sheet without rows is a successful read with nothing in it, not an error.
    TSheetData empty;
    ASSERT_TRUE(ReadSheet(fileName, QStringLiteral("1"), empty));
    EXPECT_EQ(empty.RowCount(), 0);
}

TEST_F(SheetReaderFile, RichSharedStrings)
{
    // A workbook without relationships: the sheet is found by its place.
    const QString fileName = Path("rich.xlsx");
    QuaZip zip(fileName);
    ASSERT_TRUE(zip.open(QuaZip::mdCreate));
    // ASSERT_TRUE inside the lambda leaves only the lambda, so a part that can't be opened is
    // reported but the test goes on. Each part is closed before the next, as QuaZip writes one
    // entry at a time.
    const auto part = [&zip](const char* name, const char* text) {
        QuaZipFile f(&zip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromUtf8(name))));
        f.write(text);
        f.close();
    };
    part("xl/workbook.xml", "<workbook><sheets><sheet name=\"Лист1\"/></sheets></workbook>");
    part("xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c></row>"
         "</sheetData></worksheet>");
    // The text runs of one entry are joined in order, keeping the space at the end of the first,
    // while the phonetic text in rPh is left out.
    part("xl/sharedStrings.xml",
         "<sst><si><r><t>Пломба </t></r><r><rPr><b/></rPr><t>световая</t></r>"
         "<rPh><t>ignored</t></rPh></si></sst>");
    // Closing writes the zip directory, without which the file can't be opened for reading.
    zip.close();
    TSheetData d;
    QString error;
    ASSERT_TRUE(ReadSheet(fileName, QStringLiteral("1"), d, &error)) << error.toStdString();
    EXPECT_EQ(d.Cell(1, 2), QStringLiteral("Пломба световая"));
}

TEST_F(SheetReaderFile, Failures)
{
    TSheetData d;
    QString error;
    EXPECT_FALSE(ReadSheet(Path("missing.xlsx"), QStringLiteral("1"), d, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("не найден"))) << error.toStdString();

    const QString fileName = Path("one.xlsx");
    // The only sheet is "A", so "B" fails as an unknown name and "2" as a place past the last
    // sheet.
    ASSERT_TRUE(WriteXlsx(fileName, {TXlsxSheet{QStringLiteral("A"), {}}}, {}));
    EXPECT_FALSE(ReadSheet(fileName, QStringLiteral("B"), d, &error));
    EXPECT_FALSE(ReadSheet(fileName, QStringLiteral("2"), d, &error));

    // Plain text under an .xls name: the extension alone must not make it pass as a workbook, and
    // the caller must get some message.
    QFile text(Path("text.xls"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("code;name;price\n");
    text.close();
    EXPECT_FALSE(ReadSheet(text.fileName(), QStringLiteral("1"), d, &error));
    EXPECT_FALSE(error.isEmpty());

    QFile broken(Path("broken.xlsx"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The zip signature followed by bytes that form no archive. The length is 2 + 2 + 7 = 11, and
    // the hex escape ends before "garbage" because g is not a hex digit.
    broken.write("PK\x03\x04garbage", 11);
    broken.close();
    EXPECT_FALSE(ReadSheet(broken.fileName(), QStringLiteral("1"), d, &error));
}

// Small workbooks that unpack to millions of strings or cells, or name rows past the sheet's end,
// are refused with a message instead of taking the memory and the minutes they would take.
TEST_F(SheetReaderFile, BombsAreRefusedWithAMessage)
{
    // Writes a one-sheet workbook from raw XML and returns its path. The checks are EXPECT and not
    // ASSERT because ASSERT needs a function returning void.
    const auto book = [this](const char* name, const QByteArray& sheetXml,
                             const QByteArray& sharedXml = QByteArray()) {
        const QString fileName = Path(name);
        QuaZip zip(fileName);
        EXPECT_TRUE(zip.open(QuaZip::mdCreate));
        const auto part = [&zip](const char* partName, const QByteArray& text) {
            QuaZipFile f(&zip);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromUtf8(partName))));
            f.write(text);
            f.close();
        };
        part("xl/workbook.xml", "<workbook><sheets><sheet name=\"Лист1\"/></sheets></workbook>");
        part("xl/worksheets/sheet1.xml",
             "<worksheet><sheetData>" + sheetXml + "</sheetData></worksheet>");
        // Sheets with only numbers or empty cells need no shared strings, so the part is then left
        // out.
        if (!sharedXml.isEmpty())
            part("xl/sharedStrings.xml", "<sst>" + sharedXml + "</sst>");
        zip.close();
        return fileName;
    };
    // Refers to shared string 0, so the sheet stays tiny and the bulk of the first two cases lies
    // in the string table.
    const QByteArray oneCell = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    struct TCase
    {
        const char* Name;
        QString File;
        const char* Says;
    };
    // Each case goes past one bound: 1,500,000 empty strings; two strings of 40 and 30 MiB,
    // 73,400,320 characters together, which a count of strings would miss; 1000 * 2500 = 2,500,000
    // empty cells. Row 2147483647 is the largest int, so counting on from it would overflow. Row
    // 1048576 and column XFD are the last valid ones, so there it is the following unnumbered row
    // or cell that falls outside.
    const std::vector<TCase> cases = {
        {"empty shared strings",
         book("strings.xlsx", oneCell, QByteArray("<si/>").repeated(1500000)), "общих строк"},
        {"long shared strings",
         book("long.xlsx", oneCell,
              "<si><t>" + QByteArray(40 << 20, 'x') + "</t></si><si><t>" +
                  QByteArray(30 << 20, 'y') + "</t></si>"),
         "знаков"},
        {"empty cells",
         book("cells.xlsx",
              ("<row>" + QByteArray("<c/>").repeated(1000) + "</row>").repeated(2500)),
         "ячеек"},
        {"a row past the end",
         book("rows.xlsx", "<row r=\"2147483647\"><c><v>1</v></c></row><row><c><v>2</v></c></row>"),
         "строк"},
        {"rows counted past the end",
         book("counted.xlsx", "<row r=\"1048576\"><c><v>1</v></c></row><row><c><v>2</v></c></row>"),
         "строк"},
        {"columns counted past the end",
         book("columns.xlsx", "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>"),
         "столбцов"},
    };
    for (const TCase& c : cases) {
        TSheetData d;
        QString error;
        EXPECT_FALSE(ReadSheet(c.File, QStringLiteral("1"), d, &error)) << c.Name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Says)))
            << c.Name << ": " << error.toStdString();
        // A refused read must not leave part of the rows in the result.
        EXPECT_EQ(d.RowCount(), 0) << c.Name;
    }

    // The reading tells how far it has come and stops when cancelled.
    const QString big = book("big.xlsx", QByteArray("<row><c><v>1</v></c></row>").repeated(100000));
    TSheetReading reading;
    int calls = 0;
    qint64 last = -1;
    bool grows = true;
    // Returning false cancels: calls 1 and 2 return true, call 3 returns false. As last starts at
    // -1, a first report of 0 still counts as growth; after that done must rise strictly and never
    // exceed total.
    reading.Progress = [&](qint64 done, qint64 total) {
        grows = grows && done > last && done <= total;
        last = done;
        return ++calls < 3;
    };
    TSheetData d;
    QString error;
    EXPECT_FALSE(ReadSheet(big, QStringLiteral("1"), d, &error, reading));
    // Exactly three shows that the callback is not called again once it has asked to stop.
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(grows);
    EXPECT_TRUE(error.contains(QStringLiteral("отменено"))) << error.toStdString();
    EXPECT_EQ(d.RowCount(), 0);
    // The same file and options, now never cancelled, must read to the end, which shows that the
    // earlier failure came from the cancelling and not from the size.
    reading.Progress = [](qint64, qint64) { return true; };
    ASSERT_TRUE(ReadSheet(big, QStringLiteral("1"), d, &error, reading)) << error.toStdString();
    EXPECT_EQ(d.RowCount(), 100000);
}

} // namespace

#include "XlsWriter.h"

namespace {

// The .xls path must give the same kind of result as .xlsx: cells numbered from 1, numbers as text
// and gaps as empty strings. Rows 1, 2 and 5 are left out on purpose.
TEST_F(SheetReaderFile, OldFormatWorkbook)
{
    const QString fileName = Path("price.xls");
    ASSERT_TRUE(WriteXls(fileName, QStringLiteral("Прайс"),
                         {{3, 1, QStringLiteral("01001")},
                          {3, 2, QStringLiteral("Терапия")},
                          {4, 1, QStringLiteral("1")},
                          {4, 2, QStringLiteral("Осмотр 'первичный'")},
                          {4, 3, 125.5},
                          {6, 3, 300.0}}));
    QStringList names;
    QString error;
    ASSERT_TRUE(ReadSheetNames(fileName, names, &error)) << error.toStdString();
    EXPECT_EQ(names, QStringList{QStringLiteral("Прайс")});
    TSheetData d;
    ASSERT_TRUE(ReadSheet(fileName, QStringLiteral("1"), d, &error)) << error.toStdString();
    EXPECT_EQ(d.Cell(3, 1), QStringLiteral("01001"));
    EXPECT_EQ(d.Cell(4, 2), QStringLiteral("Осмотр 'первичный'"));
    EXPECT_EQ(d.Cell(4, 3), QStringLiteral("125.5"));
    // A whole number stored as a double comes back without a decimal part, so 300.0 reads as
    // "300".
    EXPECT_EQ(d.Cell(6, 3), QStringLiteral("300"));
    EXPECT_EQ(d.Cell(5, 1), QString());
    // Row 6 is the last one filled, so the count is 6 although only three rows hold cells.
    EXPECT_EQ(d.RowCount(), 6);
}

} // namespace
