/*
 * Turns a loaded picture into its processed forms and draws the graphs made from it. Contrast runs
 * from the histogram to levels at given percentages, from these to four curve points, then to a
 * level table that maps the input copy onto the output copy. Filters start from the output and
 * make their result the new input, so later contrast work builds on them. Pseudo colour is a
 * separate layer computed from the output, and the profile and relief read the output too. The
 * histogram has to be current before any percentage is turned into a level.
 */
#include "pictures/SnapshotBitmap.h"

#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

// Round to the nearest integer, ties to even.
int RoundEven(double v)
{
    // nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5
    // gives 2 and 3.5 gives 4.
    return int(std::nearbyint(v));
}

int Clamp255(double v)
{
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined. The fraction is then cut off, so 254.9 gives 254.
    return int(std::clamp(v, 0.0, 255.0));
}

// The hourglass while an operation runs (no cursor without an application of widgets).
class TBusy
{
public:
    TBusy()
    {
        // The cast gives null when there is no application object or it is not a QApplication. The
        // answer is kept so that the destructor undoes exactly what was done here.
        FOn = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
        if (FOn)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TBusy()
    {
        // Qt keeps override cursors on a stack, so each set needs one restore; a destructor does
        // it on early returns as well.
        if (FOn)
            QApplication::restoreOverrideCursor();
    }

private:
    bool FOn;
};

} // namespace

void AddSnapshotMessages()
{
    // The numbers are the keys GetMes is asked for in this code, so this has to run before the
    // picture can report anything. The %1 in 852 is filled by SectionLengthText.
    AddBuiltInMessages({
        {843, "Не удалось прочитать данные изображения."},
        {844, "Контрастирование возможно только для 24-битных изображений."},
        {845, "Псевдоцветное раскрашивание возможно только для 24-битных изображений."},
        {846, "Нет видеосигнала."},
        {847, "Устройство видеозахвата недоступно."},
        {852, "Длина: %1 мм"},
    });
}

// --- settings ------------------------------------------------------------------------------------

void TProcessingSettings::SetPerL(int v)
{
    // The centre gives way to the left mark: with PerC at 50, setting PerL to 60 moves PerC to 60.
    PerL = v;
    if (PerC < PerL)
        PerC = PerL;
}

void TProcessingSettings::SetPerR(int v)
{
    // PerR is counted from the bright end, so its place on the common scale is 100 - PerR. With
    // PerC at 50, setting PerR to 60 puts the mark at 40 and pulls PerC down to 40.
    PerR = v;
    if (100 - PerR < PerC)
        PerC = 100 - PerR;
}

void TProcessingSettings::SetPerC(int v)
{
    // Here the outer marks give way to the centre: PerC 3 with PerL 5 lowers PerL to 3, and PerC
    // 97 with PerR 5 lowers PerR to 3.
    PerC = v;
    if (PerC < PerL)
        PerL = PerC;
    if (100 - PerR < PerC)
        PerR = 100 - PerC;
}

void TProcessingSettings::SetYL(int v)
{
    // Keeps YL <= YR by moving the other value: YL 240 with YR 230 raises YR to 240. SetYR does
    // the same downwards.
    YL = v;
    if (YR < YL)
        YR = YL;
}

void TProcessingSettings::SetYR(int v)
{
    YR = v;
    if (YR < YL)
        YL = YR;
}

int TProcessingSettings::WrapFi(int v)
{
    // This wraps a single step past either end and is no modulo: 400 gives 0, not 40.
    return v >= 360 ? 0 : (v <= -1 ? 359 : v);
}

int TProcessingSettings::WrapPsi(int v)
{
    // Results stay within -179 to 180, so the half turn has one spelling only, 180.
    return v <= -180 ? 180 : (v >= 181 ? -179 : v);
}

// --- the contrast dialog's values ----------------------------------------------------------------

double TCurveState::Angle() const
{
    return ContrastDeg * Pi / 180.0;
}

void TCurveState::SetAngle(double angle)
{
    // The cap at 89 degrees keeps the tangent finite in the slider formulas; an angle of Pi / 2 is
    // stored as 89 and a negative one as 0.
    ContrastDeg = std::clamp(RoundEven(angle * 180.0 / Pi), 0, 89);
}

