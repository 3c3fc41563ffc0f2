// Code pages and the BLOB helpers shared by the RTF reader and writer.
#include "core/rtf/RtfCodec.h"

#include <QStringDecoder>
#include <QTextDocument>

#include <array>
#include <memory>
#include <unordered_map>

namespace {

// Upper halves (0x80..0xFF) of the two code pages that must work without ICU. Bytes that the
// code page leaves undefined map to the code point of the same value, as Windows does.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, // F8
};

// cp1252 differs from Latin-1 only in 0x80..0x9F.
constexpr std::array<char16_t, 32> kCp1252Low = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98
};

// Gives one UTF-16 unit for each byte, so the uninitialized string is sized by the input and
// filled to its end. With cyrillic set, byte 0xCF takes entry 0x4F of the cp1251 table, U+041F;
// without it, bytes from 0xA0 up stay as they are, since cp1252 matches Latin-1 there.
QString DecodeWithTable(const QByteArray& bytes, bool cyrillic)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        // Plain char may be signed; without the cast a byte from 0x80 up could turn negative and
        // miss the table.
        const auto b = static_cast<unsigned char>(c);
        char16_t u = b;
        if (b >= 0x80) {
            if (cyrillic)
                u = kCp1251High[b - 0x80];
            else if (b < 0xA0)
                u = kCp1252Low[b - 0x80];
        }
        *out++ = QChar(u);
    }
    return text;
}

// The default joins the number to "windows-", so 1250 becomes windows-1250. A page needs a case of
// its own when its decoder goes by another name.
QByteArray DecoderName(int codePage)
{
    switch (codePage) {
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 10000:
        return "macintosh";
    case 437:
    case 850:
    case 852:
    case 866:
        return "IBM" + QByteArray::number(codePage);
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    default:
        return "windows-" + QByteArray::number(codePage);
    }
}

// ICU decoders are costly to open, so each thread keeps the ones it has used. A null entry
// remembers a page that Qt cannot decode.
QStringDecoder* CachedDecoder(int codePage)
{
    // The map owns the decoders, so the returned pointer must stay on this thread and must not be
    // deleted.
    thread_local std::unordered_map<int, std::unique_ptr<QStringDecoder>> cache;
    auto it = cache.find(codePage);
    if (it == cache.end()) {
        // Stateless keeps an unfinished character at the end of one call from leaking into the
        // next, as successive callers share the decoder.
        auto decoder = std::make_unique<QStringDecoder>(DecoderName(codePage).constData(),
                                                        QStringConverter::Flag::Stateless);
        if (!decoder->isValid())
            decoder.reset();
        it = cache.emplace(codePage, std::move(decoder)).first;
    }
    return it->second.get();
}

} // namespace

QString DecodeCodePage(const QByteArray& bytes, int codePage)
{
    if (bytes.isEmpty())
        return {};
    switch (codePage) {
    case 1251:
        return DecodeWithTable(bytes, true);
    case 1252:
    // Page 0 is read as cp1252 too and does not reach the decoder cache.
    case 0:
        return DecodeWithTable(bytes, false);
    case 65001:
        return QString::fromUtf8(bytes);
    default:
        break;
    }
    if (QStringDecoder* decoder = CachedDecoder(codePage)) {
        decoder->resetState();
        return decoder->decode(bytes);
    }
    return DecodeWithTable(bytes, false);
}

// Tries the cheap ranges first: ASCII is unchanged, and U+0410..U+044F lie in one block at
// 0xC0..0xFF, so U+0416 gives 0xC6.
int UnicodeToCp1251(char16_t ch)
{
    if (ch < 0x80)
        return ch;
    if (ch >= 0x0410 && ch <= 0x044F)
        return ch - 0x0410 + 0xC0;
    // Only 0x80..0xBF needs a search, as the block above covers the rest; U+2116 is found at index
    // 0x39 and gives 0xB9.
    for (int i = 0; i < 0x40; ++i) {
        if (kCp1251High[i] == ch)
            return 0x80 + i;
    }
    return -1;
}

// Compares five bytes after the BOM and blanks; with empty or shorter data mid() returns less and
// the answer is false.
bool LooksLikeRtf(const QByteArray& data)
{
    qsizetype i = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < data.size() &&
           (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return data.mid(i, 5) == "{\\rtf";
}

QString DecodeLegacyText(const QByteArray& bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    // The bytes 0xCF 0xF0, two cp1251 letters, fail as UTF-8 because 0xF0 cannot continue 0xCF,
    // and so fall through to cp1251. Pure ASCII reads the same either way.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    return DecodeCodePage(data, 1251);
}

QByteArray RichTextToBlob(const QTextDocument* doc)
{
    return DocumentToRtf(doc);
}

// Empty data is not RTF, so it clears the document and succeeds; false comes from a null doc or
// from RtfToDocument.
bool BlobToRichText(const QByteArray& blob, QTextDocument* doc)
{
    if (doc == nullptr)
        return false;
    if (LooksLikeRtf(blob))
        return RtfToDocument(blob, doc);
    QString text = DecodeLegacyText(blob);
    // A Windows line end reaches Qt as a single LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    doc->setPlainText(text);
    return true;
}
