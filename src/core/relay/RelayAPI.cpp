#include "core/relay/RelayAPI.h"

#include "core/relay/RelayReplies.h"
#include "core/relay/RelaySyncError.h"
#include "core/relay/RelayText.h"

namespace tallix::RelayAPI {

namespace {

constexpr qsizetype kLongestToken = 4096;

bool isDotsOnly(const QString& piece) {
    for (QChar c : piece) {
        if (c != QLatin1Char('.'))
            return false;
    }
    return !piece.isEmpty();
}

bool isAlphanumeric(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

QString encodedPiece(const QString& piece) {
    const bool dotsOnly = isDotsOnly(piece);
    QString out;
    // Code points: invalid UTF-16 becomes U+FFFD.
    for (const char32_t c : piece.toUcs4()) {
        const bool keep =
            isAlphanumeric(c) || (!dotsOnly && (c == U'-' || c == U'_' || c == U'.' || c == U'~'));
        const QString character = QString::fromUcs4(&c, 1);
        if (keep) {
            out += character;
            continue;
        }
        for (const char byte : character.toUtf8())
            out += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

const QStringList& genericMessages() {
    static const QStringList messages = {QStringLiteral("Relay request failed."),
                                         QStringLiteral("The relay request failed.")};
    return messages;
}

} // namespace

QString encodedPath(const QString& path) {
    QStringList pieces;
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        pieces.append(encodedPiece(piece));
    return pieces.join(QLatin1Char('/'));
}

bool isUsableToken(const QString& token) {
    if (token.isEmpty() || token.size() > kLongestToken)
        return false;
    for (QChar c : token) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

bool isUsablePathID(const QString& id) {
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && !isDotsOnly(id);
}

const QString& checkedPathID(const QString& id) {
    if (!isUsablePathID(id))
        throw RelaySyncError::requestFailed();
    return id;
}

QUrl url(const QUrl& base, const QString& path) {
    // Kept encoded: the letters and marks left as they are become UTF-8 escapes here.
    QByteArray encoded = base.toEncoded();
    if (!encoded.endsWith('/'))
        encoded += '/';
    for (const char byte : encodedPath(path).toUtf8()) {
        if (uchar(byte) < 0x80)
            encoded += byte;
        else
            encoded += '%' + QByteArray::number(uchar(byte), 16).toUpper();
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

RelayHTTPRequest authorizedURLRequest(const QUrl& base, const RelayMacCredentialStore& credentials,
                                      const QByteArray& method, const QString& path) {
    const QString token = credentials.requestToken();
    if (!isUsableToken(token))
        throw RelaySyncError::requestFailed();
    RelayHTTPRequest request;
    request.url = url(base, path);
    request.method = method;
    request.headers.append({QByteArrayLiteral("Authorization"), "Bearer " + token.toLatin1()});
    request.timeout = authorizedTimeout;
    return request;
}

void validateResponse(const RelayHTTPReply& reply, const QString& secret) {
    if (reply.isHTTP && reply.status >= 200 && reply.status <= 299)
        return;
    const std::optional<ErrorResponse> body = RelayReplies::errorBody(reply.body);
    if (reply.isHTTP && reply.status == 404 && reply.mimeType == QLatin1String("application/json") && body &&
        body->code == QStringLiteral("channel_not_found"))
        throw RelaySyncError::channelMissing();
    const QString fallback = RelaySyncError::fallbackMessage();
    QString message = RelayText::sanitizedServerMessage(
        body ? std::optional<QString>(body->error) : std::nullopt, fallback);
    const bool repeatsSecret =
        !secret.isEmpty() && body && (body->error.contains(secret) || message.contains(secret));
    if (genericMessages().contains(message) || repeatsSecret)
        message = fallback;
    throw RelaySyncError::server(message);
}

} // namespace tallix::RelayAPI