int TCurveState::SliderOutAtLow(int centre, int low) const
{
    // With brightness 127, 45 degrees, centre 100 and low 60 the line drops by 40, giving 87.
    const int v = Brightness - RoundEven(std::tan(Angle()) * (centre - low));
    return std::clamp(v, 0, 255);
}

int TCurveState::SliderOutAtHigh(int centre, int high) const
{
    // Same line on the bright side: brightness 127, 45 degrees, centre 100 and high 240 give 267,
    // which is cut to 255.
    const int v = Brightness + RoundEven(std::tan(Angle()) * (high - centre));
    return std::clamp(v, 0, 255);
}

// --- the picture ---------------------------------------------------------------------------------

TBitmapOffScreen::TBitmapOffScreen(const TProcessingSettings* settings, TCurveState* curve)
    : FSettings(settings), FCurve(curve)
{}

void TBitmapOffScreen::Assign(const QImage& picture, bool monoOn)
{
    QImage image = picture;
    switch (image.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        // One-bit pictures are spread to one byte per pixel, because pixels are addressed as x
        // times the bytes per pixel.
        if (image.depth() < 8)
            image = image.convertToFormat(QImage::Format_Indexed8);
        FBytesPerPixel = 1;
        break;
    case QImage::Format_RGB555:
    case QImage::Format_RGB16:
    case QImage::Format_Grayscale16:
        FBytesPerPixel = 2;
        break;
    case QImage::Format_Invalid:
        FBytesPerPixel = 0;
        break;
    default:
        // 24 bits, blue first, as the processing reads them; a 32-bit picture is converted.
        image = image.convertToFormat(QImage::Format_BGR888);
        FBytesPerPixel = 3;
        break;
    }
    // A null result from a picture that was not null means the conversion failed. A picture that
    // was null from the start raises no message.
    if (image.isNull() && !picture.isNull())
        ShowMessage(GetMes(843));
    // Contrast reads FInput and writes FOutput, so the two need separate pixels. FOriginal is left
    // alone until the next Assign and serves RestoreOriginal.
    FInput = image;
    FOutput = image.copy();
    FOriginal = image.copy();
    FColor = QImage();
    FPseudoOn = false;
    // When the analysis is skipped, the histogram, curve points, gains and view scale keep the
    // values they had before.
    if (!SkipAnalysis) {
        // The order matters: AutoContrastLimits looks up levels in the fresh histogram, and
        // SetMonoColor reads MonoOn.
        ComputeHistogram();
        AutoContrastLimits();
        MonoOn = monoOn;
        SetMonoColor();
        SetColorShift();
        ViewScale = 1;
    }
}

QImage TBitmapOffScreen::Displayed() const
{
    return FPseudoOn && !FColor.isNull() ? FColor : FOutput;
}

const uchar* TBitmapOffScreen::InPixel(int x, int storedRow) const
{
    return FInput.constScanLine(FInput.height() - 1 - storedRow) + x * FBytesPerPixel;
}

uchar* TBitmapOffScreen::OutPixel(int x, int storedRow)
{
    return FOutput.scanLine(FOutput.height() - 1 - storedRow) + x * FBytesPerPixel;
}

void TBitmapOffScreen::WriteLevel(QImage& image, int x, int storedRow, int b, int g, int r)
{
    // The fixed step of 3 needs a 24-bit image, which ApplyFilter makes sure of before it calls
    // this. The casts keep the low byte only, so values must already lie in 0-255.
    uchar* p = image.scanLine(image.height() - 1 - storedRow) + x * 3;
    p[0] = uchar(b);
    p[1] = uchar(g);
    p[2] = uchar(r);
}

int TBitmapOffScreen::InputLevel(int x, int storedRow) const
{
    // A point outside the picture, or an empty picture, reads as level 0, so callers need no
    // bounds test of their own.
    if (FInput.isNull() || x < 0 || storedRow < 0 || x >= FInput.width() ||
        storedRow >= FInput.height())
        return 0;
    return *InPixel(x, storedRow);
}

