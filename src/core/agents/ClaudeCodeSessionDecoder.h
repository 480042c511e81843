#pragma once
// Reads a Claude Code session's phase, title and branch from the end of its transcript,
// a JSON Lines file Claude Code appends to as the session runs. No I/O.
#include "core/agents/CodexAgentPhase.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

namespace tallix::ClaudeCodeSessionDecoder {

// Tool uses that mean the agent waits for the user.
const QSet<QString>& toolsThatWaitForInput();

struct Result {
    std::optional<CodexAgentPhase> phase; // set by the last record that sets one
    std::optional<QString> title;         // the custom title, else the AI title; trimmed
    std::optional<QString> branch;        // the last branch named; "HEAD" (detached) clears it

    friend bool operator==(const Result&, const Result&) = default;
};

// startsMidLine: from the transcript's tail read, whose first line is then dropped.
// Lines that are not JSON objects with a text "type" (a partial last line) are ignored.
Result decode(const QByteArray& bytes, bool startsMidLine);

// Whether an assistant record uses one of the tools that wait for the user.
bool waitsForInput(const QJsonObject& record);

} // namespace tallix::ClaudeCodeSessionDecoder
