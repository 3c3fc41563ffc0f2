// The program's scanner through SANE, with SANE's own test backend as the device.
#include "pictures/Scanner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(SaneScannerTest, ScansAPageFromTheTestBackend)
{
    // A configuration that loads only the test backend.
    QTemporaryDir dir;
    QFile conf(dir.filePath(QStringLiteral("dll.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("test\n");
    conf.close();
    // A page of 40 x 30 mm at 50 dots per inch: 78 x 59 pixels.
    QFile test(dir.filePath(QStringLiteral("test.conf")));
    ASSERT_TRUE(test.open(QIODevice::WriteOnly));
    test.write("resolution 50\ntl_x 0.0\ntl_y 0.0\nbr_x 40.0\nbr_y 30.0\n");
    test.close();
    qputenv("SANE_CONFIG_DIR", dir.path().toLocal8Bit());

    IScanner& sane = Scanner();
    const QStringList sources = sane.Sources();
    ASSERT_TRUE(sources.contains(QStringLiteral("test:0"))) << sources.join(u',').toStdString();
    QString error;
    const QImage page = sane.Acquire(QStringLiteral("test:0"), error);
    ASSERT_FALSE(page.isNull()) << error.toStdString();
    EXPECT_EQ(page.size(), QSize(78, 59));

    // The dialog's settings reach the device: 100 dots per inch doubles the page, and black and
    // white leaves only black and white.
    TScanSettings settings;
    settings.Resolution = 100;
    settings.PixelType = 0;
    sane.SetSettings(settings);
    const QImage fine = sane.Acquire(QStringLiteral("test:0"), error);
    ASSERT_FALSE(fine.isNull()) << error.toStdString();
    EXPECT_NEAR(fine.width(), 157, 1);
    for (int x = 0; x < fine.width(); x += 7) {
        const QColor c = fine.pixelColor(x, fine.height() / 2);
        EXPECT_TRUE(c == QColor(Qt::black) || c == QColor(Qt::white)) << x;
    }
    sane.SetSettings({});

    // A device that does not exist: no page, and the reason.
    const QImage none = sane.Acquire(QStringLiteral("nothing:9"), error);
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(error.isEmpty());
}
