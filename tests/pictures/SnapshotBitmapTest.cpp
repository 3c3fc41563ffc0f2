// The snapshot picture's level arithmetic on small pictures: percentiles, the curve and its level
// table, inversion, mono and pseudo colour, the three filters, the histogram, the profile, the
// settings' consistency rules and the captured frame.
#include "pictures/SnapshotBitmap.h"
#include "pictures/Scanner.h"

#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A 24-bit grey picture from its levels, rows as stored (stored row 0 first, the bottom row).
QImage Picture(int w, int h, const QList<int>& stored)
{
    QImage image(w, h, QImage::Format_BGR888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = stored.value(y * w + x);
            uchar* p = image.scanLine(h - 1 - y) + 3 * x;
            p[0] = p[1] = p[2] = uchar(v);
        }
    return image;
}

// The output levels, rows as stored.
QList<int> Levels(const TBitmapOffScreen& b)
{
    QList<int> v;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            v << b.ProcessedLevel(x, y);
    return v;
}

class SnapshotBitmapTest : public ::testing::Test
{
protected:
    void SetUp() override { AddSnapshotMessages(); }
    TProcessingSettings Settings;
    TCurveState Curve;
    TBitmapOffScreen Bitmap{&Settings, &Curve};
    TScriptedDialogs Dialogs_;
};

} // namespace

TEST_F(SnapshotBitmapTest, PercentilesOfAOneLevelPicture)
{
    Bitmap.Assign(Picture(3, 3, QList<int>(9, 100)));
    EXPECT_EQ(Bitmap.PixelCount(), 9);
    struct TCase
    {
        int Percent;
        int Level;
    };
    // 5 % of 9 pixels is no pixel at all: the threshold 0 gives 0.
    for (const TCase& c : std::vector<TCase>{{0, 0}, {5, 0}, {12, 101}, {50, 101}, {100, 101}})
        EXPECT_EQ(Bitmap.LevelAtPercent(c.Percent), c.Level) << c.Percent;
    EXPECT_EQ(Bitmap.LevelAtPercentFromTop(50), 101);
    Bitmap.LowLevel = Bitmap.HighLevel = 101;
    EXPECT_EQ(Bitmap.CurveValueAt(40), 127);
}

TEST_F(SnapshotBitmapTest, LevelTablesOfTheThreeKinds)
{
    // Sixteen levels 0, 17, ..., 255; a quarter at each end gives the break levels 52 and 188.
    QList<int> levels;
    for (int i = 0; i < 16; ++i)
        levels << 17 * i;
    Settings.PerL = 25;
    Settings.PerR = 25;
    Bitmap.Assign(Picture(4, 4, levels));
    EXPECT_EQ(Bitmap.LowLevel, 52);
    EXPECT_EQ(Bitmap.HighLevel, 188);

    // Automatic: 0 -> 0, the break levels to "Y Left:" and "Y Right:", 255 -> 255.
    ASSERT_TRUE(Bitmap.ApplyLut(2));
    struct TCase
    {
        int Level;
        int Out;
    };
    for (const TCase& c :
         std::vector<TCase>{{0, 0}, {26, 10}, {52, 20}, {120, 125}, {188, 230}, {255, 255}})
        EXPECT_EQ(Bitmap.Lut()[size_t(c.Level)], c.Out) << c.Level;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Bitmap.ProcessedLevel(i % 4, i / 4), Bitmap.Lut()[size_t(17 * i)]) << i;

    // The curve dialog's points; "% Left:" 0 collapses the first segment to its first point.
    Curve.OutAtZero = 30;
    Curve.LowLevel = 0;
    Curve.OutAtLow = 90;
    Curve.HighLevel = 100;
    Curve.OutAtHigh = 190;
    Curve.OutAtMax = 200;
    ASSERT_TRUE(Bitmap.ApplyLut(0));
    for (const TCase& c : std::vector<TCase>{{0, 30}, {1, 91}, {50, 140}, {100, 190}, {255, 200}})
        EXPECT_EQ(Bitmap.Lut()[size_t(c.Level)], c.Out) << c.Level;

    // Sliders: 45 degrees through the centre at the brightness maps levels one to one.
    Bitmap.AutoContrastLimits();
    Curve.Brightness = Bitmap.CurveValueAt(Bitmap.CentreLevel);
    Curve.ContrastDeg = 45;
    ASSERT_TRUE(Bitmap.ApplyLut(1));
    for (int v : {0, 52, 100, 188, 255})
        EXPECT_EQ(Bitmap.Lut()[size_t(v)], v) << v;
}

