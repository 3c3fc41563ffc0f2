#pragma once

// A reader that plays a script: the images it captures, the samples it enrols and the gallery
// keys each identification matches. Tests of the working-time window use it; every call that has
// nothing scripted fails as a reader would, with a message and a code.

#include "finance/biometrics/FingerprintReader.h"

#include <deque>

class TFakeFingerprintReader : public IFingerprintReader
{
public:
    QString Name = QStringLiteral("Fake reader");
    bool FailOpen = false;
    bool Captures = true;
    std::deque<TFingerprintScan> Scans;
    std::deque<TFingerprintSample> Samples;
    // Each identification takes the next entry: the template bytes it recognises; the gallery
    // keys whose bytes are among them match.
    std::deque<QList<QByteArray>> Touches;
    // What the last identification was given.
    TFingerprintGallery LastGallery;
    int Identifications = 0;

    QString Open() override;
    bool IsOpen() const override { return FOpen; }
    bool CanCapture() const override { return Captures; }
    TFingerprintScan Capture() override;
    TFingerprintSample Enrol(const std::function<void(int done, int total)>& stage) override;
    TFingerprintMatch Identify(const TFingerprintGallery& gallery) override;
    void Cancel() override {}

    // The code of the fake's failures.
    static constexpr int ErrorCode = 9;

private:
    void CheckOpen() const;
    bool FOpen = false;
};

// A greyscale picture that stands for a finger in tests (a different one for each seed).
QImage FakeFingerImage(int seed, int width = 64, int height = 80);
