#include "ui/rail/AgentPhaseStyle.h"
#include "ui/drawing/SystemColors.h"

namespace tallix::AgentPhaseStyle {

QString title(CodexAgentPhase phase) {
    switch (phase) {
    case CodexAgentPhase::idle:
        return QStringLiteral("Idle");
    case CodexAgentPhase::thinking:
        return QStringLiteral("Thinking");
    case CodexAgentPhase::complete:
        return QStringLiteral("Complete");
    case CodexAgentPhase::needsInput:
        return QStringLiteral("Needs input");
    case CodexAgentPhase::error:
        return QStringLiteral("Error");
    }
    return QStringLiteral("Idle");
}

std::optional<QColor> statusColor(CodexAgentPhase phase) {
    switch (phase) {
    case CodexAgentPhase::idle:
        return std::nullopt;
    case CodexAgentPhase::thinking:
        return SystemColors::rgb(0.18, 0.52, 1.0);
    case CodexAgentPhase::complete:
        return SystemColors::rgb(0.18, 0.88, 0.45);
    case CodexAgentPhase::needsInput:
        return SystemColors::rgb(1.0, 0.68, 0.12);
    case CodexAgentPhase::error:
        return SystemColors::rgb(1.0, 0.2, 0.47);
    }
    return std::nullopt;
}

} // namespace tallix::AgentPhaseStyle
