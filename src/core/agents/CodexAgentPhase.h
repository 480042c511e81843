#pragma once
// The phase of one agent session, or of all sessions of a tool. The raw values are a wire
// format (the relay sends them) and must not change. Declaration order is not urgency.
#include <QHashFunctions>
#include <QString>
#include <optional>

namespace tallix {

enum class CodexAgentPhase { idle, thinking, complete, needsInput, error };

// "idle", "thinking", "complete", "needsInput", "error".
QString rawValue(CodexAgentPhase phase);

// Exactly the five raw values, case-sensitive; anything else gives nullopt.
std::optional<CodexAgentPhase> codexAgentPhaseFromRawValue(const QString& raw);

inline size_t qHash(CodexAgentPhase phase, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(phase), seed);
}

} // namespace tallix