int TBitmapOffScreen::ProcessedLevel(int x, int storedRow) const
{
    // Profile lines and mesh nodes may fall on or beyond the edge; they read as 0 here.
    if (FOutput.isNull() || x < 0 || storedRow < 0 || x >= FOutput.width() ||
        storedRow >= FOutput.height())
        return 0;
    return FOutput.constScanLine(FOutput.height() - 1 - storedRow)[x * FBytesPerPixel];
}

void TBitmapOffScreen::ComputeHistogram()
{
    FHistogram.fill(0);
    // Each row over its width: the padding at the end of a row is no pixel.
    if (!FInput.isNull() && FBytesPerPixel > 0)
        for (int y = 0; y < FInput.height(); ++y) {
            // Rows are taken from the top, since their order makes no difference to the counts.
            const uchar* row = FInput.constScanLine(y);
            for (int x = 0; x < FInput.width(); ++x)
                ++FHistogram[row[x * FBytesPerPixel]];
        }
    FPixelCount = 0;
    for (int c : FHistogram)
        FPixelCount += c;
    // The lookup needs FPixelCount, so it follows the summing loop.
    CentreLevel = LevelAtPercent(FSettings->PerC);
    CentreOut = 127;
    if (OnHistogram)
        OnHistogram(FHistogram);
}

int TBitmapOffScreen::LevelAtPercent(int percent) const
{
    // The product is formed in 64 bits: 50 million pixels times 50 percent would overflow an int.
    const qint64 t = qint64(percent) * FPixelCount / 100;
    qint64 s = 0;
    // Steps just past the last level counted: with 1000 pixels, 5 percent and 30 pixels on each of
    // levels 0 and 1, the target 50 is reached after level 1 and the result is 2. Zero percent or
    // an empty picture gives 0, and the result does not exceed 255.
    int i = 0;
    while (s < t && i < 255)
        s += FHistogram[i++];
    return i;
}

int TBitmapOffScreen::CurveValueAt(int level) const
{
    // Guards the division below; with no width between the two levels there is no slope to follow.
    if (HighLevel == LowLevel)
        return 127;
    // Follows the line through the low and high points, also beyond them; the end points play no
    // part. With 50 -> 0 and 150 -> 200, level 100 gives 100 and level 200 gives 300, cut to 255.
    const int v = int(std::trunc(double(OutAtHigh - OutAtLow) * (level - LowLevel) /
                                 (HighLevel - LowLevel))) +
                  OutAtLow;
    return std::clamp(v, 0, 255);
}

void TBitmapOffScreen::AutoContrastLimits()
{
    // Sets a straight curve first, so that the centre lookup below returns the level unchanged.
    OutAtZero = 0;
    LowLevel = 0;
    OutAtLow = 0;
    HighLevel = 255;
    OutAtHigh = 255;
    OutAtMax = 255;
    CentreLevel = LevelAtPercent(FSettings->PerC);
    CentreOut = CurveValueAt(CentreLevel);
    // The low and high levels move only after CentreOut is known, because CurveValueAt reads them.
    LowLevel = LevelAtPercent(FSettings->PerL);
    HighLevel = LevelAtPercentFromTop(FSettings->PerR);
    // Slope 1 on both sides of the centre: centre 120, low 30 and high 200 give outputs 30 and
    // 200. The resulting curve leaves levels as they are until other points are chosen.
    OutAtLow = std::max(0, CentreOut - (CentreLevel - LowLevel));
    OutAtHigh = std::min(255, CentreOut + (HighLevel - CentreLevel));
}

void TBitmapOffScreen::Invert()
{
    // A second inversion turns the curve back.
    const bool inverted = OutAtZero > OutAtMax;
    // Only the points are changed here; the pixels follow when a table is built from them and
    // applied.
    OutAtZero = inverted ? 0 : 255;
    OutAtMax = inverted ? 255 : 0;
    CentreLevel = LevelAtPercent(FSettings->PerC);
    CentreOut = CurveValueAt(CentreLevel);
    LowLevel = LevelAtPercent(FSettings->PerL);
    HighLevel = LevelAtPercentFromTop(FSettings->PerR);
    // Places the point on the straight line between the two ends: from 255 down to 0, low level 51
    // gets 204 and high level 204 gets 51.
    OutAtLow = std::max(0, RoundEven(double(OutAtMax - OutAtZero) * LowLevel / 255) + OutAtZero);
    OutAtHigh =
        std::min(255, RoundEven(double(OutAtMax - OutAtZero) * HighLevel / 255) + OutAtZero);
}

