/*
 * Checks both directions of the RTF codec: RTF bytes turned into a QTextDocument, and a document
 * written back as RTF. Reading tests feed short snippets or long samples and inspect text,
 * formats, lists, tables and pictures; writing tests build a document, write it, read it again and
 * compare the two. Read and RoundTrip carry this path, and the other helpers look up pieces of the
 * result. Later tests cover pasting at a cursor, stored blobs in older encodings, and damaged or
 * random input. RTF lengths are in twips, 15 to a pixel in the expected values.
 */
#include "core/rtf/RtfCodec.h"
#include "tests/rtf/RtfWords.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// --- helpers --------------------------------------------------------------------------------

std::unique_ptr<QTextDocument> Read(const QByteArray& rtf)
{
    // The error text goes into the failure message. The document is returned even after a failed
    // read, because a function with a result cannot use a fatal assertion. Tables and lists found
    // in the document belong to it, so a caller has to keep the returned pointer for as long as it
    // uses them.
    auto doc = std::make_unique<QTextDocument>();
    QString error;
    EXPECT_TRUE(RtfToDocument(rtf, doc.get(), &error)) << error.toStdString();
    return doc;
}

// The result is a new document, independent of the one given. A property lost on the way may be
// the fault of either half; the tests on exact bytes and on read snippets tell which.
std::unique_ptr<QTextDocument> RoundTrip(const QTextDocument& doc)
{
    return Read(DocumentToRtf(&doc));
}

// Text of the first block, raw (no-break spaces and line separators stay as they are).
QString FirstBlockText(const QByteArray& rtf)
{
    // The temporary document lives until the end of this expression, and the text is returned by
    // value. toPlainText would not do here, as it turns no-break spaces into spaces and line
    // separators into line ends.
    return Read(rtf)->begin().text();
}

// The format of the fragment that contains the given text, anywhere in the document.
QTextCharFormat FormatOf(const QTextDocument& doc, const QString& text)
{
    // Going from block to block with next() also enters table cells. The text has to lie within
    // one run of equal format, and the first match counts, so a caller picks text that is not
    // found earlier in another run.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains(text))
                return it.fragment().charFormat();
        }
    }
    // A non-fatal failure and a default format keep the test going, so the missing text is
    // reported by name along with whatever else differs.
    ADD_FAILURE() << "no fragment with " << text.toStdString();
    return {};
}

// Gives the first block that contains the text, not one equal to it: "two" finds its own block
// rather than "two.one" because it comes first. When nothing matches, the test is marked as failed
// and an invalid block returned.
QTextBlock BlockWith(const QTextDocument& doc, const QString& text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.text().contains(text))
            return b;
    }
    ADD_FAILURE() << "no block with " << text.toStdString();
    return {};
}

// Goes depth first and lists a table before those inside its cells: index 0 is the outer table and
// index 1 the one nested in it. The lambda is held in a std::function since it has to call itself.
// Other frames are walked too, as they may hold tables.
std::vector<QTextTable*> Tables(const QTextDocument& doc)
{
    std::vector<QTextTable*> tables;
    std::function<void(QTextFrame*)> walk = [&](QTextFrame* frame) {
        for (QTextFrame* child : frame->childFrames()) {
            if (auto* t = qobject_cast<QTextTable*>(child))
                tables.push_back(t);
            walk(child);
        }
    };
    walk(doc.rootFrame());
    return tables;
}

QString CellText(QTextTable* table, int row, int col)
{
    const QTextTableCell cell = table->cellAt(row, col);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText();
}

// Encodes to memory, as PNG unless the caller names another format. JPEG does not keep exact
// pixels, so the tests compare pixels for PNG, but size or raw bytes for JPEG.
QByteArray PngBytes(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage TestImage()
{
    // Width and height differ and the two coloured corners lie diagonally opposite, so a flipped,
    // turned or shifted picture does not compare equal.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(2, 1, qRgb(0, 0, 255));
    return image;
}

// Neighbouring pictures with the same format share one fragment, which has one character for each
// picture. Going through its length keeps two copies in a row from being taken for one.
std::vector<QTextImageFormat> Images(const QTextDocument& doc)
{
    std::vector<QTextImageFormat> images;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                for (int i = 0; i < it.fragment().length(); ++i)
                    images.push_back(it.fragment().charFormat().toImageFormat());
            }
        }
    }
    return images;
}

// A picture's format holds just a name; the pixels are a resource of the document under that name.
// A missing resource gives a null image. Decoded pictures may come in another pixel format, so the
// tests convert to RGB32 before they compare.
QImage ResourceImage(const QTextDocument& doc, const QTextImageFormat& f)
{
    return doc.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
}

// --- fixtures -------------------------------------------------------------------------------

// What WordPad saves for a Russian note: cp1251 text, a font table with a Symbol font for the
// bullets, a colour table, \pard\plain paragraphs, old-style \pn bullets, a \u character with
// its \uc1 fallback, and (written by hand into it) a 2x2 table whose first row is merged.
const QByteArray kWordPadNote =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0\\nouicompat\\deflang1049"
    "{\\fonttbl{\\f0\\fnil\\fcharset204 Calibri;}{\\f1\\fnil\\fcharset2 Symbol;}"
    "{\\f2\\froman\\fprq2\\fcharset0 Times New Roman;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green77\\blue187;\\red255\\green255\\blue0;}\r\n"
    "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
    "\\pard\\sa200\\sl276\\slmult1\\qc\\b\\f0\\fs32\\lang9 \\'c2\\'fb\\'ef\\'e8\\'f1\\'ea\\'e0 "
    "\\'e8\\'e7 \\'ec\\'e5\\'e4\\'ea\\'e0\\'f0\\'f2\\'fb\\b0\\fs22\\par\r\n"
    "\\pard\\sa200\\sl276\\slmult1 \\'cf\\'e0\\'f6\\'e8\\'e5\\'ed\\'f2: {\\i\\'c8\\'e2\\'e0\\'ed"
    "\\'ee\\'e2 \\'c8.\\'c8.}, \\cf1\\'e4\\'e8\\'e0\\'e3\\'ed\\'ee\\'e7\\cf0  \\highlight3 "
    "J06.9\\highlight0  {\\f2 caf\\'e9}\\par\r\n"
    "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
    "\\fi-360\\li720\\sa200\\sl276\\slmult1 \\'ce\\'c0\\'ca\\par\r\n"
    "{\\pntext\\f1\\'B7\\tab}\\'d0\\'e5\\'ed\\'f2\\'e3\\'e5\\'ed \\u8470?5\\par\r\n"
    "\\pard\\sa200\\sl276\\slmult1\\par\r\n"
    "\\trowd\\trgaph108\\trleft-108\\clmgf\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
    "\\cellx3000\\clmrg\\clbrdrt\\brdrs\\brdrw10\\cellx6000\r\n"
    "\\pard\\intbl \\'c0\\'ed\\'e0\\'eb\\'e8\\'e7\\cell\\cell\\row\r\n"
    "\\trowd\\trgaph108\\trleft-108\\clbrdrt\\brdrs\\brdrw10\\cellx3000\\clbrdrt\\brdrs"
    "\\brdrw10\\cellx6000\r\n"
    "\\pard\\intbl \\'cd\\'ee\\'f0\\'ec\\'e0\\cell 4,5\\cell\\row\r\n"
    "\\pard\\sa200\\sl276\\slmult1 \\'ca\\'ee\\'ed\\'e5\\'f6\\par\r\n"
    "}\r\n";

