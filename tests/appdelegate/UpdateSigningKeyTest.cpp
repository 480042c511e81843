// The update-signing key the build carries: a key, or none.
#include "app/UpdateSigningKey.h"
#include "app/MissingCodexProvider.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace tallix::test {
namespace {

TEST(UpdateSigningKeyTest, OnlyABase64Ed25519PublicKeyIsAKey) {
    ASSERT_GE(sodium_init(), 0);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    const QByteArray key(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
    const QString text = QString::fromLatin1(key.toBase64());
    ASSERT_EQ(text.size(), 44);
    EXPECT_EQ(UpdateSigningKey::decode(text), key);

    struct Case {
        const char* name;
        QString text;
    };
    const Case cases[] = {
        {"empty", QString()},
        {"short", text.left(43)},
        {"long", text + "A"},
        {"notBase64", QString(43, QChar('*')) + "="},
        {"urlAlphabet", QString(text).replace('+', '-').replace('/', '_').replace('=', '.')},
        // 32 bytes that are no point of the curve, and the neutral point (small order).
        {"notAPoint", QString::fromLatin1(QByteArray(32, '\xff').toBase64())},
        {"smallOrder", QString::fromLatin1(QByteArray::fromHex("01" + QByteArray(62, '0')).toBase64())},
        {"hexNotBase64", QString::fromLatin1(key.toHex()).left(44)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateSigningKey::decode(c.text), std::nullopt) << c.name;
    // This build sets none.
    EXPECT_EQ(UpdateSigningKey::builtIn(), std::nullopt);
}

TEST(MissingCodexProviderTest, EveryRefreshFailsAndNothingIsEverPushed) {
    MissingCodexProvider provider;
    const Awaited<AccountUsageResult> first = awaitOutcome(provider.refresh());
    EXPECT_TRUE(first.errorAs<MissingCodexError>());
    EXPECT_TRUE(awaitOutcome(provider.refresh()).errorAs<MissingCodexError>());
    EXPECT_TRUE(provider.updates()->isClosed());
    EXPECT_FALSE(awaitOutcome(provider.stop()).error);
}

} // namespace
} // namespace tallix::test
