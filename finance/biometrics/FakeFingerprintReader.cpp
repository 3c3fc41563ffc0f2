/*
 * Plays back scripted queues in place of a device. Capture, Enrol and Identify first check that
 * Open has succeeded, then take the front entry of their queue, so a script is used up in the
 * order it was filled. A call with an empty queue throws and leaves the queues as they were.
 * Identify stores its gallery and counts the call before it can fail for want of a touch.
 */
#include "finance/biometrics/FakeFingerprintReader.h"

void TFakeFingerprintReader::CheckOpen() const
{
    if (!FOpen)
        throw EFingerprintError(QStringLiteral("Сканер не инициализирован"), ErrorCode);
}

QString TFakeFingerprintReader::Open()
{
    if (FailOpen)
        throw EFingerprintError(QStringLiteral("Сканер не найден"), ErrorCode);
    FOpen = true;
    return Name;
}

TFingerprintScan TFakeFingerprintReader::Capture()
{
    CheckOpen();
    if (!Captures || Scans.empty())
        throw EFingerprintError(QStringLiteral("Нет изображения"), ErrorCode);
    TFingerprintScan scan = Scans.front();
    Scans.pop_front();
    return scan;
}

TFingerprintSample TFakeFingerprintReader::Enrol(const std::function<void(int, int)>& stage)
{
    CheckOpen();
    if (Samples.empty())
        throw EFingerprintError(QStringLiteral("Образец не получен"), ErrorCode);
    for (int i = 1; i <= 3 && stage; ++i)
        stage(i, 3);
    TFingerprintSample sample = Samples.front();
    Samples.pop_front();
    return sample;
}

TFingerprintMatch TFakeFingerprintReader::Identify(const TFingerprintGallery& gallery)
{
    CheckOpen();
    ++Identifications;
    LastGallery = gallery;
    if (Touches.empty())
        throw EFingerprintError(QStringLiteral("Палец не приложен"), ErrorCode);
    const QList<QByteArray> finger = Touches.front();
    Touches.pop_front();
    TFingerprintMatch match;
    // The seed is the number of templates in the touch, so two touches with equally many templates
    // show the same picture.
    match.Image = FakeFingerImage(int(finger.size()));
    for (const auto& [key, bytes] : gallery)
        if (finger.contains(bytes))
            match.Keys.append(key);
    return match;
}

QImage FakeFingerImage(int seed, int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        // Integer division by 4 makes the stripes: with seed 0 on row 0, x = 1 gives 3 / 4 = 0,
        // light 220, and x = 2 gives 6 / 4 = 1, dark 40.
        for (int x = 0; x < width; ++x)
            line[x] = uchar(((x * (seed + 3) + y * 7) / 4) % 2 ? 40 : 220);
    }
    return image;
}
