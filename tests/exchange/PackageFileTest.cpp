// The exchange package format: raw bytes as hex, the key list's chunks, the writer and reader, and
// the export of a table's rows by keys on both engines.
#include "exchange/PackageFile.h"
#include "TestDb.h"
#include "core/db/Query.h"
#include "exchange/BlobText.h"
#include "schema/SchemaDef.h"
#include "schema/SchemaSql.h"

#include <QBuffer>

namespace {

// Runs the given steps on a writer over a memory buffer and returns the bytes they produced. The
// array is returned by value, so it stays valid after the buffer is gone.
QByteArray Written(const std::function<void(TPackageWriter&)>& write)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TPackageWriter writer(&buffer);
    write(writer);
    return buffer.data();
}

} // namespace

TEST(PackageBlobTest, BytesTravelAsUpperCaseHex)
{
    EXPECT_EQ(EncodeBlob(QByteArray()), "<BLOB></BLOB>");
    // The length is given explicitly because the data starts with a zero byte; without it the
    // array would be cut at that byte and come out empty.
    EXPECT_EQ(EncodeBlob(QByteArray("\x00\xff\x41", 3)), "<BLOB>00FF41</BLOB>");
    struct TCase
    {
        const char* Text;
        QByteArray Bytes;
    };
    // Decoding takes digits in pairs and never fails. "414" gives 41, which is "A", and drops the
    // last 4; "zz41" gives a zero byte and then "A". That expected value is split into two
    // literals because in "\x00A" the A would be read as another hex digit.
    const TCase decoded[] = {
        {"<BLOB>4142</BLOB>", "AB"},
        {"<BLOB>414</BLOB>", "A"}, // a trailing odd digit is ignored
        {"4142", "AB"},            // no markers: the whole text
        {"<BLOB>41", "A"},         // no closing marker: to the end
        {"<BLOB>zz41</BLOB>", QByteArray("\x00"
                                         "A",
                                         2)}, // bad digits decode to 0
        {"<BLOB>6a6B</BLOB>", "jk"},          // lower-case digits are read too
        {"<BLOB></BLOB>", QByteArray()},
    };
    for (const TCase& c : decoded)
        EXPECT_EQ(DecodeBlob(QString::fromLatin1(c.Text)), c.Bytes) << c.Text;
    // Going through every byte value covers zero, tab, CR and LF, which would disturb the line
    // format if they were written as they are.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(DecodeBlob(EncodeBlob(all)), all);
    // The opening marker counts anywhere in the text, but it must be complete.
    EXPECT_TRUE(IsBlobText(u"x<BLOB>"));
    EXPECT_FALSE(IsBlobText(u"<BLOB"));
}

TEST(PackageKeyListTest, KeysCloserThanATenthAreOneAndChunksHoldAtMost254)
{
    // Keys are compared as floating-point values with a tolerance: 100.05 and 99.95 lie 0.05 from
    // 100 and are refused as duplicates, while 100.2 is 0.2 away and is added.
    TKeyList keys;
    EXPECT_TRUE(keys.AddKey(100));
    EXPECT_FALSE(keys.AddKey(100.05));
    EXPECT_FALSE(keys.AddKey(99.95));
    EXPECT_TRUE(keys.AddKey(100.2));
    EXPECT_EQ(keys.Count(), 2);

    // Steps of 10 keep the 255 keys well apart, so none is merged. One more than a chunk holds
    // leaves just the last key, 255 * 10 = 2550, for the second call.
    TKeyList many;
    for (int k = 1; k <= 255; ++k)
        many.AddKey(k * 10);
    // Each call continues where the previous one stopped, and after the last key it returns an
    // empty chunk instead of starting over.
    const QVector<qint64> first = many.NextChunk();
    ASSERT_EQ(first.size(), 254);
    EXPECT_EQ(first.front(), 10);
    const QVector<qint64> second = many.NextChunk();
    EXPECT_EQ(second, QVector<qint64>{2550});
    EXPECT_TRUE(many.AtEnd());
    EXPECT_TRUE(many.NextChunk().isEmpty());
    // A new key starts the handing out again from the first.
    many.AddKey(5);
    // The list now has 256 keys. Had the position been kept, only the new key would remain, so a
    // full chunk of 254 shows the restart. Keys should therefore be complete before chunks are
    // taken, or earlier ones are handed out twice.
    EXPECT_FALSE(many.AtEnd());
    EXPECT_EQ(many.NextChunk().size(), 254);
}