// What Word 2003 saves: a style sheet, a list table with \ls numbering and \listtext markers,
// document information, a header and a footer, a hyperlink field, a PNG in \shppict with its
// metafile fallback in \nonshppict, \u characters with \'hh fallbacks, and a page break.
QByteArray WordLetter(const QByteArray& pngHex)
{
    // List kinds are reached in three steps: \ls1 in a paragraph, the override with that number,
    // then list 1001, whose level is numbered; \ls2 leads the same way to the bullets of list
    // 1002. The style sheet, the information group, the header and the footer hold words that the
    // body does not, so the test can look for any that slip into the text. The PNG hex follows the
    // closed \blipuid group, whose own hex digits are not picture data.
    return "{\\rtf1\\ansi\\ansicpg1251\\uc1\\deff0\\stshfdbch0\\stshfloch0\\deflang1049"
           "{\\fonttbl{\\f0\\froman\\fcharset204\\fprq2{\\*\\panose 02020603050405020304}"
           "Times New Roman;}{\\f1\\fswiss\\fcharset204\\fprq2{\\*\\panose "
           "020b0604020202020204}Arial;}{\\f3\\froman\\fcharset2\\fprq2{\\*\\panose "
           "05050102010706020507}Symbol;}}\n"
           "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\n"
           "{\\stylesheet{\\ql \\li0\\ri0\\widctlpar\\itap0 \\fs24\\lang1049 \\snext0 Normal;}"
           "{\\*\\cs10 \\additive \\ssemihidden Default Paragraph Font;}}\n"
           "{\\*\\listtable{\\list\\listtemplateid-1\\listsimple{\\listlevel\\levelnfc0"
           "\\levelnfcn0\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace0"
           "\\levelindent0{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720"
           "\\jclisttab\\tx720}{\\listname ;}\\listid1001}"
           "{\\list\\listtemplateid-2\\listsimple{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0"
           "\\leveljcn0\\levelfollow0\\levelstartat1{\\leveltext\\'01\\u-3913 ?;}"
           "{\\levelnumbers;}\\f3\\fi-360\\li720}{\\listname ;}\\listid1002}}\n"
           "{\\*\\listoverridetable{\\listoverride\\listid1001\\listoverridecount0\\ls1}"
           "{\\listoverride\\listid1002\\listoverridecount0\\ls2}}\n"
           "{\\info{\\title \\'cf\\'f0\\'e8\\'ec\\'e5\\'f0}{\\author Doctor}"
           "{\\creatim\\yr2024\\mo3\\dy1}}\n"
           "\\paperw11906\\paperh16838\\margl1701\\margr850\\margt1134\\margb1134 "
           "\\widowctrl\\ftnbj\\aenddoc\\sectd \\linex0\\headery708\\footery708\\endnhere\n"
           "{\\header \\pard\\plain \\qc \\fs20 HEADER TEXT\\par}\n"
           "{\\footer \\pard\\plain \\fs20 FOOTER TEXT\\par}\n"
           "\\pard\\plain \\ql \\li0\\ri0\\widctlpar\\itap0 \\fs24\\lang1049 "
           "{\\b\\f1\\fs28 \\'c7\\'e0\\'ea\\'eb\\'fe\\'f7\\'e5\\'ed\\'e8\\'e5}{\\f1\\fs28 \\par }\n"
           "{\\listtext\\pard\\plain \\fs24 1.\\tab}\\pard\\plain \\fi-360\\li720\\ri0\\widctlpar"
           "\\jclisttab\\tx720\\ls1\\adjustright\\rin0\\lin720\\itap0 \\fs24 "
           "{\\'d1\\'ee\\'f1\\'f2\\'ee\\'ff\\'ed\\'e8\\'e5 \\'f3\\'e4\\'ee\\'e2\\'eb\\'e5\\'f2"
           "\\'e2\\'ee\\'f0\\'e8\\'f2\\'e5\\'eb\\'fc\\'ed\\'ee\\'e5\\par }\n"
           "{\\listtext\\pard\\plain \\fs24 2.\\tab}{\\'d0\\'e5\\'ea\\'ee\\'ec\\'e5\\'ed\\'e4"
           "\\'e0\\'f6\\'e8\\'e8 \\'e4\\'e0\\'ed\\'fb\\par }\n"
           "{\\listtext\\pard\\plain \\f3\\fs24 \\u-3913\\'b7\\tab}\\pard\\plain \\fi-360\\li720"
           "\\ls2\\itap0 \\fs24 {\\u1055\\'cf\\u1088\\'f0\\u1080\\'e8\\u1105\\'b8\\u1084\\'ec"
           "\\par }\n"
           "\\pard\\plain \\ql\\itap0 {\\field{\\*\\fldinst {\\lang1033 HYPERLINK "
           "\"https://clinic.example/a?b=1\" }}{\\fldrslt {\\cf2\\ul clinic}}}{\\par }\n"
           "{\\*\\shppict{\\pict{\\*\\picprop\\shplid1025{\\sp{\\sn shapeType}{\\sv 75}}}"
           "\\picscalex100\\picscaley100\\piccropl0\\picw53\\pich35\\picwgoal600\\pichgoal300"
           "\\pngblip\\bliptag-123{\\*\\blipuid 0123456789abcdef}\n" +
           pngHex +
           "}}{\\nonshppict{\\pict\\picscalex100\\picw53\\pich35\\wmetafile8 "
           "010009000003}}\\par\n"
           "\\pard\\plain \\page \\'c2\\'f2\\'ee\\'f0\\'e0\\'ff\\par\n"
           "}";
}

// Word 2002 and later write the row properties before and after the cells, and a nested table
// with \itap2, \nestcell and \nestrow.
const QByteArray kWordNestedTable =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Arial;}}\n"
    "\\trowd \\trgaph108\\trleft-108\\clvmgf\\clbrdrt\\brdrs\\brdrw10 \\cellx3000"
    "\\clbrdrt\\brdrs\\brdrw10 \\cellx6000\n"
    "\\pard\\plain \\intbl\\itap1 A\\cell B\\cell\n"
    "\\pard\\plain \\intbl\\itap1 {\\trowd \\trgaph108\\trleft-108\\clvmgf\\clbrdrt\\brdrs"
    "\\brdrw10 \\cellx3000\\clbrdrt\\brdrs\\brdrw10 \\cellx6000\\row }\n"
    "\\trowd \\trgaph108\\trleft-108\\clvmrg\\clbrdrt\\brdrs\\brdrw10 \\cellx3000"
    "\\clbrdrt\\brdrs\\brdrw10 \\cellx6000\n"
    "\\pard\\plain \\intbl\\itap1 \\cell\n"
    "\\pard\\plain \\ql\\intbl\\itap2 X\\nestcell Y\\nestcell{\\*\\nesttableprops\\trowd "
    "\\trgaph108\\cellx1000\\cellx2000\\nestrow}{\\nonesttables \\par}\n"
    "\\pard\\plain \\intbl\\itap1 \\cell\n"
    "\\pard\\plain \\intbl\\itap1 {\\trowd \\trgaph108\\trleft-108\\clvmrg\\clbrdrt\\brdrs"
    "\\brdrw10 \\cellx3000\\clbrdrt\\brdrs\\brdrw10 \\cellx6000\\row }\n"
    "\\pard\\plain after\\par\n"
    "}";

// --- code pages -----------------------------------------------------------------------------

TEST(RtfCodePage, OwnCp1251TableAgreesWithIcuAndInverts)
{
    // Without ICU in the Qt build the decoder may be invalid, and then only the way back is
    // checked. Each byte from 0x80 up has to decode to one character that encodes to the same
    // byte, so no two of them share a character. 0x98 is left out of the comparison but not of
    // this second check.
    QStringDecoder icu("windows-1251");
    for (int b = 0x80; b <= 0xFF; ++b) {
        const QByteArray byte(1, static_cast<char>(b));
        const QString ours = DecodeCodePage(byte, 1251);
        ASSERT_EQ(ours.size(), 1);
        if (icu.isValid() && b != 0x98) { // 0x98 is unassigned in cp1251
            EXPECT_EQ(ours, icu.decode(byte)) << "byte " << b;
        }
        EXPECT_EQ(UnicodeToCp1251(ours[0].unicode()), b) << "byte " << b;
    }
    // A character the code page lacks gives -1, which cannot be mistaken for a byte.
    EXPECT_EQ(UnicodeToCp1251(u'Ω'), -1);
    EXPECT_EQ(DecodeCodePage("\xcf\xf0\xe8\xb8\xec \xb9", 1251), QStringLiteral("Приём №"));
}

TEST(RtfCodePage, FontCharsetDecidesHowHexBytesDecode)
{
    struct Case
    {
        const char* fontDef;
        QByteArray bytes;
        QString expected;
    };
    // The same byte means different letters: 0xE9 is é for charset 0 but й in the document's code
    // page 1251. Charsets 238 and 186 reach "ąš" from different bytes, so one cannot stand in for
    // the other. Without a charset the document's page is used, and \cpg outranks the charset:
    // 0xCF would otherwise be Ï.
    const Case cases[] = {
        {"\\fcharset204", "\\'cf\\'f0\\'e8", QStringLiteral("При")},
        {"\\fcharset0", "\\'e9\\'80", QStringLiteral("é€")},
        {"\\fcharset238", "\\'b9\\'9a", QStringLiteral("ąš")},
        {"\\fcharset161", "\\'e1\\'e2", QStringLiteral("αβ")},
        {"\\fcharset186", "\\'e0\\'f0", QStringLiteral("ąš")},
        {"", "\\'cf\\'f0\\'e8", QStringLiteral("При")},           // document code page
        {"\\fcharset0\\cpg1251", "\\'cf", QStringLiteral("П")},   // \cpg wins
        {"\\fcharset204", "\xcf\xf0\xe8", QStringLiteral("При")}, // raw 8-bit bytes
    };
    for (const Case& c : cases) {
        // The font is defined as \f1 and then selected by the same number, as a charset takes
        // effect only through the current font. The space after \f1 ends the control word and is
        // not text.
        const QByteArray rtf = QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f1") + c.fontDef +
                               " Font;}}\\f1 " + c.bytes + "}";
        EXPECT_EQ(FirstBlockText(rtf), c.expected) << rtf.constData();
    }
}

TEST(RtfCodePage, UnicodeEscapesSkipTheirFallback)
{
    struct Case
    {
        QByteArray body;
        QString expected;
    };
    const Case cases[] = {
        {"\\u1055?\\u1088?\\u1080?", QStringLiteral("При")},
        {"\\uc1\\u1055\\'cf\\u1088\\'f0x", QStringLiteral("Прx")},
        {"\\uc2\\u1055\\'cf\\'cfy", QStringLiteral("Пy")},
        {"\\uc0\\u1055\\u1088 z", QStringLiteral("Прz")},
        {"{\\uc3\\u1055abc}\\u1088?", QStringLiteral("Пр")}, // \uc ends with its group
        {"\\u-3913?", QString(QChar(0xF0B7))},
        {"\\u-10179?\\u-8704?", QString::fromUtf8("\xF0\x9F\x98\x80")}, // surrogate pair
        {"\\u1055 ?", QStringLiteral("П")},
        {"\\u1055{\\b x}", QStringLiteral("Пx")}, // a group ends the fallback
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstBlockText("{\\rtf1\\ansi " + c.body + "}"), c.expected) << c.body.data();
}

// --- reading --------------------------------------------------------------------------------

