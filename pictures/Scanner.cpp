/*
 * Gets pictures from two kinds of device, a SANE scanner and a camera, each behind an interface
 * whose implementation can be swapped at run time. A scan runs through Acquire: open the device,
 * set its options, read the frames into one RGB image, close. A capture runs through GrabFrame,
 * which asks the source in force for a device, a signal and a frame, then has FrameToImage turn
 * the grey levels into a picture. The installed pointers are plain globals without locking.
 */
#include "pictures/Scanner.h"

#include "core/lib/Messages.h"
#include "core/ui/Dialogs.h"

#include <QCamera>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <optional>

#include <algorithm>
#include <vector>

namespace {

// --- SANE --------------------------------------------------------------------------------------

class TSaneScanner : public IScanner
{
public:
    QStringList Sources() override
    {
        QStringList names;
        if (!Init())
            return names;
        const SANE_Device** devices = nullptr;
        // SANE_FALSE asks for network devices as well as local ones. The returned array belongs to
        // SANE, so the names are copied out and nothing is freed.
        if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices)
            return names;
        for (int i = 0; devices[i]; ++i)
            names << QString::fromUtf8(devices[i]->name);
        return names;
    }

    QImage Acquire(const QString& source, QString& error) override
    {
        if (!Init()) {
            error = QStringLiteral("SANE недоступен");
            return QImage();
        }
        SANE_Handle h = nullptr;
        SANE_Status st = sane_open(source.toUtf8().constData(), &h);
        if (st != SANE_STATUS_GOOD) {
            error = QString::fromUtf8(sane_strstatus(st));
            return QImage();
        }
        ApplySettings(h);
        QImage image = ReadPage(h, error);
        sane_close(h);
        // SANE delivers 8-bit samples: black and white is made from the grey scan.
        if (!image.isNull() && FSettings && FSettings->PixelType == 0)
            image = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)
                        .convertToFormat(QImage::Format_RGB888);
        return image;
    }

    void SetSettings(const TScanSettings& settings) override { FSettings = settings; }

    ~TSaneScanner() override
    {
        if (FInitialised)
            sane_exit();
    }