TEST(PackageWriterTest, LinesAreCp1251WithCrLfAndRowsEndWithTheTerminator)
{
    const QByteArray bytes = Written([](TPackageWriter& w) {
        w.WriteSection(QStringLiteral("OSFSBILLS"));
        w.WriteTableHeader(QStringLiteral("PERSONS"),
                           {QStringLiteral("PER_NO"), QStringLiteral("PER_FULL_NAME")});
        // The line feed inside the name is written as CR LF, the same bytes that end a line. Only
        // the terminator after the last value tells a reader where the row really ends.
        w.WriteRow({QStringLiteral("7"), QStringLiteral("Иванов\nИван")});
        w.WriteTableEnd();
        w.WriteSectionEnd(QStringLiteral("OSFSBILLS"));
    });
    const QByteArray expected = QByteArray("=== SECTION === OSFSBILLS\r\n"
                                           "(PERSONS(\r\n"
                                           "PER_NO\tPER_FULL_NAME\r\n"
                                           "7\t\xC8\xE2\xE0\xED\xEE\xE2\r\n\xC8\xE2\xE0\xED"
                                           "\x3C\x2F\x6E\xFB\xDA\x3E\r\n"
                                           "))\r\n"
                                           "=== END-OF-SECTION === OSFSBILLS\r\n");
    // Comparing hex dumps makes a failure readable, since the Cyrillic bytes and line ends would
    // not show well as text.
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));
}

TEST(PackageReaderTest, RowsRoundTripThroughWriterAndReader)
{
    const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // The rows cover a value that spans three lines, an empty value at the end, an empty value in
    // the middle, and line breaks carried as hex.
    const QVector<QStringList> rows{
        {QStringLiteral("1"), QStringLiteral("Строка\nвторая\nтретья"), QStringLiteral("x")},
        {QStringLiteral("2"), QStringLiteral("b"), QString()}, // a trailing empty value
        {QStringLiteral("3"), QString(), QStringLiteral("<BLOB>0D0A</BLOB>")},
    };
    QByteArray bytes = Written([&](TPackageWriter& w) {
        w.WriteLine(QStringLiteral("a line outside any block"));
        w.WriteTableHeader(QStringLiteral("T1"), names);
        for (const QStringList& row : rows)
            w.WriteRow(row);
        w.WriteTableEnd();
    });
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TPackageReader reader(&buffer);
    QString table, options, line;
    // The stray line written before the block is passed over in the search for a header.
    ASSERT_TRUE(reader.ReadTableHeader(table, options));
    EXPECT_EQ(table, "T1");
    EXPECT_TRUE(options.isEmpty());
    // The line of column names has no record terminator, so it is read with ReadLine alone and not
    // completed with ReadWholeRecord.
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(SplitTabFields(line), names);
    QVector<QStringList> read;
    // The closing "))" has to be tested before ReadWholeRecord. It has no terminator either, so it
    // would be taken for the start of a row and joined with whatever follows.
    while (reader.ReadLine(line) && line != QStringLiteral("))")) {
        // ReadWholeRecord starts from the line already read, adds further lines until it meets the
        // terminator, and leaves the record without it, ready to split at tabs.
        ASSERT_TRUE(reader.ReadWholeRecord(line));
        read << SplitTabFields(line);
    }
    ASSERT_EQ(read.size(), 3);
    // A value's line breaks are written, and read back without them, as every installation
    // reads a row that spans lines.
    EXPECT_EQ(read[0][1], QStringLiteral("Строкавтораятретья"));
    // The empty last value is not an item: a reader takes the missing values as empty.
    EXPECT_EQ(read[1], (QStringList{QStringLiteral("2"), QStringLiteral("b")}));
    // An empty value in the middle keeps its place, so later values stay under their columns. The
    // hex value comes back unchanged, with the line breaks that plain text loses.
    EXPECT_EQ(read[2], (QStringList{QStringLiteral("3"), QString(), rows[2][2]}));
    EXPECT_FALSE(reader.ReadTableHeader(table, options));
}

