#pragma once

// The fingerprint reader as the working-time window needs it: open the first reader, capture an
// image, enrol a sample over the reader's stages, and identify a live finger against a gallery of
// stored templates. Template bytes are the reader's own and only ever go back to it.
//
// Every failure is an EFingerprintError whose text is the reader's message (at most 255
// characters), a blank and the code.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class EFingerprintError : public std::runtime_error
{
public:
    EFingerprintError(const QString& message, int code);
    QString Text() const { return QString::fromUtf8(what()); }
    int Code() const { return FCode; }

private:
    int FCode;
};

// The message of a failure: the reader's text cut to 255 characters, a blank and the code.
QString FingerprintErrorText(const QString& message, int code);

struct TFingerprintScan
{
    QImage Image;
    int Quality = 0;
};

struct TFingerprintSample
{
    QByteArray Template;
    QImage Image; // empty on readers that show none
};

struct TFingerprintMatch
{
    QList<qint64> Keys; // the gallery keys that matched the finger
    QImage Image;       // the finger presented, when the reader shows it
};

using TFingerprintGallery = std::vector<std::pair<qint64, QByteArray>>;

class IFingerprintReader
{
public:
    virtual ~IFingerprintReader() = default;

    // Opens the first reader attached and returns its name.
    virtual QString Open() = 0;
    virtual bool IsOpen() const = 0;
    // Readers that give images can capture; those that match on the chip cannot.
    virtual bool CanCapture() const = 0;
    virtual TFingerprintScan Capture() = 0;
    // Enrols a sample; `stage` is told each stage done and the stages needed.
    virtual TFingerprintSample Enrol(const std::function<void(int done, int total)>& stage) = 0;
    virtual TFingerprintMatch Identify(const TFingerprintGallery& gallery) = 0;
    // Ends a wait for a finger: the waiting call throws.
    virtual void Cancel() = 0;
};

// How the working-time window gets its reader (tests put a fake in place of libfprint).
using TFingerprintReaderFactory = std::function<std::unique_ptr<IFingerprintReader>()>;
TFingerprintReaderFactory SetFingerprintReaderFactory(TFingerprintReaderFactory factory);
std::unique_ptr<IFingerprintReader> CreateFingerprintReader();
