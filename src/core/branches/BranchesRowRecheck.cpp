// A row of a clearing's batch checked again against the batch's read: why it stays, if it does.
// The steps run in the order a refusal should speak in: what the read says of the row, its
// folder as git takes it, its tip and branch, what runs there, its commits, its files, and the
// board's rules over all of it. A worktree whose branch goes with it has that branch's tip read
// at the row's turn besides (branchAtItsTurn).
#include "core/branches/BranchesRecheck.h"
#include "core/branches/BranchesScannerState.h"
#include "core/git/ChangeSinceReview.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/RepositoryReader.h"
#include "core/git/reading/WorktreeIdentity.h"
#include "core/git/reading/WorktreeSubmodules.h"

#include <algorithm>
#include <variant>

namespace tallix {

namespace {

using State = BranchesScanner::State;
using Recheck = State::Recheck;
using Change = ChangeSinceReview::Kind;
// Why a step keeps the row; none: the next step.
using Refusal = std::optional<QString>;

constexpr std::chrono::milliseconds sessionWindow = BranchesScanner::recentSession;

// What a refusal says of a check a stop cut short: nobody reads it, as the row is left untouched.
const QString stopCame = WorkDeleter::stoppedBeforeChange;

bool holdsFiles(const WorkFacts& facts) {
    return facts.changedFiles.value_or(0) > 0 || facts.untrackedFiles.value_or(0) > 0;
}

QString changed(const WorkItem& reviewed, Change kind) {
    return ChangeSinceReview{kind, reviewed.worktreePath.value_or(QString())}.message();
}

// Whether a tip that moved from reviewed to now moved on (the reviewed one is an ancestor).
QCoro::Task<bool> movedOn(const GitClient& git, const QString& repository,
                          const std::optional<QString>& reviewed, const std::optional<QString>& now,
                          const CancelToken& token) {
    // Tips come from git; anything else is never put where git reads options.
    if (!reviewed || !now || !MergeDetector::isObjectName(*reviewed) || !MergeDetector::isObjectName(*now))
        co_return false;
    const CommandOutput ancestry = co_await git.run(
        repository, {QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), *reviewed, *now},
        RepositoryReader::gitTimeout, token);
    co_return ancestry.usable();
}

// The row as the batch's read has it (what was moved aside kept), or why it stays.
std::variant<WorkItem, QString> rowInRead(const WorkItem& reviewed, const Recheck& recheck,
                                          const State::MovedAside& movedAside) {
    const auto known = recheck.fresh.constFind(reviewed.repositoryID);
    if (known == recheck.fresh.cend() || known->gone)
        return changed(reviewed, Change::repositoryGone);
    // Read for the batch; nothing changes it while the batch's rows are checked.
    const Recheck::Fresh& fresh = *known;
    if (fresh.unread)
        return *fresh.unread;
    const auto match = fresh.byID.constFind(reviewed.id);
    if (match == fresh.byID.cend()) {
        if (reviewed.worktreePath)
            return changed(reviewed, Change::worktreeGone);
        const bool checkedOut = std::any_of(
            fresh.snapshot.worktrees.cbegin(), fresh.snapshot.worktrees.cend(),
            [&reviewed](const GitWorktreeRecord& record) { return record.branch == reviewed.branch; });
        return changed(reviewed, checkedOut ? Change::branchCheckedOut : Change::branchGone);
    }
    WorkItem row = fresh.rows[*match];
    State::keepNotGone(row, movedAside);
    return row;
}

// Reviewed with its folder gone: what is at its place now was never offered.
QCoro::Task<Refusal> folderBack(State& state, const WorkItem& reviewed, const WorkItem& row,
                                CancelToken token) {
    if (reviewed.status() != WorkStatus::folderGone || !row.facts.folderExists || row.facts.diskUnanswered)
        co_return std::nullopt;
    const QString place = *reviewed.worktreePath;
    const std::optional<PathState> now =
        co_await state.lookAt(place, [place] { return PathState::of(place); }, token);
    if (!now)
        co_return WorkRules::diskRefusal();
    const bool other = now->kind == PathKind::other && now->failure.isEmpty();
    co_return changed(reviewed, other ? Change::notAFolder : Change::folderBack);
}

// A linked worktree's folder as git takes it, read before anything else so that a refusal says
// what the card would now: a folder git would not take for this worktree is not read at all, and
// one it takes shares the repository's answer about filters.
struct FolderRead {
    Refusal refusal;
    std::optional<QString> gitFolder;
    std::optional<FilterAnswers::Vouch> vouch;
    std::optional<RepositoryReader::IndexRead> index;
};

QCoro::Task<FolderRead> readFolder(State& state, const GitClient& git, WorkItem& row, CancelToken token) {
    if (!row.worktreePath || row.facts.isMainCopy || !row.facts.hasWorktree || !row.facts.folderExists ||
        !row.facts.folderReadable)
        co_return FolderRead{};
    const QString repository = row.repositoryID;
    const std::optional<WorktreeIdentity::Finding> found = co_await state.lookAt(
        *row.worktreePath,
        [repository, folder = *row.worktreePath] { return WorktreeIdentity::inspect(repository, folder); },
        token);
    if (!found)
        co_return FolderRead{WorkRules::diskRefusal()};
    const WorktreeIdentity::Finding& identity = *found;
    row.facts.headUnreadable = identity.headUnreadable;
    row.facts.operationInProgress = identity.operation;
    if (identity.mismatch) {
        row.facts.worktreeMismatch = identity.mismatch;
        row.facts.folderReadable = false;
        co_return FolderRead{};
    }
    FolderRead read{std::nullopt, identity.gitDirectory,
                    FilterAnswers::Vouch{identity.gitDirectory, repository, identity.gitFile}, std::nullopt};
    read.index = co_await state.lookAt(
        *row.worktreePath,
        [folder = *row.worktreePath, gitFolder = identity.gitDirectory] {
            return RepositoryReader::readIndex(folder, gitFolder);
        },
        token);
    if (!read.index)
        co_return FolderRead{WorkRules::diskRefusal()};
    const WorktreeSubmodules::Finding submodules = co_await WorktreeSubmodules::check(
        git, *row.worktreePath, read.index->submodules, RepositoryReader::gitTimeout, token,
        state.looksAt(*row.worktreePath, token));
    row.facts.holdsSubmodule = submodules.holds;
    row.facts.submodulesUnread = submodules.unread;
    if (submodules.unread)
        row.facts.folderReadable = false;
    co_return read;
}

// Another tip or branch than reviewed is a change too: another branch at the same commit would
// have the clearing delete the reviewed branch and take the folder of one nobody reviewed.
QCoro::Task<Refusal> tipOrBranchMoved(const GitClient& git, const WorkItem& reviewed, const WorkItem& row,
                                      CancelToken token) {
    if (row.tip == reviewed.tip && row.branch == reviewed.branch)
        co_return std::nullopt;
    if (Refusal refusal = WorkRules::folderRefusal(row.facts))
        co_return refusal;
    if (row.branch != reviewed.branch)
        co_return changed(
            reviewed, ChangeSinceReview::checkedOut(reviewed.branch, row.branch, row.tip == reviewed.tip));
    co_return changed(reviewed, co_await movedOn(git, row.repositoryID, reviewed.tip, row.tip, token)
                                    ? Change::newCommits
                                    : Change::otherCommit);
}

// What runs in the row's folder and the sessions that used it, from the batch's list.
Refusal runningWork(const State& state, const Recheck& recheck, const Recheck::Fresh& fresh, WorkItem& row) {
    // Not knowing what runs is not the same as nothing running.
    if (!recheck.processes)
        return BranchesScanner::cannotListProcesses;
    row.facts.runningProcesses = fresh.links.processes.value(row.id).size();
    const std::optional<QDateTime> lastActive = fresh.links.sessions.value(row.id).lastActiveAt;
    // A last change in the future counts as recent, as in the scan.
    row.facts.sessionActiveRecently =
        lastActive && lastActive->msecsTo(state.environment.now()) < qint64(sessionWindow.count());
    return std::nullopt;
}

// Its commits: its own and their merge evidence, and those no remote, tag or main has.
Refusal commits(const Recheck::Fresh& fresh, WorkItem& row) {
    if (!row.tip) {
        row.facts.ownCommits = 0;
        row.facts.commitsAtRisk = 0;
        return std::nullopt;
    }
    const auto tip = fresh.tips.constFind(*row.tip);
    if (tip == fresh.tips.cend())
        return BranchesScanner::cannotRecheckCommits;
    row.facts.ownCommits = tip->ownCommits;
    row.facts.merge = tip->merge;
    const std::optional<QHash<QString, qint64>>& risk =
        row.branch ? fresh.branchesAtRisk : fresh.detachedAtRisk;
    row.facts.commitsAtRisk =
        risk && risk->contains(*row.tip) ? std::optional(risk->value(*row.tip)) : std::nullopt;
    return std::nullopt;
}

// Its files: git's status of its folder, from the index read with its folder where it has a git
// folder of its own, with the ignored entries in the same run, which are compared with the
// review's. Every look of the check runs as its folder's, bounded: one that got no answer refuses it.
QCoro::Task<Refusal> files(State& state, const GitClient& git, Recheck& recheck, const FolderRead& folder,
                           WorkItem& row, CancelToken token) {
    const bool usable = row.facts.hasWorktree && row.facts.folderExists && row.facts.folderReadable;
    if (!usable || !row.worktreePath)
        co_return std::nullopt;
    const RepositoryReader::NotedLooks looks(state.looksAt(*row.worktreePath, token));
    // How git may run on its files, made right before its status.
    const GitRunAnswer answer = co_await recheck.filters.answer(
        git, *row.worktreePath, RepositoryReader::onFiles(row, {}), folder.vouch,
        RepositoryReader::statusTimeout, token, {}, looks.look());
    const RepositoryReader::CheckSteps steps{looks.look(), true, true, looks.look()};
    std::optional<GitStatusCounts> counts;
    if (folder.gitFolder) {
        // Its submodules again from the index its status goes with, where that changed since.
        RepositoryReader::FilesCheck found = co_await RepositoryReader::checkFiles(
            git, row, *folder.gitFolder, RepositoryReader::statusTimeout, token, answer, folder.index, steps);
        row.facts.holdsSubmodule = found.submodules.holds;
        row.facts.submodulesUnread = found.submodules.unread;
        counts = found.changes.counts;
        row.facts.changesUnread = std::move(found.changes.refusal);
        row.facts.hiddenEdits = std::move(found.changes.hiddenEdits);
    } else {
        RepositoryReader::Changes found = co_await RepositoryReader::changes(
            git, row, std::nullopt, RepositoryReader::statusTimeout, token, answer, std::nullopt, steps);
        counts = found.counts;
        row.facts.changesUnread = std::move(found.refusal);
        row.facts.hiddenEdits = std::move(found.hiddenEdits);
    }
    if (looks.unanswered())
        co_return WorkRules::diskRefusal();
    // Changes that can't be told refuse it whatever its ignored files.
    if (!counts) {
        row.facts.folderReadable = false;
        co_return std::nullopt;
    }
    row.facts.changedFiles = counts->changed;
    row.facts.untrackedFiles = counts->untracked;
    row.ignoredFiles = counts->ignored;
    co_return std::nullopt;
}

// The board's rules over what was found, and what changed since the review that they don't say.
Refusal verdict(State& state, const WorkItem& reviewed, const WorkItem& row) {
    const DeleteEligibility eligibility = row.eligibility();
    if (!eligibility.isEligible()) {
        // Work in its files the review did not see: said as what changed, which the card then shows.
        if (!WorkRules::folderRefusal(row.facts) && row.status() == WorkStatus::localWork &&
            holdsFiles(row.facts) && !holdsFiles(reviewed.facts))
            return changed(reviewed, Change::files);
        return eligibility.reason();
    }
    if (WorkRules::status(row.facts) != WorkRules::status(reviewed.facts)) {
        // What was cached for the tip no longer matches what git says.
        if (row.tip) {
            const auto record = state.cache.repositories.find(row.repositoryID);
            if (record != state.cache.repositories.end())
                record->tips.remove(*row.tip);
        }
        return changed(reviewed,
                       row.status() == WorkStatus::folderGone ? Change::folderGone : Change::standing);
    }
    const QStringList reviewedIgnored = reviewed.irreplaceableIgnored();
    for (const QString& path : row.irreplaceableIgnored()) {
        if (!reviewedIgnored.contains(path)) {
            // The folder's size left those files out; measure it again.
            if (row.worktreePath)
                state.cache.sizes.remove(*row.worktreePath);
            return changed(reviewed, Change::ignoredFiles);
        }
    }
    return std::nullopt;
}

} // namespace