TEST(PackageReaderTest, HeadersSectionsAndUnendedRows)
{
    struct THeader
    {
        const char* Line;
        const char* Table;
        const char* Options;
    };
    // Spaces around the brackets and the name are dropped, and the options are returned with their
    // square brackets. A header without options gives an empty string.
    const THeader headers[] = {
        {"(UNITS[truncate=no](", "UNITS", "[truncate=no]"},
        {"  (ORDSTF(  ", "ORDSTF", ""},
        {"( ORDSTF (", "ORDSTF", ""},
        {"(PARLIS [truncate=yes] (", "PARLIS", "[truncate=yes]"},
    };
    for (const THeader& h : headers) {
        QByteArray bytes = QByteArray("text\r\n") + h.Line + "\r\n";
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TPackageReader reader(&buffer);
        QString table, options;
        ASSERT_TRUE(reader.ReadTableHeader(table, options)) << h.Line;
        EXPECT_EQ(table, QString::fromLatin1(h.Table)) << h.Line;
        EXPECT_EQ(options, QString::fromLatin1(h.Options)) << h.Line;
    }

    struct TSection
    {
        QByteArray File;
        bool Found;
        QString Message;
    };
    // Spaces around the word SECTION are optional, and an end-of-section line does not count as a
    // start. An empty file also gives false but leaves the message empty, so callers must go by
    // the result and not by the message.
    const TSection sections[] = {
        {"x\r\n=== SECTION === OSFSBILLS\r\n", true, QString()},
        {"x\r\n  ====SECTION===OSFSBILLS more\r\n", false, "Section OSFSBILLS not found"},
        {"=== END-OF-SECTION === OSFSBILLS\r\n", false, "Section OSFSBILLS not found"},
        {"===SECTION=== OSFSBILLS2\r\n", true, QString()}, // the rest begins with the name
        {"", false, QString()},                            // an empty file: no message
    };
    for (const TSection& s : sections) {
        QByteArray bytes = s.File;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TPackageReader reader(&buffer);
        QString message;
        EXPECT_EQ(reader.FindSection(QStringLiteral("OSFSBILLS"), &message), s.Found)
            << s.File.data();
        EXPECT_EQ(message, s.Message) << s.File.data();
    }

    // A row without its terminator swallows the rest of the file and says so.
    QByteArray bytes("1\tа\r\n2\tb\r\n))\r\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TPackageReader reader(&buffer);
    QString line;
    ASSERT_TRUE(reader.ReadLine(line));
    // The row starts with "1", takes in the second line and then the closing "))", and reaches the
    // end of the file without a terminator, so the result is false.
    EXPECT_FALSE(reader.ReadWholeRecord(line));
}

TEST(PackageReaderTest, ARowLongerThanTheLimitRefusesTheFile)
{
    // The terminator takes six bytes in the package encoding and counts towards the limit.
    const QByteArray end = ToPackageBytes(PackageRecordTerminator);
    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
        bool Refused;
    };
    // With a limit of 100, 94 + 6 = 100 still fits and 95 + 6 = 101 does not. Over two lines, 50 +
    // 50 + 6 passes the limit while 40 + 40 + 6 = 86 stays under it, so the length is counted over
    // the whole record and not line by line.
    const TCase cases[] = {
        {"one line at the limit", QByteArray(94, 'a') + end, false},
        {"one line past it", QByteArray(95, 'a') + end, true},
        {"a line without a break, longer than the limit", QByteArray(500, 'a'), true},
        {"lines that together pass it", QByteArray(50, 'a') + "\r\n" + QByteArray(50, 'b') + end,
         true},
        {"lines that together fit", QByteArray(40, 'a') + "\r\n" + QByteArray(40, 'b') + end,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray bytes = c.Bytes + "\r\n))\r\n";
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TPackageReader reader(&buffer, 100);
        // Both reads are inside the lambda because the refusal may come from either: from a single
        // line that is too long, or from joining lines that are each short enough.
        const auto read = [&] {
            QString line;
            return reader.ReadLine(line) && reader.ReadWholeRecord(line);
        };
        if (c.Refused) {
            EXPECT_THROW(read(), EPackageError);
        } else {
            EXPECT_TRUE(read());
        }
    }
}

TEST(PackageValuesTest, NumbersAndDatesAsTheOtherWorkstationsWriteThem)
{
    struct TCase
    {
        QVariant Value;
        TPackageValueKind Kind;
        QString Text;
    };
    // Numbers use a decimal comma and drop an empty fraction. A date at midnight loses its time,
    // and hours have no leading zero while minutes and seconds do. A null number is empty text,
    // but null long text still gets its markers. In long text the line feed becomes 0D0A, and a
    // byte array is written as hex even when the kind is Text.
    const TCase cases[] = {
        {100.0, TPackageValueKind::Number, QStringLiteral("100")},
        {100.05, TPackageValueKind::Number, QStringLiteral("100,05")},
        {-0.5, TPackageValueKind::Number, QStringLiteral("-0,5")},
        {qint64(123456789012), TPackageValueKind::Number, QStringLiteral("123456789012")},
        {QDateTime(QDate(2026, 3, 5), QTime(0, 0)), TPackageValueKind::Date,
         QStringLiteral("05.03.2026")},
        {QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)), TPackageValueKind::Date,
         QStringLiteral("05.03.2026 9:07:03")},
        {QStringLiteral("2026-03-05T10:00:00"), TPackageValueKind::Date,
         QStringLiteral("05.03.2026 10:00:00")},
        {QVariant(), TPackageValueKind::Number, QString()},
        {QVariant(), TPackageValueKind::LongText, QStringLiteral("<BLOB></BLOB>")},
        {QStringLiteral("Да\nнет"), TPackageValueKind::LongText,
         QStringLiteral("<BLOB>C4E00D0AEDE5F2</BLOB>")},
        {QByteArray("AB"), TPackageValueKind::Text, QStringLiteral("<BLOB>4142</BLOB>")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PackageValueText(c.Value, c.Kind), c.Text) << c.Text.toStdString();

    // Reading is more tolerant than writing: the point is accepted as well as the comma, and text
    // that is not a number gives no value instead of 0.
    EXPECT_EQ(ParsePackageNumber(u"100,05"), 100.05);
    EXPECT_EQ(ParsePackageNumber(u"100.05"), 100.05);
    EXPECT_EQ(ParsePackageNumber(u"abc"), std::nullopt);
    // Ordinary text-to-double conversions can accept these words, so they have to be refused
    // separately.
    for (const char16_t* notFinite : {u"nan", u"inf", u"-inf"})
        EXPECT_EQ(ParsePackageNumber(notFinite), std::nullopt);
    // A date without a time means the start of that day, the reverse of how midnight is written.
    // Only the form with points is read; slashes give no value.
    EXPECT_EQ(ParsePackageDateTime(u"05.03.2026"), QDate(2026, 3, 5).startOfDay());
    EXPECT_EQ(ParsePackageDateTime(u"05.03.2026 9:07:03"),
              QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)));
    EXPECT_EQ(ParsePackageDateTime(u"5/3/2026"), std::nullopt);
}

