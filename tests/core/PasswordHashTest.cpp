// The password hash pair the login relies on.

#include "core/shell/PasswordHash.h"

#include <gtest/gtest.h>

namespace {

TEST(PasswordHash, VerifiesOnlyThePasswordItWasMadeFrom)
{
    const QString password = QStringLiteral("Секрет-42");
    const QString hash = HashPassword(password);
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_FALSE(hash.contains(password));
    EXPECT_TRUE(VerifyPassword(hash, password));
    // The blanks around it are not part of it, as at the login; anything else is.
    EXPECT_TRUE(VerifyPassword(hash, QStringLiteral("  Секрет-42 ")));
    EXPECT_FALSE(VerifyPassword(hash, QStringLiteral("секрет-42")));
    EXPECT_FALSE(VerifyPassword(hash, QStringLiteral("Секрет-4")));
    EXPECT_FALSE(VerifyPassword(hash, QString()));
    // Each hash has its own salt.
    EXPECT_NE(HashPassword(password), hash);
    // A stored value that is no hash (a password kept as typed by an older program) never passes.
    EXPECT_FALSE(VerifyPassword(password, password));
    EXPECT_FALSE(VerifyPassword(QString(), QString()));
    EXPECT_FALSE(VerifyPassword(hash.left(hash.size() - 4), password));
    EXPECT_FALSE(VerifyPassword(hash + QString(200, u'x'), password));
}

} // namespace
