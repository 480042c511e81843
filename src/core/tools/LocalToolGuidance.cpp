#include "core/tools/LocalToolGuidance.h"

namespace tallix {

namespace {
const QString apiKeyText = QStringLiteral(
    "Claude Code uses an API key. Tallix checks the Claude app session automatically for plan limits.");
} // namespace

const QList<LocalToolGuidance>& LocalToolGuidance::supported() {
    static const QList<LocalToolGuidance> rows = {
        {AIToolID::chatGPT(), QStringLiteral("Codex sign-in on this computer"),
         QStringLiteral("Open the ChatGPT or Codex app and sign in."),
         QStringLiteral("Open the ChatGPT or Codex app and sign in again.")},
        {AIToolID::claude(), QStringLiteral("Claude Code on this computer"),
         QStringLiteral("No Claude session found on this computer. Tallix checks automatically."),
         QStringLiteral("Waiting for Claude usage. Tallix retries automatically.")},
        {AIToolID::cursor(), QStringLiteral("Cursor sign-in on this computer"),
         QStringLiteral("Open Cursor and sign in."),
         QStringLiteral("Sign-in expired. Open Cursor and sign in again.")},
        {AIToolID::grok(), QStringLiteral("Grok Build sign-in on this computer"),
         QStringLiteral("Run `grok login` in a terminal."),
         QStringLiteral("Sign-in expired. Run `grok login` in a terminal to sign in again.")},
    };
    return rows;
}

std::optional<LocalToolGuidance> LocalToolGuidance::forTool(const AIToolID& id) {
    for (const LocalToolGuidance& row : supported())
        if (row.id == id)
            return row;
    return std::nullopt;
}

LocalToolGuidance::Presentation LocalToolGuidance::presentation(const LocalToolStatus& status) const {
    using C = LocalToolStatus::Case;
    const bool isClaude = id == AIToolID::claude();
    switch (status.statusCase()) {
    case C::unknown:
        return {QStringLiteral("Checking…"), false};
    case C::apiKeyOnly:
        return {apiKeyText, false};
    case C::connected:
        return {QStringLiteral("Connected · ") + source, false};
    case C::connectedThroughClaudeApp:
        return {QStringLiteral("Connected · Claude app on this computer. Reset times unavailable."), false};
    case C::connectedThroughClaudeAppCache:
        return {QStringLiteral("Connected · Claude app cache on this computer"), false};
    case C::connectedThroughClaudeBridge:
        return {QStringLiteral("Connected · Refreshing automatically through Claude"), false};
    case C::waitingForClaudeUsage:
        return {QStringLiteral("Waiting for Claude usage. Tallix checks automatically."), false};
    case C::notInstalled:
        return {QStringLiteral("Not installed."), false};
    case C::signedOut:
        return {isClaude ? signInHint : QStringLiteral("Not connected. ") + signInHint, false};
    case C::credentialExpired:
        return {expiredHint, true};
    case C::apiKeyHelperSignInExpired:
        return {apiKeyText, true};
    case C::missingScope:
        return {isClaude ? QStringLiteral("Waiting for Claude usage. Tallix retries automatically.")
                         : QStringLiteral("This sign-in cannot read limits. Sign out and sign in again."),
                true};
    case C::rateLimited:
        return {QStringLiteral("The provider is rate limiting usage checks. Tallix will retry later."), true};
    case C::keychainAccessDenied:
        return {
            QStringLiteral("Linux blocked reading local Claude credentials. Tallix retries automatically."),
            true};
    case C::failed:
        return {status.failureText(), true};
    }
    return {};
}

} // namespace tallix
