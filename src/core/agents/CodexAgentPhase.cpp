#include "core/agents/CodexAgentPhase.h"

namespace tallix {

QString rawValue(CodexAgentPhase phase) {
    switch (phase) {
    case CodexAgentPhase::idle:
        return QStringLiteral("idle");
    case CodexAgentPhase::thinking:
        return QStringLiteral("thinking");
    case CodexAgentPhase::complete:
        return QStringLiteral("complete");
    case CodexAgentPhase::needsInput:
        return QStringLiteral("needsInput");
    case CodexAgentPhase::error:
        return QStringLiteral("error");
    }
    return QStringLiteral("idle");
}

std::optional<CodexAgentPhase> codexAgentPhaseFromRawValue(const QString& raw) {
    for (auto phase : {CodexAgentPhase::idle, CodexAgentPhase::thinking, CodexAgentPhase::complete,
                       CodexAgentPhase::needsInput, CodexAgentPhase::error}) {
        if (raw == rawValue(phase))
            return phase;
    }
    return std::nullopt;
}

} // namespace tallix
