#pragma once

// The reader of TIFF pictures (scanned x-rays and photographs of the pictures folder). The file is
// parsed and decoded by libtiff (tags, strips, LZW with the horizontal predictor); this reader
// keeps the program's own rules for turning the decoded samples into a picture:
// - little-endian files only; the first image of a multi-page file;
// - compression none (1) or LZW (5); any other compression draws no row;
// - 1, 4 and 8 bits per pixel through the colour tables below, 16 bits as 5-5-5 colour words,
//   24 bits as RGB, 32 bits as RGB with the fourth byte dropped;
// - WhiteIsZero (photometric 0) inverts greys; a colour map (photometric 3) is read for 8 bits,
//   each 16-bit component v becoming round(sqrt(v + 1)) - 1;
// - orientation, fill order and planar configuration are read and not applied.
// A hostile or truncated file is refused or cut off, never read or written out of range.

#include <QByteArray>
#include <QImage>
#include <QString>

struct TTiffResult
{
    enum class TStatus {
        Ok,
        NotOpened,   // the file could not be opened or sized (the picture stays empty)
        Refused,     // not a picture this reader handles (byte order, depth, broken directory)
        RowsMissing, // fewer rows drawn than the height ("Picture reading failed!")
    };
    TStatus Status = TStatus::NotOpened;
    QImage Image; // what was drawn; rows not drawn stay black
    int RowsDrawn = 0;
    bool ShortRead = false; // fewer bytes read than the file's size ("File not quite readed")
    QString Reason;         // for the log and the tests

    bool Ok() const { return Status == TStatus::Ok; }
};

// Decodes a TIFF file held in memory.
TTiffResult DecodeTiff(const QByteArray& data);
// Reads the file, then decodes it.
TTiffResult LoadTiffFile(const QString& fileName);

// The colour map component of the 16-bit value v.
int ColorMapValue(quint16 v);

// The texts the reader's caller shows.
inline const char* TiffShortReadText = "File not quite readed";
inline const char* TiffFailedText = "Picture reading failed!";
