#pragma once
// Brings a cleared row back from the record WorkDeleter's clearing left, and finishes a Restore
// cut short. Uses the clearing's git steps and wording; the clearing never calls it.
#include "core/git/clearing/DeletionRecord.h"
#include "core/git/clearing/RestoreOutcome.h"
#include "core/git/reading/GitClient.h"
#include "core/git/reading/RepositoryReader.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tallix::WorkRestorer {

inline constexpr std::chrono::milliseconds addTimeout{300000};

// Saves the record, restoring, with the step about to run noted in it (file and folder synced),
// before that step's git runs. Gives why it is not on disk; then the step does not run.
using NoteStep = std::function<QCoro::Task<std::optional<QString>>(StepNote step)>;

// How a Restore's looks at path (its worktree's place, or the repository's files) run, on the
// disk holding it: the caller bounds them (false: no answer). Without one, they run on the pool.
using LooksAt = std::function<RepositoryReader::LookAside(const QString& path)>;

// Why a Restore stopped at a look its disk gave no answer to in time.
QString diskUnanswered();

struct Restore {
    RestoreOutcome outcome;
    // The note the record keeps for the next Restore: a step whose git may have left a lock
    // that stays for now, or that names the worktree record its add made. A step whose git
    // ended, or whose leftovers were dealt with, is over: none.
    std::optional<StepNote> stepLeft;
    // A look got no answer from its disk (outcome: diskUnanswered()): what it was doing may still
    // be done once the disk answers. The record stays restoring as its notes left it, for the
    // next start, and nothing in this process takes it up again.
    bool leftForNextStart = false;
    // Once a worktree's folder is back without its branch (another branch has its name), what it
    // could not bring back of the branch the clearing deleted: that branch's own record (its tip,
    // upstream and whole section; no folder, no claim, the same id), which takes the record's place
    // in the log, to be restored once the name is free.
    std::optional<DeletionRecord> stays;
};

// The reason a Restore's `git worktree add` locks the worktree with until it is finished, which
// git writes into the worktree's record first, before any other file of it: a mark no other add
// writes, which alone proves a half-made record, or a worktree locked at the place, this
// Restore's own.
QString addMark(const DeletionRecord& record);

struct Settled {
    // Nothing once all the record names is back (the branch's record where only the folder could
    // come back: Restore::stays), else the record, still restoring, held by no process, with why it
    // is unfinished.
    std::optional<DeletionRecord> record;
    // As Restore's: the record stays as the log holds it, for the next start.
    bool leftForNextStart = false;
};

// What a record an earlier run left restoring comes to: the user asked for that Restore, so
// it is finished (restore).
QCoro::Task<Settled> settle(GitClient git, DeletionRecord record, NoteStep note = {}, LooksAt looks = {});

// Branch first (made again at its tip through no symbolic ref: a name that is one now stays as it
// is), then the folder, then the branch's recorded settings where it lacks a key, then the
// upstream. A folder whose branch can't carry it comes back at the recorded tip with no branch,
// decided in the notes before the folder changes (StepNote::detached) so that a restore cut short
// finishes it so and takes the folder its add made for its own; where another branch has the name
// of the one the clearing deleted, that one stays a record of its own (Restore::stays,
// StepNote::withoutBranch). A folder's place taken again fails
// before anything changes; a place that holds the worktree this Restore's own add made (the
// record its note proves, StepNote::Made) with the recorded branch at the recorded tip, checked
// out, counts as restored, and one its add left cut short (locked with addMark) is finished, its
// checkout only where it overwrites no file that differs from what the branch holds (those stay,
// named). Any other worktree at the place, of the recorded branch or not, is the user's: taken. An upstream
// that can't be set leaves the restore unfinished, saying why, unless its remote branch is gone: then it
// restores partly, and says so. A stop after part of it is back is unfinished. No git runs where the
// repository's worktree records can't be read (WorktreeRecords). Each git step that changes the repository is
// noted first (StepNote); a lock in its way stops it in Tallix's words. A record still restoring is one a
// Restore began before: its branch may be back already, and a taken place then says so; what the git of its
// noted step left when killed is dealt with first, and only what the note proves its own (LeftLocks; a
// worktree its add left half made is finished or taken back): anything else at the place is the user's, left
// as it is. Every look at the place and into the repository's files goes through looks; the first that gets
// no answer stops the restore there (Restore::leftForNextStart).
QCoro::Task<Restore> restore(GitClient git, DeletionRecord record, NoteStep note = {}, LooksAt looks = {});

// restore()'s outcome, noting nothing.
QCoro::Task<RestoreOutcome> undo(GitClient git, DeletionRecord record);

} // namespace tallix::WorkRestorer
