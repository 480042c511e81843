#pragma once
// A git operation stopped part-way in a worktree (a rebase at a break or a conflict, a merge not
// committed, a bisect): its state lives in the worktree's own git folder, which a clearing
// removes and a Restore does not bring back, so the worktree holds the user's work while it lasts.
// Read from the names git checks there, as its status does, with no git run and no link
// followed.
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tallix {

enum class GitOperation {
    rebase,     // rebase-merge, or rebase-apply of a rebase
    rebaseLeft, // the same without its head-name (a git that died left it): only --quit ends it
    am,         // rebase-apply of git am
    merge,      // MERGE_HEAD
    cherryPick, // CHERRY_PICK_HEAD
    revert,     // REVERT_HEAD
    sequence,   // sequencer alone: a cherry-pick or revert of several commits, between two
    bisect,     // BISECT_LOG
    cannotTell, // the git folder could not be looked at
};

// A branch a rebase or bisect under way in one of the repository's worktrees goes back to, or a
// rebase updates: git deletes no such branch, and the operation is the user's unfinished work.
struct BranchHold {
    GitOperation operation = GitOperation::cannotTell; // rebase or bisect, where told
    // Its name (no refs/heads/); none where Tallix can't tell which branch it is (any may be).
    std::optional<QString> branch;
    // The worktree's folder as its record names it (the record's own folder where that can't be
    // read); none for the main checkout.
    std::optional<QString> worktree;

    friend bool operator==(const BranchHold&, const BranchHold&) = default;
};

// The holds in one repository's worktrees, looked up by branch (a repository may hold thousands).
struct BranchHolds {
    QHash<QString, BranchHold> named;  // the first naming each branch
    std::optional<BranchHold> unknown; // the first whose branch Tallix can't tell

    void add(BranchHold hold);
    // The hold of branch: one naming it, else one that can't tell which it names.
    std::optional<BranchHold> of(const QString& branch) const;

    friend bool operator==(const BranchHolds&, const BranchHolds&) = default;
};

namespace GitOperations {

// The operation under way in a worktree whose own git folder is gitFolder (<repository>/worktrees/
// <id>, no link on the way); none when none is. Blocking: a few lstats.
std::optional<GitOperation> inProgress(const QString& gitFolder);

// What git's branch deletion reads in every worktree's git folder, the main checkout's included
// (a bare repository's too, where none is ever under way): rebase-apply/head-name (not of git am)
// or else rebase-merge/head-name, the refs in rebase-merge/update-refs, and BISECT_START where a
// BISECT_LOG is, whether or not HEAD is detached now. Each file bounded, no link followed, no git
// run: where git would follow a link, or a file is past its bound or not a file, the hold names
// no branch. A record git would skip (no gitdir) is skipped. A held name that is a symbolic ref
// holds each branch git reaches through it too (SymbolicRefs). Blocking: a few stats per record.
BranchHolds branchesHeld(const QString& repository);

} // namespace GitOperations

} // namespace tallix
