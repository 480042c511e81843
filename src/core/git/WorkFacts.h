#pragma once
// What git and the file system say about one row; the status and eligibility are
// derived from these alone. An absent count has not been read yet.
#include "core/git/MergeEvidence.h"
#include "core/git/SharedOptional.h"
#include "core/git/reading/GitOperation.h"

#include <QList>
#include <QString>

#include <optional>

namespace tallix {

struct WorkFacts {
    // Why a clearing keeps a worktree's files aside while git still lists it (the row is then
    // not checked).
    enum class KeptAside {
        no,
        clearingElsewhere, // another Tallix is clearing it now
        untilNextStart,    // a clearing was cut short: the next start puts the files back
    };

    // The flags first, together: tens of thousands of rows pay for any room between them.
    bool isMainCopy = false;     // the main checkout, or a row on the main branch itself
    bool isMainCheckout = false; // the repository's own folder (git's first worktree record)
    bool hasWorktree = false;    // a worktree row (false for a branch row)
    bool folderExists = false;   // taken as existing when Tallix may not look
    bool folderReadable = true;  // false for folders Tallix may not read, or whose status git could not read
    bool statusUnread =
        false; // git was asked for its changes and could not tell them (not the user's protection)
    // A clearing cut short kept the worktree's files aside, as something is at its place now.
    bool placeTaken = false;
    KeptAside keptAside = KeptAside::no; // its place is free
    bool mainBranchKnown = false;
    bool isLocked = false; // lockReason: why, where given
    bool isDetached = false;
    bool containsOtherWorktree = false;
    // Another of git's worktree records names the folder too (git's removal drops the first).
    bool namedByAnotherRecord = false;
    // Another of git's worktree records has its branch checked out too: git deletes no branch
    // a worktree has checked out, so a clearing would leave the branch after the folder.
    bool branchCheckedOutElsewhere = false;
    // A checked-out submodule, or git's own folder of one: git removes no such worktree unforced
    // (submodulesUnread: nobody can tell whether it holds one).
    bool holdsSubmodule = false;
    // The record names it back, but git can't read its HEAD (worktreeMismatch says it too).
    bool headUnreadable = false;
    // A git operation stopped part-way in it (a rebase, a merge, a bisect, ...), whose state a
    // clearing would take with git's folder of the worktree.
    std::optional<GitOperation> operationInProgress;
    // Git stopped answering in its repository, so the scan gave up checking the row (it is not
    // checked: what else it holds may be from before).
    bool gitTimedOut = false;
    // A look of Tallix's own (at its folder, or into its repository's files) got no answer in
    // time, or its disk was found hung: it is not checked, nor what is at its folder's place.
    bool diskUnanswered = false;
    // The last measurement of its folder ended without a size (git or du failed, or outlasted
    // its bound): none comes before the next scan, nor its ignored files when git gave none.
    bool sizeUnread = false;
    bool sessionActiveRecently = false;

    // Why Tallix itself can't tell its changes, where no git failed (it ran no git there, or
    // could not compare the files git is told to skip), as the sentence that refuses it.
    SharedOptional<QString> changesUnread;
    SharedOptional<QString> lockReason;
    // A rebase or bisect under way in one of the repository's worktrees holds its branch (goes
    // back to it, or updates it): git deletes no such branch meanwhile.
    SharedOptional<BranchHold> branchHeld;
    // A branch row that is a symbolic ref (another name of a branch): the branch it names, as
    // git follows it. It holds no work of its own, and deleting it frees nothing.
    SharedOptional<QString> aliasOf;
    // A lock file of git's that deleting its branch takes is there (the branch's ref lock, the
    // packed refs' or the config's: one a git killed holding it left, or a git at work): its
    // path. Git takes no lock another holds, so a clearing would stop there.
    SharedOptional<QString> lockInTheWay;
    // Why nobody can tell whether it holds a submodule (its index holds more than Tallix reads,
    // or git could not list it), as the sentence that refuses it.
    SharedOptional<QString> submodulesUnread;
    // Why git would not take the folder for this repository's worktree (WorktreeIdentity):
    // git's record names it, but its .git does not point back.
    SharedOptional<QString> worktreeMismatch;
    std::optional<qint64> changedFiles;
    // The files counted in changedFiles that git is told not to look at (so its own status
    // shows them unchanged), whose content differs from what git has.
    struct HiddenEdit {
        QString path;              // relative to the folder
        bool skipWorktree = false; // else assume-unchanged
        // It differs from what git has, but a conversion Tallix doesn't make (a filter, an
        // encoding) may make it so: counted all the same, as Tallix can't tell.
        bool uncompared = false;
        friend bool operator==(const HiddenEdit&, const HiddenEdit&) = default;
    };
    QList<HiddenEdit> hiddenEdits;
    std::optional<qint64> untrackedFiles;
    qint64 stashCount = 0;
    std::optional<qint64> ownCommits;    // on the branch and not on main
    std::optional<qint64> commitsAtRisk; // on no remote branch, no tag and not on main
    SharedOptional<MergeEvidence> merge;
    qint64 runningProcesses = 0;

    friend bool operator==(const WorkFacts&, const WorkFacts&) = default;
};

} // namespace tallix
