/*
 * Turns a description of a picture into the bytes of a TIFF file. WriteTiff lets libtiff write a
 * temporary file, with one WritePage call per page, and reads it back into memory. The caller
 * supplies rows already packed, for which Bytes is a shorthand, and both pages share one set of
 * tags.
 */
#pragma once

// Small TIFF files written with libtiff, for the reader's tests and its mutation corpus.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryFile>

#include <tiffio.h>

struct TTiffSpec
{
    int Width = 4;
    int Height = 3;
    int BitsPerSample = 8;
    int SamplesPerPixel = 1;
    int Photometric = PHOTOMETRIC_MINISBLACK;
    int Compression = COMPRESSION_NONE;
    int Predictor = 1;
    int RowsPerStrip = 0; // 0: the whole picture in one strip
    int FillOrder = 0;    // 0: no tag
    int Orientation = 0;  // 0: no tag
    bool BigEndian = false;
    QByteArray Rows;          // packed rows, as stored
    QList<quint16> ColourMap; // 3 x 256 values for a palette picture
    QByteArray SecondPage;    // rows of a second page of the same shape (empty: one page)
};

inline void WritePage(TIFF* tif, const TTiffSpec& s, const QByteArray& rows)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(s.Width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(s.Height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(s.BitsPerSample));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(s.SamplesPerPixel));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(s.Photometric));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(s.Compression));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    if (s.SamplesPerPixel == 4) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    // Set after the compression, because libtiff knows this tag only through a codec such as LZW.
    if (s.Predictor != 1)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(s.Predictor));
    // With this tag the strips below are written raw, past the codec as well, so it suits
    // uncompressed pictures only.
    if (s.FillOrder)
        TIFFSetField(tif, TIFFTAG_FILLORDER, uint16_t(s.FillOrder));
    if (s.Orientation)
        TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(s.Orientation));
    const int rps = s.RowsPerStrip > 0 ? s.RowsPerStrip : s.Height;
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rps));
    if (!s.ColourMap.isEmpty()) {
        QList<quint16> map = s.ColourMap;
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    // Rows are padded to whole bytes: 12 pixels of 1 bit take (12 + 7) / 8 = 2 bytes. The caller
    // must supply Height rows of this size.
    const int rowSize = (s.Width * s.BitsPerSample * s.SamplesPerPixel + 7) / 8;
    // libtiff may change the buffer while encoding, for instance for the predictor; the copy keeps
    // the caller's rows intact.
    QByteArray copy = rows;
    for (int strip = 0; strip * rps < s.Height; ++strip) {
        // 10 rows in strips of 3 make 4 strips, the last of 1 row.
        const int n = std::min(rps, s.Height - strip * rps);
        // With a fill order tag the bytes are stored as given (libtiff would reverse them).
        if (s.FillOrder)
            TIFFWriteRawStrip(tif, uint32_t(strip), copy.data() + strip * rps * rowSize,
                              tmsize_t(n * rowSize));
        else
            TIFFWriteEncodedStrip(tif, uint32_t(strip), copy.data() + strip * rps * rowSize,
                                  tmsize_t(n * rowSize));
    }
    // Ends this page's directory and starts an empty one, so a second page has to set its tags
    // again.
    TIFFWriteDirectory(tif);
}

inline QByteArray WriteTiff(const TTiffSpec& s)
{
    QTemporaryFile file;
    file.open();
    const QByteArray name = file.fileName().toLocal8Bit();
    file.close();
    // Both handlers are process-wide and stay off after this call.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    // In libtiff's mode string "b" means big-endian, not binary, and "l" little-endian.
    TIFF* tif = TIFFOpen(name.constData(), s.BigEndian ? "wb" : "wl");
    if (!tif)
        return QByteArray();
    WritePage(tif, s, s.Rows);
    if (!s.SecondPage.isEmpty())
        WritePage(tif, s, s.SecondPage);
    TIFFClose(tif);
    QFile in(file.fileName());
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

inline QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray b;
    // Keeps the low 8 bits, so 200 and -56 give the same byte.
    for (int v : values)
        b.append(char(v));
    return b;
}
