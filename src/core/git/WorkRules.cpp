#include "core/git/WorkRules.h"

#include "core/format/CardPaths.h"

namespace tallix::WorkRules {

WorkStatus status(const WorkFacts& f) {
    if (f.isMainCopy)
        return WorkStatus::mainCopy;
    if (f.gitTimedOut || f.diskUnanswered)
        return WorkStatus::cannotCheck;
    if (f.hasWorktree && f.folderReadable && !f.folderExists)
        return WorkStatus::folderGone;
    if (f.hasWorktree && f.worktreeMismatch)
        return WorkStatus::cannotCheck;
    if (f.runningProcesses > 0 || f.sessionActiveRecently)
        return WorkStatus::inUse;
    if (!f.mainBranchKnown)
        return WorkStatus::cannotCheck;
    // A branch row has no folder, so its absent file counts never hold it here.
    if (f.hasWorktree) {
        if (!f.folderReadable)
            return WorkStatus::cannotCheck;
        if (!f.changedFiles || !f.untrackedFiles)
            return WorkStatus::checking;
    }
    if (!f.ownCommits || !f.commitsAtRisk)
        return WorkStatus::checking;
    if (f.changedFiles.value_or(0) > 0 || f.untrackedFiles.value_or(0) > 0 || f.stashCount > 0)
        return WorkStatus::localWork;
    if (f.merge)
        return WorkStatus::merged;
    if (*f.commitsAtRisk > 0)
        return WorkStatus::localWork;
    return *f.ownCommits == 0 ? WorkStatus::empty : WorkStatus::pushedNotMerged;
}

QString diskRefusal() {
    return QStringLiteral("Its disk didn't answer Tallix in time, so Tallix leaves it alone.");
}

std::optional<QString> folderRefusal(const WorkFacts& facts) {
    if (facts.diskUnanswered)
        return diskRefusal();
    if (!facts.hasWorktree && facts.aliasOf)
        return aliasRefusal(*facts.aliasOf);
    if (facts.hasWorktree && facts.headUnreadable)
        return QStringLiteral(
            "Git can't read this worktree's HEAD, so Tallix leaves it alone. Fix its record "
            "in .git/worktrees, or delete the folder yourself.");
    if (facts.hasWorktree && facts.worktreeMismatch)
        return QStringLiteral("Git doesn't take this folder for one of the repository's worktrees, so Tallix "
                              "leaves it alone.");
    if (facts.hasWorktree && facts.namedByAnotherRecord)
        return QStringLiteral("Two of Git's worktree records name this folder, so Git might drop the wrong "
                              "one. Remove the extra record in .git/worktrees first.");
    if (facts.hasWorktree && facts.operationInProgress)
        return operationRefusal(*facts.operationInProgress);
    // A worktree whose folder is gone is cleared by its record alone, and keeps its branch.
    if (facts.hasWorktree && facts.folderExists && facts.branchCheckedOutElsewhere)
        return QStringLiteral("Its branch is also checked out in another worktree, so Git won't delete the "
                              "branch. Remove one of the two with git worktree remove first.");
    // The main branch's row is kept for what it is.
    if (!facts.isMainCopy && (!facts.hasWorktree || facts.folderExists) && facts.branchHeld)
        return heldBranchRefusal(*facts.branchHeld);
    if (!facts.isMainCopy && (!facts.hasWorktree || facts.folderExists) && facts.lockInTheWay)
        return lockRefusal(*facts.lockInTheWay);
    if (facts.isLocked)
        return QStringLiteral("It's locked, so it stays until someone unlocks it in Git.");
    if (facts.containsOtherWorktree)
        return QStringLiteral("Another worktree is inside this folder. Delete that one first.");
    if (facts.hasWorktree && facts.holdsSubmodule)
        return QStringLiteral("Git won't remove a worktree holding submodules unless forced. Remove this one "
                              "yourself with git worktree remove --force.");
    if (facts.hasWorktree && facts.submodulesUnread)
        return facts.submodulesUnread;
    if (facts.hasWorktree && facts.changesUnread)
        return facts.changesUnread;
    return std::nullopt;
}

QString aliasRefusal(const QString& target) {
    return QStringLiteral("It's another name for %1 (a symbolic ref), so it holds no work of its own. Tallix "
                          "leaves it alone.")
        .arg(target);
}

QString operationRefusal(GitOperation operation) {
    const auto underWay = [](const char* what) {
        return QStringLiteral("%1 is under way in this worktree, so it stays until it's finished or aborted "
                              "in Git.")
            .arg(QLatin1String(what));
    };
    switch (operation) {
    case GitOperation::rebase:
        return underWay("A rebase");
    case GitOperation::rebaseLeft:
        return QStringLiteral("A rebase that Git left unfinished is recorded in this worktree, and Git can "
                              "neither continue nor abort it, so it stays until git rebase --quit clears it "
                              "there.");
    case GitOperation::am:
        return underWay("A git am");
    case GitOperation::merge:
        return underWay("A merge");
    case GitOperation::cherryPick:
        return underWay("A cherry-pick");
    case GitOperation::revert:
        return underWay("A revert");
    case GitOperation::sequence:
        return underWay("A cherry-pick or revert");
    case GitOperation::bisect:
        return QStringLiteral(
            "A bisect is under way in this worktree, so it stays until git bisect reset ends it.");
    case GitOperation::cannotTell:
        break;
    }
    return QStringLiteral("Tallix can't tell whether a Git operation is under way in this worktree, so it "
                          "leaves it alone.");
}

QString heldBranchRefusal(const BranchHold& hold, const QString& home) {
    const QString where =
        hold.worktree ? QStringLiteral("the worktree at ") + CardPaths::homeAbbreviated(*hold.worktree, home)
                      : QStringLiteral("the main checkout");
    if (!hold.branch)
        return QStringLiteral("Tallix can't tell whether a rebase or bisect under way in %1 includes this "
                              "branch, so it leaves the branch alone.")
            .arg(where);
    if (hold.operation == GitOperation::bisect)
        return QStringLiteral(
                   "A bisect under way in %1 started from this branch, so it stays until git bisect "
                   "reset ends it there.")
            .arg(where);
    return QStringLiteral("A rebase under way in %1 includes this branch, so it stays until that rebase is "
                          "finished or aborted in Git.")
        .arg(where);
}

QString lockRefusal(const QString& lock) {
    return QStringLiteral("Git is busy in this repository: %1 exists. If no Git is at work there, remove "
                          "that file, then try again.")
        .arg(lock);
}

DeleteEligibility eligibility(const WorkFacts& facts, WorkStatus status) {
    if (std::optional<QString> refusal = folderRefusal(facts))
        return DeleteEligibility::blocked(std::move(*refusal));
    switch (status) {
    case WorkStatus::pushedNotMerged:
    case WorkStatus::empty:
    case WorkStatus::merged:
    case WorkStatus::folderGone:
        return DeleteEligibility::eligible();
    case WorkStatus::inUse:
        return DeleteEligibility::blocked(
            QStringLiteral("Something is running here or used it in the last few minutes."));
    case WorkStatus::localWork:
        return DeleteEligibility::blocked(QStringLiteral("Some of this work exists only on this computer."));
    case WorkStatus::mainCopy:
        return DeleteEligibility::blocked(QStringLiteral("This is the main copy of the repository."));
    case WorkStatus::cannotCheck:
        return DeleteEligibility::blocked(
            QStringLiteral("Tallix couldn't check this one, so it can't tell what would be lost."));
    case WorkStatus::checking:
        return DeleteEligibility::blocked(QStringLiteral("Still checking."));
    }
    return DeleteEligibility::blocked(QStringLiteral("Still checking."));
}

} // namespace tallix::WorkRules