// The fixture creates only PICTURES, whose columns include a number, a date, a text and a long
// text, so one table exercises the different value kinds of an export.
class PackageExportTest : public TDbTest
{
protected:
    void SetUp() override
    {
        TDbTest::SetUp();
        Db()->Exec(CreateTableSql(*Schema463().Table(QStringLiteral("PICTURES")), Db()->Engine()));
    }
};

TEST_P(PackageExportTest, RowsOfManyChunksFormOneBlockWithBoundKeys)
{
    TQuery insert(Db());
    insert.SetSql(
        QStringLiteral("INSERT INTO PICTURES (PIC_NO, PIC_PER_NO, PIC_DATE, PIC_PATH, "
                       "PIC_NOTES, PIC_SIZE_X) VALUES (:No, 1, :Date, :Path, :Notes, :X)"));
    Db()->StartTransaction();
    // The statement is reused, so every parameter is set again on each pass. Only row 1 gets long
    // text; for the others the notes are reset to an empty string, or the text of row 1 would
    // repeat.
    for (int no = 1; no <= 300; ++no) {
        insert.SetParam(QStringLiteral("No"), no);
        insert.SetParam(QStringLiteral("Date"), QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
        insert.SetParam(QStringLiteral("Path"), QStringLiteral("снимок %1.jpg").arg(no));
        insert.SetParam(QStringLiteral("Notes"),
                        no == 1 ? QStringLiteral("две\nстроки") : QString());
        insert.SetParam(QStringLiteral("X"), 100.5);
        insert.ExecSql();
    }
    Db()->Commit();

    // The 261 keys need two chunks, 254 and 7, and the second mixes rows 255 to 260 with the key
    // that matches nothing. Rows 261 to 300 exist but are not asked for.
    TKeyList keys;
    for (int no = 1; no <= 260; ++no)
        keys.AddKey(no);
    keys.AddKey(9999); // no such row
    QByteArray bytes = Written([&](TPackageWriter& w) {
        // The result counts rows written and not keys given, so the unmatched 9999 makes it 260
        // and causes no error.
        EXPECT_EQ(
            ExportTableByKeys(w, Db(), QStringLiteral("PICTURES"), QStringLiteral("PIC_NO"), keys),
            260);
    });
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TPackageReader reader(&buffer);
    QString table, options, line;
    ASSERT_TRUE(reader.ReadTableHeader(table, options));
    EXPECT_EQ(table, "PICTURES");
    ASSERT_TRUE(reader.ReadLine(line));
    const QStringList names = SplitTabFields(line);
    ASSERT_EQ(names.size(), 9);
    // Rows are collected by PIC_NO, and values are looked up by column name, so the test depends
    // neither on the order the database returns rows in nor on the order of columns.
    std::map<int, QStringList> rows;
    while (reader.ReadLine(line) && line != QStringLiteral("))")) {
        ASSERT_TRUE(reader.ReadWholeRecord(line));
        const QStringList values = SplitTabFields(line);
        rows[values.value(names.indexOf(QStringLiteral("PIC_NO"))).toInt()] = values;
    }
    // A header repeated for the second chunk would stop the reading above short of 260 rows or
    // leave another block for the check below.
    EXPECT_EQ(rows.size(), 260u);
    EXPECT_FALSE(reader.ReadTableHeader(table, options)); // one block only
    const QStringList first = rows[1];
    EXPECT_EQ(first.value(names.indexOf(QStringLiteral("PIC_DATE"))), "02.01.2026");
    EXPECT_EQ(first.value(names.indexOf(QStringLiteral("PIC_PATH"))),
              QStringLiteral("снимок 1.jpg"));
    EXPECT_EQ(first.value(names.indexOf(QStringLiteral("PIC_SIZE_X"))), "100,5");
    // The long text travels as its cp1251 bytes with CR LF.
    EXPECT_EQ(FromPackageBytes(DecodeBlob(first.value(names.indexOf(QStringLiteral("PIC_NOTES"))))),
              QStringLiteral("две\r\nстроки"));

    // Names that are not plain identifiers never reach a statement.
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    TPackageWriter writer(&sink);
    // A table name cannot be bound as a parameter the way a key can, so it is checked and refused
    // with an exception.
    EXPECT_THROW(ExportTableByKeys(writer, Db(), QStringLiteral("PICTURES; DROP TABLE X"),
                                   QStringLiteral("PIC_NO"), keys),
                 EPackageError);

    // A whole dataset; nothing at all for an empty one.
    TQuery none(Db());
    // No row has a negative number, so the dataset is open but empty. The export then returns 0
    // and writes neither a header nor a closing line.
    none.SetSql(QStringLiteral("SELECT * FROM PICTURES WHERE PIC_NO < 0"));
    none.Open();
    EXPECT_TRUE(Written([&](TPackageWriter& w) {
                    EXPECT_EQ(ExportDataSet(w, QStringLiteral("PICTURES"), none), 0);
                }).isEmpty());
}

KV_INSTANTIATE_ENGINES(PackageExportTest);