private:
    // Sets the device's options of the same names where it has them; others keep their values.
    void ApplySettings(SANE_Handle h) const
    {
        if (!FSettings)
            return; // nobody asked: the device's own values
        const TScanSettings& settings = *FSettings;
        const QByteArray mode = settings.PixelType == 2 ? QByteArray("Color") : QByteArray("Gray");
        // Option 0 holds the number of options, so the walk starts at 1 and ends at the first null
        // descriptor.
        for (SANE_Int i = 1;; ++i) {
            const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
            if (!d)
                break;
            if (!d->name || !SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap))
                continue;
            const QByteArray name(d->name);
            int number = 0;
            if (name == SANE_NAME_SCAN_RESOLUTION)
                number = settings.Resolution;
            else if (name == SANE_NAME_BRIGHTNESS)
                number = settings.Brightness;
            else if (name == SANE_NAME_CONTRAST)
                number = settings.Contrast;
            else if (name == SANE_NAME_SCAN_MODE && d->type == SANE_TYPE_STRING) {
                // A string option is exchanged in a buffer of its declared size, so the text is
                // padded with zeros to that size, and to at least its own length plus the
                // terminator: Gray takes 5 bytes, or 32 when the option declares 32.
                QByteArray value = mode;
                value.resize(std::max<qsizetype>(d->size, value.size() + 1), '\0');
                // The status is not looked at here or below, so a value the device refuses does
                // not stop the scan.
                sane_control_option(h, i, SANE_ACTION_SET_VALUE, value.data(), nullptr);
                continue;
            } else
                continue;
            if (d->type == SANE_TYPE_INT) {
                SANE_Int v = number;
                sane_control_option(h, i, SANE_ACTION_SET_VALUE, &v, nullptr);
            } else if (d->type == SANE_TYPE_FIXED) {
                // Fixed-point options carry 16 fractional bits: a brightness of 10 is sent as
                // 655360.
                SANE_Fixed v = SANE_FIX(double(number));
                sane_control_option(h, i, SANE_ACTION_SET_VALUE, &v, nullptr);
            }
        }
    }

    std::optional<TScanSettings> FSettings;

    bool Init()
    {
        if (!FInitialised) {
            SANE_Int version = 0;
            FInitialised = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
        }
        return FInitialised;
    }

    // One page of 8-bit grey or RGB samples (a three-pass scanner delivers the colours apart).
    static QImage ReadPage(SANE_Handle h, QString& error)
    {
        QImage image;
        std::vector<SANE_Byte> planes[3];
        SANE_Parameters p{};
        for (;;) {
            SANE_Status st = sane_start(h);
            if (st == SANE_STATUS_GOOD)
                st = sane_get_parameters(h, &p);
            if (st != SANE_STATUS_GOOD) {
                error = QString::fromUtf8(sane_strstatus(st));
                sane_cancel(h);
                return QImage();
            }
            // Checked before reading, since the loops below take one byte per sample and
            // bytes_per_line is a divisor.
            if (p.depth != 8 || p.pixels_per_line <= 0 || p.bytes_per_line <= 0) {
                error = QStringLiteral("Поддерживаются только 8-битные сканы");
                sane_cancel(h);
                return QImage();
            }
            std::vector<SANE_Byte> data;
            SANE_Byte buf[32768];
            SANE_Int len = 0;
            while ((st = sane_read(h, buf, sizeof buf, &len)) == SANE_STATUS_GOOD)
                data.insert(data.end(), buf, buf + len);
            // sane_read reports the normal end of a frame as EOF, so any other status,
            // cancellation included, discards what was read.
            if (st != SANE_STATUS_EOF) {
                error = QString::fromUtf8(sane_strstatus(st));
                sane_cancel(h);
                return QImage();
            }
            // The height is counted from the bytes received, because SANE may not know it
            // beforehand. An incomplete last row is dropped: 1000 bytes at 300 per line make 3
            // lines.
            const int lines = int(data.size() / size_t(p.bytes_per_line));
            const int w = p.pixels_per_line;
            if (p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB) {
                const bool rgb = p.format == SANE_FRAME_RGB;
                image = QImage(w, lines, QImage::Format_RGB888);
                for (int y = 0; y < lines; ++y) {
                    const SANE_Byte* row = data.data() + size_t(y) * size_t(p.bytes_per_line);
                    uchar* out = image.scanLine(y);
                    for (int x = 0; x < w; ++x)
                        for (int c = 0; c < 3; ++c)
                            out[3 * x + c] = rgb ? row[3 * x + c] : row[x];
                }
            } else if (p.format >= SANE_FRAME_RED && p.format <= SANE_FRAME_BLUE) {
                // The three colour formats are consecutive, so the difference gives plane 0, 1 or
                // 2 for red, green or blue, in whatever order the passes come.
                planes[p.format - SANE_FRAME_RED] = std::move(data);
            }
            if (p.last_frame)
                break;
        }
        // SANE requires this call after the last frame of a successful scan too, not only to abort
        // one.
        sane_cancel(h);
        if (image.isNull() && !planes[0].empty()) {
            const int lines = int(planes[0].size() / size_t(p.bytes_per_line));
            image = QImage(p.pixels_per_line, lines, QImage::Format_RGB888);
            for (int y = 0; y < lines; ++y) {
                uchar* out = image.scanLine(y);
                for (int x = 0; x < p.pixels_per_line; ++x)
                    for (int c = 0; c < 3; ++c) {
                        // The height follows the red plane; where the green or blue plane is
                        // missing or shorter, the sample becomes 0 instead of a read past its end.
                        const size_t at = size_t(y) * size_t(p.bytes_per_line) + size_t(x);
                        out[3 * x + c] = at < planes[c].size() ? planes[c][at] : 0;
                    }
            }
        }
        return image;
    }

    bool FInitialised = false;
};

// Not owned: whoever installs a scanner keeps it alive until it is replaced.
IScanner* InstalledScanner = nullptr;

// --- the camera ----------------------------------------------------------------------------------

