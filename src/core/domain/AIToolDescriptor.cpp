#include "core/domain/AIToolDescriptor.h"

#include "core/domain/QuotaSnapshot.h"

namespace tallix {

const QList<AIToolDescriptor>& AIToolDescriptor::all() {
    static const QList<AIToolDescriptor> table = {
        {AIToolID::chatGPT(),
         QStringLiteral("ChatGPT"),
         QStringLiteral("sparkles"),
         {QStringLiteral("com.openai.codex"), QStringLiteral("com.openai.chat")},
         QUrl(QStringLiteral("https://chatgpt.com/"))},
        {AIToolID::claude(),
         QStringLiteral("Claude"),
         QStringLiteral("brain.head.profile"),
         {QStringLiteral("com.anthropic.claudefordesktop")},
         QUrl(QStringLiteral("https://claude.ai/"))},
        {AIToolID::gemini(),
         QStringLiteral("Gemini"),
         QStringLiteral("diamond.fill"),
         {QStringLiteral("com.google.Gemini")},
         QUrl(QStringLiteral("https://gemini.google.com/"))},
        {AIToolID::cursor(),
         QStringLiteral("Cursor"),
         QStringLiteral("cursorarrow.rays"),
         {QStringLiteral("com.todesktop.230313mzl4w4u92")},
         QUrl(QStringLiteral("https://cursor.com/"))},
        {AIToolID::grok(),
         QStringLiteral("Grok Build"),
         QStringLiteral("line.diagonal"),
         {QStringLiteral("ai.x.grok")},
         QUrl(QStringLiteral("https://grok.com/"))},
    };
    return table;
}

AIToolDescriptor AIToolDescriptor::descriptor(const AIToolID& id) {
    for (const AIToolDescriptor& row : all()) {
        if (row.id == id)
            return row;
    }
    return AIToolDescriptor{id, id.rawValue, QStringLiteral("cpu"), {}, std::nullopt};
}

AIToolDescriptor AIToolDescriptor::descriptor(const QuotaSnapshot& snapshot) {
    AIToolDescriptor row = descriptor(snapshot.toolID);
    if (snapshot.toolName)
        row.name = *snapshot.toolName;
    if (snapshot.toolSystemImage)
        row.systemImage = *snapshot.toolSystemImage;
    // A remote tool's page comes through the relay: only a web address may reach the browser.
    if (snapshot.toolWebURL && isWebAddress(*snapshot.toolWebURL))
        row.webURL = *snapshot.toolWebURL;
    return row;
}

bool AIToolDescriptor::isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty();
}

} // namespace tallix
