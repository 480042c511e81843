#include "core/grok/GrokBuildAuthFile.h"

#include "core/async/RunOnPool.h"
#include "core/files/OutsideFile.h"
#include "core/system/AppPaths.h"
#include "core/tools/LocalToolDates.h"
#include "core/tools/LocalToolUsageError.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tallix {

namespace {

std::optional<GrokCredential> credential(const JSONValue& entry) {
    const JSONValue* key = entry.member(QStringLiteral("key"));
    const QString* token = key ? key->asString() : nullptr;
    if (!token)
        return std::nullopt;
    GrokCredential result;
    result.token = token->trimmed();
    if (result.token.isEmpty())
        return std::nullopt;
    if (const JSONValue* email = entry.member(QStringLiteral("email"))) {
        if (const QString* text = email->asString(); text && !text->isEmpty())
            result.email = *text;
    }
    result.expiresAt = LocalToolDates::parseFlexible(entry.member(QStringLiteral("expires_at")));
    return result;
}

// Why a bounded read gave nothing: too large for us, or not readable at all.
[[noreturn]] void failRead(const QString& path) {
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size > GrokBuildAuthFile::maximumBytes)
        throw LocalToolUsageError(LocalToolUsageError::Case::invalidResponse);
    throw GrokAuthFileReadError(path);
}

} // namespace

QString GrokAuthFileReadError::message() const {
    return QStringLiteral("Couldn't read %1.").arg(m_path);
}

GrokBuildAuthFile::GrokBuildAuthFile(const QString& homeDirectory, const QProcessEnvironment& environment) {
    const QString grokHome = environment.value(QStringLiteral("GROK_HOME"));
    const QString folder = grokHome.isEmpty() ? homeDirectory + QStringLiteral("/.grok") : grokHome;
    m_filePath = folder + QStringLiteral("/auth.json");
}

GrokBuildAuthFile GrokBuildAuthFile::forCurrentUser() {
    return GrokBuildAuthFile(AppPaths::homeDirectory(), QProcessEnvironment::systemEnvironment());
}

QCoro::Task<QList<GrokCredential>> GrokBuildAuthFile::load() const {
    co_return co_await runOnPool([file = *this] { return file.readCredentials(); });
}

QList<GrokCredential> GrokBuildAuthFile::readCredentials() const {
    if (!QFileInfo::exists(m_filePath))
        return {};
    // Grok may keep the file behind a link; a FIFO or device is refused without blocking.
    const auto bytes = OutsideFile::read(m_filePath, maximumBytes, OutsideFile::Links::follow);
    if (!bytes)
        failRead(m_filePath);
    const auto value = JSONValue::parse(*bytes);
    if (!value)
        throw LocalToolUsageError(LocalToolUsageError::Case::invalidResponse);
    return credentials(*value);
}

QList<GrokCredential> GrokBuildAuthFile::credentials(const JSONValue& value) {
    const JSONValue::Object* entries = value.asObject();
    if (!entries)
        return {};
    QList<GrokCredential> issuerFirst;
    QList<GrokCredential> others;
    // std::map walks its names in ascending order.
    for (const auto& [name, entry] : *entries) {
        if (!entry.asObject())
            continue;
        const auto found = credential(entry);
        if (!found)
            continue;
        (name.contains(QLatin1StringView(issuerHost)) ? issuerFirst : others).append(*found);
    }
    return issuerFirst + others;
}

} // namespace tallix
