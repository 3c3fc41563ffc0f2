// The libfprint reader on libfprint's virtual image device: the device listens on the Unix socket
// that FP_VIRTUAL_IMAGE names, and the test plays the finger by writing prints it draws itself
// (width and height as 32-bit integers, then the greyscale pixels).

#include "finance/biometrics/FprintReader.h"

#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace {

// A synthetic print: ridges 8 to 11 pixels apart whirling round a core, bent by a few seeded
// waves and broken at seeded places (the breaks give the ridge endings minutiae are made of),
// inside an oval of flat background.
QImage SyntheticPrint(unsigned seed)
{
    constexpr int width = 256;
    constexpr int height = 320;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double cx = width * (0.4 + 0.2 * unit(random));
    const double cy = height * (0.4 + 0.2 * unit(random));
    const double a1 = 4 + 6 * unit(random), f1 = 0.02 + 0.03 * unit(random);
    const double a2 = 4 + 6 * unit(random), f2 = 0.02 + 0.03 * unit(random);
    const double p1 = 6.28 * unit(random), p2 = 6.28 * unit(random);
    const double swirl = (unit(random) < 0.5 ? -1 : 1) * (1 + 3 * unit(random));
    const double period = 8 + 3 * unit(random);
    const double ox = width * (0.45 + 0.1 * unit(random)),
                 oy = height * (0.45 + 0.1 * unit(random));
    const double rx = 0.36 + 0.1 * unit(random), ry = 0.36 + 0.1 * unit(random);
    struct TBreak
    {
        double X, Y, R;
    };
    std::vector<TBreak> breaks;
    for (int i = 0; i < 40; ++i)
        breaks.push_back({width * (0.15 + 0.7 * unit(random)), height * (0.15 + 0.7 * unit(random)),
                          2.5 + 2.5 * unit(random)});
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double ex = (x - ox) / (width * rx);
            const double ey = (y - oy) / (height * ry);
            if (ex * ex + ey * ey > 1) {
                line[x] = 255;
                continue;
            }
            const double dx = x - cx, dy = y - cy;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double phase = r + swirl * std::atan2(dy, dx) * period / 6.2832 +
                                 a1 * std::sin(f1 * x + p1) + a2 * std::sin(f2 * y + p2);
            double v = 128 + 110 * std::cos(6.2832 * phase / period);
            for (const TBreak& b : breaks)
                if ((x - b.X) * (x - b.X) + (y - b.Y) * (y - b.Y) < b.R * b.R)
                    v = 238;
            line[x] = uchar(std::clamp(v, 0.0, 255.0));
        }
    }
    return image;
}

// Plays the finger: after a pause, each print in turn on a connection of its own.
class TFingerSender
{
public:
    TFingerSender(QString path, std::vector<QImage> prints)
        : FThread([path = std::move(path), prints = std::move(prints), this] {
              for (const QImage& print : prints) {
                  // A print the reader did not wait for would be read by its next call.
                  std::this_thread::sleep_for(std::chrono::milliseconds(400));
                  if (FStop || !Send(path, print))
                      return;
              }
          })
    {}
    ~TFingerSender()
    {
        FStop = true;
        FThread.join();
    }

private:
    static bool Send(const QString& path, const QImage& print)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::memcpy(address.sun_path, name.constData(),
                    std::min(size_t(name.size()), sizeof(address.sun_path) - 1));
        bool ok = false;
        for (int attempt = 0; attempt < 50 && !ok; ++attempt) {
            ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
            if (!ok)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (ok) {
            QByteArray data;
            const qint32 size[2] = {print.width(), print.height()};
            data.append(reinterpret_cast<const char*>(size), sizeof(size));
            for (int y = 0; y < print.height(); ++y)
                data.append(reinterpret_cast<const char*>(print.constScanLine(y)), print.width());
            ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
        }
        ::close(fd);
        return ok;
    }

    std::atomic<bool> FStop{false};
    std::thread FThread;
};

class FprintVirtualImage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Socket = Dir.filePath(QStringLiteral("finger"));
        qputenv("FP_VIRTUAL_IMAGE", Socket.toLocal8Bit());
        Reader = std::make_unique<TFprintReader>();
        // No call may wait for ever: the wait is cancelled and the call fails.
        Watchdog.setSingleShot(true);
        QObject::connect(&Watchdog, &QTimer::timeout, [this] { Reader->Cancel(); });
    }
    void TearDown() override
    {
        Reader.reset();
        qunsetenv("FP_VIRTUAL_IMAGE");
    }
    template <class F> auto Guarded(F call)
    {
        Watchdog.start(30000);
        auto result = call();
        Watchdog.stop();
        return result;
    }

    QTemporaryDir Dir;
    QString Socket;
    std::unique_ptr<TFprintReader> Reader;
    QTimer Watchdog;
};

} // namespace

TEST_F(FprintVirtualImage, CapturesEnrolsAndIdentifies)
{
    const QString name = Guarded([this] { return Reader->Open(); });
    EXPECT_FALSE(name.isEmpty());
    ASSERT_TRUE(Reader->CanCapture());

    const QImage printA = SyntheticPrint(1);
    TFingerprintScan scan;
    {
        TFingerSender finger(Socket, {printA});
        scan = Guarded([this] { return Reader->Capture(); });
    }
    EXPECT_EQ(scan.Image.size(), printA.size());
    EXPECT_EQ(scan.Image.convertToFormat(QImage::Format_Grayscale8), printA);
    EXPECT_GT(scan.Quality, 0); // minutiae found

    std::vector<std::pair<int, int>> stages;
    TFingerprintSample sample;
    {
        TFingerSender finger(Socket, std::vector<QImage>(10, printA));
        sample = Guarded([&] {
            return Reader->Enrol([&](int done, int total) { stages.emplace_back(done, total); });
        });
    }
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.back().first, stages.back().second);
    EXPECT_FALSE(sample.Template.isEmpty());
    EXPECT_EQ(sample.Image.size(), printA.size()); // kept as the sample's picture

    // The stored bytes are a template the reader takes back; a print enrolled and presented again
    // matches, another does not.
    const TFingerprintGallery gallery{{7, QByteArray("not a template")}, {8, sample.Template}};
    TFingerprintMatch same;
    {
        TFingerSender finger(Socket, {printA});
        same = Guarded([&] { return Reader->Identify(gallery); });
    }
    EXPECT_EQ(same.Keys, QList<qint64>{8});
    EXPECT_EQ(same.Image.size(), printA.size()); // the finger presented
    for (const unsigned seed : {2u, 3u, 4u}) {
        TFingerprintMatch other;
        {
            TFingerSender finger(Socket, {SyntheticPrint(seed)});
            other = Guarded([&] { return Reader->Identify(gallery); });
        }
        EXPECT_TRUE(other.Keys.isEmpty()) << seed;
    }
}

TEST_F(FprintVirtualImage, ACancelledWaitFailsWithTheReadersMessage)
{
    Guarded([this] { return Reader->Open(); });
    QTimer::singleShot(300, [this] { Reader->Cancel(); });
    try {
        Reader->Capture();
        FAIL() << "no finger came, yet the capture returned";
    } catch (const EFingerprintError& e) {
        EXPECT_TRUE(e.Text().endsWith(u' ' + QString::number(e.Code()))) << e.Text().toStdString();
    }
}
