/*
 * Builds the text of reader errors and hands out readers: a factory kept in one function-local
 * static makes them when it is set, and otherwise a libfprint reader is made.
 */
#include "finance/biometrics/FingerprintReader.h"

#include "finance/biometrics/FprintReader.h"

namespace {

TFingerprintReaderFactory& Factory()
{
    static TFingerprintReaderFactory factory;
    return factory;
}

} // namespace

QString FingerprintErrorText(const QString& message, int code)
{
    return message.left(255) + u' ' + QString::number(code);
}

EFingerprintError::EFingerprintError(const QString& message, int code)
    : std::runtime_error(FingerprintErrorText(message, code).toStdString()), FCode(code)
{}

TFingerprintReaderFactory SetFingerprintReaderFactory(TFingerprintReaderFactory factory)
{
    // The previous factory is returned so that a caller can put it back later; setting an empty
    // one brings the default reader back.
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<IFingerprintReader> CreateFingerprintReader()
{
    if (Factory())
        return Factory()();
    return std::make_unique<TFprintReader>();
}
