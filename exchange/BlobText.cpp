/*
 * Turns raw bytes into marked hexadecimal text and back. EncodeBlob wraps the digits from
 * StrToHex, while DecodeBlob cuts out the marked part and lets HexToStr rebuild it pair by pair.
 * Decoding reports no error: a pair with a wrong digit becomes a zero byte, so the length is kept.
 */
#include "exchange/BlobText.h"

namespace {

const QString BlobOpen = QStringLiteral("<BLOB>");
const QString BlobClose = QStringLiteral("</BLOB>");

} // namespace

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

bool IsBlobText(QStringView value)
{
    // The opening mark may stand anywhere, and the closing one is not required.
    return value.contains(BlobOpen);
}

QString ByteToHex(unsigned char byte)
{
    static const char digits[] = "0123456789ABCDEF";
    const QChar pair[2] = {QChar(digits[byte >> 4]), QChar(digits[byte & 0x0F])};
    return QString(pair, 2);
}

unsigned char HexToByte(QStringView twoDigits)
{
    if (twoDigits.size() < 2)
        return 0;
    const int high = HexDigitValue(twoDigits[0]);
    const int low = HexDigitValue(twoDigits[1]);
    if (high < 0 || low < 0)
        return 0;
    // "4F" gives 4 * 16 + 15 = 79.
    return static_cast<unsigned char>(high * 16 + low);
}

QString StrToHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray HexToStr(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        bytes.append(static_cast<char>(HexToByte(text.mid(i, 2))));
    return bytes;
}

QString EncodeBlob(const QByteArray& bytes)
{
    return BlobOpen + StrToHex(bytes) + BlobClose;
}

QByteArray DecodeBlob(QStringView text)
{
    qsizetype from = text.indexOf(BlobOpen);
    from = from < 0 ? 0 : from + BlobOpen.size();
    // The search starts after the opening mark, so an earlier closing mark is ignored.
    qsizetype to = text.indexOf(BlobClose, from);
    if (to < 0)
        to = text.size();
    return HexToStr(text.mid(from, to - from));
}