void TBitmapOffScreen::SetCurvePoints(int kind)
{
    switch (kind) {
    // Takes all four points as the dialog holds them; CentreLevel and CentreOut are left as they
    // were.
    case 0:
        OutAtZero = FCurve->OutAtZero;
        OutAtMax = FCurve->OutAtMax;
        LowLevel = FCurve->LowLevel;
        OutAtLow = FCurve->OutAtLow;
        HighLevel = FCurve->HighLevel;
        OutAtHigh = FCurve->OutAtHigh;
        break;
    // OutAtZero and OutAtMax are not touched, so the ends of the current curve stay. The three
    // levels come first because the slider formulas need them.
    case 1:
        CentreLevel = LevelAtPercent(FSettings->PerC);
        LowLevel = LevelAtPercent(FSettings->PerL);
        HighLevel = LevelAtPercentFromTop(FSettings->PerR);
        CentreOut = FCurve->Brightness;
        OutAtLow = FCurve->SliderOutAtLow(CentreLevel, LowLevel);
        OutAtHigh = FCurve->SliderOutAtHigh(CentreLevel, HighLevel);
        break;
    case 2:
        OutAtZero = 0;
        CentreLevel = LevelAtPercent(FSettings->PerC);
        LowLevel = LevelAtPercent(FSettings->PerL);
        OutAtLow = FSettings->YL;
        HighLevel = LevelAtPercentFromTop(FSettings->PerR);
        OutAtHigh = FSettings->YR;
        // Read after the low and high points are set, since CurveValueAt works from those.
        CentreOut = CurveValueAt(CentreLevel);
        OutAtMax = 255;
        break;
    default:
        break;
    }
}

void TBitmapOffScreen::BuildLut()
{
    // The index is shared by the three segments, so a joint belongs to the earlier one and is not
    // written twice. With points 50 -> 20 and 200 -> 230, entry 50 is 20 and the second segment
    // starts at 51 with 21.4, rounded to 21. A segment without width uses its first output, as
    // entry 0 does when LowLevel is 0.
    int i = 0;
    const auto segment = [this, &i](int x0, int y0, int x1, int y1) {
        for (; i <= x1 && i <= 255; ++i)
            FLut[i] =
                quint8(x1 == x0 ? std::clamp(y0, 0, 255)
                                : Clamp255(RoundEven(y0 + double(y1 - y0) * (i - x0) / (x1 - x0))));
    };
    segment(0, OutAtZero, LowLevel, OutAtLow);
    segment(LowLevel, OutAtLow, HighLevel, OutAtHigh);
    segment(HighLevel, OutAtHigh, 255, OutAtMax);
}

bool TBitmapOffScreen::ApplyLut(int kind)
{
    TBusy busy;
    // The curve points and the table are updated even when the picture is refused just below.
    SetCurvePoints(kind);
    BuildLut();
    if (FBytesPerPixel <= 2) {
        ShowMessage(GetMes(844));
        return false;
    }
    // Reading from FInput each time keeps repeated contrast changes from piling up on one another.
    for (int y = 0; y < FInput.height(); ++y) {
        const uchar* in = FInput.constScanLine(y);
        uchar* out = FOutput.scanLine(y);
        for (int x = 0; x < FInput.width(); ++x) {
            // The first byte stands for the whole pixel, and the gains then tint the mapped level;
            // with all gains at 1 the result is grey.
            const int v = FLut[in[3 * x]];
            out[3 * x] = uchar(std::min(255, int(v * BlueGain)));
            out[3 * x + 1] = uchar(std::min(255, int(v * GreenGain)));
            out[3 * x + 2] = uchar(std::min(255, int(v * RedGain)));
        }
    }
    return true;
}

