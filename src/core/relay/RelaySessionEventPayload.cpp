#include "core/relay/RelaySessionEventPayload.h"

#include "core/domain/AIToolDescriptor.h"
#include "core/relay/RelayDate.h"
#include "core/relay/RelayText.h"

#include <charconv>
#include <cmath>

namespace tallix {

namespace {

constexpr qsizetype kEventIDLength = 256;
constexpr qsizetype kNameLength = 160;

// Shortest round-trip digits in positional form, with ".0" added to a whole number.
QString secondsText(const QDateTime& date) {
    const double seconds = double(date.toMSecsSinceEpoch()) / 1000.0;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ec == std::errc() ? result.ptr - buffer : 0);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

QString RelaySessionEventPayload::rawValue(Kind kind) {
    switch (kind) {
    case Kind::finished:
        return QStringLiteral("finished");
    case Kind::error:
        return QStringLiteral("error");
    case Kind::permissionNeeded:
        return QStringLiteral("permission_needed");
    }
    return QStringLiteral("finished");
}

std::optional<RelaySessionEventPayload> RelaySessionEventPayload::make(const CodexAgentTask& task) {
    RelaySessionEventPayload payload;
    switch (task.phase) {
    case CodexAgentPhase::complete:
        payload.kind = Kind::finished;
        break;
    case CodexAgentPhase::needsInput:
        payload.kind = Kind::permissionNeeded;
        break;
    case CodexAgentPhase::error:
        payload.kind = Kind::error;
        break;
    case CodexAgentPhase::idle:
    case CodexAgentPhase::thinking:
        return std::nullopt;
    }
    const QString id = task.toolID.rawValue + QLatin1Char(':') + task.id + QLatin1Char(':') +
                       tallix::rawValue(task.phase) + QLatin1Char(':') + secondsText(task.updatedAt);
    payload.eventID = RelayText::prefix(id, kEventIDLength);

    QString title = task.title.trimmed();
    if (title.isEmpty())
        title = AIToolDescriptor::descriptor(task.toolID).name + QStringLiteral(" session");
    payload.sessionTitle = RelayText::prefix(title, kNameLength);

    QString workspace = task.workspaceName.trimmed();
    if (workspace.isEmpty())
        workspace = QStringLiteral("Computer workspace");
    payload.workspaceName = RelayText::prefix(workspace, kNameLength);

    payload.occurredAt = task.updatedAt;
    return payload;
}

QJsonObject RelaySessionEventPayload::toJson() const {
    return QJsonObject{{QStringLiteral("schemaVersion"), schemaVersion},
                       {QStringLiteral("eventID"), eventID},
                       {QStringLiteral("kind"), rawValue(kind)},
                       {QStringLiteral("sessionTitle"), sessionTitle},
                       {QStringLiteral("workspaceName"), workspaceName},
                       {QStringLiteral("occurredAt"), RelayDate::format(occurredAt)}};
}

} // namespace tallix
