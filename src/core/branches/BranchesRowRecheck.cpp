// A row of a clearing's batch checked again against the batch's read: why it stays, if it does.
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

namespace tallix {

namespace {

constexpr std::chrono::milliseconds sessionWindow = BranchesScanner::recentSession;

bool holdsFiles(const WorkFacts& facts) {
    return facts.changedFiles.value_or(0) > 0 || facts.untrackedFiles.value_or(0) > 0;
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

QCoro::Task<std::optional<QString>> BranchesScanner::State::refusalReason(WorkItem reviewed, GitClient git,
                                                                          Recheck& recheck,
                                                                          const MovedAside& movedAside,
                                                                          CancelToken token) {
    const std::shared_ptr<State> self = shared_from_this();
    using Change = ChangeSinceReview::Kind;
    const auto changed = [place = reviewed.worktreePath.value_or(QString())](Change kind) {
        return ChangeSinceReview{kind, place}.message();
    };
    const QString repository = reviewed.repositoryID;
    const auto known = recheck.fresh.constFind(repository);
    if (known == recheck.fresh.cend() || known->gone)
        co_return changed(Change::repositoryGone);
    // Read for the batch; nothing changes it while the batch's rows are checked.
    const Recheck::Fresh& fresh = *known;
    if (fresh.unread)
        co_return *fresh.unread;
    const auto match = fresh.byID.constFind(reviewed.id);
    if (match == fresh.byID.cend()) {
        if (reviewed.worktreePath)
            co_return changed(Change::worktreeGone);
        const bool checkedOut = std::any_of(
            fresh.snapshot.worktrees.cbegin(), fresh.snapshot.worktrees.cend(),
            [&reviewed](const GitWorktreeRecord& record) { return record.branch == reviewed.branch; });
        co_return changed(checkedOut ? Change::branchCheckedOut : Change::branchGone);
    }
    WorkItem row = fresh.rows[*match];
    keepNotGone(row, movedAside);
    // Reviewed with its folder gone: what is at its place now was never offered.
    if (reviewed.status() == WorkStatus::folderGone && row.facts.folderExists && !row.facts.diskUnanswered) {
        const QString place = *reviewed.worktreePath;
        const std::optional<PathState> now =
            co_await lookAt(place, [place] { return PathState::of(place); }, token);
        if (!now)
            co_return WorkRules::diskRefusal();
        const bool other = now->kind == PathKind::other && now->failure.isEmpty();
        co_return changed(other ? Change::notAFolder : Change::folderBack);
    }
    // As in the scan: a folder git would not take for this worktree is not read at all, and
    // one it takes shares the repository's answer about filters. Read before anything else, so
    // that a refusal says what the card would now.
    std::optional<QString> gitFolder;
    std::optional<FilterAnswers::Vouch> vouch;
    std::optional<RepositoryReader::IndexRead> index;
    if (row.worktreePath && !row.facts.isMainCopy && row.facts.hasWorktree && row.facts.folderExists &&
        row.facts.folderReadable) {
        const std::optional<WorktreeIdentity::Finding> found = co_await lookAt(
            *row.worktreePath,
            [repository, folder = *row.worktreePath] {
                return WorktreeIdentity::inspect(repository, folder);
            },
            token);
        if (!found)
            co_return WorkRules::diskRefusal();
        const WorktreeIdentity::Finding& identity = *found;
        row.facts.headUnreadable = identity.headUnreadable;
        row.facts.operationInProgress = identity.operation;
        if (identity.mismatch) {
            row.facts.worktreeMismatch = identity.mismatch;
            row.facts.folderReadable = false;
        } else {
            gitFolder = identity.gitDirectory;
            vouch = FilterAnswers::Vouch{identity.gitDirectory, repository, identity.gitFile};
            index = co_await lookAt(
                *row.worktreePath,
                [folder = *row.worktreePath, gitFolder = identity.gitDirectory] {
                    return RepositoryReader::readIndex(folder, gitFolder);
                },
                token);
            if (!index)
                co_return WorkRules::diskRefusal();
            const WorktreeSubmodules::Finding submodules = co_await WorktreeSubmodules::check(
                git, *row.worktreePath, index->submodules, RepositoryReader::gitTimeout, token,
                looksAt(*row.worktreePath, token));
            row.facts.holdsSubmodule = submodules.holds;
            row.facts.submodulesUnread = submodules.unread;
            if (submodules.unread)
                row.facts.folderReadable = false;
        }
    }
    // Another branch at the same commit is a change too: the clearing would delete the reviewed
    // branch and take the folder of one nobody reviewed.
    if (row.tip != reviewed.tip || row.branch != reviewed.branch) {
        if (std::optional<QString> refusal = WorkRules::folderRefusal(row.facts))
            co_return refusal;
        if (row.branch != reviewed.branch)
            co_return changed(
                ChangeSinceReview::checkedOut(reviewed.branch, row.branch, row.tip == reviewed.tip));
        co_return changed(co_await movedOn(git, repository, reviewed.tip, row.tip, token)
                              ? Change::newCommits
                              : Change::otherCommit);
    }
    if (isBeingRestored(restoring, row))
        co_return restoreUnfinished;

    // Not knowing what runs is not the same as nothing running.
    if (!recheck.processes)
        co_return cannotListProcesses;
    const Links& links = fresh.links;
    row.facts.runningProcesses = links.processes.value(row.id).size();
    const std::optional<QDateTime> lastActive = links.sessions.value(row.id).lastActiveAt;
    // A last change in the future counts as recent, as in the scan.
    row.facts.sessionActiveRecently =
        lastActive && lastActive->msecsTo(environment.now()) < qint64(sessionWindow.count());

    if (row.tip) {
        const auto tip = fresh.tips.constFind(*row.tip);
        if (tip == fresh.tips.cend())
            co_return cannotRecheckCommits;
        row.facts.ownCommits = tip->ownCommits;
        row.facts.merge = tip->merge;
    } else {
        row.facts.ownCommits = 0;
    }

    const bool folderUsable = row.facts.hasWorktree && row.facts.folderExists && row.facts.folderReadable;
    std::optional<GitStatusCounts> counts;
    // Every look of its files' check runs as its folder's, bounded: one that got no answer refuses it.
    const RepositoryReader::NotedLooks looks(row.worktreePath ? looksAt(*row.worktreePath, token)
                                                              : RepositoryReader::LookAside());
    // How git may run on its files, made right before its status.
    std::optional<GitRunAnswer> answer;
    if (folderUsable && row.worktreePath)
        answer =
            co_await recheck.filters.answer(git, *row.worktreePath, RepositoryReader::onFiles(row, {}), vouch,
                                            RepositoryReader::statusTimeout, token, {}, looks.look());
    const RepositoryReader::CheckSteps freshAnswer{looks.look(), true, looks.look()};
    if (folderUsable && gitFolder) {
        // Its submodules again from the index its status goes with, where that changed since.
        RepositoryReader::FilesCheck files = co_await RepositoryReader::checkFiles(
            git, row, *gitFolder, RepositoryReader::statusTimeout, token, answer, index, freshAnswer);
        row.facts.holdsSubmodule = files.submodules.holds;
        row.facts.submodulesUnread = files.submodules.unread;
        counts = files.changes.counts;
        row.facts.changesUnread = std::move(files.changes.refusal);
        row.facts.hiddenEdits = std::move(files.changes.hiddenEdits);
    } else if (folderUsable) {
        RepositoryReader::Changes found = co_await RepositoryReader::changes(
            git, row, gitFolder, RepositoryReader::statusTimeout, token, answer, std::nullopt, freshAnswer);
        counts = found.counts;
        row.facts.changesUnread = std::move(found.refusal);
        row.facts.hiddenEdits = std::move(found.hiddenEdits);
    }
    if (looks.unanswered())
        co_return WorkRules::diskRefusal();
    if (!row.tip) {
        row.facts.commitsAtRisk = 0;
    } else {
        const std::optional<QHash<QString, qint64>>& risk =
            row.branch ? fresh.branchesAtRisk : fresh.detachedAtRisk;
        row.facts.commitsAtRisk =
            risk && risk->contains(*row.tip) ? std::optional(risk->value(*row.tip)) : std::nullopt;
    }
    if (counts) {
        row.facts.changedFiles = counts->changed;
        row.facts.untrackedFiles = counts->untracked;
    } else if (folderUsable) {
        row.facts.folderReadable = false;
    }
    // Changes that can't be told refuse it whatever its ignored files.
    if (folderUsable && counts && row.worktreePath) {
        const std::optional<QStringList> ignored =
            co_await RepositoryReader::ignoredFiles(git, row, token, answer, looks.look());
        if (looks.unanswered())
            co_return WorkRules::diskRefusal();
        if (!ignored)
            co_return cannotRecheckIgnored;
        row.ignoredFiles = *ignored;
    }

    const DeleteEligibility eligibility = row.eligibility();
    if (!eligibility.isEligible()) {
        // Work in its files the review did not see: said as what changed, which the card then shows.
        if (!WorkRules::folderRefusal(row.facts) && row.status() == WorkStatus::localWork &&
            holdsFiles(row.facts) && !holdsFiles(reviewed.facts))
            co_return changed(Change::files);
        co_return eligibility.reason();
    }
    if (WorkRules::status(row.facts) != WorkRules::status(reviewed.facts)) {
        // What was cached for the tip no longer matches what git says.
        if (row.tip) {
            const auto record = cache.repositories.find(repository);
            if (record != cache.repositories.end())
                record->tips.remove(*row.tip);
        }
        co_return changed(row.status() == WorkStatus::folderGone ? Change::folderGone : Change::standing);
    }
    const QStringList reviewedIgnored = reviewed.irreplaceableIgnored();
    for (const QString& path : row.irreplaceableIgnored()) {
        if (!reviewedIgnored.contains(path)) {
            // The folder's size left those files out; measure it again.
            if (row.worktreePath)
                cache.sizes.remove(*row.worktreePath);
            co_return changed(Change::ignoredFiles);
        }
    }
    co_return std::nullopt;
}

} // namespace tallix
