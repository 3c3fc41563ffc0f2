#pragma once

// The picture the snapshot window processes: three copies of its pixels (input, output and the
// original), a level histogram, a four-point contrast curve turned into a 256-entry level table,
// mono and pseudo colouring, the three 3 x 3 filters, the level profile and the 3-D relief.
//
// Processing treats the picture as grey: the level of a pixel is its first stored byte (blue of a
// 24-bit picture) and every processed pixel is written back as blue, green, red. Pictures of two
// bytes per pixel or fewer are refused by the operations that write pixels. Rows are addressed as
// stored in a device-independent bitmap: stored row 0 is the bottom row on the screen.

#include <QImage>
#include <QLineF>
#include <QList>
#include <QPoint>
#include <QString>

#include <array>
#include <functional>
#include <memory>

// The image-processing settings; each instance starts from these defaults.
struct TProcessingSettings
{
    // automatic contrast
    int PerL = 5;
    int PerR = 5;
    int YL = 20;
    int YR = 230;
    int PerC = 50;
    // the matrix filter: cell texts by [row][column]; each must be an integer, and weighs as the
    // byte it is kept in (taken modulo 256)
    std::array<std::array<QString, 3>, 3> Matrix = {
        {{"1", "1", "1"}, {"1", "2", "1"}, {"1", "1", "1"}}};
    int Diffuse = 5; // 1-10
    int Sobel = 5;   // 1-10
    // pseudo and mono colour
    int HueShift = -120; // degrees
    int Saturation = 50; // percent
    int Red = 6;         // 0-9
    int Green = 4;
    int Blue = 5;
    // the 3-D view
    int Fi = 340;
    int Psi = 60;
    int XNumber = 40;
    int YNumber = 40;
    bool Grid = true;
    int Z3D = 40; // percent

    // Keeping the automatic-contrast values consistent after a change of one of them.
    void SetPerL(int v);
    void SetPerR(int v);
    void SetPerC(int v);
    void SetYL(int v);
    void SetYR(int v);
    // Angles wrap: Fi 360 -> 0, -1 -> 359; Psi -180 -> 180, 181 -> -179.
    static int WrapFi(int v);
    static int WrapPsi(int v);
};

// The values of the brightness/contrast dialog the picture reads when it applies its level table.
struct TCurveState
{
    // the curve form's points
    int OutAtZero = 0;
    int OutAtMax = 255;
    int LowLevel = 0;
    int HighLevel = 255;
    int OutAtLow = 0;
    int OutAtHigh = 255;
    // the slider form
    int Brightness = 127; // 0-255
    int ContrastDeg = 5;  // 0-89
    bool SliderMode = true;
    bool RealTime = true;

    double Angle() const;        // radians
    void SetAngle(double angle); // radians; the bar keeps 0-89 degrees
    // The slider line of slope tan(angle) through (centre, brightness), cut at the low and high
    // levels.
    int SliderOutAtLow(int centre, int low) const;
    int SliderOutAtHigh(int centre, int high) const;
};

class TBitmapOffScreen
{
public:
    // The settings and the dialog state are read at each operation; both outlive the picture.
    TBitmapOffScreen(const TProcessingSettings* settings, TCurveState* curve);

    // Takes a copy of the picture. 32-bit and other true-colour pictures become 24-bit; palette,
    // grey and 16-bit pictures keep their depth (and are refused by the writing operations).
    void Assign(const QImage& picture, bool monoOn = false);
    bool SkipAnalysis = false;

    int Width() const { return FOutput.width(); }
    int Height() const { return FOutput.height(); }
    int BytesPerPixel() const { return FBytesPerPixel; }
    // What is shown: the pseudo-colour data while pseudo colour is on, else the output.
    QImage Displayed() const;
    const QImage& Output() const { return FOutput; }
    const QImage& Input() const { return FInput; }

    void ComputeHistogram();
    const std::array<int, 256>& Histogram() const { return FHistogram; }
    int PixelCount() const { return FPixelCount; }
    int LevelAtPercent(int percent) const;
    int LevelAtPercentFromTop(int percent) const { return LevelAtPercent(100 - percent); }
    int CurveValueAt(int level) const;
    void AutoContrastLimits();
    void Invert();
    // Kind 0 the curve dialog, 1 the sliders, 2 automatic.
    void SetCurvePoints(int kind);
    void BuildLut();
    const std::array<quint8, 256>& Lut() const { return FLut; }
    // False (message 844, nothing written) for a picture of two bytes per pixel or fewer.
    bool ApplyLut(int kind);
    void SetMonoColor();
    void SetColorShift();
    static std::array<quint8, 3> PseudoColorOf(double saturation, double f, double hueShift);
    // False (message 845) when turning it on for a picture of two bytes per pixel or fewer.
    bool TogglePseudoColor(bool on);
    bool PseudoColorOn() const { return FPseudoOn; }
    void RestoreOriginal();
    int ProcessedLevel(int x, int storedRow) const;
    int InputLevel(int x, int storedRow) const;

    // Kind 1 the matrix filter, 2 diffusion, 3 Sobel. False when nothing was changed: a refused
    // picture, a matrix cell that is not an integer (its message shown), or a matrix whose
    // weights add up to 0.
    bool ApplyFilter(int kind);

    // The level profile along a line given in displayed pixels (y upward from the bottom): the
    // polyline in the 251 x 247 graph, from the line's first point at the left.
    QList<QPoint> ProfilePolyline(int x0, int y0, int y1, int x1) const;
    QImage DrawProfile(int x0, int y0, int y1, int x1) const;
    // The 3-D relief (grid or points) in the 251 x 247 graph.
    QImage Draw3DSection(bool mesh) const;
    // The projection of the 3-D view.
    static QPoint Project(double a, double b, double c, double phi, double psi);

    // Curve and colour values.
    int CentreLevel = 0;
    int CentreOut = 127;
    int LowLevel = 0;
    int HighLevel = 255;
    int OutAtZero = 0;
    int OutAtLow = 0;
    int OutAtHigh = 255;
    int OutAtMax = 255;
    bool MonoOn = false;
    double RedGain = 1;
    double GreenGain = 1;
    double BlueGain = 1;
    double HueShift = 0;
    double Saturation = 0;
    double ViewScale = 1;
    double ZScale = 0.4;

    // Called with the counts after every histogram computation (the contrast dialog draws them).
    std::function<void(const std::array<int, 256>&)> OnHistogram;

private:
    const uchar* InPixel(int x, int storedRow) const;
    uchar* OutPixel(int x, int storedRow);
    void WriteLevel(QImage& image, int x, int storedRow, int b, int g, int r);

    const TProcessingSettings* FSettings;
    TCurveState* FCurve;
    QImage FInput;
    QImage FOutput;
    QImage FOriginal;
    QImage FColor;
    int FBytesPerPixel = 0;
    int FPixelCount = 0;
    bool FPseudoOn = false;
    std::array<int, 256> FHistogram{};
    std::array<quint8, 256> FLut{};
};

// The graph window's size.
constexpr int GraphWidth = 251;
constexpr int GraphHeight = 247;

// The length text of the section tool: each point mapped from the displayed picture's span onto
// the picture's real size in millimetres; message 852 filled with the length.
double SectionLength(QPoint a, QPoint b, QSize displayed, double sizeX, double sizeY);
QString SectionLengthText(double length);

void AddSnapshotMessages();