TEST_F(SnapshotBitmapTest, InvertTwiceGivesBackTheLevels)
{
    const QList<int> levels = {0, 10, 100, 250, 255, 60, 70, 80, 90};
    Bitmap.Assign(Picture(3, 3, levels));
    const auto invert = [this] {
        Bitmap.Invert();
        Curve.OutAtZero = Bitmap.OutAtZero;
        Curve.OutAtMax = Bitmap.OutAtMax;
        Curve.LowLevel = Bitmap.LowLevel;
        Curve.HighLevel = Bitmap.HighLevel;
        Curve.OutAtLow = Bitmap.OutAtLow;
        Curve.OutAtHigh = Bitmap.OutAtHigh;
        Bitmap.ApplyLut(0);
    };
    invert();
    QList<int> negative;
    for (int v : levels)
        negative << 255 - v;
    EXPECT_EQ(Levels(Bitmap), negative);
    invert();
    EXPECT_EQ(Levels(Bitmap), levels);
}

TEST_F(SnapshotBitmapTest, MonoGainsAndPseudoColours)
{
    struct TCase
    {
        int R, G, B;
        double Red, Green, Blue;
    };
    for (const TCase& c : std::vector<TCase>{
             {6, 4, 5, 1, 4.0 / 6, 5.0 / 6}, {0, 0, 0, 0, 0, 0}, {9, 9, 0, 1, 1, 0}}) {
        Settings.Red = c.R;
        Settings.Green = c.G;
        Settings.Blue = c.B;
        Bitmap.MonoOn = true;
        Bitmap.SetMonoColor();
        EXPECT_DOUBLE_EQ(Bitmap.RedGain, c.Red) << c.R;
        EXPECT_DOUBLE_EQ(Bitmap.GreenGain, c.Green) << c.G;
        EXPECT_DOUBLE_EQ(Bitmap.BlueGain, c.Blue) << c.B;
    }
    // All gains 0: a black picture.
    Settings.Red = Settings.Green = Settings.Blue = 0;
    Bitmap.Assign(Picture(2, 2, {10, 100, 200, 255}), true);
    ASSERT_TRUE(Bitmap.ApplyLut(2));
    EXPECT_EQ(Bitmap.Output().pixel(1, 1) & 0xFFFFFF, 0u);

    struct TColour
    {
        double S, F, H;
        std::array<quint8, 3> Rgb;
    };
    for (const TColour& c : std::vector<TColour>{
             {0, 0.3, 1, {255, 255, 255}}, {1, 0, 0, {17, 127, 237}}, {1, 0.25, 0, {63, 255, 63}}})
        EXPECT_EQ(TBitmapOffScreen::PseudoColorOf(c.S, c.F, c.H), c.Rgb) << c.S << " " << c.F;
}

TEST_F(SnapshotBitmapTest, PalettePicturesAreRefusedAndKeptAsTheyAre)
{
    QImage grey(3, 3, QImage::Format_Grayscale8);
    grey.fill(50);
    Bitmap.Assign(grey);
    EXPECT_EQ(Bitmap.BytesPerPixel(), 1);
    EXPECT_FALSE(Bitmap.ApplyLut(2));
    EXPECT_FALSE(Bitmap.TogglePseudoColor(true));
    EXPECT_FALSE(Bitmap.ApplyFilter(1));
    EXPECT_EQ(Dialogs_.ShownTexts(), (QStringList{GetMes(844), GetMes(845), GetMes(844)}));
    EXPECT_EQ(Bitmap.Output(), grey);
}