TEST(RtfRead, WordPadNote)
{
    const auto doc = Read(kWordPadNote);
    // The merged first row adds one line, not two: the cell covered by the merge has no paragraph
    // of its own. The final \par closes the last paragraph and adds no empty one after it.
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("Выписка из медкарты\n"
                                                 "Пациент: Иванов И.И., диагноз J06.9 café\n"
                                                 "ОАК\n"
                                                 "Рентген №5\n"
                                                 "\n"
                                                 "Анализ\nНорма\n4,5\n"
                                                 "Конец"));

    const QTextBlock title = BlockWith(*doc, QStringLiteral("Выписка"));
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // 200 twips / 15 = 13.33 pixels, from 1440 twips and 96 pixels to the inch.
    EXPECT_DOUBLE_EQ(title.blockFormat().bottomMargin(), 200 / 15.0);
    EXPECT_EQ(title.blockFormat().lineHeightType(), QTextBlockFormat::ProportionalHeight);
    // With \slmult1, \sl counts in 240ths of a line: 276 / 240 = 1.15, so 115 percent.
    EXPECT_DOUBLE_EQ(title.blockFormat().lineHeight(), 115.0);
    const QTextCharFormat titleFormat = FormatOf(*doc, QStringLiteral("Выписка"));
    EXPECT_EQ(titleFormat.fontWeight(), QFont::Bold);
    // \fs counts half points: 32 / 2 = 16 here, and 22 / 2 = 11 in the next paragraph.
    EXPECT_DOUBLE_EQ(titleFormat.fontPointSize(), 16.0);
    EXPECT_EQ(titleFormat.fontFamilies().toStringList(), QStringList{"Calibri"});

    const QTextCharFormat patient = FormatOf(*doc, QStringLiteral("Пациент"));
    EXPECT_EQ(patient.fontWeight(), QFont::Normal);
    EXPECT_DOUBLE_EQ(patient.fontPointSize(), 11.0);
    EXPECT_TRUE(FormatOf(*doc, QStringLiteral("Иванов")).fontItalic());
    EXPECT_FALSE(FormatOf(*doc, QStringLiteral(", ")).fontItalic());
    // Colour numbers count from the empty entry before the first semicolon of the table, which is
    // 0 and means no colour. So \cf1 is red, \highlight3 is yellow, and \cf0 takes the brush away
    // rather than setting black.
    EXPECT_EQ(FormatOf(*doc, QStringLiteral("диагноз")).foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatOf(*doc, QStringLiteral("J06.9")).foreground().style(), Qt::NoBrush);
    EXPECT_EQ(FormatOf(*doc, QStringLiteral("J06.9")).background().color(), QColor(255, 255, 0));
    EXPECT_EQ(FormatOf(*doc, QStringLiteral("café")).fontFamilies().toStringList(),
              QStringList{"Times New Roman"});

    // Both bullets belong to one disc list; their \pntext markers are not text.
    QTextList* list = BlockWith(*doc, QStringLiteral("ОАК")).textList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListDisc);
    // Compared as a pointer: the same list, not just one of equal style. The second item repeats
    // only its \pntext marker, and the list goes on because no \pard has reset the paragraph; the
    // \pard before "Конец" ends it.
    EXPECT_EQ(BlockWith(*doc, QStringLiteral("Рентген")).textList(), list);
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(BlockWith(*doc, QStringLiteral("Конец")).textList(), nullptr);

    const auto tables = Tables(*doc);
    ASSERT_EQ(tables.size(), 1u);
    QTextTable* table = tables[0];
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 2);
    // \clmgf starts the merge and \clmrg joins the next cell to it, while the second row keeps two
    // cells.
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
    EXPECT_EQ(CellText(table, 0, 0), QStringLiteral("Анализ"));
    EXPECT_EQ(CellText(table, 1, 0), QStringLiteral("Норма"));
    EXPECT_EQ(CellText(table, 1, 1), QStringLiteral("4,5"));
    EXPECT_GT(table->format().border(), 0);
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 2);
    // \cellx gives right edges, 3000 and 6000, so each column is 3000 twips or 200 pixels wide.
    // The -108 of \trleft is not added to the first.
    EXPECT_DOUBLE_EQ(widths[0].rawValue(), 3000 / 15.0);
    EXPECT_DOUBLE_EQ(widths[1].rawValue(), 3000 / 15.0);
}

