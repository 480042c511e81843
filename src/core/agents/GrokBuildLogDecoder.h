#pragma once
// Reads Grok Build session states from the end of its unified log, a JSON Lines file
// every running Grok Build process appends events to. No I/O.
#include "core/agents/CodexAgentPhase.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

namespace tallix::GrokBuildLogDecoder {

struct SessionState {
    std::int32_t pid = 0; // the Grok Build process running the session
    CodexAgentPhase phase = CodexAgentPhase::idle;
    QDateTime updatedAt; // of the line that last set the state

    friend bool operator==(const SessionState&, const SessionState&) = default;
};

struct Decoded {
    QHash<QString, SessionState> sessions;          // by session id
    QHash<std::int32_t, QDateTime> processEndTimes; // each process's last session end

    friend bool operator==(const Decoded&, const Decoded&) = default;
};

// startsMidLine: from the log's tail read, whose first line is then dropped. A line counts
// only as a JSON object with a text "msg" and a whole-number "pid" within 32 bits; a line
// without a readable "ts" is dated to the distant past.
Decoded decode(const QByteArray& bytes, bool startsMidLine);

// The phase an event sets, or nullopt when it changes nothing. context is the line's
// "ctx" (undefined when absent); level its "lvl" when that is text.
std::optional<CodexAgentPhase> phase(const QString& event, const QJsonValue& context,
                                     const std::optional<QString>& level);

} // namespace tallix::GrokBuildLogDecoder
