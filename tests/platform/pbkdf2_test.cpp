// The key derivation behind the stored password hashes, against published PBKDF2-HMAC-SHA256 values.
#include "platform/crypto/pbkdf2.h"

#include <gtest/gtest.h>

namespace {

TEST(Pbkdf2, MatchesPublishedValues)
{
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        const char* hex;
    };
    // The expected keys are 32 bytes as 64 lowercase digits, the case toHex writes.
    const Case cases[] = {
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::pbkdf2_sha256(c.password, c.salt, c.iterations).toHex(), QByteArray(c.hex)) << c.iterations;
}

TEST(Pbkdf2, SaltsDifferAndKeysCompareWhole)
{
    const QByteArray a = platform::pbkdf2_salt();
    EXPECT_EQ(a.size(), platform::kPbkdf2SaltBytes);
    EXPECT_NE(a, platform::pbkdf2_salt());
    const QByteArray k = platform::pbkdf2_sha256("x", a, 10);
    EXPECT_TRUE(platform::pbkdf2_keys_equal(k, platform::pbkdf2_sha256("x", a, 10)));
    // The iteration count is part of the derivation, so 10 and 11 rounds give different keys from
    // the same password and salt.
    EXPECT_FALSE(platform::pbkdf2_keys_equal(k, platform::pbkdf2_sha256("x", a, 11)));
    // A matching prefix is not enough; the lengths must agree too.
    EXPECT_FALSE(platform::pbkdf2_keys_equal(k, k.left(16)));
    EXPECT_FALSE(platform::pbkdf2_keys_equal({}, {}));  // nothing derived matches nothing
    // Zero iterations yield an empty key, which by the check above equals nothing, not even
    // another empty key.
    EXPECT_TRUE(platform::pbkdf2_sha256("x", a, 0).isEmpty());
}

}  // namespace
