/*
 * Turns a TIFF held in memory into a QImage. DecodeTiff checks the header, opens the bytes with
 * libtiff through the Mem callbacks, validates size and depth, gathers the decoded strips in one
 * zero-filled row buffer and hands that buffer to MakeImage with a colour table. The callbacks
 * share one TMemFile, whose position moves with each read and seek, and the handle has to stay
 * open until the colour table is built. LoadTiffFile adds the reading from disk and the check for
 * a short read.
 */
#include "pictures/TiffReader.h"

#include <QFile>

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// The largest picture the reader makes, and the most a strip may expand: LZW turns one 12-bit
// code into at most 4096 bytes, so a larger claim cannot be backed by the file.
constexpr qint64 MaxPixels = qint64(64) * 1024 * 1024;
// A file of 1000 bytes may claim at most 4,096,000 bytes of rows.
constexpr qint64 MaxExpansion = 4096;

// libtiff over a byte array: reads only, within the array.
struct TMemFile
{
    // Borrowed, not copied: the array must outlive the libtiff handle that reads through this
    // struct.
    const QByteArray* Data;
    qint64 Pos = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t size)
{
    auto* f = static_cast<TMemFile*>(h);
    const qint64 left = f->Data->size() - f->Pos;
    // MemSeek accepts a position past the end, so `left` can be negative: position 120 in 100
    // bytes gives -20, which becomes a read of 0 bytes.
    const qint64 n = std::max<qint64>(0, std::min<qint64>(size, left));
    if (n > 0)
        std::memcpy(buf, f->Data->constData() + f->Pos, size_t(n));
    f->Pos += n;
    return tmsize_t(n);
}

tmsize_t MemWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t MemSeek(thandle_t h, toff_t off, int whence)
{
    auto* f = static_cast<TMemFile*>(h);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = f->Pos;
    else if (whence == SEEK_END)
        base = f->Data->size();
    // `off` is unsigned, so a backward step arrives as a huge number; the cast to a signed type
    // makes it negative again.
    const qint64 pos = base + qint64(off);
    if (pos < 0)
        return toff_t(-1);
    f->Pos = pos;
    return toff_t(pos);
}

int MemClose(thandle_t)
{
    return 0;
}

toff_t MemSize(thandle_t h)
{
    return toff_t(static_cast<TMemFile*>(h)->Data->size());
}

// Zero tells libtiff that no mapping was made, so the data comes through MemRead instead.
int MemMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void MemUnmap(thandle_t, void*, toff_t) {}

// The handlers are global to libtiff, so this silences it for the whole program; call_once keeps
// two first decodings from setting them at the same time.
void QuietLibTiff()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

QRgb Grey(int g)
{
    return qRgb(g, g, g);
}

// The colour table of a palette depth (1, 4 or 8 bits) for a photometric value; pairs the reader
// does not know stay black.
QList<QRgb> ColourTable(int depth, int photometric, TIFF* tif, int bitsPerSample)
{
    QList<QRgb> table(1 << depth, qRgb(0, 0, 0));
    if (depth == 1) {
        const bool whiteIsZero = photometric == 0;
        table[0] = whiteIsZero ? Grey(255) : Grey(0);
        table[1] = whiteIsZero ? Grey(0) : Grey(255);
    } else if (depth == 4) {
        // The 16 greys run from 15 (b = 0) to 255 (b = 15) in steps of 16. With photometric 0 they
        // are stored backwards, so index 0 is 255 and index 15 is 15.
        for (int b = 0; b < 16; ++b) {
            if (photometric == 0)
                table[15 - b] = Grey(16 * b + 15);
            else if (photometric == 1)
                table[b] = Grey(16 * b + 15);
        }
    } else if (depth == 8) {
        quint16 *r = nullptr, *g = nullptr, *bl = nullptr;
        // A colour map has 2^bitsPerSample entries, so the loop to 255 may read it only when a
        // sample has 8 bits; two samples of 4 bits also make depth 8 but bring a map of 16. The
        // arrays belong to libtiff and last until the handle is closed.
        const bool withMap = photometric == 3 && bitsPerSample == 8 &&
                             TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &bl) == 1 && r && g && bl;
        for (int b = 0; b < 256; ++b) {
            if (photometric == 0)
                table[255 - b] = Grey(b);
            else if (photometric == 1)
                table[b] = Grey(b);
            else if (withMap)
                table[b] = qRgb(ColorMapValue(r[b]), ColorMapValue(g[b]), ColorMapValue(bl[b]));
        }
    }
    return table;
}

// Turns the decoded rows into the picture.
QImage MakeImage(const QByteArray& rows, int width, int height, qint64 rowSize, int depth,
                 const QList<QRgb>& table)
{
    const auto* src = reinterpret_cast<const uchar*>(rows.constData());
    QImage image;
    switch (depth) {
    case 1:
    case 4:
    case 8: {
        image = QImage(width, height, QImage::Format_Indexed8);
        if (image.isNull())
            return image;
        image.setColorTable(table);
        // Rows are converted one at a time because the strides differ: 10 pixels of 24 bits take
        // 30 bytes in `rows`, while QImage pads its line to 32.
        for (int y = 0; y < height; ++y) {
            const uchar* row = src + y * rowSize;
            uchar* out = image.scanLine(y);
            // Packed pixels are taken from the high bits down: byte 0xA3 gives 10 and 3 at 4 bits,
            // and 1 0 1 0 0 0 1 1 at 1 bit.
            for (int x = 0; x < width; ++x) {
                if (depth == 8)
                    out[x] = row[x];
                else if (depth == 4)
                    out[x] = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
                else
                    out[x] = (row[x / 8] >> (7 - x % 8)) & 1;
            }
        }
        break;
    }
    case 16:
        // Colour words of 5-5-5 bits, low byte first, as the picture rows take 16-bit pixels.
        image = QImage(width, height, QImage::Format_RGB555);
        if (image.isNull())
            return image;
        for (int y = 0; y < height; ++y) {
            const uchar* row = src + y * rowSize;
            auto* out = reinterpret_cast<quint16*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                out[x] = quint16(row[2 * x] | (row[2 * x + 1] << 8));
        }
        break;
    case 24:
    case 32: {
        const int step = depth / 8;
        image = QImage(width, height, QImage::Format_RGB888);
        if (image.isNull())
            return image;
        for (int y = 0; y < height; ++y) {
            const uchar* row = src + y * rowSize;
            uchar* out = image.scanLine(y);
            for (int x = 0; x < width; ++x)
                std::memcpy(out + 3 * x, row + step * x, 3);
        }
        break;
    }
    default:
        break;
    }
    return image;
}

