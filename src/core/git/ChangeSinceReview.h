#pragma once
// What changed in a row between the scan the user reviewed and a clearing's checks before it
// moves anything, for a row's look ahead (ClearingRun) and WorkDeleter's checks alike: each
// such refusal says what changed, in one sentence worded here. Where the board's rules refuse
// the row now (a lock, a program, a submodule), their sentence says what holds instead.
#include <QString>

#include <optional>

namespace tallix {

struct ChangeSinceReview {
    enum class Kind {
        repositoryGone,   // the scan no longer reads its repository
        worktreeGone,     // git no longer lists the worktree
        branchGone,       // git no longer lists the branch
        branchCheckedOut, // a branch row's branch is checked out in a worktree now
        otherBranch,      // the worktree has another branch checked out, or none
        branchSwitched,   // the worktree has another branch checked out at the commit reviewed
        newCommits,       // its tip moved on from the one reviewed
        otherCommit,      // its tip is another commit, not one after the reviewed one (a reset, an amend)
        files,            // changed or untracked files in the worktree
        ignoredFiles,     // ignored files that no build brings back
        ignoredChanged,   // ignored files that no build brings back, rewritten, added to or removed
        standing,         // how its commits stand against the main branch (main moved, or was rewritten)
        folderGone,       // its folder was deleted
        folderBack,       // reviewed with its folder gone, something is at its place again
        notAFolder,       // something other than a folder is at its place
        folderItself,     // the folder changed while the clearing checked it: another one there, or its
                          // .git rewritten
        ownSettings,      // the worktree's own settings in git's folder of it changed while it was checked
    };

    Kind kind = Kind::files;
    QString place; // the worktree's folder, which folderBack and notAFolder name

    // "It has new commits since you reviewed it. Check it again."
    QString message() const;

    // What a worktree reviewed on one branch (or none) and now on another says: the same
    // commit under another branch's name, else what is checked out changed.
    static Kind checkedOut(const std::optional<QString>& reviewedBranch,
                           const std::optional<QString>& branchNow, bool sameCommit);

    friend bool operator==(const ChangeSinceReview&, const ChangeSinceReview&) = default;
};

} // namespace tallix
