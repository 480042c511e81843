#pragma once
// An attention state of one task that the user has seen: the phase and the task's
// activity time at that moment. Newer activity or another phase makes it lapse.
#include "core/agents/CodexAgentPhase.h"

#include <QDateTime>

namespace tallix {

struct CodexAgentAcknowledgement {
    CodexAgentPhase phase = CodexAgentPhase::idle;
    QDateTime updatedAt;

    friend bool operator==(const CodexAgentAcknowledgement&, const CodexAgentAcknowledgement&) = default;
};

} // namespace tallix
