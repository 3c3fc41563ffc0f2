// The TIFF reader: the pixels of every supported depth and photometric value, LZW with the
// horizontal predictor, strips, the first page of several, the tags read and not applied, and the
// files it refuses or cuts off.
#include "TiffFiles.h"

#include "pictures/TiffReader.h"

#include <gtest/gtest.h>

namespace {

QList<int> Greys(const QImage& image)
{
    QList<int> g;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            g << qRed(image.pixel(x, y));
    return g;
}

QList<QRgb> Colours(const QImage& image)
{
    QList<QRgb> c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            c << (image.pixel(x, y) & 0xFFFFFF);
    return c;
}

} // namespace

TEST(TiffReaderTest, GreyDepthsAndPhotometricValues)
{
    struct TCase
    {
        const char* Name;
        int Bits;
        int Photometric;
        int Width;
        QByteArray Rows;
        QList<int> Expected;
    };
    const std::vector<TCase> cases = {
        // 1 bit: WhiteIsZero shows set bits black, BlackIsZero white.
        {"1 bit WhiteIsZero", 1, 0, 4, Bytes({0xA0}), {0, 255, 0, 255}},
        {"1 bit BlackIsZero", 1, 1, 4, Bytes({0xA0}), {255, 0, 255, 0}},
        // 4 bits: 16 b + 15, inverted for WhiteIsZero.
        {"4 bits BlackIsZero", 4, 1, 4, Bytes({0x0F, 0x18}), {15, 255, 31, 143}},
        {"4 bits WhiteIsZero", 4, 0, 4, Bytes({0x0F, 0x18}), {255, 15, 239, 127}},
        {"8 bits BlackIsZero", 8, 1, 4, Bytes({0, 7, 200, 255}), {0, 7, 200, 255}},
        {"8 bits WhiteIsZero", 8, 0, 4, Bytes({0, 7, 200, 255}), {255, 248, 55, 0}},
    };
    for (const TCase& c : cases) {
        TTiffSpec s;
        s.Width = c.Width;
        s.Height = 1;
        s.BitsPerSample = c.Bits;
        s.Photometric = c.Photometric;
        s.Rows = c.Rows;
        const TTiffResult r = DecodeTiff(WriteTiff(s));
        ASSERT_TRUE(r.Ok()) << c.Name << " " << r.Reason.toStdString();
        EXPECT_EQ(Greys(r.Image), c.Expected) << c.Name;
    }
}

TEST(TiffReaderTest, PaletteComponentsUseTheSquareRootRule)
{
    struct TCase
    {
        quint16 Value;
        int Component;
    };
    const std::vector<TCase> cases = {{0, 0}, {65535, 255}, {32767, 180}, {257, 15}, {3, 1}};
    for (const TCase& c : cases)
        EXPECT_EQ(ColorMapValue(c.Value), c.Component) << c.Value;

    TTiffSpec s;
    s.Width = 3;
    s.Height = 1;
    s.Photometric = PHOTOMETRIC_PALETTE;
    s.ColourMap = QList<quint16>(768, 0);
    s.ColourMap[1] = 65535;       // red of entry 1
    s.ColourMap[256 + 2] = 32767; // green of entry 2
    s.ColourMap[512 + 2] = 65535; // blue of entry 2
    s.Rows = Bytes({0, 1, 2});
    const TTiffResult r = DecodeTiff(WriteTiff(s));
    ASSERT_TRUE(r.Ok()) << r.Reason.toStdString();
    EXPECT_EQ(Colours(r.Image), (QList<QRgb>{qRgb(0, 0, 0) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF,
                                             qRgb(0, 180, 255) & 0xFFFFFF}));
}

