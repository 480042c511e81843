#pragma once
// What the lanes section shows of a board, short of drawing it: the filter's segments,
// which lanes (or which empty sentence) stand below it, the bar shares of the cards, the
// keys under which cards are unfolded, and the section's fixed sentences.
#include "core/branches/BranchesBoard.h"
#include "core/branches/BranchesSnapshot.h"
#include "core/branches/ClearGroup.h"
#include "core/branches/LookEntry.h"
#include "core/branches/WorkLane.h"
#include "core/branches/WorkStatusFilter.h"
#include "core/git/ToolStorageEntry.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace tallix::LaneText {

inline constexpr std::array<WorkStatusFilter, 4> filters{WorkStatusFilter::all, WorkStatusFilter::running,
                                                         WorkStatusFilter::needsLook,
                                                         WorkStatusFilter::safeToClear};

// Rows, not cards: a leftover copy counts its rows, Needs a look the rows still being checked
// too; all is the sum of the three lanes.
qsizetype count(WorkStatusFilter filter, const BranchesBoard& board);
// "All (7)", "Running (1)", "Needs a look (4)", "Safe to clear (2)".
QString segment(WorkStatusFilter filter, const BranchesBoard& board);

// Below the filter: one sentence in an empty box, or the lanes in order.
struct Content {
    std::optional<QString> emptyText;
    QList<WorkLane> lanes;

    friend bool operator==(const Content&, const Content&) = default;
};
// No git, then an empty snapshot while nothing is being scanned, then the filter's lanes;
// under all only the lanes that have rows (Needs a look also for rows still being checked), or
// the box that says nothing matches once the scan ended or the filters hide what it found.
Content content(const BranchesSnapshot& snapshot, const BranchesBoard& board, WorkStatusFilter filter);

// The sentence in a lane's empty box.
QString emptyLane(WorkLane lane);
// "Still checking 2 more…" below the Needs a look cards, of the rows still being checked
// that the filters hide; nothing for 0.
std::optional<QString> stillChecking(const BranchesBoard& board);
// The card of the rows still being checked that the filters take: "1 branch or worktree still
// being checked", "2 branches and worktrees still being checked", and why they wait there.
QString checkingTitle(qsizetype count);
QString checkingExplanation();
// A lane heading's amount, as its cards say theirs: the measured sizes of its rows' folders,
// "At least …" while a folder is unmeasured (or read in part); nothing while none is measured.
std::optional<QString> amount(const BranchesBoard::Amount& sum);
// The Needs a look lane's: its entries' rows and those still being checked.
std::optional<QString> lookAmount(const BranchesBoard& board);
// The help of the Safe to clear lane's "Clear…" button.
QString clearHelp(const BranchesBoard& board);
// The section's activity line: checking or measuring counts, reading sessions, the
// repositories a scan waits for git in; nothing while clearing or idle.
std::optional<QString> activity(const BranchesActivity& activity);

// The largest entry of the Needs a look lane, 0 when empty.
qint64 lookMaximum(const BranchesBoard& board);
// The largest measured safe folder, 0 when none is measured.
qint64 safeMaximum(const BranchesBoard& board);
// bytes against the lane's largest; 0 when the largest is below 1 byte.
double share(qint64 bytes, qint64 maximum);
// A row's size against the lane's largest, 0 when unmeasured.
double share(const WorkItem& item, qint64 maximum);

// The keys of unfolded cards, one set for the whole page: a row's card has its id
// wherever it stands; the other entries their entry id.
QString key(const LookEntry& entry);
QString key(const WorkItem& item);
QString key(ClearGroup group);
// The card of the rows still being checked.
QString checkingKey();
QString key(const ToolStorageEntry& entry);

} // namespace tallix::LaneText