TEST(RtfRead, WordLetter)
{
    const QImage image = TestImage();
    const auto doc = Read(WordLetter(PngBytes(image).toHex()));
    const QString text = doc->toPlainText();
    EXPECT_EQ(text, QStringLiteral("Заключение\n"
                                   "Состояние удовлетворительное\n"
                                   "Рекомендации даны\n"
                                   "Приём\n"
                                   "clinic\n") +
                        QChar(QChar::ObjectReplacementCharacter) + QStringLiteral("\nВторая"));
    // The exact comparison above already covers these, but here a failure names the group that
    // leaked. "Пример" is the title from the information group after decoding, so its raw hex
    // would not be found in the text.
    for (const char* hidden : {"HEADER", "FOOTER", "Normal", "Default Paragraph", "Doctor",
                               "Пример", "HYPERLINK", "shapeType"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(hidden))) << hidden;

    const QTextCharFormat heading = FormatOf(*doc, QStringLiteral("Заключение"));
    EXPECT_EQ(heading.fontWeight(), QFont::Bold);
    EXPECT_EQ(heading.fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_DOUBLE_EQ(heading.fontPointSize(), 14.0);

    QTextList* numbered = BlockWith(*doc, QStringLiteral("Состояние")).textList();
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(numbered->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(BlockWith(*doc, QStringLiteral("Рекомендации")).textList(), numbered);
    // The list draws the half-inch indent; the paragraph keeps no extra margin or hanging.
    EXPECT_DOUBLE_EQ(BlockWith(*doc, QStringLiteral("Состояние")).blockFormat().leftMargin(), 0);
    // The \fi-360 of these paragraphs would be a hanging indent of -24 pixels if it were kept
    // beside the list's own, and the item would be indented twice.
    EXPECT_DOUBLE_EQ(BlockWith(*doc, QStringLiteral("Состояние")).blockFormat().textIndent(), 0);
    QTextList* bullets = BlockWith(*doc, QStringLiteral("Приём")).textList();
    ASSERT_NE(bullets, nullptr);
    // Numbered and bulleted paragraphs follow each other directly; \ls1 and \ls2 keep them in
    // separate lists.
    EXPECT_NE(bullets, numbered);
    EXPECT_EQ(bullets->format().style(), QTextListFormat::ListDisc);

    const QTextCharFormat link = FormatOf(*doc, QStringLiteral("clinic"));
    EXPECT_TRUE(link.isAnchor());
    // The address is taken from between the quotes of the HYPERLINK instruction, which itself is
    // not shown. Colour and underline come from the formatting inside the field's result.
    EXPECT_EQ(link.anchorHref(), QStringLiteral("https://clinic.example/a?b=1"));
    EXPECT_EQ(link.foreground().color(), QColor(0, 0, 255));
    EXPECT_TRUE(link.fontUnderline());

    // Only the PNG is kept; its metafile twin is not.
    const auto images = Images(*doc);
    ASSERT_EQ(images.size(), 1u);
    // The size comes from \picwgoal and \pichgoal, 600 / 15 = 40 and 300 / 15 = 20, not from \picw
    // and \pich or the 3 by 2 pixels of the data.
    EXPECT_DOUBLE_EQ(images[0].width(), 40.0);
    EXPECT_DOUBLE_EQ(images[0].height(), 20.0);
    EXPECT_EQ(ResourceImage(*doc, images[0]).convertToFormat(QImage::Format_RGB32), image);

    const QTextBlock second = BlockWith(*doc, QStringLiteral("Вторая"));
    // \page becomes a property of the paragraph it stands in front of, and the paragraphs before
    // that keep the automatic policy.
    EXPECT_EQ(second.blockFormat().pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_EQ(BlockWith(*doc, QStringLiteral("Приём")).blockFormat().pageBreakPolicy(),
              QTextFormat::PageBreak_Auto);
}

TEST(RtfRead, WordTableWithVerticalMergeAndNestedTable)
{
    const auto doc = Read(kWordNestedTable);
    const auto tables = Tables(*doc);
    ASSERT_EQ(tables.size(), 2u);
    QTextTable* outer = tables[0];
    // Row properties are written before and after the cells of a row. Both copies describe the
    // same row, so two rows come out, not four.
    EXPECT_EQ(outer->rows(), 2);
    EXPECT_EQ(outer->columns(), 2);
    EXPECT_EQ(outer->cellAt(0, 0).rowSpan(), 2);
    // Asking for (1, 0) gives the cell that starts in row 0, which shows that the \clvmrg cell was
    // joined to the \clvmgf cell above it.
    EXPECT_EQ(outer->cellAt(1, 0).row(), 0);
    EXPECT_EQ(CellText(outer, 0, 0), QStringLiteral("A"));
    EXPECT_EQ(CellText(outer, 0, 1), QStringLiteral("B"));

    QTextTable* inner = tables[1];
    EXPECT_EQ(inner->rows(), 1);
    EXPECT_EQ(inner->columns(), 2);
    EXPECT_EQ(CellText(inner, 0, 0), QStringLiteral("X"));
    EXPECT_EQ(CellText(inner, 0, 1), QStringLiteral("Y"));
    // Looking up the outer cell by the inner table's first position proves the nesting: the table
    // sits in row 1, column 1, where the \itap2 text was written, and not beside the outer table.
    EXPECT_EQ(outer->cellAt(inner->firstPosition()).row(), 1);
    EXPECT_EQ(outer->cellAt(inner->firstPosition()).column(), 1);
    EXPECT_EQ(doc->lastBlock().text(), QStringLiteral("after"));
}

TEST(RtfRead, TablesWithUnevenOrMissingCellEdges)
{
    // The second row splits the first row's single cell: three columns, the top cell spans two.
    const auto doc = Read("{\\rtf1\\trowd\\cellx2000\\cellx6000\\intbl a\\cell b\\cell\\row"
                          "\\trowd\\cellx2000\\cellx4000\\cellx6000\\intbl c\\cell d\\cell e\\cell"
                          "\\row\\pard f\\par}");
    const auto tables = Tables(*doc);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->columns(), 3);
    // The column edges are the union over the rows: 2000, 4000 and 6000. b runs from 2000 to 6000
    // and so covers two of the three columns.
    EXPECT_EQ(tables[0]->cellAt(0, 1).columnSpan(), 2);
    EXPECT_EQ(CellText(tables[0], 0, 1), QStringLiteral("b"));
    EXPECT_EQ(CellText(tables[0], 1, 2), QStringLiteral("e"));

    // Cells without \cellx and a row left open at the end still come out as a table.
    const auto loose = Read("{\\rtf1\\intbl a\\cell b\\cell c\\cell\\row\\intbl d\\cell");
    const auto looseTables = Tables(*loose);
    ASSERT_EQ(looseTables.size(), 1u);
    EXPECT_EQ(looseTables[0]->rows(), 2);
    // The longest row sets the number of columns: the first has three cells, while the second has
    // one and ends without \row or a closing brace.
    EXPECT_EQ(looseTables[0]->columns(), 3);
    EXPECT_EQ(CellText(looseTables[0], 0, 2), QStringLiteral("c"));
    EXPECT_EQ(CellText(looseTables[0], 1, 0), QStringLiteral("d"));
}

TEST(RtfRead, SkipsDestinationsAndBinaryData)
{
    struct Case
    {
        QByteArray rtf;
        QString expected;
    };
    // A \* group with an unknown word is dropped whole, nested groups included. \binN takes N raw
    // bytes, braces too: after \bin6 the bytes "}}}{{x" are data and the next brace closes the
    // group, so b is read. A negative count takes nothing. For objects and fields the result is
    // kept, and the data or instruction is not.
    const Case cases[] = {
        {"{\\rtf1 A{\\*\\unknowndest with {nested \\par} text}B}", "AB"},
        {"{\\rtf1 A{\\*\\generator Foo 1.0;}{\\*\\bkmkstart x}B}", "AB"},
        {"{\\rtf1 A{\\unknownword B}C}", "ABC"}, // unknown words alone do not hide text
        {"{\\rtf1 A{\\info{\\title T}{\\author W}}B}", "AB"},
        {"{\\rtf1 A{\\stylesheet{\\s1 Heading;}}B}", "AB"},
        {"{\\rtf1 A{\\footnote note}{\\header h}{\\footerl f}B}", "AB"},
        {"{\\rtf1 a{\\*\\unknown\\bin6 }}}{{x}b}", "ab"},
        {"{\\rtf1 a\\bin4 {}\\\\b}", "ab"},
        {"{\\rtf1 a{\\pict\\wmetafile8\\bin3 }}}}b}", "ab"},
        {"{\\rtf1 a\\bin-5 b}", "ab"},
        {"{\\rtf1 a{\\*\\shpinst{\\sp{\\sn t}{\\sv {\\pict\\pngblip 00}}}}b}", "ab"},
        {"{\\rtf1 a{\\object{\\*\\objdata 0102}{\\result r}}b}", "arb"},
        {"{\\rtf1 a{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}b}", "a7b"},
        {"{\\rtf1 a{\\v hidden}b}", "ab"},
        {"{\\rtf1 a{\\upr{x}{\\*\\ud{y}}}b}", "axb"},
        {"{\\rtf1 a{\\*\\pn\\pnlvlbody{\\pntxta .}}b}", "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.rtf)->toPlainText(), c.expected) << c.rtf.data();
}

TEST(RtfRead, SpecialCharacters)
{
    struct Case
    {
        QByteArray word;
        char16_t expected;
    };
    // The space after a word such as \tab is part of the control word, so nothing but the one
    // character may stand between x and y. Symbols such as \~ need no such space.
    const Case cases[] = {
        {"\\~", 0x00A0},
        {"\\-", 0x00AD},
        {"\\_", 0x2011},
        {"\\{", u'{'},
        {"\\}", u'}'},
        {"\\\\", u'\\'},
        {"\\tab ", u'\t'},
        {"\\line ", 0x2028},
        {"\\emdash ", 0x2014},
        {"\\endash ", 0x2013},
        {"\\bullet ", 0x2022},
        {"\\lquote ", 0x2018},
        {"\\rquote ", 0x2019},
        {"\\ldblquote ", 0x201C},
        {"\\rdblquote ", 0x201D},
    };
    for (const Case& c : cases) {
        // Compared with the raw block text, where a no-break space still differs from a plain one
        // and a line separator from a line end.
        const QString expected = QStringLiteral("x") + QChar(c.expected) + QStringLiteral("y");
        EXPECT_EQ(FirstBlockText("{\\rtf1 x" + c.word + "y}"), expected) << c.word.data();
    }
    // A backslash before a line end is a paragraph mark; bare line ends are nothing.
    EXPECT_EQ(Read("{\\rtf1 a\\\nb\r\nc}")->toPlainText(), QStringLiteral("a\nbc"));
}

TEST(RtfRead, CharacterFormatting)
{
    struct Case
    {
        QByteArray rtf;
        std::function<bool(const QTextCharFormat&)> check;
    };
    // There is no \deff here: text without \f is expected in Arial, the \f0 font, and text without
    // \fs in 12 points, the size RTF assumes. X marks the run to inspect.
    const QByteArray head = "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
                            "{\\colortbl;\\red10\\green20\\blue30;\\red200\\green0\\blue0;}";
    // The pairs set a property and take it back, so a switch-off that is ignored shows as well.
    // \highlight, \cb and \chcbpat end up alike as the text background. The \plain case sets six
    // properties and expects the defaults for all six, and the last case shows that a closing
    // brace restores the weight from before its group.
    const Case cases[] = {
        {"\\b X", [](auto& f) { return f.fontWeight() == QFont::Bold; }},
        {"\\b\\b0 X", [](auto& f) { return f.fontWeight() == QFont::Normal; }},
        {"\\i X", [](auto& f) { return f.fontItalic(); }},
        {"\\ul X", [](auto& f) { return f.underlineStyle() == QTextCharFormat::SingleUnderline; }},
        {"\\ul\\ulnone X", [](auto& f) { return !f.fontUnderline(); }},
        {"\\ul\\ul0 X", [](auto& f) { return !f.fontUnderline(); }},
        {"\\ulwave X",
         [](auto& f) { return f.underlineStyle() == QTextCharFormat::WaveUnderline; }},
        {"\\strike X", [](auto& f) { return f.fontStrikeOut(); }},
        {"\\fs36 X", [](auto& f) { return f.fontPointSize() == 18.0; }},
        {"X", [](auto& f) { return f.fontPointSize() == 12.0; }},
        {"\\f1 X",
         [](auto& f) { return f.fontFamilies().toStringList() == QStringList{"Courier New"}; }},
        {"X", [](auto& f) { return f.fontFamilies().toStringList() == QStringList{"Arial"}; }},
        {"\\cf2 X", [](auto& f) { return f.foreground().color() == QColor(200, 0, 0); }},
        {"\\cf2\\cf0 X", [](auto& f) { return f.foreground().style() == Qt::NoBrush; }},
        {"\\highlight1 X", [](auto& f) { return f.background().color() == QColor(10, 20, 30); }},
        {"\\cb1 X", [](auto& f) { return f.background().color() == QColor(10, 20, 30); }},
        {"\\chcbpat2 X", [](auto& f) { return f.background().color() == QColor(200, 0, 0); }},
        {"\\super X",
         [](auto& f) { return f.verticalAlignment() == QTextCharFormat::AlignSuperScript; }},
        {"\\sub X",
         [](auto& f) { return f.verticalAlignment() == QTextCharFormat::AlignSubScript; }},
        {"\\super\\nosupersub X",
         [](auto& f) { return f.verticalAlignment() == QTextCharFormat::AlignNormal; }},
        {"\\b\\i\\ul\\fs40\\f1\\cf1\\plain X",
         [](auto& f) {
             return f.fontWeight() == QFont::Normal && !f.fontItalic() && !f.fontUnderline() &&
                    f.fontPointSize() == 12.0 && f.foreground().style() == Qt::NoBrush &&
                    f.fontFamilies().toStringList() == QStringList{"Arial"};
         }},
        {"{\\b Y}X", [](auto& f) { return f.fontWeight() == QFont::Normal; }},
    };
    for (const Case& c : cases) {
        const auto doc = Read(head + c.rtf + "}");
        EXPECT_TRUE(c.check(FormatOf(*doc, QStringLiteral("X")))) << c.rtf.data();
    }
}

TEST(RtfRead, ParagraphFormatting)
{
    const auto doc = Read("{\\rtf1 \\pard\\qr\\li1440\\ri720\\fi-360\\sb120\\sa240\\sl-300 R\\par"
                          "\\pard\\qj J\\par\\pard\\qc C\\par"
                          "\\pard\\tx1440\\tqr\\tx5000\\tqc\\tx3000 T\\par"
                          "\\pard\\sl360\\slmult0 M\\par"
                          "\\pard P\\par}");
    const QTextBlockFormat r = BlockWith(*doc, "R").blockFormat();
    EXPECT_EQ(r.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Twips / 15: \li1440 gives 96, \ri720 gives 48, \fi-360 gives -24, \sb120 gives 8 and \sa240
    // gives 16.
    EXPECT_DOUBLE_EQ(r.leftMargin(), 96.0);
    EXPECT_DOUBLE_EQ(r.rightMargin(), 48.0);
    EXPECT_DOUBLE_EQ(r.textIndent(), -24.0);
    EXPECT_DOUBLE_EQ(r.topMargin(), 8.0);
    EXPECT_DOUBLE_EQ(r.bottomMargin(), 16.0);
    // The sign of \sl chooses the kind: -300 means exactly 300 / 15 = 20 pixels, while the
    // positive 360 with \slmult0 in M is a minimum height that taller text may exceed.
    EXPECT_EQ(r.lineHeightType(), QTextBlockFormat::FixedHeight);
    EXPECT_DOUBLE_EQ(r.lineHeight(), 20.0);
    EXPECT_EQ(BlockWith(*doc, "J").blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignJustify);
    EXPECT_EQ(BlockWith(*doc, "C").blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    // \tqr and \tqc set the kind of the \tx that follows; a \tx without one is a left tab. The
    // tabs keep the order they were written in, 1440, 5000, 3000, rather than being sorted.
    const QList<QTextOption::Tab> tabs = BlockWith(*doc, "T").blockFormat().tabPositions();
    ASSERT_EQ(tabs.size(), 3);
    EXPECT_DOUBLE_EQ(tabs[0].position, 96.0);
    EXPECT_EQ(tabs[0].type, QTextOption::LeftTab);
    EXPECT_EQ(tabs[1].type, QTextOption::RightTab);
    EXPECT_EQ(tabs[2].type, QTextOption::CenterTab);
    EXPECT_EQ(BlockWith(*doc, "M").blockFormat().lineHeightType(), QTextBlockFormat::MinimumHeight);
    // \pard resets what the paragraphs before it set.
    const QTextBlockFormat p = BlockWith(*doc, "P").blockFormat();
    EXPECT_EQ(p.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_DOUBLE_EQ(p.leftMargin(), 0);
    EXPECT_TRUE(p.tabPositions().isEmpty());
}

TEST(RtfRead, ListMarkersAreNotText)
{
    // Markers of lists whose kind the list table does not tell, and of paragraphs that are not
    // list items at all.
    const auto doc = Read("{\\rtf1 {\\listtext 1.\\tab}\\ls7 one\\par"
                          "{\\listtext 2.\\tab}\\ls7 two\\par"
                          "\\pard {\\listtext a)\\tab}plain\\par}");
    // With no list table, the marker "1." is what makes \ls7 decimal, and the shared number puts
    // both paragraphs into one list.
    QTextList* list = BlockWith(*doc, "one").textList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(list->count(), 2);
    // Qt draws the number of a list item itself, so a marker kept as text would show it twice.
    EXPECT_EQ(BlockWith(*doc, "one").text(), QStringLiteral("one"));
    // Without a list the marker is all there is to show, so it stays.
    EXPECT_EQ(BlockWith(*doc, "plain").text(), QStringLiteral("a)\tplain"));
    EXPECT_EQ(BlockWith(*doc, "plain").textList(), nullptr);
}

TEST(RtfRead, ListKindFromMarkerWhenTheListTableIsMissing)
{
    using L = QTextListFormat;
    const std::pair<QByteArray, int> cases[] = {
        {"1.", L::ListDecimal},      {"12)", L::ListDecimal},   {"a)", L::ListLowerAlpha},
        {"B.", L::ListUpperAlpha},   {"i.", L::ListLowerRoman}, {"IV.", L::ListUpperRoman},
        {"o", L::ListCircle},        {"\\'b7", L::ListDisc},    {"\\u8226?", L::ListDisc},
        {"\\u9642?", L::ListSquare}, {"", L::ListDisc},
    };
    for (const auto& [marker, style] : cases) {
        const auto doc = Read("{\\rtf1 {\\listtext " + marker + "\\tab}\\ls3 item\\par}");
        QTextList* list = doc->begin().textList();
        // Fatal, since the next line reads through the pointer.
        ASSERT_NE(list, nullptr) << marker.data();
        EXPECT_EQ(list->format().style(), style) << marker.data();
        EXPECT_EQ(doc->begin().text(), QStringLiteral("item")) << marker.data();
    }
}

TEST(RtfRead, PageBreaks)
{
    struct Case
    {
        QByteArray rtf;
        QStringList breaksBefore; // blocks that start a new page
        QString text;
    };
    // Breaks are kept as a property of a paragraph. So \page within one splits it, and the new one
    // carries the break; \pagebb marks its own paragraph and ends with \pard. In a table cell the
    // break is dropped, and x and y stay together. The empty line before "xy" is the paragraph Qt
    // keeps ahead of a table that opens the document.
    const Case cases[] = {
        {"{\\rtf1 a\\par\\page b\\par}", {"b"}, "a\nb"},
        {"{\\rtf1 a\\page b\\par c}", {"b"}, "a\nb\nc"}, // in the middle of a paragraph
        {"{\\rtf1 a\\par\\pard\\pagebb b\\par\\pard c}", {"b"}, "a\nb\nc"},
        {"{\\rtf1 \\page a}", {"a"}, "a"},
        {"{\\rtf1 \\trowd\\cellx900\\intbl x\\page y\\cell\\row\\pard z}", {}, "\nxy\nz"},
    };
    for (const Case& c : cases) {
        const auto doc = Read(c.rtf);
        EXPECT_EQ(doc->toPlainText(), c.text) << c.rtf.data();
        QStringList breaks;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            // The policy is a set of flags, hence the bit test.
            if (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
                breaks << b.text();
        }
        EXPECT_EQ(breaks, c.breaksBefore) << c.rtf.data();
    }
}

TEST(RtfRead, Pictures)
{
    const QImage image = TestImage();
    const QByteArray png = PngBytes(image);
    const QByteArray jpeg = PngBytes(image, "JPEG");

    // Hex data with line breaks, and the same picture again as \bin data.
    QByteArray hex = png.toHex();
    // A line break within the hex has to be skipped. It goes in at an even place, between the
    // digits of two bytes.
    hex.insert(10, "\r\n");
    // The count after \bin has to match the raw data, which may hold braces and backslashes; the
    // one space behind the number belongs to the control word. The metafile and the broken PNG
    // between c and d cannot be decoded, so they leave no character behind.
    const auto doc = Read("{\\rtf1 a{\\pict\\pngblip\\picw3\\pich2 " + hex +
                          "}b{\\pict\\pngblip"
                          "\\picwgoal900\\pichgoal600\\picscalex50\\bin" +
                          QByteArray::number(png.size()) + " " + png + "}c{\\pict\\jpegblip " +
                          jpeg.toHex() + "}{\\pict\\emfblip 0102}{\\pict\\pngblip 0badc0de}d}");
    EXPECT_EQ(doc->toPlainText(), QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) +
                                      "b" + QChar(QChar::ObjectReplacementCharacter) + "c" +
                                      QChar(QChar::ObjectReplacementCharacter) + "d");
    const auto images = Images(*doc);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(ResourceImage(*doc, images[0]).convertToFormat(QImage::Format_RGB32), image);
    // Without a goal size the pixel width is used as it is.
    EXPECT_DOUBLE_EQ(images[0].width(), 3.0);
    EXPECT_DOUBLE_EQ(images[1].width(), 30.0); // 900 twips at 50 %
    // 600 twips / 15 = 40: the scale was given for the width alone and leaves the height as it is.
    EXPECT_DOUBLE_EQ(images[1].height(), 40.0);
    // The same bytes make one resource; different ones their own.
    EXPECT_EQ(images[0].name(), images[1].name());
    EXPECT_NE(images[0].name(), images[2].name());
    EXPECT_EQ(ResourceImage(*doc, images[2]).size(), image.size());
}

// --- writing and round trips ----------------------------------------------------------------

TEST(RtfWrite, HeaderAndPlainAsciiOutput)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("Жалобы {на} \\ боль Ωμέγα 😀"));
    const QByteArray rtf = DocumentToRtf(&doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251\\deff0")) << rtf.data();
    EXPECT_TRUE(rtf.contains("{\\fonttbl{\\f0\\fnil\\fcharset204 ")) << rtf.data();
    EXPECT_TRUE(rtf.contains("{\\colortbl;")) << rtf.data();
    EXPECT_TRUE(rtf.contains("\\'c6\\'e0\\'eb\\'ee\\'e1\\'fb")) << rtf.data(); // Жалобы
    EXPECT_TRUE(rtf.contains("\\u937?")) << rtf.data();                        // Ω
    EXPECT_TRUE(rtf.contains("\\u-10179?\\u-8704?")) << rtf.data();            // 😀
    EXPECT_TRUE(rtf.contains("\\{\\'ed\\'e0\\} \\\\ ")) << rtf.data();
    // Walks the output as a reader would: the character after a backslash is skipped, so \{ and \}
    // do not count as groups. A depth below 0 is a closing brace too many, a rest above 0 at the
    // end one too few. Bytes from 0x80 up fail the test, as non-ASCII text has to be escaped.
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const auto c = static_cast<unsigned char>(rtf[i]);
        ASSERT_LT(c, 0x80) << "at " << i;
        if (c == '\\')
            ++i;
        else if (c == '{')
            ++depth;
        else if (c == '}' && --depth < 0)
            FAIL() << "unbalanced at " << i;
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(RoundTrip(doc)->toPlainText(), doc.toPlainText());
}

TEST(RtfWrite, CharacterFormatsSurviveRoundTrip)
{
    struct Case
    {
        QString text;
        std::function<void(QTextCharFormat&)> apply;
    };
    // The Cyrillic family name has to survive in the font table, and the quotes in the address
    // inside an instruction that itself uses quotes. 20.5 points are 41 half points, a whole
    // number, so the size comes back exactly.
    const std::vector<Case> cases = {
        {"обычный", [](QTextCharFormat&) {}},
        {"жирный", [](QTextCharFormat& f) { f.setFontWeight(QFont::Bold); }},
        {"курсив", [](QTextCharFormat& f) { f.setFontItalic(true); }},
        {"подчёркнутый", [](QTextCharFormat& f) { f.setFontUnderline(true); }},
        {"волна", [](QTextCharFormat& f) { f.setUnderlineStyle(QTextCharFormat::WaveUnderline); }},
        {"зачёркнутый", [](QTextCharFormat& f) { f.setFontStrikeOut(true); }},
        {"крупный", [](QTextCharFormat& f) { f.setFontPointSize(20.5); }},
        {"шрифт", [](QTextCharFormat& f) { f.setFontFamilies({"Courier New"}); }},
        {"кириллица", [](QTextCharFormat& f) { f.setFontFamilies({"Шрифт Тест"}); }},
        {"цвет", [](QTextCharFormat& f) { f.setForeground(QColor(12, 34, 56)); }},
        {"фон", [](QTextCharFormat& f) { f.setBackground(QColor(250, 240, 10)); }},
        {"верх",
         [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); }},
        {"низ",
         [](QTextCharFormat& f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); }},
        {"ссылка",
         [](QTextCharFormat& f) {
             f.setAnchor(true);
             f.setAnchorHref("https://clinic.example/?q=\"1\"");
         }},
        {"всё",
         [](QTextCharFormat& f) {
             f.setFontWeight(QFont::Bold);
             f.setFontItalic(true);
             f.setFontUnderline(true);
             f.setFontStrikeOut(true);
             f.setFontPointSize(7);
             f.setForeground(QColor(255, 0, 0));
         }},
    };
    QTextDocument doc;
    doc.setDefaultFont(QFont("Arial", 10));
    QTextCursor cursor(&doc);
    for (const Case& c : cases) {
        QTextCharFormat f;
        c.apply(f);
        cursor.insertText(c.text, f);
        // A plain space between the runs keeps two formatted texts from touching, so each is found
        // in a fragment of its own.
        cursor.insertText(" ", QTextCharFormat());
    }
    const auto back = RoundTrip(doc);
    EXPECT_EQ(back->toPlainText(), doc.toPlainText());
    for (const Case& c : cases) {
        const QTextCharFormat a = FormatOf(doc, c.text);
        const QTextCharFormat b = FormatOf(*back, c.text);
        // A run without a family or size of its own shows in the document's default font, Arial 10
        // here, while the run read back may name them. Filling in the default on both sides
        // compares what is seen, not how it is stored.
        const auto family = [&](const QTextCharFormat& f) {
            const QStringList l = f.fontFamilies().toStringList();
            return l.isEmpty() ? QStringList{"Arial"} : l;
        };
        const auto size = [&](const QTextCharFormat& f) {
            return f.hasProperty(QTextFormat::FontPointSize) ? f.fontPointSize() : 10.0;
        };
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(b.fontWeight(), a.fontWeight());
        EXPECT_EQ(b.fontItalic(), a.fontItalic());
        EXPECT_EQ(b.underlineStyle(), a.underlineStyle());
        EXPECT_EQ(b.fontStrikeOut(), a.fontStrikeOut());
        EXPECT_DOUBLE_EQ(size(b), size(a));
        EXPECT_EQ(family(b), family(a));
        EXPECT_EQ(b.foreground(), a.foreground());
        EXPECT_EQ(b.background(), a.background());
        EXPECT_EQ(b.verticalAlignment(), a.verticalAlignment());
        EXPECT_EQ(b.isAnchor(), a.isAnchor());
        EXPECT_EQ(b.anchorHref(), a.anchorHref());
    }
}

TEST(RtfWrite, ParagraphFormatsSurviveRoundTrip)
{
    struct Case
    {
        QString text;
        std::function<void(QTextBlockFormat&)> apply;
    };
    const std::vector<Case> cases = {
        {"left", [](QTextBlockFormat&) {}},
        {"centre", [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignHCenter); }},
        {"right", [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignRight); }},
        {"justify", [](QTextBlockFormat& f) { f.setAlignment(Qt::AlignJustify); }},
        {"indents",
         [](QTextBlockFormat& f) {
             f.setLeftMargin(40);
             f.setRightMargin(20.5);
             f.setTextIndent(-12);
         }},
        {"spacing",
         [](QTextBlockFormat& f) {
             f.setTopMargin(6);
             f.setBottomMargin(10);
             f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
         }},
        {"fixed", [](QTextBlockFormat& f) { f.setLineHeight(18, QTextBlockFormat::FixedHeight); }},
        {"tabs",
         [](QTextBlockFormat& f) {
             f.setTabPositions({QTextOption::Tab(100, QTextOption::LeftTab),
                                QTextOption::Tab(300, QTextOption::RightTab)});
         }},
        {"rtl", [](QTextBlockFormat& f) { f.setLayoutDirection(Qt::RightToLeft); }},
    };
    QTextDocument doc;
    QTextCursor cursor(&doc);
    for (size_t i = 0; i < cases.size(); ++i) {
        QTextBlockFormat f;
        cases[i].apply(f);
        // A new document already has one block. Inserting one for the first case too would leave
        // an empty paragraph in front.
        if (i == 0)
            cursor.setBlockFormat(f);
        else
            cursor.insertBlock(f);
        cursor.insertText(cases[i].text);
    }
    const auto back = RoundTrip(doc);
    ASSERT_EQ(back->blockCount(), doc.blockCount());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QTextBlockFormat a = BlockWith(doc, c.text).blockFormat();
        const QTextBlockFormat b = BlockWith(*back, c.text).blockFormat();
        EXPECT_EQ(b.alignment() & Qt::AlignHorizontal_Mask,
                  a.alignment() & Qt::AlignHorizontal_Mask);
        // RTF holds whole twips, so a length may move by half a twip, 1/30 of a pixel. The right
        // margin of 20.5 pixels is such a case: 307.5 twips have to be rounded. A tolerance of
        // 0.05 allows for that and for no more than that half twip.
        EXPECT_NEAR(b.leftMargin(), a.leftMargin(), 0.05);
        EXPECT_NEAR(b.rightMargin(), a.rightMargin(), 0.05);
        EXPECT_NEAR(b.textIndent(), a.textIndent(), 0.05);
        EXPECT_NEAR(b.topMargin(), a.topMargin(), 0.05);
        EXPECT_NEAR(b.bottomMargin(), a.bottomMargin(), 0.05);
        EXPECT_EQ(b.lineHeightType(), a.lineHeightType());
        EXPECT_NEAR(b.lineHeight(), a.lineHeight(), 0.05);
        EXPECT_EQ(b.tabPositions(), a.tabPositions());
        EXPECT_EQ(b.layoutDirection(), a.layoutDirection());
    }
}

