#pragma once

// Scanning and frame capture behind small interfaces: the picture editor asks the installed
// scanner for an image, the snapshot picture asks the installed frame source for a frame. The
// program's own scanner works through SANE; its frame source through Qt Multimedia. Tests install
// fakes.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// What the scanner dialog sets before a scan: dots per inch, the pixel type (0 black and white,
// 1 grey, 2 colour), brightness and contrast.
struct TScanSettings
{
    int Resolution = 200;
    int PixelType = 2;
    int Brightness = 0;
    int Contrast = 100;
};

class IScanner
{
public:
    virtual ~IScanner() = default;
    // Settings for the next scans; a device that cannot take one keeps its own.
    virtual void SetSettings(const TScanSettings& settings) { (void)settings; }
    // The devices to choose from (names shown to the user).
    virtual QStringList Sources() = 0;
    // Scans one page from a device; a null image and the reason when it failed or was cancelled.
    virtual QImage Acquire(const QString& source, QString& error) = 0;
};

// The scanner in force; never null (SANE until a test replaces it).
IScanner& Scanner();
IScanner* SetScanner(IScanner* scanner); // null puts SANE back; returns the previous one

// Frames of 768 x 576 levels, one byte each, row after row.
class IFrameSource
{
public:
    virtual ~IFrameSource() = default;
    virtual bool Available() = 0;     // a capture device exists
    virtual bool SignalPresent() = 0; // it delivers pictures now
    virtual QByteArray Grab() = 0;    // empty when no frame came
};

constexpr int FrameWidth = 768;
constexpr int FrameHeight = 576;

IFrameSource& FrameSource();
IFrameSource* SetFrameSource(IFrameSource* source); // null puts the camera back

// A captured frame as a 24-bit picture: every second row and column with `halfSize`, levels
// times four (saturating at 255) with `times4`; the frame's first row is the bottom row.
QImage FrameToImage(const QByteArray& frame, bool halfSize, bool times4);
// Captures a frame from the installed source: messages 847 (no device) and 846 (no signal)
// leave `image` as it is and give false.
bool GrabFrame(QImage& image, bool halfSize = true, bool times4 = true);
