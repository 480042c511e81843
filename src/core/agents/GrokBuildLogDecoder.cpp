#include "core/agents/GrokBuildLogDecoder.h"

#include "core/agents/AgentActivityFiles.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace tallix::GrokBuildLogDecoder {

namespace {

std::optional<QString> text(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A whole number that names a process this program can track; anything else names none.
std::optional<std::int32_t> processID(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number ||
        number < double(std::numeric_limits<std::int32_t>::min()) ||
        number > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return std::int32_t(number);
}

} // namespace

std::optional<CodexAgentPhase> phase(const QString& event, const QJsonValue& context,
                                     const std::optional<QString>& level) {
    if (event == u"prompt received" || event == u"shell.handle_prompt.start" ||
        event == u"turn.first_activity" || event == u"shell.turn.inference_start")
        return CodexAgentPhase::thinking;
    if (event == u"turn.phase_transition") {
        // The turn's own move to idle says nothing the next turn.complete will not.
        if (context.isObject() && text(context.toObject(), QLatin1String("to")) == u"idle")
            return std::nullopt;
        return CodexAgentPhase::thinking;
    }
    if (event == u"turn.complete") {
        const QJsonValue cancelling =
            context.isObject() ? context.toObject().value(QLatin1String("was_cancelling")) : QJsonValue();
        return cancelling.isBool() && cancelling.toBool() ? CodexAgentPhase::idle : CodexAgentPhase::complete;
    }
    if (event == u"agent response complete")
        return CodexAgentPhase::complete;
    if (event == u"shell.turn.inference_failed")
        return CodexAgentPhase::error;
    if (level == u"error")
        return CodexAgentPhase::error;
    return std::nullopt;
}

Decoded decode(const QByteArray& bytes, bool startsMidLine) {
    Decoded decoded;
    // Ends apply once at the close, not to every session at every end line (quadratic in a
    // log of many sessions and ends): a session has ended when its process's last end line
    // follows the line that last set it.
    QHash<QString, qsizetype> setAt;
    QHash<std::int32_t, qsizetype> endedAt;
    qsizetype index = -1;
    for (const QByteArray& line : AgentActivityFiles::lines(bytes, startsMidLine)) {
        ++index;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject())
            continue;
        const QJsonObject object = document.object();
        const std::optional<QString> event = text(object, QLatin1String("msg"));
        const std::optional<std::int32_t> pid = processID(object.value(QLatin1String("pid")));
        if (!event || !pid)
            continue;
        const QDateTime time = AgentActivityFiles::timestamp(text(object, QLatin1String("ts")))
                                   .value_or(AgentActivityFiles::distantPast());

        if (event->startsWith(u"session_end")) {
            // Ends every session of the process seen so far, whatever its time.
            endedAt.insert(*pid, index);
            decoded.processEndTimes.insert(*pid, time);
            continue;
        }

        const std::optional<QString> session = text(object, QLatin1String("sid"));
        if (!session)
            continue;
        const std::optional<CodexAgentPhase> next =
            phase(*event, object.value(QLatin1String("ctx")), text(object, QLatin1String("lvl")));
        if (!next)
            continue;
        decoded.sessions.insert(*session, SessionState{*pid, *next, time});
        setAt.insert(*session, index);
    }
    for (auto it = decoded.sessions.begin(); it != decoded.sessions.end(); ++it) {
        const auto ended = endedAt.constFind(it->pid);
        if (ended != endedAt.constEnd() && *ended > setAt.value(it.key()))
            *it = SessionState{it->pid, CodexAgentPhase::idle, decoded.processEndTimes.value(it->pid)};
    }
    return decoded;
}

} // namespace tallix::GrokBuildLogDecoder