void BranchesScanner::State::keepNotGone(WorkItem& item, const MovedAside& movedAside) {
    if (!item.worktreePath || !item.facts.hasWorktree || item.facts.folderExists)
        return;
    const auto kept = movedAside.constFind(RepositoryLocator::normalized(*item.worktreePath));
    if (kept == movedAside.cend())
        return;
    item.facts.folderReadable = false;
    item.facts.keptAside = *kept;
}

QCoro::Task<std::optional<QString>> branchAtItsTurn(GitClient git, WorkItem reviewed, CancelToken token) {
    if (!reviewed.worktreePath || !reviewed.branch || !reviewed.tip || !reviewed.facts.folderExists)
        co_return std::nullopt;
    const QString repository = reviewed.repositoryID;
    const CommandOutput read = co_await git.run(
        repository,
        {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
         QStringLiteral("--end-of-options"), QStringLiteral("refs/heads/") + *reviewed.branch},
        RepositoryReader::gitTimeout, token);
    if (token.isCancelled())
        co_return stopCame;
    // --quiet answers a missing ref with status 1 and nothing else.
    if (!read.usable()) {
        if (read.status == 1 && !read.timedOut && read.standardOutput.trimmed().isEmpty())
            co_return changed(reviewed, Change::branchGone);
        co_return BranchesScanner::cannotReread;
    }
    const QString now = read.text().trimmed();
    if (now == *reviewed.tip)
        co_return std::nullopt;
    co_return changed(reviewed, co_await movedOn(git, repository, reviewed.tip, now, token)
                                    ? Change::newCommits
                                    : Change::otherCommit);
}