class TCameraSource : public IFrameSource
{
public:
    bool Available() override { return !QMediaDevices::videoInputs().isEmpty(); }
    // Starts the camera and waits up to 1.5 seconds for a picture. Grab starts it afresh, so this
    // test frame is not reused.
    bool SignalPresent() override { return !Frame(1500).isNull(); }
    QByteArray Grab() override
    {
        const QImage frame = Frame(3000);
        if (frame.isNull())
            return QByteArray();
        // Stretched without regard to proportions, so that any camera size yields exactly 768 by
        // 576, which the row copy below relies on.
        const QImage grey =
            frame.convertToFormat(QImage::Format_Grayscale8)
                .scaled(FrameWidth, FrameHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray levels(FrameWidth * FrameHeight, '\0');
        for (int y = 0; y < FrameHeight; ++y)
            std::copy_n(grey.constScanLine(y), FrameWidth, levels.data() + y * FrameWidth);
        return levels;
    }

private:
    // The first frame the default camera delivers within the time.
    static QImage Frame(int timeoutMs)
    {
        QCamera camera(QMediaDevices::defaultVideoInput());
        QMediaCaptureSession session;
        QVideoSink sink;
        session.setCamera(&camera);
        session.setVideoSink(&sink);
        QImage image;
        QEventLoop loop;
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, &loop, [&](const QVideoFrame& f) {
            image = f.toImage();
            if (!image.isNull())
                loop.quit();
        });
        // Bounds the wait: without it a camera that sends nothing would hold the loop for good.
        // The timer is tied to the loop, so it cannot fire after the function has returned.
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        camera.start();
        // A camera that failed at once is not waited for. While the loop runs, other events of the
        // program are handled too.
        if (camera.isActive() || camera.error() == QCamera::NoError)
            loop.exec();
        camera.stop();
        return image;
    }
};

IFrameSource* InstalledSource = nullptr;

} // namespace

IScanner& Scanner()
{
    static TSaneScanner sane;
    return InstalledScanner ? *InstalledScanner : sane;
}

IScanner* SetScanner(IScanner* scanner)
{
    IScanner* previous = InstalledScanner;
    InstalledScanner = scanner;
    return previous;
}

IFrameSource& FrameSource()
{
    static TCameraSource camera;
    return InstalledSource ? *InstalledSource : camera;
}

IFrameSource* SetFrameSource(IFrameSource* source)
{
    IFrameSource* previous = InstalledSource;
    InstalledSource = source;
    return previous;
}

QImage FrameToImage(const QByteArray& frame, bool halfSize, bool times4)
{
    const int s = halfSize ? 2 : 1;
    const int w = FrameWidth / s, h = FrameHeight / s;
    QImage image(w, h, QImage::Format_BGR888);
    const auto* src = reinterpret_cast<const uchar*>(frame.constData());
    for (int r = 0; r < h; ++r) {
        // The frame's first row is stored row 0, the bottom row on the screen.
        uchar* out = image.scanLine(h - 1 - r);
        for (int c = 0; c < w; ++c) {
            const qsizetype at = qsizetype(r * s) * FrameWidth + c * s;
            int v = at < frame.size() ? src[at] : 0;
            // Level 50 becomes 200, while 64 and above end at 255.
            if (times4)
                v = std::min(255, v * 4);
            out[3 * c] = out[3 * c + 1] = out[3 * c + 2] = uchar(v);
        }
    }
    return image;
}

bool GrabFrame(QImage& image, bool halfSize, bool times4)
{
    IFrameSource& source = FrameSource();
    if (!source.Available()) {
        ShowMessage(GetMes(847));
        return false;
    }
    if (!source.SignalPresent()) {
        ShowMessage(GetMes(846));
        return false;
    }
    // The signal can vanish between the test and this second capture, so an empty frame gets the
    // same message as no signal.
    const QByteArray frame = source.Grab();
    if (frame.isEmpty()) {
        ShowMessage(GetMes(846));
        return false;
    }
    image = FrameToImage(frame, halfSize, times4);
    return true;
}