TEST(TiffReaderTest, TrueColourPlainAndLzwWithPredictor)
{
    // Two rows of red, green, blue and a mixed pixel: the channels keep their places.
    const QByteArray rgb = Bytes({255, 0, 0, 0,   255, 0,  0, 0, 255, 10,  20,  30, //
                                  1,   2, 3, 200, 100, 50, 9, 9, 9,   255, 255, 255});
    const QList<QRgb> expected = {0xFF0000, 0x00FF00, 0x0000FF, 0x0A141E,
                                  0x010203, 0xC86432, 0x090909, 0xFFFFFF};
    for (auto [compression, predictor] :
         {std::pair{COMPRESSION_NONE, 1}, std::pair{COMPRESSION_LZW, 1},
          std::pair{COMPRESSION_LZW, 2}}) {
        TTiffSpec s;
        s.Height = 2;
        s.SamplesPerPixel = 3;
        s.Photometric = PHOTOMETRIC_RGB;
        s.Compression = compression;
        s.Predictor = predictor;
        s.Rows = rgb;
        const TTiffResult r = DecodeTiff(WriteTiff(s));
        ASSERT_TRUE(r.Ok()) << compression << "/" << predictor << " " << r.Reason.toStdString();
        EXPECT_EQ(Colours(r.Image), expected) << compression << "/" << predictor;
    }

    // 32 bits: the fourth byte is dropped; 16 bits: 5-5-5 colour words, low byte first.
    TTiffSpec s32;
    s32.Width = 2;
    s32.Height = 1;
    s32.SamplesPerPixel = 4;
    s32.Photometric = PHOTOMETRIC_RGB;
    s32.Compression = COMPRESSION_LZW;
    s32.Rows = Bytes({255, 128, 0, 7, 1, 2, 3, 255});
    const TTiffResult r32 = DecodeTiff(WriteTiff(s32));
    ASSERT_TRUE(r32.Ok()) << r32.Reason.toStdString();
    EXPECT_EQ(r32.Image.format(), QImage::Format_RGB888);
    EXPECT_EQ(Colours(r32.Image), (QList<QRgb>{0xFF8000, 0x010203}));

    TTiffSpec s16;
    s16.Width = 2;
    s16.Height = 1;
    s16.BitsPerSample = 16;
    s16.Rows = Bytes({0x00, 0x7C, 0x1F, 0x00}); // 0x7C00 red, 0x001F blue
    const TTiffResult r16 = DecodeTiff(WriteTiff(s16));
    ASSERT_TRUE(r16.Ok()) << r16.Reason.toStdString();
    EXPECT_EQ(Colours(r16.Image), (QList<QRgb>{0xFF0000, 0x0000FF}));
}

TEST(TiffReaderTest, StripsPagesAndTagsNotApplied)
{
    // 100 rows in strips of 8: 13 strips, the last of 4 rows; LZW and none.
    QByteArray rows;
    for (int y = 0; y < 100; ++y)
        rows.append(QByteArray(3, char(y)));
    for (int compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
        TTiffSpec s;
        s.Width = 3;
        s.Height = 100;
        s.RowsPerStrip = 8;
        s.Compression = compression;
        s.Rows = rows;
        const TTiffResult r = DecodeTiff(WriteTiff(s));
        ASSERT_TRUE(r.Ok()) << compression << " " << r.Reason.toStdString();
        EXPECT_EQ(r.RowsDrawn, 100);
        EXPECT_EQ(qRed(r.Image.pixel(2, 99)), 99);
        EXPECT_EQ(qRed(r.Image.pixel(0, 96)), 96);
    }

    // Only the first page; fill order and orientation other than 1 change nothing.
    TTiffSpec base;
    base.Rows = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    const QList<int> expected = Greys(DecodeTiff(WriteTiff(base)).Image);
    ASSERT_EQ(expected.size(), 12);
    TTiffSpec pages = base;
    pages.SecondPage = QByteArray(12, char(99));
    TTiffSpec fill = base;
    fill.FillOrder = FILLORDER_LSB2MSB;
    TTiffSpec orient = base;
    orient.Orientation = ORIENTATION_BOTRIGHT;
    for (const TTiffSpec* s : {&pages, &fill, &orient}) {
        const TTiffResult r = DecodeTiff(WriteTiff(*s));
        ASSERT_TRUE(r.Ok()) << r.Reason.toStdString();
        EXPECT_EQ(Greys(r.Image), expected);
    }
}

