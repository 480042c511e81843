#include "core/agents/ClaudeCodeSessionDecoder.h"

#include "core/agents/AgentActivityFiles.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallix::ClaudeCodeSessionDecoder {

namespace {

std::optional<QString> text(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QString> nonBlank(const std::optional<QString>& title) {
    if (!title)
        return std::nullopt;
    QString trimmed = title->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

const QSet<QString>& toolsThatWaitForInput() {
    static const QSet<QString> tools{QStringLiteral("AskUserQuestion"), QStringLiteral("ExitPlanMode")};
    return tools;
}

bool waitsForInput(const QJsonObject& record) {
    const QJsonValue message = record.value(QLatin1String("message"));
    if (!message.isObject())
        return false;
    const QJsonValue content = message.toObject().value(QLatin1String("content"));
    if (!content.isArray())
        return false;
    for (const QJsonValue& item : content.toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject use = item.toObject();
        const std::optional<QString> type = text(use, QLatin1String("type"));
        const std::optional<QString> name = text(use, QLatin1String("name"));
        if (type == u"tool_use" && name && toolsThatWaitForInput().contains(*name))
            return true;
    }
    return false;
}

Result decode(const QByteArray& bytes, bool startsMidLine) {
    Result result;
    std::optional<QString> customTitle;
    std::optional<QString> aiTitle;
    for (const QByteArray& line : AgentActivityFiles::lines(bytes, startsMidLine)) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            continue;
        const QJsonObject record = document.object();
        const std::optional<QString> type = text(record, QLatin1String("type"));
        if (!type)
            continue;

        if (const std::optional<QString> branch = text(record, QLatin1String("gitBranch"));
            branch && !branch->isEmpty()) {
            if (*branch == u"HEAD")
                result.branch.reset();
            else
                result.branch = *branch;
        }

        if (*type == u"user" || *type == u"queue-operation") {
            result.phase = CodexAgentPhase::thinking;
        } else if (*type == u"assistant") {
            const QJsonValue message = record.value(QLatin1String("message"));
            const std::optional<QString> stopReason =
                message.isObject() ? text(message.toObject(), QLatin1String("stop_reason")) : std::nullopt;
            if (stopReason == u"end_turn" || stopReason == u"stop_sequence" || stopReason == u"max_tokens")
                result.phase = CodexAgentPhase::complete;
            else
                result.phase =
                    waitsForInput(record) ? CodexAgentPhase::needsInput : CodexAgentPhase::thinking;
        } else if (*type == u"system") {
            if (text(record, QLatin1String("subtype")) == u"api_error")
                result.phase = CodexAgentPhase::error;
        } else if (*type == u"custom-title") {
            customTitle = text(record, QLatin1String("customTitle"));
        } else if (*type == u"ai-title") {
            aiTitle = text(record, QLatin1String("aiTitle"));
        }
    }
    result.title = nonBlank(customTitle);
    if (!result.title)
        result.title = nonBlank(aiTitle);
    return result;
}

} // namespace tallix::ClaudeCodeSessionDecoder
