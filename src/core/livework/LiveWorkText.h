#pragma once
// The English texts of live work: the rail's headline and help, place and branch lines,
// memory sentences and percentages, and the severity of a memory or storage share.
#include "core/livework/LiveWorkPlace.h"
#include "core/livework/LiveWorkSummary.h"
#include "core/usage/QuotaSeverity.h"

#include <QString>

#include <optional>

namespace tallix::LiveWorkText {

// "No AI session is active", "1 AI session", "3 AI sessions in 2 places".
QString headline(const LiveWorkSummary& summary);
// How much memory the AI tools use of physicalMemory, and how many places have a session.
QString tileHelp(const LiveWorkSummary& summary, quint64 physicalMemory);
// "shop · worktree fix-login · 3 processes · ports 3000, 5173, 8080"; may be empty.
QString detailLine(const LiveWorkPlace& place);
// "shop · main copy", "shop · worktree", "notes"; empty without a folder.
QString placeLine(const LiveSessionWork& session);
// The branch, else "No branch, at " and the detached commit, else nothing.
std::optional<QString> branchLine(const LiveSessionWork& session);
// "3.2 GB, 20% of this computer's 16 GB".
QString memorySentence(quint64 used, quint64 all);
// The fraction clamped to 0...1 as a whole percentage, halves away from zero: "13%".
QString percent(double fraction);
// A used share on the usage rows' ladder.
QuotaSeverity severity(double usedFraction);

} // namespace tallix::LiveWorkText
