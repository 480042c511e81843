#include "app/UpdateSigningKey.h"

#include <sodium.h>

namespace tallix::UpdateSigningKey {

std::optional<QByteArray> decode(const QString& text) {
    if (text.size() != 44)
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto_sign_ed25519_PUBLICKEYBYTES)
        return std::nullopt;
    if (sodium_init() < 0)
        return std::nullopt;
    if (!crypto_core_ed25519_is_valid_point(
            reinterpret_cast<const unsigned char*>(decoded.decoded.constData())))
        return std::nullopt;
    return decoded.decoded;
}

std::optional<QByteArray> builtIn() {
    return decode(QStringLiteral(TALLIX_UPDATE_SIGNING_KEY));
}

} // namespace tallix::UpdateSigningKey
