#pragma once
// The interface of every agent source.
#include "core/agents/CodexAgentTask.h"

#include <QList>
#include <qcoro/qcorotask.h>

namespace tallix {

class CodexAgentProviding {
  public:
    virtual ~CodexAgentProviding() = default;

    // The provider's complete current list; a task left out is gone. Throws (an AppError)
    // when the source could not be read this time, and the caller keeps its previous list.
    virtual QCoro::Task<QList<CodexAgentTask>> refresh() = 0;

    // Releases what the provider holds open; called once, at quit.
    virtual QCoro::Task<void> stop() = 0;
};

} // namespace tallix