TEST(RtfWrite, TableWithMergedCellsSurvivesRoundTrip)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(QStringLiteral("До таблицы"));
    QTextTableFormat tf;
    tf.setBorder(1);
    // Whole pixels convert to twips without rounding, for instance 120 * 15 = 1800, so the width
    // can be compared exactly below.
    tf.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 80),
         QTextLength(QTextLength::FixedLength, 120), QTextLength(QTextLength::FixedLength, 60)});
    QTextTable* table = cursor.insertTable(4, 4, tf);
    table->mergeCells(0, 0, 1, 2); // across
    table->mergeCells(1, 3, 3, 1); // down
    table->mergeCells(2, 0, 2, 2); // both
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // Text goes only where a cell starts. At a position covered by a merge, cellAt gives
            // the merged cell again, and its text would be written twice.
            if (cell.row() == r && cell.column() == c)
                cell.firstCursorPosition().insertText(QStringLiteral("ячейка %1.%2").arg(r).arg(c));
        }
    }
    // format() returns a copy, so the colour takes effect only when the format is set back.
    // Starting from the cell's own format keeps what it already holds.
    QTextTableCellFormat shaded = table->cellAt(0, 2).format().toTableCellFormat();
    shaded.setBackground(QColor(200, 220, 240));
    table->cellAt(0, 2).setFormat(shaded);
    // One past the table's last position lies in the paragraph behind it.
    cursor.setPosition(table->lastPosition() + 1);
    cursor.insertText(QStringLiteral("После"));

    const auto back = RoundTrip(doc);
    EXPECT_EQ(back->toPlainText(), doc.toPlainText());
    EXPECT_EQ(back->blockCount(), doc.blockCount());
    const auto tables = Tables(*back);
    ASSERT_EQ(tables.size(), 1u);
    QTextTable* read = tables[0];
    ASSERT_EQ(read->rows(), 4);
    ASSERT_EQ(read->columns(), 4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << "cell " << r << "," << c);
            const QTextTableCell a = table->cellAt(r, c);
            const QTextTableCell b = read->cellAt(r, c);
            // Positions covered by a merge are compared as well. On both sides they have to lead
            // to the same starting cell, which catches a span that kept its size but moved.
            EXPECT_EQ(b.row(), a.row());
            EXPECT_EQ(b.column(), a.column());
            EXPECT_EQ(b.rowSpan(), a.rowSpan());
            EXPECT_EQ(b.columnSpan(), a.columnSpan());
            EXPECT_EQ(CellText(read, r, c), CellText(table, r, c));
        }
    }
    EXPECT_EQ(read->cellAt(0, 2).format().background().color(), QColor(200, 220, 240));
    const QList<QTextLength> widths = read->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 4);
    EXPECT_DOUBLE_EQ(widths[2].rawValue(), 120.0);
    EXPECT_GT(read->format().border(), 0);
}

