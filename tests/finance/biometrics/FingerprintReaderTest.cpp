/*
 * Checks how a reader error is worded and that the fake reader refuses to capture until opened.
 */
#include "finance/biometrics/FakeFingerprintReader.h"

#include <gtest/gtest.h>

TEST(FingerprintError, TextIsTheReadersMessageABlankAndTheCode)
{
    EXPECT_EQ(EFingerprintError(QStringLiteral("Device busy"), 3).Text(),
              QStringLiteral("Device busy 3"));
    EXPECT_EQ(EFingerprintError(QString(), -1).Text(), QStringLiteral(" -1"));
    const QString longText(300, u'ж');
    // Only the message is cut, to 255 characters; the blank and the code follow it, 258 characters
    // here.
    EXPECT_EQ(EFingerprintError(longText, 12).Text(), QString(255, u'ж') + QStringLiteral(" 12"));
    EXPECT_EQ(EFingerprintError(longText, 12).Code(), 12);
}

TEST(FakeFingerprintReader, NothingWorksBeforeTheReaderIsOpen)
{
    TFakeFingerprintReader reader;
    reader.Scans.push_back({FakeFingerImage(1), 20});
    EXPECT_THROW(reader.Capture(), EFingerprintError);
    EXPECT_EQ(reader.Open(), QStringLiteral("Fake reader"));
    // The refused call used up nothing: the queued scan is still there after opening, and only the
    // next capture fails.
    EXPECT_EQ(reader.Capture().Quality, 20);
    try {
        reader.Capture();
        FAIL();
    } catch (const EFingerprintError& e) {
        EXPECT_EQ(e.Text(), QStringLiteral("Нет изображения 9"));
    }
}
