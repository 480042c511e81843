#pragma once
// A git operation stopped part-way in a worktree (a rebase at a break or a conflict, a merge not
// committed, a bisect): its state lives in the worktree's own git folder, which a clearing
// removes and a Restore does not bring back, so the worktree holds the user's work while it lasts.
// Read from the names git checks there, as its status does, with no git run and no link
// followed.
#include <QString>

#include <optional>

namespace tallix {

enum class GitOperation {
    rebase,     // rebase-merge, or rebase-apply of a rebase
    am,         // rebase-apply of git am
    merge,      // MERGE_HEAD
    cherryPick, // CHERRY_PICK_HEAD
    revert,     // REVERT_HEAD
    sequence,   // sequencer alone: a cherry-pick or revert of several commits, between two
    bisect,     // BISECT_LOG
    cannotTell, // the git folder could not be looked at
};

namespace GitOperations {

// The operation under way in a worktree whose own git folder is gitFolder (<repository>/worktrees/
// <id>, no link on the way); none when none is. Blocking: a few lstats.
std::optional<GitOperation> inProgress(const QString& gitFolder);

} // namespace GitOperations

} // namespace tallix
