#pragma once
// The summary of one tool's tasks: the phase shown and the task that decided it.
#include "core/agents/CodexAgentTask.h"

#include <optional>

namespace tallix {

struct CodexAgentAggregate {
    CodexAgentPhase phase = CodexAgentPhase::idle;
    std::optional<CodexAgentTask> task; // absent when idle because no task is active

    friend bool operator==(const CodexAgentAggregate&, const CodexAgentAggregate&) = default;
};

} // namespace tallix