QCoro::Task<std::optional<QString>> BranchesScanner::State::refusalReason(WorkItem reviewed, GitClient git,
                                                                          Recheck& recheck,
                                                                          const MovedAside& movedAside,
                                                                          CancelToken token) {
    const std::shared_ptr<State> self = shared_from_this();
    std::variant<WorkItem, QString> found = rowInRead(reviewed, recheck, movedAside);
    if (const QString* refusal = std::get_if<QString>(&found))
        co_return *refusal;
    WorkItem row = std::get<WorkItem>(std::move(found));
    const Recheck::Fresh& fresh = recheck.fresh[reviewed.repositoryID];

    if (Refusal refusal = co_await folderBack(*this, reviewed, row, token))
        co_return refusal;
    const FolderRead folder = co_await readFolder(*this, git, row, token);
    if (folder.refusal)
        co_return folder.refusal;
    if (Refusal refusal = co_await tipOrBranchMoved(git, reviewed, row, token))
        co_return refusal;
    if (isBeingRestored(restoring, row))
        co_return restoreUnfinished;
    if (Refusal refusal = runningWork(*this, recheck, fresh, row))
        co_return refusal;
    if (Refusal refusal = commits(fresh, row))
        co_return refusal;
    if (token.isCancelled())
        co_return stopCame;
    const Refusal unanswered = co_await files(*this, git, recheck, folder, row, token);
    if (token.isCancelled())
        co_return stopCame;
    if (unanswered)
        co_return unanswered;
    co_return verdict(*this, reviewed, row);
}

} // namespace tallix
