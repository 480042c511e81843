#pragma once
// Reads a Codex thread's phase from its session file, a JSON Lines log that Codex
// appends to as the thread runs: the latest lifecycle event decides. The file functions
// block; call them on the thread pool.
#include "core/agents/CodexAgentPhase.h"
#include "core/files/OutsideFileHandle.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tallix::CodexAgentSessionDecoder {

// How much of the file's end one read looks at.
constexpr qint64 windowBytes = 0x40000;
// How far each earlier window reaches into the one read before it, so that a line
// crossing the boundary is whole in one of them (unless it is longer than this).
constexpr qint64 overlapBytes = 0x10000;

// The phase of the last lifecycle event in JSON Lines bytes, or nullopt when there is none.
// startsMidLine: the bytes begin inside a line, whose first piece is then ignored.
std::optional<CodexAgentPhase> latestLifecyclePhase(QByteArrayView bytes, bool startsMidLine);

// The last lifecycle event within the file's last window.
std::optional<CodexAgentPhase> tailPhase(const OutsideFileHandle& file);
// The last lifecycle event of the file, searched window by window from its end.
std::optional<CodexAgentPhase> searchBackwards(const OutsideFileHandle& file);

// A finished session whose last activity is more than an hour old reads as idle.
CodexAgentPhase applyingAge(CodexAgentPhase phase, const QDateTime& updatedAt, const QDateTime& now);

// The file's phase with the age rule; idle when it cannot be read or holds no lifecycle event.
CodexAgentPhase phase(const QString& path, const QDateTime& updatedAt, const QDateTime& now);

} // namespace tallix::CodexAgentSessionDecoder