TEST(RtfWrite, StructureIsStableOverRepeatedRoundTrips)
{
    // Tables at the very start and end, nested tables, lists, page breaks and empty paragraphs:
    // the places where a reader or writer tends to gain or lose a paragraph each time.
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextTable* first = cursor.insertTable(1, 2);
    first->cellAt(0, 0).firstCursorPosition().insertText("a");
    // The second cell gets the nested table, so nesting is tested within the table that opens the
    // document.
    QTextCursor inCell = first->cellAt(0, 1).firstCursorPosition();
    QTextTable* nested = inCell.insertTable(2, 2);
    nested->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("вложенная"));
    cursor.setPosition(first->lastPosition() + 1);
    cursor.insertText("one");
    // Turns the current paragraph into the first item. The insertBlock that follows takes over its
    // format and with it the list, so "two" becomes the second item.
    cursor.createList(QTextListFormat::ListDecimal);
    cursor.insertBlock();
    cursor.insertText("two");
    QTextListFormat sub;
    sub.setStyle(QTextListFormat::ListCircle);
    sub.setIndent(2);
    cursor.insertBlock();
    // The new block first belongs to the decimal list; createList moves it into the circle list
    // with indent 2.
    cursor.createList(sub);
    cursor.insertText("two.one");
    // A default block format carries no list, so the paragraphs inserted with it leave the list.
    // Two in a row give an empty paragraph between others, which has to be neither dropped nor
    // doubled.
    QTextBlockFormat plain;
    cursor.insertBlock(plain);
    cursor.insertBlock(plain);
    QTextBlockFormat broken;
    broken.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cursor.insertBlock(broken);
    cursor.insertText("new page");
    cursor.insertBlock(plain);
    // Qt keeps an empty paragraph behind a table at the very end; the block count below shows
    // whether it was doubled.
    cursor.insertTable(1, 1)->cellAt(0, 0).firstCursorPosition().insertText("z");

    const QByteArray once = DocumentToRtf(&doc);
    const auto back = Read(once);
    EXPECT_EQ(back->blockCount(), doc.blockCount());
    EXPECT_EQ(back->toPlainText(), doc.toPlainText());
    // Equal bytes from the second writing mean that a fixed point is reached, so storing and
    // loading a text again and again does not make it drift.
    EXPECT_EQ(DocumentToRtf(back.get()), once);

    const auto tables = Tables(*back);
    ASSERT_EQ(tables.size(), 3u);
    // tables[1] is the nested one, and its place in column 1 of the first shows that it stayed in
    // its cell.
    EXPECT_EQ(tables[0]->cellAt(tables[1]->firstPosition()).column(), 1);
    EXPECT_EQ(CellText(tables[1], 1, 1), QStringLiteral("вложенная"));
    QTextList* outer = BlockWith(*back, "one").textList();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->format().style(), QTextListFormat::ListDecimal);
    EXPECT_EQ(BlockWith(*back, "two").textList(), outer);
    QTextList* inner = BlockWith(*back, "two.one").textList();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->format().style(), QTextListFormat::ListCircle);
    EXPECT_EQ(inner->format().indent(), 2);
    EXPECT_EQ(BlockWith(*back, "new page").blockFormat().pageBreakPolicy(),
              QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_TRUE(once.contains("\\page")) << once.data();
}