void TBitmapOffScreen::SetMonoColor()
{
    if (!MonoOn) {
        RedGain = GreenGain = BlueGain = 1;
        return;
    }
    // Dividing by the largest part keeps that channel at full strength: 6, 4, 5 turn level 200
    // into red 200, green 133, blue 166. The 1 in the list prevents a division by zero; three
    // zeros give a black picture.
    const double m = std::max({1, FSettings->Red, FSettings->Green, FSettings->Blue});
    RedGain = FSettings->Red / m;
    GreenGain = FSettings->Green / m;
    BlueGain = FSettings->Blue / m;
}

void TBitmapOffScreen::SetColorShift()
{
    // Replaces whatever hue and saturation were set on the picture directly, turning degrees into
    // radians and percent into a fraction.
    HueShift = FSettings->HueShift * Pi / 180.0;
    Saturation = FSettings->Saturation / 100.0;
}

std::array<quint8, 3> TBitmapOffScreen::PseudoColorOf(double s, double f, double h)
{
    // One run of f from 0 to 1 is a full turn of the colour circle, with the three channels a
    // third of a turn apart. Dividing by s + 1 keeps the peak at 255. For s = 1, f = 0, h = 0 the
    // result is red 17, green 127, blue 237; s = 0 gives white for every f.
    const double d = 2 * Pi * f + h;
    const double k = 255.0 / (s + 1);
    const auto c = [&](double shift) {
        return quint8(Clamp255(std::trunc(k * (s * std::sin(d + shift) + 1))));
    };
    return {c(-2 * Pi / 3), c(0), c(2 * Pi / 3)};
}

bool TBitmapOffScreen::TogglePseudoColor(bool on)
{
    TBusy busy;
    if (!on) {
        FColor = QImage();
        FPseudoOn = false;
        return true;
    }
    if (FBytesPerPixel <= 2) {
        ShowMessage(GetMes(845));
        return false;
    }
    // Starts from the output at each call, so a new hue or saturation replaces the earlier
    // colouring instead of colouring it again.
    FColor = FOutput.copy();
    for (int y = 0; y < FColor.height(); ++y) {
        uchar* row = FColor.scanLine(y);
        for (int x = 0; x < FColor.width(); ++x) {
            // The level is read before the same byte is overwritten. The result comes as red,
            // green, blue and is stored in reverse order.
            const auto rgb = PseudoColorOf(Saturation, row[3 * x] / 255.0, HueShift);
            row[3 * x] = rgb[2];
            row[3 * x + 1] = rgb[1];
            row[3 * x + 2] = rgb[0];
        }
    }
    FPseudoOn = true;
    return true;
}

void TBitmapOffScreen::RestoreOriginal()
{
    FInput = FOriginal.copy();
    FOutput = FOriginal.copy();
    // The colour layer was computed from the old output and has to be made again from the restored
    // one.
    if (FPseudoOn)
        TogglePseudoColor(true);
}

