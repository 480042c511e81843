#pragma once
// Brings a cleared row back from the record WorkDeleter's clearing left, and finishes a Restore
// cut short. Uses the clearing's git steps and wording; the clearing never calls it.
#include "core/git/clearing/DeletionRecord.h"
#include "core/git/clearing/RestoreOutcome.h"
#include "core/git/reading/GitClient.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace tallix::WorkRestorer {

inline constexpr std::chrono::milliseconds addTimeout{300000};

// What a record an earlier run left restoring comes to: the user asked for that Restore, so
// it is finished (undo): nothing once all it names is back, else the record, still
// restoring, held by no process, with why it is unfinished.
QCoro::Task<std::optional<DeletionRecord>> settle(GitClient git, DeletionRecord record);

// Branch first, then the folder, then the upstream. A folder's place taken again fails
// before anything changes; a place that holds the recorded branch's worktree at the recorded
// tip counts as restored, and a worktree whose add git left cut short (locked "initializing")
// is finished. A missing upstream still restores, partly, and says so. A stop after part of
// it is back is unfinished. A record still restoring is one a Restore began before: its
// branch may be back already, and a taken place then says so; the locks a git killed with it
// left in the git folder it made are dropped, unless a running program holds something there.
QCoro::Task<RestoreOutcome> undo(GitClient git, DeletionRecord record);

} // namespace tallix::WorkRestorer
