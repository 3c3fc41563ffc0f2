#pragma once

// The fingerprint reader of libfprint: the first device of its context. Every call waits for the
// device through libfprint's asynchronous calls while the program's event loop keeps running
// (Qt runs GLib's main context on Linux), so the window stays alive while a finger is awaited;
// Cancel ends the wait.

#include "finance/biometrics/FingerprintReader.h"

class TFprintReader : public IFingerprintReader
{
public:
    TFprintReader();
    ~TFprintReader() override;
    TFprintReader(const TFprintReader&) = delete;
    TFprintReader& operator=(const TFprintReader&) = delete;

    QString Open() override;
    bool IsOpen() const override;
    bool CanCapture() const override;
    TFingerprintScan Capture() override;
    TFingerprintSample Enrol(const std::function<void(int done, int total)>& stage) override;
    TFingerprintMatch Identify(const TFingerprintGallery& gallery) override;
    void Cancel() override;

private:
    struct TState;
    std::unique_ptr<TState> F;
};
