#pragma once
// A tool's aggregate agent phase, uploaded beside its limits, with when it was recorded.
#include "core/agents/CodexAgentPhase.h"

#include <QDateTime>
#include <QJsonObject>

#include <optional>

namespace tallix {

struct RelaySessionStatusPayload {
    CodexAgentPhase phase = CodexAgentPhase::idle;
    QDateTime updatedAt;

    QJsonObject toJson() const;
    static std::optional<RelaySessionStatusPayload> fromJson(const QJsonObject& object);

    friend bool operator==(const RelaySessionStatusPayload&, const RelaySessionStatusPayload&) = default;
};

} // namespace tallix