TEST(RtfWrite, PicturesKeepTheirBytesAndSize)
{
    const QImage image = TestImage();
    const QByteArray jpeg = PngBytes(image, "JPEG");
    const auto doc =
        Read("{\\rtf1 {\\pict\\jpegblip\\picwgoal450\\pichgoal300 " + jpeg.toHex() + "}}");
    const QByteArray rtf = DocumentToRtf(doc.get());
    // The picture keeps its own format word and size: 450 twips become 30 pixels on reading and
    // have to be 450 again on writing.
    EXPECT_TRUE(rtf.contains("\\jpegblip")) << rtf.left(200).data();
    EXPECT_TRUE(rtf.contains("\\picwgoal450\\pichgoal300")) << rtf.left(200).data();
    // The hex may be broken into lines, so line ends are taken out of a copy before the search.
    // Finding the source bytes shows that the JPEG was passed through and not encoded again, which
    // would cost quality.
    EXPECT_TRUE(QByteArray(rtf).replace("\n", "").contains(jpeg.toHex()));

    // A picture that only exists as a QImage resource is written as PNG.
    QTextDocument made;
    made.addResource(QTextDocument::ImageResource, QUrl("mem:logo"), image);
    QTextImageFormat f;
    f.setName("mem:logo");
    // Only the width is set. The height follows from the picture's proportions, 30 * 2 / 3 = 20
    // pixels, which makes the 300 twips in the expected output.
    f.setWidth(30);
    QTextCursor(&made).insertImage(f);
    const QByteArray written = DocumentToRtf(&made);
    EXPECT_TRUE(written.contains("\\pngblip\\picw3\\pich2\\picwgoal450\\pichgoal300"))
        << written.data();
    const auto back = Read(written);
    const auto images = Images(*back);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(ResourceImage(*back, images[0]).convertToFormat(QImage::Format_RGB32), image);
    EXPECT_DOUBLE_EQ(images[0].width(), 30.0);
}

// --- pasting, BLOBs -------------------------------------------------------------------------

TEST(RtfInsert, PastesIntoTheMiddleOfText)
{
    struct Case
    {
        QByteArray rtf;
        QString expected;
        QString afterCursor; // what follows the cursor once pasted
    };
    // The last \par of the pasted text does not split the paragraph: "X\par" gives the same as
    // "X". Paragraph marks in between do split it, and the rest of the old line, "cd", follows the
    // last pasted paragraph. The last case is not RTF and goes in as plain text, with its high
    // bytes read as code page 1251.
    const Case cases[] = {
        {"{\\rtf1 X}", "abXcd", "cd"},
        {"{\\rtf1 X\\par}", "abXcd", "cd"},
        {"{\\rtf1 X\\par Y}", "abX\nYcd", "cd"},
        {"{\\rtf1 {\\b X}\\par\\par Y\\par}", "abX\n\nYcd", "cd"},
        {"plain \xd1\xf2\xe0\xf0\xfb\xe9", QStringLiteral("abplain Старыйcd"), "cd"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        QTextCursor cursor(&doc);
        cursor.insertText("abZZcd");
        // Selects "ZZ", so the paste has to replace it and not just add to it.
        cursor.setPosition(2);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        InsertRtfAtCursor(c.rtf, cursor);
        EXPECT_EQ(doc.toPlainText(), c.expected) << c.rtf.data();
        // The cursor has to end up right behind the pasted text, so that typing goes on there.
        EXPECT_EQ(cursor.block().text().mid(cursor.positionInBlock()), c.afterCursor)
            << c.rtf.data();
        // One undo step takes it all back.
        doc.undo();
        // The removal of "ZZ" has to belong to the same step; otherwise one undo would take out
        // the pasted text and leave "abcd".
        EXPECT_EQ(doc.toPlainText(), QStringLiteral("abZZcd")) << c.rtf.data();
    }
}

TEST(RtfInsert, PastedTemplateKeepsFormatsAndTables)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    InsertRtfAtCursor("{\\rtf1\\ansi\\ansicpg1251 \\qc{\\b \\'d8\\'e0\\'ef\\'ea\\'e0}\\par"
                      "\\trowd\\cellx2000\\cellx4000\\intbl 1\\cell 2\\cell\\row\\pard end\\par}",
                      cursor);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Шапка\n1\n2\nend"));
    // The empty first paragraph takes over the alignment of the first one pasted.
    EXPECT_EQ(doc.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(FormatOf(doc, QStringLiteral("Шапка")).fontWeight(), QFont::Bold);
    ASSERT_EQ(Tables(doc).size(), 1u);
    // The cursor stays in the last pasted paragraph, with no empty one behind it, although the
    // source ends in \par.
    EXPECT_EQ(cursor.block().text(), QStringLiteral("end"));
}

TEST(RtfInsert, PastingIntoAnEmptyTableCellKeepsTheTable)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    QTextTable* table = cursor.insertTable(2, 3);
    // Cell (0, 0) then covers columns 0 and 1 of both rows, so one paste goes into a merged cell
    // and the other into an ordinary one in column 2.
    table->mergeCells(0, 0, 2, 2);
    QTextCursor cell = table->cellAt(1, 2).firstCursorPosition();
    InsertRtfAtCursor("{\\rtf1\\ansi\\ansicpg1251 \\qc\\fs40 \\'c8\\'ec\\'ff\\par\\ql second}",
                      cell);
    cell = table->cellAt(0, 0).firstCursorPosition();
    InsertRtfAtCursor("{\\rtf1 {\\b first}}", cell);

    ASSERT_EQ(Tables(doc).size(), 1u);
    // The table pointer is used again after both pastes, so they have to work inside the cell and
    // must not replace the table around it.
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 3);
    EXPECT_EQ(table->cellAt(0, 0).rowSpan(), 2);
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
    // The \par in between makes two paragraphs in the cell, which selectedText shows as U+2029.
    // The alignment checked below is that of the first.
    EXPECT_EQ(CellText(table, 1, 2), QStringLiteral("Имя\u2029second"));
    EXPECT_EQ(CellText(table, 0, 0), QStringLiteral("first"));
    EXPECT_EQ(table->cellAt(1, 2).firstCursorPosition().blockFormat().alignment() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
}

