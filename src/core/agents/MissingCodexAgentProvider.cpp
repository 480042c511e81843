#include "core/agents/MissingCodexAgentProvider.h"

namespace tallix {

QCoro::Task<QList<CodexAgentTask>> MissingCodexAgentProvider::refresh() {
    co_return QList<CodexAgentTask>{};
}

QCoro::Task<void> MissingCodexAgentProvider::stop() {
    co_return;
}

} // namespace tallix
