// A row of a clearing's batch looked at against the batch's read, ahead of its turn where it can
// be: why it stays, if it does. The steps run in the order a refusal should speak in: what the read
// says of the row, its folder as git takes it, its tip and branch, what runs there, its commits,
// and the board's rules over all of it. What keeps the row's work is checked again at its turn
// (ClearingRun.h lists when each check is made); a worktree whose branch goes with it has that
// branch read there (branchAtItsTurn).
#include "core/branches/ClearingRun.h"

#include "core/files/FileStamp.h"
#include "core/files/OutsideFile.h"
#include "core/files/PathState.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/ParsedAnswer.h"
#include "core/git/reading/RefFiles.h"
#include "core/git/reading/WorktreeIdentity.h"

#include <algorithm>
#include <variant>

namespace tallix {

namespace {

using Change = ChangeSinceReview::Kind;
// Why a step keeps the row; none: the next step.
using Refusal = ClearingRun::Refusal;

constexpr std::chrono::milliseconds sessionWindow = BranchesScanner::recentSession;

// What a refusal says of a check a stop cut short: nobody reads it, as the row is left untouched.
const QString stopCame = WorkDeleter::stoppedBeforeChange;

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
std::variant<WorkItem, QString> rowInRead(const WorkItem& reviewed, const ClearingRun::Read& read,
                                          const ClearingRun::MovedAside& movedAside) {
    const auto known = read.fresh.constFind(reviewed.repositoryID);
    if (known == read.fresh.cend() || known->gone)
        return changed(reviewed, Change::repositoryGone);
    // Read for the batch; nothing changes it while the batch's rows are checked.
    const ClearingRun::Fresh& fresh = *known;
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
    ClearingRun::keepNotGone(row, movedAside);
    return row;
}

// Reviewed with its folder gone: what is at its place now was never offered.
QCoro::Task<Refusal> folderBack(ClearingRun::Scanner& scanner, const WorkItem& reviewed, const WorkItem& row,
                                CancelToken token) {
    if (reviewed.status() != WorkStatus::folderGone || !row.facts.folderExists || row.facts.diskUnanswered)
        co_return std::nullopt;
    const QString place = *reviewed.worktreePath;
    const std::optional<PathState> now = co_await RepositoryReader::lookWith(
        scanner.looksAt(place, token), [place] { return PathState::of(place); });
    if (!now)
        co_return WorkRules::diskRefusal();
    const bool other = now->kind == PathKind::other && now->failure.isEmpty();
    co_return changed(reviewed, other ? Change::notAFolder : Change::folderBack);
}

// A linked worktree's folder as git takes it, read before anything else so that a refusal says
// what the card would now. What it holds (submodules, files) is read at its turn, right before its
// move, with the checks of its files.
QCoro::Task<Refusal> readFolder(ClearingRun::Scanner& scanner, WorkItem& row, CancelToken token) {
    if (!row.worktreePath || row.facts.isMainCopy || !row.facts.hasWorktree || !row.facts.folderExists ||
        !row.facts.folderReadable)
        co_return std::nullopt;
    const QString repository = row.repositoryID;
    const std::optional<WorktreeIdentity::Finding> found = co_await RepositoryReader::lookWith(
        scanner.looksAt(*row.worktreePath, token),
        [repository, folder = *row.worktreePath] { return WorktreeIdentity::inspect(repository, folder); });
    if (!found)
        co_return WorkRules::diskRefusal();
    const WorktreeIdentity::Finding& identity = *found;
    row.facts.headUnreadable = identity.headUnreadable;
    row.facts.operationInProgress = identity.operation;
    row.facts.isLocked = row.facts.isLocked || identity.locked;
    if (identity.mismatch) {
        row.facts.worktreeMismatch = identity.mismatch;
        row.facts.folderReadable = false;
    }
    co_return std::nullopt;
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
Refusal runningWork(const ClearingRun::Read& read, const ClearingRun::Fresh& fresh, const QDateTime& now,
                    WorkItem& row) {
    // Not knowing what runs is not the same as nothing running.
    if (!read.processes)
        return BranchesScanner::cannotListProcesses;
    row.facts.runningProcesses = fresh.links.processes.value(row.id).size();
    const std::optional<QDateTime> lastActive = fresh.links.sessions.value(row.id).lastActiveAt;
    // A last change in the future counts as recent, as in the scan.
    row.facts.sessionActiveRecently = lastActive && lastActive->msecsTo(now) < qint64(sessionWindow.count());
    return std::nullopt;
}

// Its commits: its own and their merge evidence, and those no remote, tag or main has.
Refusal commits(const ClearingRun::Fresh& fresh, WorkItem& row) {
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

// Its files as the review found them: the clean check right before its move (WorkDeleter) reads
// them, their ignored entries too, so a look made ahead has nothing to add that the row's turn
// would not check again.
void filesAsReviewed(const WorkItem& reviewed, WorkItem& row) {
    row.facts.changedFiles = reviewed.facts.changedFiles;
    row.facts.untrackedFiles = reviewed.facts.untrackedFiles;
    row.facts.hiddenEdits = reviewed.facts.hiddenEdits;
    row.facts.changesUnread = reviewed.facts.changesUnread;
    row.facts.statusUnread = reviewed.facts.statusUnread;
    row.facts.holdsSubmodule = reviewed.facts.holdsSubmodule;
    row.facts.submodulesUnread = reviewed.facts.submodulesUnread;
    row.facts.folderReadable = row.facts.folderReadable && reviewed.facts.folderReadable;
    row.ignoredFiles = reviewed.ignoredFiles;
    row.ignoredLook = reviewed.ignoredLook;
}

} // namespace

ClearingRun::Refusal ClearingRun::verdict(const WorkItem& reviewed, const WorkItem& row) {
    const DeleteEligibility eligibility = row.eligibility();
    if (!eligibility.isEligible())
        return eligibility.reason();
    if (WorkRules::status(row.facts) != WorkRules::status(reviewed.facts)) {
        // What was cached for the tip no longer matches what git says.
        if (row.tip)
            m_scanner->forgetTip(row.repositoryID, *row.tip);
        return changed(reviewed,
                       row.status() == WorkStatus::folderGone ? Change::folderGone : Change::standing);
    }
    return std::nullopt;
}

void ClearingRun::keepNotGone(WorkItem& item, const MovedAside& movedAside) {
    if (!item.worktreePath || !item.facts.hasWorktree || item.facts.folderExists)
        return;
    const auto kept = movedAside.constFind(RepositoryLocator::normalized(*item.worktreePath));
    if (kept == movedAside.cend())
        return;
    item.facts.folderReadable = false;
    item.facts.keptAside = *kept;
}

namespace {

// Why a row stays whose branch or stash moved between its turn's read and its move, where git's
// read then can't say more.
const QString movedAtTheMove =
    QStringLiteral("Its branch or its stashes changed while Tallix was checking it. Check it again.");

// What a stash log holds past this is not read: hundreds of thousands of stashes.
constexpr qint64 stashLogBytes = 16LL * 1024 * 1024;

// The stash log as git's files hold it: each entry's line and the branch its message names, as
// git's log of refs/stash gives its subjects.
struct StashLog {
    bool known = false; // false: the files can't tell (a reftable)
    bool whole = true;  // false: it could not be read whole (a link, past its bound)
    QList<std::pair<QByteArray, std::optional<QString>>> entries;
};

// Blocking: a read of the log.
StashLog stashLogOf(const QString& repository) {
    if (FileStamp::of(repository + QStringLiteral("/reftable"), true).exists)
        return {};
    const QString path = repository + QStringLiteral("/logs/refs/stash");
    if (!FileStamp::of(path).exists)
        return {true};
    const std::optional<QByteArray> bytes = OutsideFile::read(path, stashLogBytes);
    if (!bytes)
        return {true, false};
    StashLog log{true};
    for (const QByteArray& line : bytes->split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (line.isEmpty())
            continue;
        log.entries.append(
            {line, tab < 0 ? std::nullopt : GitParsing::stashBranch(QString::fromUtf8(line.mid(tab + 1)))});
    }
    return log;
}

} // namespace

QCoro::Task<std::optional<QString>> branchAtItsTurn(GitClient git, WorkItem reviewed, CancelToken token,
                                                    RepositoryReader::LookAside look,
                                                    std::shared_ptr<StashesAtItsTurn> stashes) {
    if (!reviewed.worktreePath || !reviewed.branch || !reviewed.tip || !reviewed.facts.folderExists)
        co_return std::nullopt;
    const QString repository = reviewed.repositoryID;
    // Before git's read, so that a stash made after it is one the last look finds new.
    if (stashes) {
        const std::optional<StashLog> log = co_await RepositoryReader::lookWith(
            std::move(look), [repository] { return stashLogOf(repository); });
        if (!log)
            co_return WorkRules::diskRefusal();
        stashes->read = log->known;
        for (const auto& [line, branch] : log->entries)
            if (!branch)
                stashes->unnamed.insert(line);
    }
    const QString branchRef = QStringLiteral("refs/heads/") + *reviewed.branch;
    const QString stashRef = QStringLiteral("refs/stash");
    // Both refs in one git; each pattern also lists the refs below it, which only a line of the
    // name itself stands for.
    CommandOutput read =
        co_await git.run(repository,
                         {QStringLiteral("for-each-ref"),
                          QStringLiteral("--format=%(refname)%00%(objectname)"), branchRef, stashRef},
                         RepositoryReader::gitTimeout, token);
    if (token.isCancelled())
        co_return stopCame;
    if (!read.usable())
        co_return BranchesScanner::cannotReread;
    using Tips = std::pair<std::optional<QString>, std::optional<QString>>;
    const auto [branchNow, stashNow] =
        co_await parsedAnswer(std::move(read.standardOutput), [branchRef, stashRef](const QByteArray& bytes) {
            Tips tips;
            for (const QByteArray& line : bytes.split('\n')) {
                const qsizetype split = line.indexOf('\0');
                if (split < 0)
                    continue;
                const QString name = QString::fromUtf8(line.left(split));
                if (name == branchRef)
                    tips.first = QString::fromLatin1(line.mid(split + 1));
                else if (name == stashRef)
                    tips.second = QString::fromLatin1(line.mid(split + 1));
            }
            return tips;
        });
    if (!branchNow)
        co_return changed(reviewed, Change::branchGone);
    if (*branchNow != *reviewed.tip)
        co_return changed(reviewed, co_await movedOn(git, repository, reviewed.tip, branchNow, token)
                                        ? Change::newCommits
                                        : Change::otherCommit);
    // Its stashes counted again wherever there is a stash: one stored at the stash's own commit
    // leaves the ref where it was.
    if (!stashNow)
        co_return std::nullopt;
    const std::optional<QHash<QString, qint64>> counts =
        co_await RepositoryReader::stashCounts(git, repository, token);
    if (token.isCancelled())
        co_return stopCame;
    if (!counts)
        co_return BranchesScanner::cannotReread;
    if (counts->value(*reviewed.branch, 0) <= reviewed.facts.stashCount)
        co_return std::nullopt;
    co_return SinceItsTurn{SinceItsTurn::Kind::stashMade}.message(reviewed);
}

QString SinceItsTurn::message(const WorkItem& reviewed) const {
    switch (kind) {
    case Kind::branchGone:
        return changed(reviewed, Change::branchGone);
    case Kind::branchMoved:
        return movedAtTheMove;
    case Kind::stashMade: {
        // As the board's rules say it of a branch with one stash more than reviewed.
        WorkFacts facts = reviewed.facts;
        facts.stashCount += 1;
        return WorkRules::eligibility(facts, WorkRules::status(facts)).reason();
    }
    case Kind::stashUnnamed:
        return QStringLiteral("A stash was made while Tallix was checking it, and Tallix can't tell on "
                              "which branch. Check it again.");
    case Kind::stashesUnread:
        return QStringLiteral("Tallix couldn't read the repository's stashes while checking it, so it was "
                              "left alone.");
    }
    return movedAtTheMove;
}

std::optional<SinceItsTurn> lastLookAt(const WorkItem& reviewed, const StashesAtItsTurn& stashes) {
    if (!reviewed.branch || !reviewed.tip)
        return std::nullopt;
    const QString& repository = reviewed.repositoryID;
    const RefFiles::Value branch = RefFiles::of(repository, QStringLiteral("refs/heads/") + *reviewed.branch);
    if (branch.known && !branch.objectName)
        return SinceItsTurn{SinceItsTurn::Kind::branchGone};
    if (branch.known && branch.objectName != reviewed.tip)
        return SinceItsTurn{SinceItsTurn::Kind::branchMoved};
    if (!stashes.read)
        return std::nullopt;
    // Its own stash is one whose message names its branch, as the board counts them (a stash made
    // in the worktree names the branch its HEAD is on, which the last look found unchanged); one
    // naming none, new since its turn, may be its own.
    const StashLog log = stashLogOf(repository);
    if (!log.known)
        return std::nullopt;
    if (!log.whole)
        return SinceItsTurn{SinceItsTurn::Kind::stashesUnread};
    qint64 own = 0;
    bool unnamed = false;
    for (const auto& [line, named] : log.entries) {
        if (named == reviewed.branch)
            ++own;
        else if (!named && !stashes.unnamed.contains(line))
            unnamed = true;
    }
    if (own > reviewed.facts.stashCount)
        return SinceItsTurn{SinceItsTurn::Kind::stashMade};
    if (unnamed)
        return SinceItsTurn{SinceItsTurn::Kind::stashUnnamed};
    return std::nullopt;
}

QCoro::Task<ClearingRun::Refusal> ClearingRun::lookAhead(WorkItem reviewed,
                                                         std::shared_ptr<const Read> read) {
    const std::shared_ptr<ClearingRun> self = shared_from_this();
    std::variant<WorkItem, QString> found = rowInRead(reviewed, *read, m_movedAside);
    if (const QString* refusal = std::get_if<QString>(&found))
        co_return *refusal;
    WorkItem row = std::get<WorkItem>(std::move(found));
    const Fresh& fresh = *read->fresh.constFind(reviewed.repositoryID);

    if (Refusal refusal = co_await folderBack(*m_scanner, reviewed, row, m_stop))
        co_return refusal;
    if (Refusal refusal = co_await readFolder(*m_scanner, row, m_stop))
        co_return refusal;
    if (Refusal refusal = co_await tipOrBranchMoved(m_git, reviewed, row, m_stop))
        co_return refusal;
    if (m_scanner->isBeingRestored(row))
        co_return BranchesScanner::restoreUnfinished;
    if (Refusal refusal = runningWork(*read, fresh, m_scanner->environment().now(), row))
        co_return refusal;
    if (Refusal refusal = commits(fresh, row))
        co_return refusal;
    if (m_stop.isCancelled())
        co_return stopCame;
    filesAsReviewed(reviewed, row);
    co_return verdict(reviewed, row);
}

} // namespace tallix
