#pragma once

#include <QString>

// Passwords of the users are stored as Argon2id hashes (libsodium's crypto_pwhash_str with the
// interactive limits), never as typed. The blanks around a password are not part of it: the login
// has always trimmed what was typed, so both functions trim too.

// The hash to store in USERS.USE_PASSWORD (an ASCII text of about 100 characters, with its own
// salt and limits). Throws std::runtime_error when libsodium cannot work (out of memory).
QString HashPassword(const QString& password);

// True when `password` is the one `hash` was made from. The comparison takes constant time;
// an empty or malformed hash never verifies.
bool VerifyPassword(const QString& hash, const QString& password);

// How many verifications have run in this process (tests of the login count them).
int PasswordVerifications();