TTiffResult Fail(TTiffResult::TStatus status, const QString& reason)
{
    TTiffResult r;
    r.Status = status;
    r.Reason = reason;
    return r;
}

} // namespace

// The curve keeps the ends of the range: 0 gives 0 and 65535 gives 255. Between them it is a
// square root, not a division, so 16383 gives 127.
int ColorMapValue(quint16 v)
{
    return int(std::lround(std::sqrt(double(v) + 1.0))) - 1;
}

TTiffResult DecodeTiff(const QByteArray& data)
{
    using S = TTiffResult::TStatus;
    if (data.size() < 8)
        return Fail(S::Refused, QStringLiteral("too short for a header"));
    if (data[0] != 'I' || data[1] != 'I')
        return Fail(S::Refused, QStringLiteral("not a little-endian file"));
    QuietLibTiff();
    TMemFile mem{&data};
    // 'm': no mapping, 'O': read strips on demand; only the first directory is read.
    TIFF* tif = TIFFClientOpen("picture", "rmO", &mem, MemRead, MemWrite, MemSeek, MemClose,
                               MemSize, MemMap, MemUnmap);
    if (!tif)
        return Fail(S::Refused, QStringLiteral("no readable directory"));
    // Closes the handle on each return below. Being declared after `mem`, it is destroyed first,
    // while the callbacks still have their data.
    struct TCloser
    {
        TIFF* T;
        ~TCloser() { TIFFClose(T); }
    } closer{tif};

    uint32_t width = 0, height = 0;
    uint16_t bps = 1, spp = 1, compression = 1, photometric = 1, planar = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    // A file without the photometric tag is taken as WhiteIsZero, not as the 1 set above.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = 0;
    const int depth = quint16(spp * bps);
    if (width == 0 || height == 0)
        return Fail(S::Refused, QStringLiteral("no picture size"));
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return Fail(S::Refused, QStringLiteral("unsupported depth %1").arg(depth));
    // Rows end on a whole byte: 10 pixels take 2 bytes at 1 bit and 5 bytes at 4 bits.
    const qint64 rowSize = (qint64(width) * depth + 7) / 8;
    const qint64 bytes = rowSize * qint64(height);
    if (qint64(width) * height > MaxPixels || bytes > qint64(data.size()) * MaxExpansion)
        return Fail(S::Refused, QStringLiteral("picture larger than the file can hold"));

    // Fill order and planar configuration are not applied: strips are read as stored, samples
    // interleaved.
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    if (planar != PLANARCONFIG_CONTIG)
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);

    // Rows that no strip fills keep zeros. Up to depth 8 a zero is index 0, so the colour table
    // decides its shade, which is white under photometric 0.
    QByteArray rows(bytes, '\0');
    int drawn = 0;
    if (compression == COMPRESSION_NONE || compression == COMPRESSION_LZW) {
        uint32_t rps = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
        if (rps == 0 || rps > height)
            rps = height;
        const uint32_t strips = TIFFNumberOfStrips(tif);
        for (uint32_t s = 0; s < strips; ++s) {
            const qint64 first = qint64(s) * rps;
            if (first >= height)
                break;
            // The last strip may be shorter: with 100 rows in strips of 32, the strip that starts
            // at row 96 has 4. The size passed to libtiff keeps its output inside the buffer.
            const qint64 count = std::min<qint64>(rps, height - first);
            char* out = rows.data() + first * rowSize;
            const tmsize_t got = TIFFReadEncodedStrip(tif, s, out, tmsize_t(count * rowSize));
            // A failed strip returns -1 and is skipped, and the loop goes on to the next; a partly
            // decoded one counts its whole rows.
            if (got > 0)
                drawn += int(std::min<qint64>(count, got / rowSize));
        }
    }

    TTiffResult r;
    r.Image = MakeImage(rows, int(width), int(height), rowSize, depth,
                        ColourTable(depth <= 8 ? depth : 0, photometric, tif, bps));
    if (r.Image.isNull())
        return Fail(S::Refused, QStringLiteral("no memory for the picture"));
    r.RowsDrawn = drawn;
    // With rows missing the picture is still returned, so the caller can show what was decoded.
    r.Status = drawn >= int(height) ? S::Ok : S::RowsMissing;
    if (!r.Ok())
        r.Reason = QStringLiteral("%1 of %2 rows drawn").arg(drawn).arg(height);
    return r;
}

TTiffResult LoadTiffFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(TTiffResult::TStatus::NotOpened, file.errorString());
    const qint64 size = file.size();
    const QByteArray data = file.read(size);
    TTiffResult r = DecodeTiff(data);
    // Set apart from the status: a file read short is still decoded as far as its bytes go.
    r.ShortRead = data.size() < size;
    return r;
}
