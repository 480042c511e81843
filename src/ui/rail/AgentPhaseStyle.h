#pragma once
// How an agent phase shows in the rail: its title in texts and its light's colour.
#include "core/agents/CodexAgentPhase.h"

#include <QColor>
#include <QString>
#include <optional>

namespace tallix::AgentPhaseStyle {

// "Idle", "Thinking", "Complete", "Needs input", "Error".
QString title(CodexAgentPhase phase);

// The phase's colour; none for idle.
std::optional<QColor> statusColor(CodexAgentPhase phase);

} // namespace tallix::AgentPhaseStyle