TEST_F(SnapshotBitmapTest, HistogramCountsPixelsNotRowPadding)
{
    // One pixel per row: three bytes and a padding byte to the row's multiple of four.
    QImage image = Picture(1, 3, {7, 7, 9});
    ASSERT_EQ(image.bytesPerLine(), 4);
    for (int y = 0; y < 3; ++y)
        image.scanLine(y)[3] = char(200);
    Bitmap.Assign(image);
    EXPECT_EQ(Bitmap.PixelCount(), 3);
    EXPECT_EQ(Bitmap.Histogram()[7], 2);
    EXPECT_EQ(Bitmap.Histogram()[9], 1);
    EXPECT_EQ(Bitmap.Histogram()[200], 0);
}

TEST_F(SnapshotBitmapTest, FiltersOnThreeByThreeAndFourByFour)
{
    struct TCase
    {
        const char* Name;
        int Kind;
        std::array<std::array<const char*, 3>, 3> Matrix;
        int W, H;
        QList<int> In;
        QList<int> Out; // empty: unchanged, and nothing reported as done
    };
    const auto defaults = std::array<std::array<const char*, 3>, 3>{
        {{"1", "1", "1"}, {"1", "2", "1"}, {"1", "1", "1"}}};
    const std::vector<TCase> cases = {
        // A single bright pixel spreads 2/10 over its own place and 1/10 to its neighbours.
        {"spread",
         1,
         defaults,
         4,
         4,
         {0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 20, 10, 0, 0, 10, 10, 0, 0, 0, 0, 0}},
        {"uniform mean", 1, defaults, 3, 3, QList<int>(9, 80), QList<int>(9, 80)},
        // A weight is kept in a byte (modulo 256): 257 and -255 weigh 1, -254 weighs 2, so this
        // matrix is the default one.
        {"weights modulo 256",
         1,
         {{{"257", "1", "-255"}, {"1", "-254", "1"}, {"1", "1", "513"}}},
         4,
         4,
         {0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 20, 10, 0, 0, 10, 10, 0, 0, 0, 0, 0}},
        // -1 weighs 255: the "sharpening" matrix is a mean that nearly ignores the centre
        // (8 x 255 + 9 = 2049).
        {"minus one weighs 255, bright centre",
         1,
         {{{"-1", "-1", "-1"}, {"-1", "9", "-1"}, {"-1", "-1", "-1"}}},
         3,
         3,
         {100, 100, 100, 100, 200, 100, 100, 100, 100},
         {100, 100, 100, 100, 100, 100, 100, 100, 100}}, // 205800 / 2049
        {"minus one weighs 255, dark centre",
         1,
         {{{"-1", "-1", "-1"}, {"-1", "9", "-1"}, {"-1", "-1", "-1"}}},
         3,
         3,
         {100, 100, 100, 100, 0, 100, 100, 100, 100},
         {100, 100, 100, 100, 99, 100, 100, 100, 100}}, // 204000 / 2049
        // Weights adding up to 0 (here as bytes: 256 and -256 weigh 0) leave the picture as it
        // is.
        {"zero divisor",
         1,
         {{{"0", "256", "0"}, {"0", "-256", "0"}, {"0", "0", "512"}}},
         3,
         3,
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         {}},
        {"not a number",
         1,
         {{{"1", "x", "1"}, {"1", "2", "1"}, {"1", "1", "1"}}},
         3,
         3,
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         {}},
        // Sobel: |gx| = 400 on a vertical edge, times 5 / 25.
        {"sobel edge",
         3,
         defaults,
         3,
         3,
         {0, 100, 100, 0, 100, 100, 0, 100, 100},
         {0, 100, 100, 0, 180, 100, 0, 100, 100}},
        {"sobel flat", 3, defaults, 3, 3, QList<int>(9, 40), QList<int>(9, 40)},
        // Diffusion: sqrt(50^2 + 0) = 50, times 5 / 5.
        {"diffusion",
         2,
         defaults,
         3,
         3,
         {0, 0, 0, 0, 100, 100, 0, 100, 50},
         {0, 0, 0, 0, 150, 100, 0, 100, 50}},
        {"diffusion flat", 2, defaults, 3, 3, QList<int>(9, 40), QList<int>(9, 40)},
        {"two columns", 3, defaults, 2, 3, {0, 255, 0, 255, 0, 255}, {0, 255, 0, 255, 0, 255}},
    };
    for (const TCase& c : cases) {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                Settings.Matrix[size_t(r)][size_t(k)] =
                    QString::fromLatin1(c.Matrix[size_t(r)][size_t(k)]);
        Bitmap.Assign(Picture(c.W, c.H, c.In));
        Dialogs_.Clear();
        const bool done = Bitmap.ApplyFilter(c.Kind);
        EXPECT_EQ(done, !c.Out.isEmpty()) << c.Name;
        EXPECT_EQ(Levels(Bitmap), c.Out.isEmpty() ? c.In : c.Out) << c.Name;
        EXPECT_EQ(Dialogs_.Shown().size(), std::string(c.Name) == "not a number" ? 1u : 0u)
            << c.Name;
    }

    // Filters accumulate and a restore gives back the picture as assigned.
    Settings = TProcessingSettings();
    const QList<int> start = {0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bitmap.Assign(Picture(4, 4, start));
    Bitmap.ApplyFilter(1);
    Bitmap.ApplyFilter(1);
    EXPECT_EQ(Bitmap.ProcessedLevel(1, 1), 7); // (2 * 20 + 10 + 10 + 10) / 10
    Bitmap.RestoreOriginal();
    EXPECT_EQ(Levels(Bitmap), start);
}

TEST_F(SnapshotBitmapTest, SettingsKeepTheirValuesConsistent)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TProcessingSettings&)> Change;
        int PerL, PerC, PerR, YL, YR;
    };
    const std::vector<TCase> cases = {
        {"left above centre", [](TProcessingSettings& s) { s.SetPerL(60); }, 60, 60, 5, 20, 230},
        {"right pushes centre", [](TProcessingSettings& s) { s.SetPerR(70); }, 5, 30, 70, 20, 230},
        {"centre below left", [](TProcessingSettings& s) { s.SetPerC(2); }, 2, 2, 5, 20, 230},
        {"centre above right", [](TProcessingSettings& s) { s.SetPerC(97); }, 5, 97, 3, 20, 230},
        {"y left above right", [](TProcessingSettings& s) { s.SetYL(240); }, 5, 50, 5, 240, 240},
        {"y right below left", [](TProcessingSettings& s) { s.SetYR(10); }, 5, 50, 5, 10, 10},
    };
    for (const TCase& c : cases) {
        TProcessingSettings s;
        c.Change(s);
        EXPECT_EQ((std::array{s.PerL, s.PerC, s.PerR, s.YL, s.YR}),
                  (std::array{c.PerL, c.PerC, c.PerR, c.YL, c.YR}))
            << c.Name;
    }
    EXPECT_EQ(TProcessingSettings::WrapFi(360), 0);
    EXPECT_EQ(TProcessingSettings::WrapFi(-1), 359);
    EXPECT_EQ(TProcessingSettings::WrapPsi(-180), 180);
    EXPECT_EQ(TProcessingSettings::WrapPsi(181), -179);
    EXPECT_EQ(TProcessingSettings::WrapPsi(45), 45);
}