bool TBitmapOffScreen::ApplyFilter(int kind)
{
    if (FBytesPerPixel <= 2) {
        ShowMessage(GetMes(844));
        return false;
    }
    int k[3][3] = {};
    int divisor = 0;
    // All nine cells are read and checked before any pixel data changes, so a bad cell leaves the
    // picture as it was.
    if (kind == 1) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                bool ok = false;
                const QString& text = FSettings->Matrix[r][c];
                const int typed = text.trimmed().toInt(&ok);
                if (!ok) {
                    ShowError(QStringLiteral("'%1' is not a valid integer value").arg(text));
                    return false;
                }
                // A weight is kept in a byte: -1 weighs 255, 257 weighs 1.
                k[r][c] = typed & 0xFF;
                divisor += k[r][c];
            }
        // Weights adding up to nothing leave the picture as it is.
        if (divisor == 0)
            return false;
    }
    TBusy busy;
    // The shown result becomes the source, which fixes earlier contrast changes into the pixels.
    FInput = FOutput.copy();
    // Results go to a separate copy, so that neighbours are still read unfiltered. The outermost
    // rows and columns, which lack neighbours, keep the pixels of this copy.
    QImage result = FInput.copy();
    const int w = FInput.width();
    const int h = FInput.height();
    const double diffusion = FSettings->Diffuse / 5.0;
    const double sobel = FSettings->Sobel / 25.0;
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const auto p = [&](int dx, int dy) { return InputLevel(x + dx, y + dy); };
            int v = 0;
            if (kind == 1) {
                // Weighted mean with the fraction cut off: in the default matrix the weights sum
                // to 10, so a centre of 100 among neighbours of 50 gives (400 + 200) / 10 = 60.
                int sum = 0;
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        sum += k[r][c] * p(c - 1, r - 1);
                v = std::clamp(sum / divisor, 0, 255);
            } else if (kind == 2) {
                // The two diagonal differences of a 2 x 2 square measure the local edge, which is
                // added to the pixel. Differences of 30 and 40 give 50, so at factor 1 a level of
                // 100 becomes 150.
                const double a = p(0, 0) - p(1, 1);
                const double b = p(0, 1) - p(1, 0);
                v = std::clamp(p(0, 0) + RoundEven(std::sqrt(a * a + b * b) * diffusion), 0, 255);
            } else if (kind == 3) {
                // Right column minus left, then lower row minus upper. A step from 100 to 150
                // across the pixel gives gx = 200, and at factor 0.2 adds 40; an even area adds
                // nothing.
                const float gx = float((p(1, -1) + 2 * p(1, 0) + p(1, 1)) -
                                       (p(-1, -1) + 2 * p(-1, 0) + p(-1, 1)));
                const float gy = float((p(-1, -1) + 2 * p(0, -1) + p(1, -1)) -
                                       (p(-1, 1) + 2 * p(0, 1) + p(1, 1)));
                v = std::clamp(p(0, 0) + RoundEven(std::sqrt(double(gx * gx + gy * gy)) * sobel), 0,
                               255);
            } else {
                v = p(0, 0);
            }
            WriteLevel(result, x, y, v, v, v);
        }
    FOutput = result;
    FInput = FOutput.copy();
    // The levels have shifted, so the histogram and the points derived from it are made anew; the
    // curve returns to the straight one.
    ComputeHistogram();
    AutoContrastLimits();
    SetMonoColor();
    SetColorShift();
    return true;
}

// --- profile and relief --------------------------------------------------------------------------

QList<QPoint> TBitmapOffScreen::ProfilePolyline(int x0, int y0, int y1, int x1) const
{
    // Mind the argument order: y1 comes before x1. The margins and the scale must equal those in
    // DrawProfile, or the line will not fit the axes.
    const int left = 20, right = GraphWidth - 30, bottom = GraphHeight - 20;
    const double k = (bottom - 30) / 256.0;
    // ViewScale turns displayed pixels into picture pixels: at zoom 2 it is 0.5, and displayed x
    // 100 is picture x 50.
    const int ax = int(x0 * ViewScale), ay = int(y0 * ViewScale);
    const int bx = int(x1 * ViewScale), by = int(y1 * ViewScale);
    const auto py = [&](int x, int y) { return bottom - int(k * ProcessedLevel(x, y)); };
    QList<QPoint> points{QPoint(left, py(ax, ay))};
    if (std::abs(by - ay) < std::abs(bx - ax)) {
        // Steps along the longer axis so that no position on it is skipped, and computes the other
        // coordinate. The two ends differ here, so the divisions are sound and the loop reaches bx
        // in either direction.
        const int n = std::abs(bx - ax);
        const double s = double(right - left) / n;
        const int step = bx > ax ? 1 : -1;
        for (int x = ax + step;; x += step) {
            const int y = int(double(by - ay) * (x - ax) / (bx - ax) + ay);
            points << QPoint(left + int(std::abs(x - ax) * s), py(x, y));
            if (x == bx)
                break;
        }
    } else if (by != ay) {
        // Handles steep and exactly diagonal lines. When both ends fall on one pixel neither
        // branch runs, and the starting point is the whole result.
        const int n = std::abs(by - ay);
        const double s = double(right - left) / n;
        const int step = by > ay ? 1 : -1;
        for (int y = ay + step;; y += step) {
            const int x = int(double(bx - ax) * (y - ay) / (by - ay) + ax);
            points << QPoint(left + int(std::abs(y - ay) * s), py(x, y));
            if (y == by)
                break;
        }
    }
    return points;
}

