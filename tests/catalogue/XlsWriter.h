/*
 * Builds a one-sheet workbook in memory and writes it to disk in four consecutive pieces. The
 * XlsDetail helpers append little-endian values and length-prefixed records to byte arrays;
 * WriteXls uses them for the workbook-wide records first and the sheet's records second. The two
 * parts are joined into one stream, and only then is the sheet's position filled in, because it
 * depends on the size of the first part. The stream is padded to whole 512-byte sectors and
 * wrapped in a compound file whose sector numbers are fixed by the order of the final writes.
 */
#pragma once

// Writes a small old-format .xls workbook (BIFF8 records in a compound file) for the tests: one
// worksheet of text and number cells. Only what a reader needs is written.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>
#include <QtEndian>

#include <cstring>
#include <variant>

struct TXlsCell
{
    int Row = 1, Column = 1; // from 1
    // The alternative held decides the record: text goes to the shared table and leaves an index
    // in the cell, a double is stored in the cell itself.
    std::variant<QString, double> Value;
};

namespace XlsDetail {

// Appends low byte first whatever the host's byte order, so 0x0809 becomes 09 08.
inline void Put16(QByteArray& b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
inline void Put32(QByteArray& b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
inline void PutDouble(QByteArray& b, double v)
{
    quint64 bits;
    // Copying the bytes gives the bit pattern as an integer without breaking the aliasing rules.
    std::memcpy(&bits, &v, 8);
    char c[8];
    qToLittleEndian(bits, c);
    b.append(c, 8);
}
// The length precedes the body in 16 bits and a body is never split, so it has to fit into one
// record.
inline void Record(QByteArray& out, quint16 type, const QByteArray& body)
{
    Put16(out, type);
    Put16(out, quint16(body.size()));
    out += body;
}
// No length and no terminator are added. It yields one unit per QChar, so QString::size() is the
// matching count for callers to write.
inline QByteArray Utf16(const QString& s)
{
    QByteArray b;
    for (QChar c : s)
        Put16(b, c.unicode());
    return b;
}
inline QByteArray Bof(quint16 kind)
{
    QByteArray b;
    Put16(b, 0x0600);
    Put16(b, kind);
    Put16(b, 0x0DBB);
    Put16(b, 0x07CC);
    Put32(b, 0);
    Put32(b, 0x06);
    return b;
}

} // namespace XlsDetail

inline bool WriteXls(const QString& fileName, const QString& sheetName,
                     const QVector<TXlsCell>& cells)
{
    using namespace XlsDetail;
    // Shared strings.
    QVector<QString> strings;
    // Distinct texts in order of first use: cells "a", "b", "a" give the table a, b, and the third
    // cell later refers to index 0.
    for (const TXlsCell& c : cells)
        if (const QString* s = std::get_if<QString>(&c.Value); s && !strings.contains(*s))
            strings << *s;

    // Globals with a placeholder for the sheet's offset.
    QByteArray globals;
    Record(globals, 0x0809, Bof(0x0005));
    {
        QByteArray cp;
        Put16(cp, 1200);
        Record(globals, 0x0042, cp);
    }
    // Cells refer to these by position: the 15 written below is the first one past the i < 15
    // group.
    for (int i = 0; i < 21; ++i) { // the default cell formats
        QByteArray xf(20, '\0');
        xf[4] = char(i < 15 ? 0xF5 : 0x01);
        xf[5] = char(i < 15 ? 0xFF : 0x00);
        Record(globals, 0x00E0, xf);
    }
    int sheetOffsetPos = 0;
    {
        QByteArray bs;
        Put32(bs, 0);
        bs.append('\0');
        bs.append('\0');
        bs.append(char(sheetName.size()));
        bs.append('\x01');
        bs += Utf16(sheetName);
        // Taken before the record is appended: its header is 4 bytes and the offset is the first
        // field of the body. With 100 bytes of globals the field lies at 104.
        sheetOffsetPos = int(globals.size()) + 4;
        Record(globals, 0x0085, bs);
    }
    {
        QByteArray sst;
        Put32(sst, quint32(strings.size()));
        Put32(sst, quint32(strings.size()));
        for (const QString& s : strings) {
            Put16(sst, quint16(s.size()));
            sst.append('\x01');
            sst += Utf16(s);
        }
        Record(globals, 0x00FC, sst);
    }
    Record(globals, 0x000A, {});

    QByteArray sheet;
    Record(sheet, 0x0809, Bof(0x0010));
    {
        // The largest number counted from 1 equals one past the last index counted from 0: a last
        // cell in row 3, column 2 gives 3 and 2. No cells give 0 and 0.
        int rows = 0, cols = 0;
        for (const TXlsCell& c : cells) {
            rows = std::max(rows, c.Row);
            cols = std::max(cols, c.Column);
        }
        QByteArray dim;
        Put32(dim, 0);
        Put32(dim, quint32(rows));
        Put16(dim, 0);
        Put16(dim, quint16(cols));
        Put16(dim, 0);
        Record(sheet, 0x0200, dim);
    }
    for (const TXlsCell& c : cells) {
        QByteArray body;
        Put16(body, quint16(c.Row - 1));
        Put16(body, quint16(c.Column - 1));
        Put16(body, 15);
        if (const QString* s = std::get_if<QString>(&c.Value)) {
            // The index is always found, since the first loop collected the text of every cell.
            Put32(body, quint32(strings.indexOf(*s)));
            Record(sheet, 0x00FD, body);
        } else {
            PutDouble(body, std::get<double>(c.Value));
            Record(sheet, 0x0203, body);
        }
    }
    Record(sheet, 0x000A, {});

    QByteArray stream = globals;
    // The sheet starts where the globals end, so their size is its offset. Writing through data()
    // detaches the copy and leaves globals unchanged.
    qToLittleEndian(quint32(globals.size()), stream.data() + sheetOffsetPos);
    stream += sheet;
    // Streams below 4096 bytes would live in the mini stream; pad past it.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    // Rounds up to whole sectors: 4096 bytes give 8 and no padding, 4100 bytes give 9 and 508
    // zeros.
    const int streamSectors = int((stream.size() + 511) / 512);
    stream.append(QByteArray(streamSectors * 512 - stream.size(), '\0'));

    // Compound file: header, sector 0 the allocation table, sector 1 the directory, then the
    // stream.
    QByteArray header;
    header += QByteArray::fromHex("D0CF11E0A1B11AE1");
    header += QByteArray(16, '\0');
    Put16(header, 0x003E);
    Put16(header, 0x0003);
    Put16(header, 0xFFFE);
    Put16(header, 9);
    Put16(header, 6);
    header += QByteArray(6, '\0');
    Put32(header, 0);          // directory sectors (v3)
    Put32(header, 1);          // allocation table sectors
    Put32(header, 1);          // first directory sector
    Put32(header, 0);          // transaction
    Put32(header, 0x1000);     // mini stream cutoff
    Put32(header, 0xFFFFFFFE); // no mini allocation table
    Put32(header, 0);
    Put32(header, 0xFFFFFFFE); // no further table of tables
    Put32(header, 0);
    Put32(header, 0); // the allocation table is sector 0
    // The other 108 slots are unused; they bring the header to exactly 512 bytes, so sector 0
    // starts right behind it.
    for (int i = 1; i < 109; ++i)
        Put32(header, 0xFFFFFFFF);

    QByteArray fat;
    Put32(fat, 0xFFFFFFFD);
    Put32(fat, 0xFFFFFFFE);
    // Stream sector i is file sector 2 + i, and its entry names the next one, 3 + i. With 8
    // sectors entry 2 holds 3, entry 8 holds 9, and entry 9 ends the chain.
    for (int i = 0; i < streamSectors; ++i)
        Put32(fat, i + 1 < streamSectors ? quint32(3 + i) : 0xFFFFFFFE);
    // One sector holds 128 entries; two are taken by the table and the directory, which leaves 126
    // for the stream.
    while (fat.size() < 512)
        Put32(fat, 0xFFFFFFFF);

    // Each entry comes to 128 bytes, so four fill the directory sector.
    const auto entry = [](const QString& name, quint8 type, quint32 child, quint32 start,
                          quint32 size) {
        QByteArray e = Utf16(name);
        e.append(QByteArray(64 - e.size(), '\0'));
        // Counted in bytes with the terminator: "Workbook" has 8 characters and gives 18.
        Put16(e, quint16((name.size() + 1) * 2));
        e.append(char(type));
        e.append('\x01');
        Put32(e, 0xFFFFFFFF);
        Put32(e, 0xFFFFFFFF);
        Put32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        Put32(e, start);
        Put32(e, size);
        Put32(e, 0);
        return e;
    };
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0);
    // The padded size is recorded, which keeps the stream at or above the 0x1000 cutoff declared
    // in the header.
    dir += entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 2, quint32(stream.size()));
    while (dir.size() < 512)
        dir += entry(QString(), 0, 0xFFFFFFFF, 0, 0);

    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The order of these writes is what makes the sector numbers true: table 0, directory 1,
    // stream from 2.
    f.write(header);
    f.write(fat);
    f.write(dir);
    f.write(stream);
    return true;
}