TEST_F(SnapshotBitmapTest, ProfileRunsFromTheLinesFirstPoint)
{
    // A ramp along x: level 50 x; a profile drawn from right to left starts at the right end's
    // level, at the graph's left.
    QList<int> ramp;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            ramp << 50 * x;
    Bitmap.Assign(Picture(5, 4, ramp));
    const int bottom = GraphHeight - 20;
    const double k = (bottom - 30) / 256.0;
    const QList<QPoint> leftward = Bitmap.ProfilePolyline(4, 1, 1, 0);
    ASSERT_EQ(leftward.size(), 5);
    EXPECT_EQ(leftward.first(), QPoint(20, bottom - int(k * 200)));
    EXPECT_EQ(leftward.last(), QPoint(20 + 4 * (GraphWidth - 50) / 4, bottom));

    // Vertical: along y, every level the same.
    const QList<QPoint> vertical = Bitmap.ProfilePolyline(2, 0, 3, 2);
    ASSERT_EQ(vertical.size(), 4);
    for (const QPoint& p : vertical)
        EXPECT_EQ(p.y(), bottom - int(k * 100));
    // One pixel: only the start point.
    EXPECT_EQ(Bitmap.ProfilePolyline(3, 2, 2, 3).size(), 1);

    // Seen from above (Fi 0, Psi 90) every level projects to the same height.
    for (int level : {0, 128, 255})
        EXPECT_EQ(TBitmapOffScreen::Project(10, 5, level, 0, std::numbers::pi / 2).y(),
                  TBitmapOffScreen::Project(10, 5, 0, 0, std::numbers::pi / 2).y());
    EXPECT_FALSE(Bitmap.Draw3DSection(true).isNull());
    EXPECT_FALSE(Bitmap.Draw3DSection(false).isNull());
}

