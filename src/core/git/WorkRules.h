#pragma once
// The ordered rules that turn a row's facts into its status and clearing eligibility.
#include "core/git/DeleteEligibility.h"
#include "core/git/WorkFacts.h"
#include "core/git/WorkStatus.h"

#include <QDir>
#include <QString>

#include <optional>

namespace tallix::WorkRules {

// The first matching rule decides: main copy, a check given up (git or a disk didn't answer in
// time), folder gone, a folder git would not take for
// the worktree (cannot check), in use, main branch unknown,
// unreadable or uncounted worktree, uncounted commits, local changes or stashes, merge
// evidence, commits at risk, then empty or pushed. Evidence outranks commits at risk but
// never uncommitted, untracked or stashed work, a process or a recent session.
WorkStatus status(const WorkFacts& facts);

// Why a clearing leaves the folder (or branch) whatever work it holds: what its checks before it
// moves anything find (WorkDeleter asks this of what it reads then); none when each passes. A
// disk that didn't answer Tallix's look, a branch that is another name of a branch, a record with a HEAD git
// can't read or naming a folder git would not take for the worktree, a second record naming the folder, a git
// operation under way in it, its branch checked out in another worktree too or held by a rebase or bisect
// under way, a lock file of git's that its branch's deletion takes, a lock, a nested worktree, a submodule,
// submodules or changes Tallix can't tell, in that order.
std::optional<QString> folderRefusal(const WorkFacts& facts);

// The first of those: a look at the folder got no answer from its disk within its bound.
QString diskRefusal();

// Why a branch that is a symbolic ref stays: the branch it names, and that it holds no work of
// its own ("It's another name for main (a symbolic ref), so it holds no work of its own. Tallix
// leaves it alone.").
QString aliasRefusal(const QString& target);

// Why a worktree stays while a git operation is under way in it: which one, and that ending it in
// git lets it go ("A rebase is under way in this worktree, so it stays until it's finished or
// aborted in Git.").
QString operationRefusal(GitOperation operation);

// Why a branch stays that a rebase or bisect under way holds: in which worktree, written as the
// cards write folders (home as "~"), and that ending it in git lets it go ("A rebase under way in
// the worktree at ~/x includes this branch, so it stays until that rebase is finished or aborted
// in Git.").
QString heldBranchRefusal(const BranchHold& hold, const QString& home = QDir::homePath());

// Why a step of git's stops at a lock of its that is there: "Git is busy in this repository:
// <lock> exists." and what to do.
QString lockRefusal(const QString& lock);

// The one predicate of what may be cleared, asked by the board and by the clearing (its
// re-check and WorkDeleter, over what they read): folderRefusal first, then the status decides.
DeleteEligibility eligibility(const WorkFacts& facts, WorkStatus status);

} // namespace tallix::WorkRules
