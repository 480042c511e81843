#pragma once
// Stands in for the Codex agent source when no Codex program is found: no tasks, ever.
#include "core/agents/CodexAgentProviding.h"

namespace tallix {

class MissingCodexAgentProvider final : public CodexAgentProviding {
  public:
    QCoro::Task<QList<CodexAgentTask>> refresh() override;
    QCoro::Task<void> stop() override;
};

} // namespace tallix