TEST_F(SnapshotBitmapTest, SectionLengthInMillimetres)
{
    // A 200 x 100 picture of 30 x 20 mm: 100 pixels across are 15 mm, 50 down are 10 mm.
    struct TCase
    {
        QPoint A, B;
        double Length;
    };
    for (const TCase& c : std::vector<TCase>{{{0, 0}, {100, 0}, 15},
                                             {{0, 0}, {0, 50}, 10},
                                             {{0, 0}, {200, 100}, std::sqrt(30.0 * 30 + 20 * 20)}})
        EXPECT_DOUBLE_EQ(SectionLength(c.A, c.B, QSize(200, 100), 30, 20), c.Length);
    EXPECT_EQ(SectionLengthText(12.5), QStringLiteral("Длина: 12.50 мм"));
}

namespace {

class TFakeFrames : public IFrameSource
{
public:
    TFakeFrames() { FPrevious = SetFrameSource(this); }
    ~TFakeFrames() override { SetFrameSource(FPrevious); }
    bool Device = true;
    bool Signal = true;
    QByteArray Frame;
    bool Available() override { return Device; }
    bool SignalPresent() override { return Signal; }
    QByteArray Grab() override { return Frame; }

private:
    IFrameSource* FPrevious;
};

} // namespace

TEST_F(SnapshotBitmapTest, CapturedFramesSaturateWhenBrightened)
{
    TFakeFrames frames;
    frames.Frame = QByteArray(FrameWidth * FrameHeight, char(10));
    frames.Frame[0] = char(100); // the first row's first pixel: 400 saturates at 255
    frames.Frame[2] = char(63);

    QImage image(1, 1, QImage::Format_RGB888);
    image.fill(Qt::red);
    frames.Device = false;
    EXPECT_FALSE(GrabFrame(image));
    frames.Device = true;
    frames.Signal = false;
    EXPECT_FALSE(GrabFrame(image));
    EXPECT_EQ(Dialogs_.ShownTexts(), (QStringList{GetMes(847), GetMes(846)}));
    EXPECT_EQ(image.size(), QSize(1, 1));

    frames.Signal = true;
    ASSERT_TRUE(GrabFrame(image, true, true));
    ASSERT_EQ(image.size(), QSize(384, 288));
    // The frame's first row is the bottom row on the screen.
    EXPECT_EQ(qBlue(image.pixel(0, 287)), 255);
    EXPECT_EQ(qBlue(image.pixel(1, 287)), 252);
    EXPECT_EQ(qBlue(image.pixel(5, 5)), 40);
    ASSERT_TRUE(GrabFrame(image, false, false));
    EXPECT_EQ(image.size(), QSize(768, 576));
    EXPECT_EQ(qBlue(image.pixel(0, 575)), 100);
}
