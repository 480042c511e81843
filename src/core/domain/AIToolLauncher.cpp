#include "core/domain/AIToolLauncher.h"

namespace tallix {

QUrl AIToolLauncher::codexWebsiteURL() {
    static const QUrl url(QStringLiteral("https://chatgpt.com/codex"));
    return url;
}

std::optional<ApplicationLocation> AIToolLauncher::applicationURL(const AIToolDescriptor& descriptor) const {
    for (const QString& bundleIdentifier : descriptor.bundleIdentifiers) {
        if (auto location = findApplication(bundleIdentifier))
            return location;
    }
    return std::nullopt;
}

void AIToolLauncher::open(const AIToolDescriptor& descriptor) const {
    if (auto location = applicationURL(descriptor)) {
        launchApplication(*location);
        return;
    }
    if (descriptor.webURL && AIToolDescriptor::isWebAddress(*descriptor.webURL))
        openURL(*descriptor.webURL);
}

void AIToolLauncher::openCodex() const {
    if (auto location = findApplication(QStringLiteral("com.openai.codex"))) {
        launchApplication(*location);
        return;
    }
    openURL(codexWebsiteURL());
}

std::optional<QUrl> AIToolLauncher::codexTaskURL(const QString& id) {
    if (id.isEmpty())
        return std::nullopt;
    // The characters a URL path allows, without "/", so an id cannot add path segments.
    const QByteArray encoded = QUrl::toPercentEncoding(id, QByteArrayLiteral("!$&'()*+,;=:@"));
    const QUrl url(QStringLiteral("codex://threads/") + QString::fromLatin1(encoded), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void AIToolLauncher::openCodexTask(const QString& id) const {
    if (auto url = codexTaskURL(id))
        openURL(*url);
}

} // namespace tallix