TEST(RtfBlob, RtfAndOlderPlainTextBlobs)
{
    QTextDocument doc;
    QTextCursor(&doc).insertText(QStringLiteral("Жалобы на кашель"), [] {
        QTextCharFormat f;
        f.setFontWeight(QFont::Bold);
        return f;
    }());
    const QByteArray blob = RichTextToBlob(&doc);
    EXPECT_TRUE(LooksLikeRtf(blob));

    struct Case
    {
        QByteArray blob;
        QString expected;
    };
    // Text that is not RTF may be UTF-8 or code page 1251: 0xC6 0xE0 is not valid UTF-8, which
    // sets the second case apart from the third. A byte order mark is dropped, and neither it nor
    // white space in front hides "{\rtf". The beginning "{\rt" alone does not count as RTF and is
    // kept as text.
    const Case cases[] = {
        {blob, QStringLiteral("Жалобы на кашель")},
        {"\xc6\xe0\xeb\xee\xe1\xfb\r\n\xed\xe5\xf2", QStringLiteral("Жалобы\nнет")}, // cp1251
        {QStringLiteral("Жалобы нет").toUtf8(), QStringLiteral("Жалобы нет")},
        {"\xEF\xBB\xBFutf8 \xd0\x96", QStringLiteral("utf8 Ж")},
        {"", QString()},
        {"  \r\n{\\rtf1 x}", QStringLiteral("x")},
        {"\xEF\xBB\xBF{\\rtf1 y}", QStringLiteral("y")},
        {"{\\rt not rtf", QStringLiteral("{\\rt not rtf")},
    };
    for (const Case& c : cases) {
        QTextDocument loaded;
        // The old content has to go in each case, even for an empty blob, which counts as success
        // and gives an empty document.
        loaded.setPlainText("old content");
        EXPECT_TRUE(BlobToRichText(c.blob, &loaded)) << c.blob.data();
        EXPECT_EQ(loaded.toPlainText(), c.expected) << c.blob.data();
    }
    QTextDocument bold;
    BlobToRichText(blob, &bold);
    EXPECT_EQ(FormatOf(bold, QStringLiteral("кашель")).fontWeight(), QFont::Bold);

    // Data that is not RTF is refused and leaves the document alone.
    QTextDocument untouched;
    untouched.setPlainText("keep");
    QString error;
    EXPECT_FALSE(RtfToDocument("plain text", &untouched, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(untouched.toPlainText(), QStringLiteral("keep"));
}

// --- damaged input --------------------------------------------------------------------------

TEST(RtfRobustness, MalformedInputReadsWhatItCan)
{
    struct Case
    {
        QByteArray rtf;
        QString expected;
    };
    const QByteArray deep(100000, '{');
    // A reader that called itself for each of the hundred thousand groups would run out of stack.
    // The text at the bottom is dropped, but the closing braces still have to be counted, so that
    // b after them is read at the right level.
    const QByteArray deepClosed = "{\\rtf1 a" + deep + "deep" + QByteArray(100000, '}') + "b}";
    const Case cases[] = {
        {"{\\rtf1 abc", "abc"},
        {"{\\rtf1 a}}}}} b", "a"},
        {"{\\rtf1 {{{a", "a"},
        {"{\\rtf1 a" + deep, "a"},
        {deepClosed, "ab"},
        {"{\\rtf1 a\\u99999999999?b}", "ab"},
        {"{\\rtf1 a\\u-99999999999?b}", "ab"},
        {"{\\rtf1 \\fs99999999999999999999 a}", "a"},
        {"{\\rtf1 \\uc99999999 \\u1055 abc}", QStringLiteral("П")},
        {"{\\rtf1 a\\bin99999999999 bcd}", "a"},
        {"{\\rtf1 a\\'", "a"},
        {"{\\rtf1 a\\'4", "a"},
        {"{\\rtf1 a\\'zz}", "azz"},
        {"{\\rtf1 a\\", "a"},
        {"{\\rtf1 a\\" + QByteArray(500, 'x') + "1 b}", "ab"},
        {"{\\rtf1 a\\li-999999999999\\cellx99999999999\\itap9999999\\ilvl-5 b\\par}", "ab"},
        // Levels at the ends of the integer range (the level was once computed as n - 1).
        {"{\\rtf1 {\\*\\pn\\pnlvl-2147483648{\\pntxtb .}}a\\par}", "a"},
        {"{\\rtf1 {\\*\\pn\\pnlvl-99999999999{\\pntxtb .}}a\\pnlvl2147483647 b\\par}", "ab"},
        {"{\\rtf1 a\\cell\\cell\\nestcell\\nestrow\\row\\row b}", "ab"},
        {"{\\rtf1 {\\fonttbl{\\f0\\fcharset128 X;}}\\f0 \\'82\\'a0}", QStringLiteral("あ")},
        {"{\\rtf1 {\\pict\\pngblip\\bin8 \x89PNG\r\n\x1a\n}x}", "x"},
    };
    // Stray table words wrap text in (empty) tables; only the text itself is compared.
    for (const Case& c : cases) {
        const auto doc = Read(c.rtf);
        // Cutting at 64 characters keeps a failure message short. The expected texts are far
        // shorter than that, so a longer result still differs.
        EXPECT_EQ(doc->toPlainText().remove(u'\n').left(64), c.expected) << c.rtf.left(80).data();
    }

    // Characters that would split the paragraph or confuse Qt's frame structure, and unpaired
    // surrogates, do not reach the document as they are.
    const auto doc = Read("{\\rtf1\\uc0 a\\u0 \\u10 \\u13 \\u8233 \\u65532 \\u64976 \\u-9216 b}");
    EXPECT_EQ(doc->blockCount(), 1);
    EXPECT_EQ(doc->begin().text(), QStringLiteral("a\u2028\u2028\uFFFDb"));
}

TEST(RtfRobustness, TablesBeyondTheLimitKeepTheirText)
{
    // Qt slows down with the square of the number of tables, so past a thousand the cells of
    // further tables are read as plain paragraphs; nothing of their text is lost.
    QByteArray rtf = "{\\rtf1 ";
    // The paragraph p keeps the tables apart; rows that follow each other directly would make one
    // table.
    for (int i = 0; i < 1200; ++i)
        rtf += "\\trowd\\cellx1000\\intbl c" + QByteArray::number(i) + "\\cell\\row\\pard p\\par";
    rtf += "}";
    const auto doc = Read(rtf);
    // The limit is used in full: 1000 tables, and the cells of the other 200 come as paragraphs,
    // c1199 among them.
    EXPECT_EQ(Tables(*doc).size(), 1000u);
    EXPECT_EQ(BlockWith(*doc, "c1199").text(), QStringLiteral("c1199"));
    // One p for each of the 1200 paragraphs; the cell texts are a c and digits, so they add none.
    EXPECT_EQ(doc->toPlainText().count(u'p'), 1200);
}

TEST(RtfRobustness, EveryTruncationOfRealDocuments)
{
    const QByteArray letter = WordLetter(PngBytes(TestImage()).toHex());
    for (const QByteArray& full : {kWordPadNote, letter, kWordNestedTable}) {
        // Starts at 5, the length of "{\rtf"; a shorter piece would not be known as RTF. The step
        // of 3 thins out the cuts, which still fall inside control words, hex escapes and picture
        // data.
        for (qsizetype n = 5; n < full.size(); n += 3) {
            QTextDocument doc;
            ASSERT_TRUE(RtfToDocument(full.left(n), &doc)) << n;
            // The result is not looked at: the point is that a document read from a cut-off file
            // can be written without a crash.
            DocumentToRtf(&doc);
        }
    }
}

TEST(RtfRobustness, RandomInputNeitherCrashesNorHangs)
{
    // Random bytes alone rarely get past the first group, so most documents are made of random
    // RTF tokens and some of raw bytes; both are read, written back and read again.
    QRandomGenerator rng(20240301);
    for (int round = 0; round < 300; ++round) {
        QByteArray rtf = "{\\rtf1 ";
        const int tokens = rng.bounded(1, 400);
        for (int t = 0; t < tokens; ++t) {
            switch (rng.bounded(8)) {
            case 0:
                rtf += '{';
                break;
            case 1:
                rtf += '}';
                break;
            case 2:
                // Values below 16 give a single digit, so incomplete \'h escapes occur too.
                rtf += "\\'" + QByteArray::number(rng.bounded(256), 16);
                break;
            case 3:
                rtf += "\\*";
                // Goes on into the next case so that \* is followed by a control word, as it is in
                // a real destination.
                [[fallthrough]];
            case 4:
            case 5: {
                rtf += '\\';
                rtf += RtfTestWords[rng.bounded(int(std::size(RtfTestWords)))];
                // Two words out of three get a number, with values up to 70000 either way and so
                // beyond 16 bits.
                if (rng.bounded(3) != 0)
                    rtf += QByteArray::number(rng.bounded(-70000, 70000));
                rtf += ' ';
                break;
            }
            case 6:
                for (int k = rng.bounded(1, 8); k > 0; --k)
                    rtf += char(rng.bounded(1, 256));
                break;
            default:
                rtf += "text";
                break;
            }
        }
        // Every fourth round keeps the 7 bytes of "{\rtf1 " and fills the rest with raw bytes,
        // zeros included. The header has to stay, as input without it is refused. The loop also
        // overwrites the bytes that a growing resize leaves undefined.
        if (round % 4 == 3) {
            rtf.resize(7 + rng.bounded(1, 3000));
            for (qsizetype i = 7; i < rtf.size(); ++i)
                rtf[i] = char(rng.bounded(256));
        }
        SCOPED_TRACE(round);
        QTextDocument doc;
        // Noise behind a valid header still counts as readable: the reader takes what it can and
        // returns true.
        ASSERT_TRUE(RtfToDocument(rtf, &doc));
        QTextDocument again;
        ASSERT_TRUE(RtfToDocument(DocumentToRtf(&doc), &again));
        // Whatever text was made of the noise has to survive being written and read again, which
        // asks for more than not crashing.
        EXPECT_EQ(again.toPlainText(), doc.toPlainText());
    }
}

} // namespace
