#pragma once
// How a Cursor conversation's recorded state reads as an agent phase.
#include "core/agents/CodexAgentPhase.h"

#include <QString>

#include <optional>

namespace tallix::CursorComposerState {

// Waiting on the user outranks generating, which outranks the status; the status is
// matched without regard to case, and one not known reads idle.
CodexAgentPhase phase(const std::optional<QString>& status, qint64 generatingCount,
                      bool hasBlockingPendingActions);

} // namespace tallix::CursorComposerState
