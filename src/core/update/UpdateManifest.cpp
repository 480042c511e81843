#include "core/update/UpdateManifest.h"

#include "core/json/JSONWholeNumber.h"
#include "core/update/UpdateError.h"
#include "core/update/UpdateText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <sodium.h>

namespace tallix {

namespace {

bool isVersionCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'-' || c == u'_';
}

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

bool isBase64Character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard base64 with its padding and nothing else: no white space, no line breaks, no
// URL-safe letters. Qt's own decoder is more forgiving.
std::optional<QByteArray> strictBase64(const QString& text) {
    if (text.isEmpty() || text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    if (QString::fromLatin1(ascii) != text)
        return std::nullopt;
    qsizetype padding = 0;
    while (padding < 2 && ascii.endsWith(QByteArray(padding + 1, '=')))
        ++padding;
    for (qsizetype i = 0; i < ascii.size() - padding; ++i)
        if (!isBase64Character(ascii[i]))
            return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

std::optional<UpdateManifest> UpdateManifest::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue version = object.value(QStringLiteral("version"));
    const std::optional<qint64> build = jsonWholeNumber(object.value(QStringLiteral("build")));
    const QJsonValue minimum = object.value(QStringLiteral("minimumSystemVersion"));
    const QJsonValue download = object.value(QStringLiteral("downloadURL"));
    const QJsonValue sha256 = object.value(QStringLiteral("sha256"));
    if (!version.isString() || !build || !minimum.isString() || !download.isString() || !sha256.isString())
        return std::nullopt;
    const QUrl downloadURL(download.toString(), QUrl::StrictMode);
    if (download.toString().isEmpty() || !downloadURL.isValid())
        return std::nullopt;

    UpdateManifest manifest{version.toString(), *build,       minimum.toString(), downloadURL,
                            sha256.toString(),  std::nullopt, std::nullopt};
    const QJsonValue notes = object.value(QStringLiteral("releaseNotes"));
    if (!notes.isUndefined() && !notes.isNull()) {
        if (!notes.isObject())
            return std::nullopt;
        manifest.releaseNotes = ReleaseNotes::fromJSON(notes.toObject());
        if (!manifest.releaseNotes)
            return std::nullopt;
    }
    const QJsonValue signature = object.value(QStringLiteral("signature"));
    if (!signature.isUndefined() && !signature.isNull()) {
        if (!signature.isString())
            return std::nullopt;
        manifest.signature = signature.toString();
    }
    return manifest;
}

QByteArray UpdateManifest::encode() const {
    QJsonObject object{{QStringLiteral("version"), version},
                       {QStringLiteral("build"), double(build)},
                       {QStringLiteral("minimumSystemVersion"), minimumSystemVersion},
                       {QStringLiteral("downloadURL"), downloadURL.toString(QUrl::FullyEncoded)},
                       {QStringLiteral("sha256"), sha256}};
    if (releaseNotes)
        object.insert(QStringLiteral("releaseNotes"), releaseNotes->toJSON());
    if (signature)
        object.insert(QStringLiteral("signature"), *signature);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void UpdateManifest::validate() const {
    const auto fail = [] { throw UpdateError(UpdateError::Case::invalidManifest); };
    if (build < 1)
        fail();
    // Every allowed character is ASCII, so UTF-16 units and characters count alike.
    if (version.isEmpty() || version.size() > 40 ||
        !std::all_of(version.begin(), version.end(), [](QChar c) { return isVersionCharacter(c.unicode()); }))
        fail();
    if (downloadURL.scheme().toLower() != QStringLiteral("https"))
        fail();
    const QString digest = sha256.toLower();
    if (digest.size() != 64 ||
        !std::all_of(digest.begin(), digest.end(), [](QChar c) { return isHexDigit(c.unicode()); }))
        fail();
    if (releaseNotes)
        releaseNotes->validate();
}

QByteArray UpdateManifest::signedPayload() const {
    return QByteArrayLiteral("tallix-update-v2\n") + version.toUtf8() + '\n' + QByteArray::number(build) +
           '\n' + sha256.toLower().toUtf8() + '\n';
}

void UpdateManifest::verifySignature(const QByteArray& publicKey) const {
    const auto reject = [] { throw UpdateError(UpdateError::Case::unsignedManifest); };
    if (!signature)
        reject();
    const std::optional<QByteArray> bytes = strictBase64(*signature);
    if (!bytes || bytes->size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES ||
        sodium_init() < 0)
        reject();
    const QByteArray payload = signedPayload();
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(bytes->constData()),
                                    reinterpret_cast<const unsigned char*>(payload.constData()),
                                    static_cast<unsigned long long>(payload.size()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) != 0)
        reject();
}

std::optional<UpdateManifest> UpdateManifest::newest(const QList<UpdateManifest>& manifests) {
    std::optional<UpdateManifest> best;
    for (const UpdateManifest& manifest : manifests)
        if (!best || manifest.build > best->build)
            best = manifest;
    return best;
}

std::optional<std::array<qint64, 3>> UpdateManifest::parseSystemVersion(const QString& text) {
    const QList<QStringView> pieces = QStringView(text).split(u'.', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    std::array<qint64, 3> version{0, 0, 0};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const std::optional<qint64> number = UpdateText::wholeNumber(pieces[i]);
        if (!number)
            return std::nullopt;
        if (i < 3)
            version[size_t(i)] = *number;
    }
    return version;
}

bool UpdateManifest::runsOn(const std::array<qint64, 3>& running) const {
    const std::optional<std::array<qint64, 3>> minimum = parseSystemVersion(minimumSystemVersion);
    return !minimum || !(running < *minimum);
}

} // namespace tallix