QImage TBitmapOffScreen::DrawProfile(int x0, int y0, int y1, int x1) const
{
    TBusy busy;
    QImage image(GraphWidth, GraphHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    const int left = 20, right = GraphWidth - 30, top = 30, bottom = GraphHeight - 20;
    const double k = (bottom - 30) / 256.0;
    p.setPen(Qt::black);
    const QFontMetrics fm(p.font());
    // drawText expects the baseline, so the ascent is added to let y mean the top of the label.
    const auto label = [&](int x, int y, const char* text) {
        p.drawText(x, y + fm.ascent(), QString::fromLatin1(text));
    };
    label(left - 7, bottom - 6, "0");
    label(left - 19, top - 6, "255");
    label(left - 19, bottom - int(k * 200) - 6, "200");
    label(left - 19, bottom - int(k * 150) - 6, "150");
    label(left - 19, bottom - int(k * 100) - 6, "100");
    label(left - 13, bottom - int(k * 50) - 6, "50");
    p.drawLine(left - 5, top - 10, left, top - 20);
    p.drawLine(left, top - 20, left + 5, top - 10);
    p.drawLine(left, top - 20, left, bottom);
    p.drawLine(left, bottom, right + 20, bottom);
    p.drawLine(right + 10, bottom + 5, right + 20, bottom);
    p.drawLine(right + 10, bottom - 5, right + 20, bottom);
    p.setPen(Qt::red);
    const QList<QPoint> points = ProfilePolyline(x0, y0, y1, x1);
    // A polyline needs two points to show anything, so a single one is drawn as a dot.
    if (points.size() == 1)
        p.drawPoint(points.first());
    else
        p.drawPolyline(QPolygon(points));
    return image;
}

QPoint TBitmapOffScreen::Project(double a, double b, double c, double phi, double psi)
{
    // Turns by phi about the vertical axis, then tilts by psi; the second value grows upwards.
    // With phi 0, psi 0 shows (a, c), a view from the side, and psi 90 degrees shows (a, -b), a
    // view along the height axis.
    return QPoint(RoundEven(a * std::cos(phi) + b * std::sin(phi)),
                  RoundEven(a * std::sin(psi) * std::sin(phi) - b * std::sin(psi) * std::cos(phi) +
                            c * std::cos(psi)));
}

QImage TBitmapOffScreen::Draw3DSection(bool mesh) const
{
    TBusy busy;
    QImage image(GraphWidth, GraphHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int w = Width(), h = Height();
    if (w == 0 || h == 0)
        return image;
    const double zScale = FSettings->Z3D / 100.0;
    const double phi = FSettings->Fi * Pi / 180.0;
    const double psi = FSettings->Psi * Pi / 180.0;
    const int cx = w / 2, cy = h / 2;
    const int left = 10, right = GraphWidth - 10, top = 10, bottom = GraphHeight - 10;
    // Two corners are enough for the extent of the base, since the other two are their mirror
    // images.
    const QPoint e1 = Project(cx, cy, 0, phi, psi), e2 = Project(-cx, cy, 0, phi, psi);
    const int maxX = std::max({std::abs(e1.x()), std::abs(e2.x()), 1});
    const int maxY0 = std::max(std::abs(e1.y()), std::abs(e2.y()));
    // Finds the farthest corner at full height 255 and keeps its sign, which tells whether the
    // relief rises or hangs down. Z3D is not applied here, so the scale of the graph does not
    // depend on it.
    int yTop = 0;
    for (int sa : {-1, 1})
        for (int sb : {-1, 1}) {
            const int y = Project(sa * cx, sb * cy, 255, phi, psi).y();
            if (std::abs(y) > std::abs(yTop))
                yTop = y;
        }
    const double sx = (right - left) / 2.0 / maxX;
    const float sy = float(bottom - top) / float(std::max(1, std::abs(yTop) + maxY0));
    const int cxs = GraphWidth / 2;
    // Puts the base so that both extremes fit: a positive yTop lands on the top margin and -maxY0
    // on the bottom one.
    const int yBase = top + RoundEven(sy * (yTop > 0 ? yTop : maxY0));
    // The picture is turned about its middle. Heights shrink by zScale, so 255 at 40 percent is
    // 102, and y is subtracted because screen rows grow downwards.
    const auto screen = [&](int x, int y, int v) {
        const QPoint q = Project(x - cx, cy - y, RoundEven(v * zScale), phi, psi);
        return QPoint(RoundEven(q.x() * sx) + cxs, yBase - RoundEven(q.y() * sy));
    };
    QPainter p(&image);
    p.setPen(Qt::black);
    const QPoint origin = screen(0, 0, 0);
    const QPoint up = screen(0, 0, 255);
    p.drawLine(origin, QPoint(origin.x(), up.y()));
    // Turns the arrow head to match the side on which the relief lies.
    const int dir = yTop <= 0 ? 1 : -1;
    p.drawLine(QPoint(origin.x() - 5, up.y() - 10 * dir), QPoint(origin.x(), up.y()));
    p.drawLine(QPoint(origin.x() + 5, up.y() - 10 * dir), QPoint(origin.x(), up.y()));
    const QPoint xEnd = screen(w, 0, 0), yEnd = screen(0, h, 0), far = screen(w, h, 0);
    p.drawLine(origin, xEnd);
    p.drawText(xEnd, QStringLiteral("X"));
    p.drawLine(origin, yEnd);
    p.drawText(yEnd, QStringLiteral("Y"));
    p.drawLine(xEnd, far);
    p.drawLine(far, yEnd);
    if (mesh) {
        const int nx = std::max(2, FSettings->XNumber), ny = std::max(2, FSettings->YNumber);
        const float stepX = float(w) / nx, stepY = float(h) / ny;
        const auto node = [&](int gx, int gy) { return screen(gx, gy, ProcessedLevel(gx, gy)); };
        for (int j = 1; j < ny; ++j)
            for (int i = 1; i < nx; ++i) {
                // Neighbouring cells compute their common edge from the same product, so they
                // share corners and leave no gaps. The fill is the level at the middle of the
                // cell.
                const int xa = int((i - 1) * stepX), xb = int(i * stepX);
                const int ya = int((j - 1) * stepY), yb = int(j * stepY);
                const int g = ProcessedLevel(int((i - 0.5) * stepX), int((j - 0.5) * stepY));
                p.setBrush(QColor(g, g, g));
                p.drawPolygon(QPolygon({node(xa, ya), node(xa, yb), node(xb, yb), node(xb, ya)}));
            }
    } else {
        // Draws one line per pixel from the base up to its level; later rows cover earlier ones,
        // and the time grows with the picture's area.
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x) {
                const int g = ProcessedLevel(x, y);
                p.setPen(QColor(g, g, g));
                p.drawLine(screen(x, y, 0), screen(x, y, g));
            }
    }
    return image;
}

double SectionLength(QPoint a, QPoint b, QSize displayed, double sizeX, double sizeY)
{
    if (displayed.width() <= 0 || displayed.height() <= 0)
        return 0;
    // Each coordinate is rounded to a whole millimetre before subtracting. For 200 x 200 displayed
    // pixels of a 100 x 100 mm picture, (10, 20) and (70, 100) become (5, 10) and (35, 50), which
    // are 50 mm apart. Dividing by the displayed size makes the result independent of zoom.
    const auto mx = [&](int x) { return RoundEven(double(x) * sizeX / displayed.width()); };
    const auto my = [&](int y) { return RoundEven(double(y) * sizeY / displayed.height()); };
    const double dx = mx(b.x()) - mx(a.x());
    const double dy = my(b.y()) - my(a.y());
    return std::sqrt(dx * dx + dy * dy);
}

QString SectionLengthText(double length)
{
    // The message is a text with a place for the number, never a format of its own.
    const QString text = GetMes(852);
    const QString number = QString::number(length, 'f', 2);
    // If the message text has no %1, the number is appended instead of being lost.
    return text.contains(QLatin1String("%1")) ? text.arg(number) : text + u' ' + number;
}