TEST(TiffReaderTest, RefusedAndCutOffFiles)
{
    TTiffSpec plain;
    plain.Width = 16;
    plain.Height = 16;
    plain.Rows = QByteArray(256, char(77));
    const QByteArray good = WriteTiff(plain);
    ASSERT_TRUE(DecodeTiff(good).Ok());

    TTiffSpec big = plain;
    big.BigEndian = true;
    TTiffSpec packBits = plain;
    packBits.Compression = COMPRESSION_PACKBITS;
    TTiffSpec twoBits = plain;
    twoBits.BitsPerSample = 2;
    twoBits.Rows = QByteArray(64, char(0x1B));

    using S = TTiffResult::TStatus;
    struct TCase
    {
        const char* Name;
        QByteArray Data;
        S Status;
    };
    // A directory claiming a picture of 60000 x 60000 in a file of a few hundred bytes.
    QByteArray huge = good;
    {
        const TTiffResult probe = DecodeTiff(huge);
        ASSERT_TRUE(probe.Ok());
        // The width and length entries hold 16; set both to 60000 wherever the directory has them.
        const quint32 dir = quint8(huge[4]) | quint8(huge[5]) << 8 | quint8(huge[6]) << 16 |
                            quint32(quint8(huge[7])) << 24;
        const int entries = quint8(huge[int(dir)]) | quint8(huge[int(dir) + 1]) << 8;
        for (int e = 0; e < entries; ++e) {
            const int at = int(dir) + 2 + 12 * e;
            const int tag = quint8(huge[at]) | quint8(huge[at + 1]) << 8;
            if (tag == 256 || tag == 257) {
                huge[at + 8] = char(60000 & 0xFF);
                huge[at + 9] = char(60000 >> 8);
            }
        }
    }
    const std::vector<TCase> cases = {
        {"empty", QByteArray(), S::Refused},
        {"header only", good.left(8), S::Refused},
        {"big-endian", WriteTiff(big), S::Refused},
        {"2 bits per pixel", WriteTiff(twoBits), S::Refused},
        {"PackBits", WriteTiff(packBits), S::RowsMissing},
        {"picture larger than the file", huge, S::Refused},
        {"garbage", QByteArray("II*\0\x08\0\0\0\xff\xff\xff\xff", 12), S::Refused},
    };
    for (const TCase& c : cases) {
        const TTiffResult r = DecodeTiff(c.Data);
        EXPECT_EQ(int(r.Status), int(c.Status)) << c.Name << ": " << r.Reason.toStdString();
    }

    // A file cut in its strip data: what was read is kept, the rest reported missing.
    TTiffSpec strips = plain;
    strips.RowsPerStrip = 4;
    const QByteArray whole = WriteTiff(strips);
    // libtiff writes the strips first and the directory after them; cut the last two strips by
    // pointing their offsets past the end of the file.
    QByteArray cut = whole;
    const TTiffResult full = DecodeTiff(cut);
    ASSERT_TRUE(full.Ok());
    const quint32 dir =
        quint8(cut[4]) | quint8(cut[5]) << 8 | quint8(cut[6]) << 16 | quint32(quint8(cut[7])) << 24;
    const int entries = quint8(cut[int(dir)]) | quint8(cut[int(dir) + 1]) << 8;
    for (int e = 0; e < entries; ++e) {
        const int at = int(dir) + 2 + 12 * e;
        const int tag = quint8(cut[at]) | quint8(cut[at + 1]) << 8;
        if (tag == 273) { // StripOffsets: an array of 4 at the named offset
            const quint32 arr = quint8(cut[at + 8]) | quint8(cut[at + 9]) << 8 |
                                quint8(cut[at + 10]) << 16 | quint32(quint8(cut[at + 11])) << 24;
            for (int j = 2; j < 4; ++j) {
                const int p = int(arr) + 4 * j;
                cut[p] = char(0xF0);
                cut[p + 1] = char(0xFF);
                cut[p + 2] = char(0xFF);
                cut[p + 3] = char(0x0F);
            }
        }
    }
    const TTiffResult r = DecodeTiff(cut);
    EXPECT_EQ(int(r.Status), int(S::RowsMissing)) << r.Reason.toStdString();
    EXPECT_EQ(r.RowsDrawn, 8);
    EXPECT_EQ(qRed(r.Image.pixel(5, 7)), 77);
    EXPECT_EQ(qRed(r.Image.pixel(5, 8)), 0);
}
