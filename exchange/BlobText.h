#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Raw bytes in an exchange package: "<BLOB>" + two upper-case hexadecimal digits per byte +
// "</BLOB>". Picture, document and long-text columns travel this way.

// The value of a hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(QChar c);

bool IsBlobText(QStringView value);
QString ByteToHex(unsigned char byte);
// 0 when the two characters are not hexadecimal digits.
unsigned char HexToByte(QStringView twoDigits);
QString StrToHex(const QByteArray& bytes);
// Bytes from consecutive digit pairs; a trailing odd digit is ignored.
QByteArray HexToStr(QStringView text);
QString EncodeBlob(const QByteArray& bytes);
// The bytes between "<BLOB>" and "</BLOB>" (from the start or to the end when one is missing).
QByteArray DecodeBlob(QStringView text);
