/*
 * Turns typed passwords into self-contained libsodium hashes and checks them later; both sides
 * trim and encode as UTF-8 alike, so a hash made here matches the same text at login.
 */
#include "core/shell/PasswordHash.h"

#include <sodium.h>

#include <QByteArray>

#include <atomic>
#include <stdexcept>

namespace {

std::atomic<int> Verifications{0};

void InitSodium()
{
    // sodium_init is safe to call more than once and from several threads.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

} // namespace

QString HashPassword(const QString& password)
{
    InitSodium();
    QByteArray plain = password.trimmed().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc =
        crypto_pwhash_str(out, plain.constData(), static_cast<unsigned long long>(plain.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // Wiped before rc is looked at, so the UTF-8 copy is cleared on failure too.
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    if (rc != 0)
        throw std::runtime_error("the password cannot be hashed (out of memory)");
    return QString::fromLatin1(out);
}

int PasswordVerifications()
{
    return Verifications.load();
}

bool VerifyPassword(const QString& hash, const QString& password)
{
    InitSodium();
    // Counted before the checks below, so a rejected hash counts as well.
    ++Verifications;
    const QByteArray stored = hash.trimmed().toLatin1();
    // crypto_pwhash_STRBYTES includes the closing zero, so a text of that length or longer cannot
    // be a hash.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    QByteArray plain = password.trimmed().toUtf8();
    const int rc = crypto_pwhash_str_verify(stored.constData(), plain.constData(),
                                            static_cast<unsigned long long>(plain.size()));
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return rc == 0;
}
