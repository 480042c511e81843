#pragma once
// One moment of an agent session worth telling the paired phones about: it finished,
// failed or waits for permission. The event id is stable, so each moment is sent once.
#include "core/agents/CodexAgentTask.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tallix {

struct RelaySessionEventPayload {
    enum class Kind { finished, error, permissionNeeded };

    int schemaVersion = 1;
    QString eventID; // at most 256 characters
    Kind kind = Kind::finished;
    QString sessionTitle;  // at most 160 characters
    QString workspaceName; // at most 160 characters
    QDateTime occurredAt;

    // Nothing for an idle or thinking task. The id is "<tool>:<task>:<phase>:<seconds>",
    // the seconds since 1970 written as the shortest text that reads back as the same
    // number, always with a fraction ("1700000000.0", "1700000000.25").
    static std::optional<RelaySessionEventPayload> make(const CodexAgentTask& task);

    // "finished", "error", "permission_needed".
    static QString rawValue(Kind kind);

    QJsonObject toJson() const;

    friend bool operator==(const RelaySessionEventPayload&, const RelaySessionEventPayload&) = default;
};

} // namespace tallix
