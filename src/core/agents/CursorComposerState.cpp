#include "core/agents/CursorComposerState.h"

namespace tallix::CursorComposerState {

CodexAgentPhase phase(const std::optional<QString>& status, qint64 generatingCount,
                      bool hasBlockingPendingActions) {
    if (hasBlockingPendingActions)
        return CodexAgentPhase::needsInput;
    if (generatingCount > 0)
        return CodexAgentPhase::thinking;
    if (!status)
        return CodexAgentPhase::idle;
    const QString s = status->toLower();
    if (s == u"generating" || s == u"running" || s == u"streaming" || s == u"pending" || s == u"queued" ||
        s == u"submitted")
        return CodexAgentPhase::thinking;
    if (s == u"completed" || s == u"done" || s == u"finished")
        return CodexAgentPhase::complete;
    if (s == u"error" || s == u"failed" || s == u"errored")
        return CodexAgentPhase::error;
    return CodexAgentPhase::idle;
}

} // namespace tallix::CursorComposerState
