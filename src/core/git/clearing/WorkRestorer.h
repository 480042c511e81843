#pragma once
// Brings a cleared row back from the record WorkDeleter's clearing left, and finishes a Restore
// cut short. Uses the clearing's git steps and wording; the clearing never calls it.
#include "core/git/clearing/DeletionRecord.h"
#include "core/git/clearing/RestoreOutcome.h"
#include "core/git/reading/GitClient.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tallix::WorkRestorer {

inline constexpr std::chrono::milliseconds addTimeout{300000};

// Saves the record, restoring, with the step about to run noted in it (file and folder synced),
// before that step's git runs. Gives why it is not on disk; then the step does not run.
using NoteStep = std::function<QCoro::Task<std::optional<QString>>(RestoreStep step)>;

struct Restore {
    RestoreOutcome outcome;
    // The record's step (of a restore cut short) whose leftovers could not all be dealt with,
    // which the record keeps for the next Restore. A step this one noted is over once its git
    // ended, and one dealt with is over too: then none.
    std::optional<RestoreStep> stepLeft;
};

// What a record an earlier run left restoring comes to: the user asked for that Restore, so
// it is finished (restore): nothing once all it names is back, else the record, still
// restoring, held by no process, with why it is unfinished (an upstream that could not be set
// again included, which a start would otherwise drop unsaid).
QCoro::Task<std::optional<DeletionRecord>> settle(GitClient git, DeletionRecord record, NoteStep note = {});

// Branch first, then the folder, then the upstream. A folder's place taken again fails
// before anything changes; a place that holds the recorded branch's worktree at the recorded
// tip counts as restored, and a worktree whose add git left cut short (locked "initializing")
// is finished. A missing upstream still restores, partly, and says so. A stop after part of
// it is back is unfinished. No git runs where the repository's worktree records can't be read
// (WorktreeRecords). Each git step that may take a lock is noted first; a lock in its way stops
// it in Tallix's words. A record still restoring is one a Restore began before: its branch may
// be back already, and a taken place then says so; what the git of its noted step left when
// killed is dealt with first (LeftLocks; a worktree git's add left half made is finished or
// taken back), and the locks in the git folder its add made are dropped, unless a running
// program holds something there.
QCoro::Task<Restore> restore(GitClient git, DeletionRecord record, NoteStep note = {});

// restore()'s outcome, noting nothing.
QCoro::Task<RestoreOutcome> undo(GitClient git, DeletionRecord record);

} // namespace tallix::WorkRestorer
