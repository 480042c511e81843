#include "core/usage/RemoteToolSetupPrompt.h"

#include "core/system/RelayHost.h"

#include <QStringList>

namespace tallix::RemoteToolSetupPrompt {

namespace {

// Names no real product: the remote tool replaces it with its own page.
const QString exampleWebsite = QStringLiteral("https://example.com/my-ai-tool");

} // namespace

QString claimURL() {
    return RelayHost::origin().toString() + QStringLiteral("/project/tallix/api/v1/tool-pairings/claim");
}

bool isValidPairingCode(const QString& pairingCode) {
    if (pairingCode.isEmpty() || pairingCode.size() > 64)
        return false;
    for (QChar c : pairingCode) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<QString> text(const QString& pairingCode) {
    // The code is inserted verbatim into JSON and into instructions for an AI tool; a code
    // that needs escaping is not one the relay issues.
    if (!isValidPairingCode(pairingCode))
        return std::nullopt;
    const QStringList lines = {
        QStringLiteral("Connect this AI tool to Tallix using one-time pairing code ") + pairingCode +
            QStringLiteral("."),
        QString(),
        QStringLiteral(
            "1. Use only official documentation, APIs, or documented local commands. Confirm that this "
            "account exposes machine-readable current remaining limits and reset times. Never guess, "
            "estimate, scrape a web UI, read browser cookies, or use undocumented private APIs."),
        QStringLiteral("2. Claim the code once by POSTing JSON to ") + claimURL() + QStringLiteral(":"),
        QString(),
        QStringLiteral("   {\"code\":\"") + pairingCode +
            QStringLiteral("\",\"toolName\":\"My AI Tool\",\"symbolName\":\"cpu\",\"websiteURL\":\"") +
            exampleWebsite + QStringLiteral("\"}"),
        QString(),
        QStringLiteral(
            "3. The response contains an uploadURL and a revocable writeToken. Store the token in the "
            "system credential store; do not print it in chat, logs, source code, or shell history."),
        QStringLiteral(
            "4. Upload normalized limits to uploadURL with `Authorization: Bearer <writeToken>` and this "
            "JSON shape:"),
        QString(),
        QStringLiteral(
            "   {\"schemaVersion\":1,\"generatedAt\":\"2026-07-19T12:00:00Z\",\"limits\":[{\"id\":\"weekly\","
            "\"name\":\"Weekly\",\"planType\":\"Pro\",\"primary\":{\"remainingPercent\":42,\"resetAt\":"
            "\"2026-07-20T12:00:00Z\",\"windowDurationMinutes\":10080},\"secondary\":null}]}"),
        QString(),
        QStringLiteral(
            "5. Send only display metadata, normalized remaining percentages, reset times, and window "
            "durations. Keep provider credentials and raw account data on this machine. Refresh the upload "
            "when the official source changes."),
        QStringLiteral(
            "6. If this account cannot expose the data through a supported official method, do not claim "
            "the code; say it cannot be connected safely."),
    };
    return lines.join(QLatin1Char('\n'));
}

} // namespace tallix::RemoteToolSetupPrompt
