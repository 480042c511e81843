#include "core/tools/JSONWebToken.h"

#include <QStringList>

namespace tallix::JSONWebToken {

std::optional<JSONValue> payload(const QString& token) {
    const QStringList parts = token.split(u'.', Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    QByteArray claims = parts.at(1).toUtf8();
    claims.replace('-', '+').replace('_', '/');
    while (claims.size() % 4 != 0)
        claims.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(claims, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return JSONValue::parse(*decoded);
}

} // namespace tallix::JSONWebToken
