#include "core/agents/CodexAgentSessionDecoder.h"

#include "core/agents/AgentActivityFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <algorithm>

namespace tallix::CodexAgentSessionDecoder {

namespace {

constexpr qint64 kCompleteFadesAfterMs = 3600 * 1000;

std::optional<CodexAgentPhase> lifecyclePhase(QByteArrayView line) {
    // Qt reads the bytes in place; nothing is copied for lines that are skipped.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()));
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue payloadValue = document.object().value(QLatin1String("payload"));
    if (!payloadValue.isObject())
        return std::nullopt;
    const QJsonObject payload = payloadValue.toObject();
    const QJsonValue typeValue = payload.value(QLatin1String("type"));
    if (!typeValue.isString())
        return std::nullopt;
    const QString type = typeValue.toString();

    if (type == u"task_started" || type == u"user_message")
        return CodexAgentPhase::thinking;
    if (type == u"task_complete")
        return CodexAgentPhase::complete;
    if (type == u"request_user_input" || type == u"elicitation_request" || type == u"exec_approval_request" ||
        type == u"apply_patch_approval_request")
        return CodexAgentPhase::needsInput;
    if (type == u"error" || type == u"stream_error")
        return CodexAgentPhase::error;
    if (type == u"turn_aborted") {
        // Only the user's own interruption is not a failure.
        const QJsonValue reason = payload.value(QLatin1String("reason"));
        return reason.isString() && reason.toString() == u"interrupted" ? CodexAgentPhase::idle
                                                                        : CodexAgentPhase::error;
    }
    if (type == u"custom_tool_call") {
        const QJsonValue name = payload.value(QLatin1String("name"));
        if (name.isString() && name.toString().contains(u"request_user_input"))
            return CodexAgentPhase::needsInput;
    }
    return std::nullopt;
}

} // namespace

std::optional<CodexAgentPhase> latestLifecyclePhase(QByteArrayView bytes, bool startsMidLine) {
    const QList<QByteArrayView> pieces = AgentActivityFiles::lineViews(bytes, startsMidLine);
    // The last event wins, so the search runs from the end and stops at the first one.
    for (auto piece = pieces.crbegin(); piece != pieces.crend(); ++piece) {
        if (const auto phase = lifecyclePhase(*piece))
            return phase;
    }
    return std::nullopt;
}

std::optional<CodexAgentPhase> tailPhase(const OutsideFileHandle& file) {
    const qint64 size = file.status().size;
    const qint64 begin = std::max<qint64>(size - windowBytes, 0);
    const std::optional<QByteArray> tail = file.read(begin, size - begin);
    if (!tail)
        return std::nullopt;
    return latestLifecyclePhase(*tail, size > windowBytes);
}

std::optional<CodexAgentPhase> searchBackwards(const OutsideFileHandle& file) {
    // The size at open bounds every read, however much the file grows meanwhile.
    const qint64 size = file.status().size;
    qint64 end = size;
    while (end > 0) {
        const qint64 begin = std::max<qint64>(end - windowBytes, 0);
        const std::optional<QByteArray> window = file.read(begin, std::min(end + overlapBytes, size) - begin);
        if (!window)
            return std::nullopt;
        if (const auto found = latestLifecyclePhase(*window, end > windowBytes))
            return found;
        end = begin;
    }
    return std::nullopt;
}

CodexAgentPhase applyingAge(CodexAgentPhase phase, const QDateTime& updatedAt, const QDateTime& now) {
    if (phase == CodexAgentPhase::complete && updatedAt.msecsTo(now) > kCompleteFadesAfterMs)
        return CodexAgentPhase::idle;
    return phase;
}

CodexAgentPhase phase(const QString& path, const QDateTime& updatedAt, const QDateTime& now) {
    const std::optional<OutsideFileHandle> file = OutsideFileHandle::open(path);
    if (!file)
        return CodexAgentPhase::idle;
    return applyingAge(searchBackwards(*file).value_or(CodexAgentPhase::idle), updatedAt, now);
}

} // namespace tallix::CodexAgentSessionDecoder
