#include "core/git/clearing/WorkDeleter.h"
#include "core/git/clearing/WorkDeleterInternal.h"

#include "core/async/RunOnPool.h"
#include "core/files/OutsideFile.h"
#include "core/git/ChangeSinceReview.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/GitStepLocks.h"
#include "core/git/clearing/LeftLocks.h"
#include "core/git/clearing/WorktreeOwnFiles.h"
#include "core/git/folderusers/FolderUsers.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/GitOperation.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/ParsedAnswer.h"
#include "core/git/reading/RepositoryReader.h"
#include "core/git/reading/SkippedFiles.h"
#include "core/git/reading/WorktreeIdentity.h"
#include "core/git/reading/WorktreeRecords.h"
#include "core/git/reading/WorktreeSubmodules.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace tallix::WorkDeleter {

using detail::branchState;
using detail::couldNot;
using detail::RefState;

namespace {

const QString removeFolder = QStringLiteral("remove the folder");
const QString branchChanged = QStringLiteral("The branch changed, so it was left alone.");
const QString deleteTheBranch = QStringLiteral("delete the branch");
// What a clean check that finds work says: the row was offered without any.
const QString changedAfterReview = ChangeSinceReview{ChangeSinceReview::Kind::files}.message();

QString whatChanged(ChangeSinceReview::Kind kind, const QString& place = QString()) {
    return ChangeSinceReview{kind, place}.message();
}

// A folder moved aside, held in the pending removals from before it is noted until its
// deletion takes it over (which releases it when it ends). Released on every other way out
// of the clearing, or it would never be listed as left behind in this session.
class HeldFolder {
  public:
    HeldFolder(PendingRemovals pending, FolderRemoval::MovedFolder folder)
        : m_pending(std::move(pending)), m_folder(std::move(folder)) {
        m_pending.hold(m_folder.path);
    }
    HeldFolder(HeldFolder&& other) noexcept
        : m_pending(other.m_pending), m_folder(other.m_folder), m_held(std::exchange(other.m_held, false)) {}
    HeldFolder& operator=(HeldFolder&&) = delete;
    ~HeldFolder() {
        if (m_held)
            m_pending.release(m_folder.path);
    }

    const FolderRemoval::MovedFolder& folder() const { return m_folder; }
    void movedWith(quint64 inode) { m_folder.inode = inode; }
    void handedOver() { m_held = false; }

  private:
    PendingRemovals m_pending;
    FolderRemoval::MovedFolder m_folder;
    bool m_held = true;
};

struct WorktreeRemoval {
    std::optional<QString> failure;
    std::optional<HeldFolder> moved; // none when there was no folder to move
    WorktreeOwnFiles::Kept ownFiles; // of the moved folder's git folder
    // A look from the move on got no answer: what the log and the note hold is left as it is.
    bool leftForNextStart = false;
};

// Why the clearing must not go on: its record, under way, is not on disk. Nothing removed
// may be without its record, or after a quit it has no way back.
QCoro::Task<std::optional<QString>> saveUnderWay(const BeforeChange& beforeChange, DeletionRecord record) {
    if (!beforeChange)
        co_return std::nullopt;
    record.underWay = true;
    const std::optional<QString> unsaved = co_await beforeChange(std::move(record));
    if (!unsaved)
        co_return std::nullopt;
    co_return QStringLiteral("Tallix couldn't save its record before clearing it, so it was left alone. ") +
        sentence(*unsaved);
}

// The worktree at folder, of the repository whose git folder is repository, as a check of its
// files names it.
WorkItem worktreeAt(const QString& repository, const QString& folder) {
    WorkItem worktree;
    worktree.repositoryID = repository;
    worktree.worktreePath = folder;
    return worktree;
}

// Why a worktree stays whose check found these changes: the check failed, or finds changed or
// untracked files (then dirty is the reason), as the board's does.
std::optional<QString> dirtiness(const RepositoryReader::Changes& changes, const QString& dirty) {
    if (!changes.status.usable())
        return failureText(changes.status, removeFolder);
    if (!changes.counts)
        return changes.refusal.value_or(SkippedFiles::uncompared);
    if (changes.counts->changed > 0 || changes.counts->untracked > 0)
        return dirty;
    return std::nullopt;
}

// The same of the worktree now at folder, whose own git folder is gitFolder; answer: how git may
// run on its files, made with no git run since.
QCoro::Task<std::optional<QString>> dirtiness(const GitClient& git, const QString& repository,
                                              const QString& folder, const QString& gitFolder, QString dirty,
                                              const GitRunAnswer& answer) {
    const RepositoryReader::Changes changes = co_await RepositoryReader::changes(
        git, worktreeAt(repository, folder), gitFolder, removeTimeout, {}, answer, std::nullopt, {{}, true});
    co_return dirtiness(changes, dirty);
}

// How git may run on the files of the worktree at folder, named as its work tree as git's own
// removal names it, which git takes for the one identity found.
QCoro::Task<GitRunAnswer> answerAt(const GitClient& git, const FilterAnswers& filters,
                                   const QString& repository, const QString& folder,
                                   const WorktreeIdentity::Finding& identity) {
    co_return co_await filters.answer(
        git, folder, GitClient::worktreeOptions(folder),
        FilterAnswers::Vouch{identity.gitDirectory, repository, identity.gitFile}, removeTimeout);
}

// Why a folder stays that a program works in: it writes on through its working folder or
// open files wherever the folder is moved, and what it saves would be deleted with it.
// Blocking.
std::optional<QString> inUse(const QString& folder) {
    const FolderUsers::Finding found = FolderUsers::find(folder);
    if (!found.users)
        return QStringLiteral(
                   "Tallix couldn't check what is running in this folder, so it was left alone. ") +
               found.uncheckedBecause;
    if (!found.users->isEmpty())
        return QStringLiteral("Something is running in this folder (%1), so it was left alone.")
            .arg(FolderUsers::describe(*found.users));
    return std::nullopt;
}

// What holds the branch from git's deletion now (a rebase or bisect under way), read as git
// reads it.
QCoro::Task<std::optional<BranchHold>> holdNow(const QString& repository, const QString& branch) {
    co_return co_await runOnPool(
        [repository, branch] { return GitOperations::branchesHeld(repository).of(branch); });
}

// What the board's rules say of the row now; none when they let it go.
std::optional<QString> ruledOut(const WorkFacts& facts) {
    const DeleteEligibility eligibility = WorkRules::eligibility(facts, WorkRules::status(facts));
    if (eligibility.isEligible())
        return std::nullopt;
    return eligibility.reason();
}

struct Refusal {
    std::optional<QString> reason;
    WorktreeIdentity::Finding identity; // of the folder git took for the worktree
};

// What git checks itself before removing a worktree without force, asked before the move (read:
// the worktree list a batch's read of the repository gave, else git's asked now), because once
// the folder is moved aside git finds nothing left to check (its validation included: git's
// list shows whatever folder a record names); and what it does not: a worktree nested inside
// this one would go with it, and of two records naming the folder git drops the first. Each
// finding joins the reviewed facts and the board's rules decide, so a row the board offered
// goes unless its folder changed since, and a refusal says what its card would then, or what
// changed where that is work in its files, its commit or its branch (ChangeSinceReview).
// branch, tip: what the worktree was reviewed at; the branch is the one the clearing deletes
// after the folder, which git refuses while another worktree has it checked out, or a rebase or
// bisect under way holds it. Without a branch, HEAD is the only name of any commit made there
// since, so a HEAD that moved keeps the folder. The clean check comes last, right before the
// move, so a file saved during the other checks is seen.
QCoro::Task<Refusal> refusal(const GitClient& git, const QString& repository, const QString& path,
                             WorkFacts seen, std::optional<QString> branch, std::optional<QString> tip,
                             const FilterAnswers& filters, std::optional<QList<GitWorktreeRecord>> read,
                             const RepositoryReader::LookAside& look) {
    const std::optional<QString> detachedTip = branch ? std::nullopt : tip;
    // The list may hold thousands of records: they are read, and the folder's looked up, on the pool.
    struct Listed {
        std::optional<GitWorktreeRecord> record; // the first naming the folder
        bool namedByAnother = false;
        bool containsOther = false;
        bool branchElsewhere = false;
        bool isMain = false;
    };
    const auto find = [path](const QList<GitWorktreeRecord>& worktrees) {
        const QString target = RepositoryLocator::normalized(path);
        Listed found;
        qsizetype at = -1;
        for (qsizetype i = 0; i < worktrees.size(); ++i) {
            const QString other = RepositoryLocator::normalized(worktrees[i].path);
            if (other == target) {
                found.namedByAnother = at >= 0;
                if (at < 0)
                    at = i;
            } else if (RepositoryLocator::isAtOrInside(other, target)) {
                found.containsOther = true;
            }
        }
        if (at < 0)
            return found;
        found.record = worktrees[at];
        found.isMain = at == 0;
        for (qsizetype i = 0; i < worktrees.size(); ++i)
            if (i != at && found.record->branch && worktrees[i].branch == found.record->branch)
                found.branchElsewhere = true;
        return found;
    };
    Listed listed;
    if (read) {
        listed = co_await runOnPool([find, worktrees = std::move(*read)] { return find(worktrees); });
    } else {
        const CommandOutput list = co_await git.run(repository,
                                                    {QStringLiteral("worktree"), QStringLiteral("list"),
                                                     QStringLiteral("--porcelain"), QStringLiteral("-z")},
                                                    gitTimeout);
        if (!list.usable())
            co_return Refusal{failureText(list, removeFolder)};
        listed = co_await parsedAnswer(list.standardOutput, [find](const QByteArray& bytes) {
            return find(GitParsing::worktrees(bytes));
        });
    }
    const std::optional<GitWorktreeRecord>& record = listed.record;
    if (!record)
        co_return Refusal{whatChanged(ChangeSinceReview::Kind::worktreeGone)};
    seen.containsOtherWorktree = listed.containsOther;
    seen.namedByAnotherRecord = listed.namedByAnother;
    seen.branchCheckedOutElsewhere = listed.branchElsewhere;
    seen.isMainCopy = seen.isMainCopy || listed.isMain;
    seen.isLocked = record->isLocked;
    seen.lockReason = record->lockReason;
    if (std::optional<QString> reason = ruledOut(seen))
        co_return Refusal{std::move(reason)};
    // Nothing is asked of the folder before git takes it for this worktree.
    const std::optional<WorktreeIdentity::Finding> found = co_await RepositoryReader::lookWith(
        look, [repository, path] { return WorktreeIdentity::inspect(repository, path); });
    if (!found)
        co_return Refusal{WorkRules::diskRefusal()};
    const WorktreeIdentity::Finding& identity = *found;
    seen.worktreeMismatch = identity.mismatch;
    seen.headUnreadable = identity.headUnreadable;
    seen.operationInProgress = identity.operation;
    if (branch)
        seen.branchHeld = co_await holdNow(repository, *branch);
    if (std::optional<QString> reason = ruledOut(seen))
        co_return Refusal{std::move(reason)};
    const auto refused = [&identity](std::optional<QString> reason) {
        return Refusal{std::move(reason), identity};
    };

    if (record->branch != branch)
        co_return refused(
            whatChanged(ChangeSinceReview::checkedOut(branch, record->branch, tip && record->head == tip)));
    if (detachedTip) {
        const CommandOutput head =
            co_await git.run(path,
                             GitClient::worktreeOptions(path) +
                                 QStringList{QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                                             QStringLiteral("--quiet"), QStringLiteral("HEAD")},
                             gitTimeout);
        if (head.timedOut)
            co_return refused(failureText(head, removeFolder));
        if (!head.usable() || head.text().trimmed() != *detachedTip)
            co_return refused(whatChanged(ChangeSinceReview::Kind::otherCommit));
    }

    // Its submodules and its files from one read of its index, which its status goes with.
    const GitRunAnswer answer = co_await answerAt(git, filters, repository, path, identity);
    const RepositoryReader::FilesCheck files =
        co_await RepositoryReader::checkFiles(git, worktreeAt(repository, path), identity.gitDirectory,
                                              removeTimeout, {}, answer, std::nullopt, {{}, true});
    seen.holdsSubmodule = files.submodules.holds;
    seen.submodulesUnread = files.submodules.unread;
    if (std::optional<QString> reason = ruledOut(seen))
        co_return refused(std::move(reason));
    co_return refused(dirtiness(files.changes, changedAfterReview));
}

// Puts a folder moved aside back in its place, or says where its files are (then its note
// stays, and lists it).
QCoro::Task<WorktreeRemoval> putBack(FolderRemoval::MovedFolder moved, QString path, QString reason,
                                     PendingRemovals pending) {
    const std::optional<QString> stuck = co_await runOnPool([moved, path, pending] {
        std::optional<QString> failure = FolderRemoval::moveBack(moved.path, path);
        if (!failure)
            pending.remove(moved.path);
        return failure;
    });
    if (stuck)
        reason = sentence(std::move(reason)) +
                 QStringLiteral(" Its files are safe in %1 (%2).").arg(moved.path, *stuck);
    co_return WorktreeRemoval{reason, std::nullopt};
}

struct GoneAnswer {
    FilterOverrides filters;
    std::optional<QString> refusal; // why git is not asked to remove it
};

// What git's removal of a worktree whose folder is gone runs its clean check with, should a
// folder appear at path before it and pass its validation (a .git leading to the record git
// finds for path): git reads the repository's config there, and where worktrees see settings
// of their own, that record's too, which a question in its git folder shows.
QCoro::Task<GoneAnswer> answerWhereGone(const GitClient& git, const QString& repository, const QString& path,
                                        const FilterAnswers& filters,
                                        const RepositoryReader::LookAside& look) {
    const auto failed = [](const FilterOverrides& refused) {
        return GoneAnswer{{}, failureText(refused.failure, removeFolder)};
    };
    const GitRunAnswer answer = co_await filters.answer(git, repository, {}, std::nullopt, gitTimeout);
    FilterOverrides all = answer.filters();
    if (!all.overrides)
        co_return failed(all);
    if (!answer.differsByWorktree())
        co_return GoneAnswer{all, std::nullopt};
    const std::optional<std::optional<QStringList>> named = co_await RepositoryReader::lookWith(
        look, [repository, path] { return WorktreeIdentity::recordsNaming(repository, path); });
    if (!named)
        co_return GoneAnswer{{}, WorkRules::diskRefusal()};
    const std::optional<QStringList>& records = *named;
    if (!records)
        co_return GoneAnswer{
            {}, QStringLiteral("Tallix couldn't read Git's record of it, so it was left alone.")};
    if (records->isEmpty())
        co_return GoneAnswer{{}, whatChanged(ChangeSinceReview::Kind::worktreeGone)};
    for (const QString& gitFolder : *records) {
        const GitRunAnswer own = co_await filters.answer(
            git, repository,
            {QStringLiteral("--git-dir=") + gitFolder, QStringLiteral("--work-tree=") + path}, std::nullopt,
            gitTimeout);
        if (!own.filters().overrides)
            co_return failed(own.filters());
        *all.overrides += *own.filters().overrides;
    }
    co_return GoneAnswer{all, std::nullopt};
}

// reviewed: the row's facts when it was offered. underWay: the row's record, saved through
// beforeChange right before the first change.
QCoro::Task<WorktreeRemoval>
removeWorktree(const GitClient& git, const QString& repository, const QString& path, WorkFacts reviewed,
               std::optional<QString> branch, std::optional<QString> tip, const PendingRemovals& pending,
               const BeforeChange& beforeChange, DeletionRecord underWay, FilterAnswers filters,
               std::optional<QList<GitWorktreeRecord>> listed, RepositoryReader::LookAside look) {
    const QStringList forget = {QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--"),
                                path};
    const std::optional<PathState> looked =
        co_await RepositoryReader::lookWith(look, [path] { return PathState::of(path); });
    if (!looked)
        co_return WorktreeRemoval{WorkRules::diskRefusal()};
    const PathState& state = *looked;
    if (!state.failure.isEmpty())
        co_return WorktreeRemoval{
            QStringLiteral("Tallix couldn't look at the folder, so it was left alone. ") +
                sentence(state.failure),
            std::nullopt};
    if (state.kind == PathKind::missing) {
        // Only git's record is left.
        const GoneAnswer gone = co_await answerWhereGone(git, repository, path, filters, look);
        if (gone.refusal)
            co_return WorktreeRemoval{gone.refusal, std::nullopt};
        underWay.worktreePath.reset();
        if (std::optional<QString> unsaved = co_await saveUnderWay(beforeChange, underWay))
            co_return WorktreeRemoval{unsaved, std::nullopt};
        const CommandOutput output = co_await git.runOnFiles(gone.filters, repository, forget, removeTimeout);
        if (!output.usable())
            co_return WorktreeRemoval{failureText(output, removeFolder), std::nullopt};
        co_return WorktreeRemoval{};
    }
    if (state.kind != PathKind::folder)
        co_return WorktreeRemoval{whatChanged(ChangeSinceReview::Kind::notAFolder, path), std::nullopt};
    // Reviewed with its folder gone: what is there now was never offered.
    if (!reviewed.folderExists)
        co_return WorktreeRemoval{whatChanged(ChangeSinceReview::Kind::folderBack, path), std::nullopt};

    const Refusal refused =
        co_await refusal(git, repository, path, reviewed, branch, tip, filters, std::move(listed), look);
    if (refused.reason)
        co_return WorktreeRemoval{refused.reason, std::nullopt};
    // Git's removal deletes its folder of the worktree, and with it what it keeps there for
    // this worktree alone.
    const std::optional<WorktreeOwnFiles::Kept> own = co_await RepositoryReader::lookWith(
        look, [gitFolder = refused.identity.gitDirectory] { return WorktreeOwnFiles::read(gitFolder); });
    if (!own)
        co_return WorktreeRemoval{WorkRules::diskRefusal()};
    WorktreeOwnFiles::Kept ownFiles = *own;
    underWay.worktreeFiles = ownFiles.files;
    underWay.worktreeFilesNotKept = ownFiles.notKept;
    underWay.worktreePath = path;
    if (std::optional<QString> unsaved = co_await saveUnderWay(beforeChange, underWay))
        co_return WorktreeRemoval{unsaved, std::nullopt};

    // Held from before it is noted, and noted before it moves: whenever Tallix ends from here
    // on, the next start finds the folder and puts it back or finishes its removal.
    HeldFolder held(pending, {FolderRemoval::asideName(path), 0});
    struct Move {
        std::optional<QString> failure;
        quint64 inode = 0;
    };
    const std::optional<Move> tried = co_await RepositoryReader::lookWith(
        look, [path, aside = held.folder().path, repository, pending, checked = refused.identity]() -> Move {
            const PathState noted = PathState::of(path);
            if (noted.kind != PathKind::folder || noted.inode != checked.inode)
                return {whatChanged(ChangeSinceReview::Kind::folderItself)};
            if (std::optional<QString> unwritten = pending.add({aside, noted.inode, path, repository}))
                return {QStringLiteral(
                            "Tallix couldn't note the folder before moving it, so it was left alone. ") +
                        sentence(*unwritten)};
            // The last check and the move with nothing between.
            std::optional<QString> failure = inUse(path);
            if (!failure) {
                // Still the worktree git took, by the same .git: one rewritten since would have
                // the clean check read another worktree's files.
                const WorktreeIdentity::Finding now = WorktreeIdentity::inspect(repository, path);
                if (now.mismatch || now.inode != noted.inode || now.gitFile != checked.gitFile ||
                    now.gitDirectory != checked.gitDirectory)
                    failure = whatChanged(ChangeSinceReview::Kind::folderItself);
                // Its state goes with git's folder of the worktree.
                if (!failure && now.operation)
                    failure = WorkRules::operationRefusal(*now.operation);
            }
            if (!failure) {
                const FolderRemoval::MoveResult moved = FolderRemoval::moveAside(path, aside, noted.inode);
                if (!moved.moved)
                    failure =
                        QStringLiteral("Tallix couldn't move the folder aside, so it was left alone. ") +
                        sentence(moved.failure);
            }
            if (failure)
                pending.remove(aside);
            return {failure, noted.inode};
        });
    // The move may still be made: the folder stays held and noted, the record under way.
    if (!tried) {
        held.handedOver();
        co_return WorktreeRemoval{WorkRules::diskRefusal(), std::nullopt, {}, true};
    }
    const Move& move = *tried;
    if (move.failure)
        co_return WorktreeRemoval{move.failure, std::nullopt};
    held.movedWith(move.inode);
    const FolderRemoval::MovedFolder moved = held.folder();

    // Moved, it is the same worktree to git; and so is a folder that git's removal finds at path
    // by then and takes for it (its .git leading to the same git folder), whose clean check then
    // reads the configs the moved folder's answer comes from.
    GitRunAnswer answer = co_await answerAt(git, filters, repository, moved.path, refused.identity);
    // A file saved between the clean check and the move went with the folder: seen here,
    // where nothing writes by its old path any more.
    if (std::optional<QString> changed = co_await dirtiness(
            git, repository, moved.path, refused.identity.gitDirectory, changedAfterReview, answer))
        co_return co_await putBack(moved, path, *changed, pending);
    // Nor through a working folder or an open file, which followed the folder; and git,
    // asked to remove a worktree whose folder is gone, only drops its record: a folder
    // found in the old place again (which git would empty) stays.
    const std::optional<std::optional<QString>> lastLook =
        co_await RepositoryReader::lookWith(look, [moved, path]() -> std::optional<QString> {
            if (std::optional<QString> used = inUse(moved.path))
                return used;
            if (PathState::of(path).kind != PathKind::missing)
                return whatChanged(ChangeSinceReview::Kind::folderBack, path);
            return std::nullopt;
        });
    if (!lastLook) {
        held.handedOver();
        co_return WorktreeRemoval{WorkRules::diskRefusal(), std::nullopt, {}, true};
    }
    const std::optional<QString>& blocked = *lastLook;
    if (blocked)
        co_return co_await putBack(moved, path, *blocked, pending);

    // Checked after the last checks, so that a filter named in the configs meanwhile is off too.
    answer = co_await answer.checked(git, removeTimeout);
    const CommandOutput output = co_await git.runOnFiles(answer.filters(), repository, forget, removeTimeout);
    if (!output.usable())
        co_return co_await putBack(moved, path, failureText(output, removeFolder), pending);
    // Git has let go: from here the note is an ordinary entry, which a sweep may delete. Should
    // this write fail, the next start finds the note and git's answer says the same.
    const PendingRemovals::Entry entry{moved.path, moved.inode};
    co_await runOnPool([pending, entry] { pending.add(entry); });
    co_return WorktreeRemoval{std::nullopt, std::move(held), std::move(ownFiles)};
}

// The time a batch's deletion step may take, its ref transaction's tries and the removal of the
// settings after it; each of its gits is given what is left of it, so that the step's note says
// until when any of them could run.
constexpr std::chrono::milliseconds branchesStepTime = 3 * gitTimeout;

class StepTime {
  public:
    explicit StepTime(std::chrono::milliseconds budget) : m_end(std::chrono::steady_clock::now() + budget) {}
    // Never more than one git's own bound; nothing once the step's time is up.
    std::chrono::milliseconds left() const {
        const auto rest =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now());
        return std::clamp(rest, std::chrono::milliseconds(0), gitTimeout);
    }

  private:
    std::chrono::steady_clock::time_point m_end;
};

// A worktree row's branch deletion is noted in the record saved before its move, as the batch's
// branches are in its one write: the note's window holds the row's steps up to the deletion and
// the deletion's git. Where those took so long that the deletion's git would outlast it, the
// deletion is noted again right before it.
constexpr std::chrono::milliseconds worktreeRowStepTime = 3 * gitTimeout;

struct NotedDeletion {
    StepNote step;
    StepTime time;
};

struct BranchDeletion {
    std::optional<QString> failure; // why the branch stayed
    bool deleted = false;
    // The step's note, when its git may have left its locks (Tallix ended it at its time-out).
    std::optional<StepNote> locksLeft;
};

// The step of deleting the branch (git drops its settings with it): the locks its git may take.
QCoro::Task<QList<StepNote::Lock>> branchDeletionLocks(QString repository, QString branch, QString tip) {
    co_return co_await runOnPool(
        [repository, branch, tip] { return GitStepLocks::branchDeletion(repository, branch, tip); });
}

// underWay: the row's record, saved with the step noted right before git deletes the branch;
// noted: the step as the record already holds it on disk, which needs no save while it names the
// same locks and its window holds git's whole time.
QCoro::Task<BranchDeletion> deleteBranch(const GitClient& git, const QString& repository,
                                         const QString& branch, const QString& expectedTip,
                                         const BeforeChange& beforeChange, DeletionRecord underWay,
                                         std::optional<NotedDeletion> noted = std::nullopt) {
    // A note no git follows goes from the record at once: it proves nothing its own.
    const auto unnoted = [&]() -> QCoro::Task<void> {
        if (noted) {
            underWay.step.reset();
            co_await saveUnderWay(beforeChange, underWay);
        }
    };
    const auto [state, tip] = co_await branchState(git, repository, branch);
    if (state != RefState::at || tip != expectedTip) {
        co_await unnoted();
        co_return BranchDeletion{branchChanged, false};
    }
    const QList<StepNote::Lock> locks = co_await branchDeletionLocks(repository, branch, expectedTip);
    const bool notedBefore = noted && noted->step.locks == locks && noted->time.left() == gitTimeout;
    const StepNote step =
        notedBefore ? noted->step : StepNote::begin(QStringLiteral("delete"), gitTimeout, locks);
    if (const std::optional<QString> there =
            co_await runOnPool([paths = step.lockPaths()] { return LeftLocks::firstThere(paths); })) {
        co_await unnoted();
        co_return BranchDeletion{LeftLocks::busy(*there), false};
    }
    if (!notedBefore) {
        underWay.step = step;
        if (std::optional<QString> unsaved = co_await saveUnderWay(beforeChange, underWay)) {
            co_await unnoted();
            co_return BranchDeletion{unsaved, false};
        }
    }
    const CommandOutput deleted = co_await git.run(
        repository, {QStringLiteral("branch"), QStringLiteral("-D"), QStringLiteral("--"), branch},
        gitTimeout);
    const std::optional<StepNote> locksLeft = deleted.timedOut ? std::optional(step) : std::nullopt;
    if (deleted.usable())
        co_return BranchDeletion{std::nullopt, true, locksLeft};
    // Git may have removed the ref before it failed or ran out of time: then the record must
    // still bring the branch back.
    const std::pair<RefState, QString> after = co_await branchState(git, repository, branch);
    if (after.first == RefState::missing)
        co_return BranchDeletion{std::nullopt, true, locksLeft};
    co_return BranchDeletion{failureText(deleted, deleteTheBranch), false, locksLeft};
}

// A new record of the row, cleared now: what it names, nothing removed yet.
DeletionRecord recordOf(const WorkItem& item, const QString& repository, const QDateTime& now) {
    DeletionRecord record;
    record.id = QUuid::createUuid();
    record.repositoryDirectory = repository;
    record.repositoryName = item.repositoryName;
    record.displayName = item.displayName();
    record.branch = item.branch;
    record.tip = item.tip;
    record.upstream = item.upstream;
    record.deletedAt = now;
    return record;
}

// The branches the worktrees' HEADs name, the main checkout's included: git's own branch
// deletion refuses them, and a ref transaction would not. As git reads them: a record it skips
// (no gitdir) is skipped, and a HEAD it can't read names no branch. Blocking: one small read per
// record.
QSet<QString> checkedOutBranches(const QString& repository) {
    QSet<QString> branches;
    const auto read = [&branches](const QString& head) {
        // Git follows a link there.
        const std::optional<QString> text =
            OutsideFile::readText(head, WorktreeRecords::maximumFileBytes, OutsideFile::Links::follow);
        const QString prefix = QStringLiteral("ref: refs/heads/");
        if (text && text->startsWith(prefix))
            branches.insert(text->trimmed().mid(prefix.size()));
    };
    read(repository + QStringLiteral("/HEAD"));
    const QString records = repository + QStringLiteral("/worktrees");
    for (const QString& id : QDir(records).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString record = records + u'/' + id;
        if (PathState::of(record + QStringLiteral("/gitdir")).kind != PathKind::missing)
            read(record + QStringLiteral("/HEAD"));
    }
    return branches;
}

// The branch a failed ref transaction names ("cannot lock ref 'refs/heads/<b>': …"), and whether
// it failed because the branch is no longer at its expected tip (moved, or gone).
struct NamedRef {
    QString branch;
    bool moved = false;
};
std::optional<NamedRef> namedRef(const CommandOutput& output) {
    if (output.timedOut || output.refusal)
        return std::nullopt;
    const QString text = output.errorText();
    const QString opening = QStringLiteral("cannot lock ref 'refs/heads/");
    const qsizetype at = text.indexOf(opening);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + opening.size();
    const qsizetype to = text.indexOf(QStringLiteral("': "), from);
    if (to < 0)
        return std::nullopt;
    const QString rest = text.mid(to + 3).section(u'\n', 0, 0);
    return NamedRef{text.mid(from, to - from),
                    rest.contains(QStringLiteral(" but expected ")) ||
                        rest.startsWith(QStringLiteral("unable to resolve reference"))};
}

// Where each branch points now, read in one run; nothing when git can't tell.
QCoro::Task<std::optional<QHash<QString, QString>>> branchTips(const GitClient& git,
                                                               const QString& repository) {
    CommandOutput listed =
        co_await git.run(repository,
                         {QStringLiteral("for-each-ref"), QStringLiteral("--format=%(objectname) %(refname)"),
                          QStringLiteral("refs/heads/")},
                         gitTimeout);
    if (!listed.usable())
        co_return std::nullopt;
    co_return co_await parsedAnswer(std::move(listed.standardOutput), [](const QByteArray& bytes) {
        QHash<QString, QString> tips;
        const QString prefix = QStringLiteral("refs/heads/");
        for (const QString& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype space = line.indexOf(u' ');
            if (space > 0 && line.mid(space + 1).startsWith(prefix))
                tips.insert(line.mid(space + 1 + prefix.size()), line.left(space));
        }
        return tips;
    });
}

// Drops the settings of deleted branches (branch.<name>.*), as git's branch deletion does; the
// records keep what a Restore sets again. A setting left behind is no loss, so failures pass.
// Whether a git that changes the config ran out of time (its lock may be left).
QCoro::Task<bool> forgetBranchSettings(const GitClient& git, const QString& repository,
                                       const QStringList& branches, const StepTime& time) {
    if (time.left().count() == 0)
        co_return false;
    CommandOutput keys =
        co_await git.run(repository,
                         {QStringLiteral("config"), QStringLiteral("--local"), QStringLiteral("--name-only"),
                          QStringLiteral("--get-regexp"), QStringLiteral("^branch\\.")},
                         time.left());
    if (!keys.usable())
        co_return false;
    const QSet<QString> wanted(branches.cbegin(), branches.cend());
    const QStringList sections =
        co_await parsedAnswer(std::move(keys.standardOutput), [wanted](const QByteArray& bytes) {
            QStringList found;
            for (const QString& key : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
                // branch.<name>.<key>: the name may hold dots, the key none.
                const QString name = key.mid(7, key.lastIndexOf(u'.') - 7);
                if (wanted.contains(name) && !found.contains(name))
                    found.append(name);
            }
            return found;
        });
    for (const QString& branch : sections) {
        const std::chrono::milliseconds left = time.left();
        if (left.count() == 0)
            break;
        const CommandOutput removed =
            co_await git.run(repository,
                             {QStringLiteral("config"), QStringLiteral("--local"),
                              QStringLiteral("--remove-section"), QStringLiteral("branch.") + branch},
                             left);
        if (removed.timedOut)
            co_return true;
    }
    co_return false;
}

} // namespace

QString sentence(QString reason) {
    while (!reason.isEmpty() && reason.back().isSpace())
        reason.chop(1);
    if (!reason.isEmpty() && !QStringLiteral(".!?\u2026").contains(reason.back()))
        reason += u'.';
    return reason;
}

QString failureText(const CommandOutput& output, const QString& doing) {
    // No git failed: Tallix's own reason is the whole story.
    if (output.refusal)
        return *output.refusal;
    if (output.timedOut)
        return QStringLiteral("Git took too long to ") + doing + u'.';
    const QStringList lines = output.errorText().split(u'\n', Qt::SkipEmptyParts);
    return couldNot(doing,
                    lines.isEmpty() ? QStringLiteral("No details from Git.") : lines.first().trimmed());
}

QCoro::Task<DeletionOutcome> perform(GitClient git, WorkItem item, QString repository, QDateTime now,
                                     PendingRemovals pending, HandOff handOff, BeforeChange beforeChange,
                                     FilterAnswers filters, std::optional<QList<GitWorktreeRecord>> listed,
                                     RepositoryReader::LookAside look) {
    const QString name = item.displayName();
    DeletionRecord record = recordOf(item, repository, now);

    const bool deletesBranch = item.branch && item.tip && item.status() != WorkStatus::folderGone;
    // Under way, the record says what the clearing goes on to remove.
    DeletionRecord underWay = record;
    underWay.branchWasDeleted = deletesBranch;
    // Git deletes no branch a rebase or bisect holds (a worktree's own checks read that among
    // theirs, after its own operation).
    if (deletesBranch && !item.worktreePath) {
        if (const std::optional<BranchHold> held = co_await holdNow(repository, *item.branch))
            co_return DeletionOutcome::failed(name, WorkRules::heldBranchRefusal(*held), std::nullopt);
    }

    bool begun = false;
    std::optional<HeldFolder> moved;
    std::optional<NotedDeletion> notedDeletion;
    if (item.worktreePath && deletesBranch) {
        QList<StepNote::Lock> locks = co_await branchDeletionLocks(repository, *item.branch, *item.tip);
        notedDeletion.emplace(
            NotedDeletion{StepNote::begin(QStringLiteral("delete"), worktreeRowStepTime, std::move(locks)),
                          StepTime(worktreeRowStepTime)});
        underWay.step = notedDeletion->step;
    }
    if (item.worktreePath) {
        WorktreeRemoval removal =
            co_await removeWorktree(git, repository, *item.worktreePath, item.facts, item.branch, item.tip,
                                    pending, beforeChange, underWay, filters, std::move(listed), look);
        if (removal.leftForNextStart)
            co_return DeletionOutcome::leftForNextStart(name, *removal.failure);
        if (removal.failure)
            co_return DeletionOutcome::failed(name, *removal.failure, std::nullopt);
        begun = true;
        // The folder is restorable only when there was one.
        if (removal.moved) {
            moved.emplace(std::move(*removal.moved));
            record.worktreePath = item.worktreePath;
            record.worktreeFiles = removal.ownFiles.files;
            record.worktreeFilesNotKept = removal.ownFiles.notKept;
        }
    }

    std::optional<QString> branchFailure;
    if (deletesBranch) {
        // Under way with the step noted, which a worktree's record then was not yet.
        DeletionRecord noted = underWay;
        if (begun) {
            noted.worktreePath = record.worktreePath;
            noted.worktreeFiles = record.worktreeFiles;
            noted.worktreeFilesNotKept = record.worktreeFilesNotKept;
        }
        const BranchDeletion deletion = co_await deleteBranch(git, repository, *item.branch, *item.tip,
                                                              beforeChange, noted, notedDeletion);
        branchFailure = deletion.failure;
        record.branchWasDeleted = deletion.deleted;
        // Dealt with at the next start, as a clearing cut short is.
        record.step = deletion.locksLeft;
    }
    if (moved && handOff) {
        handOff(moved->folder());
        moved->handedOver();
    } else if (moved) {
        const FolderRemoval::MovedFolder folder = moved->folder();
        moved->handedOver();
        co_await runOnPool([pending, folder] {
            if (FolderRemoval::deleteTree(folder.path, folder.inode))
                pending.remove(folder.path);
            pending.release(folder.path);
        });
    }

    if (branchFailure) {
        // A branch row removed nothing; a worktree row's folder can still come back.
        std::optional<DeletionRecord> kept;
        if (item.worktreePath)
            kept = record;
        co_return DeletionOutcome::failed(name, *branchFailure, std::move(kept));
    }
    co_return DeletionOutcome::deleted(std::move(record));
}

QCoro::Task<CommandOutput> deleteRefs(GitClient git, QString repository,
                                      QList<std::pair<QString, QString>> branches,
                                      std::chrono::milliseconds timeout) {
    QByteArray input;
    for (const auto& [branch, tip] : branches)
        input += "delete refs/heads/" + branch.toUtf8() + ' ' + tip.toLatin1() + '\n';
    ShellCommand command = git.command(repository, {QStringLiteral("update-ref"), QStringLiteral("--stdin")});
    command.standardInput = std::move(input);
    co_return co_await CommandRunner::execute({std::move(command)}, timeout);
}

QCoro::Task<BranchesDeletion> performBranches(GitClient git, QList<WorkItem> items, QString repository,
                                              QDateTime now, BeforeChanges beforeChanges) {
    BranchesDeletion result;
    QList<DeletionRecord> records;
    records.reserve(items.size());
    for (const WorkItem& item : std::as_const(items)) {
        records.append(recordOf(item, repository, now));
        records.last().branchWasDeleted = true;
    }
    // Each row's reason, once it has one; the rest are deleted.
    QList<std::optional<QString>> reasons(items.size());
    QList<std::pair<QString, QString>> asked; // (branch, tip) of each row without one
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].branch || !items[i].tip || !MergeDetector::isObjectName(*items[i].tip) ||
            items[i].worktreePath)
            reasons[i] = branchChanged;
        else
            asked.append({*items[i].branch, *items[i].tip});
    }
    const auto outcomes = [&]() {
        result.outcomes.clear();
        for (qsizetype i = 0; i < items.size(); ++i)
            result.outcomes.append(
                reasons[i] ? DeletionOutcome::failed(items[i].displayName(), *reasons[i], std::nullopt)
                           : DeletionOutcome::deleted(records[i]));
        return result;
    };

    // The step's note: the locks the transaction and the settings' removal may take. A lock there
    // already (a git at work, or one that ended holding it) fails what it concerns, as git would.
    struct Prepared {
        QSet<QString> busy;            // branches whose ref lock is there
        std::optional<QString> shared; // a lock every branch's deletion needs
        QList<StepNote::Lock> locks;
    };
    const Prepared prepared = co_await runOnPool([repository, asked] {
        Prepared found;
        QList<std::pair<QString, QString>> free;
        for (const auto& [branch, tip] : asked) {
            if (LeftLocks::firstThere({GitStepLocks::branchRefLock(repository, branch)}))
                found.busy.insert(branch);
            else
                free.append({branch, tip});
        }
        QStringList branches;
        for (const auto& [branch, tip] : std::as_const(free))
            branches.append(branch);
        found.locks = GitStepLocks::refsDeletion(repository, free)
                      << GitStepLocks::settingsRemoval(repository, branches);
        QStringList shared;
        for (const StepNote::Lock& lock : std::as_const(found.locks))
            if (!lock.path.startsWith(repository + QStringLiteral("/refs/")))
                shared.append(lock.path);
        found.shared = LeftLocks::firstThere(shared);
        return found;
    });
    std::optional<qsizetype> noteHolder;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (reasons[i])
            continue;
        if (prepared.shared)
            reasons[i] = LeftLocks::busy(*prepared.shared);
        else if (prepared.busy.contains(*items[i].branch))
            reasons[i] = LeftLocks::busy(GitStepLocks::branchRefLock(repository, *items[i].branch));
        else if (!noteHolder)
            noteHolder = i;
    }
    if (!noteHolder)
        co_return outcomes();
    const StepTime time(branchesStepTime);
    const StepNote step = StepNote::begin(QStringLiteral("delete"), branchesStepTime, prepared.locks);

    if (beforeChanges) {
        QList<DeletionRecord> underWay;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (reasons[i])
                continue;
            underWay.append(records[i]);
            underWay.last().underWay = true;
            // One note for the batch: the log grows with the rows, not with rows times the batch.
            if (i == *noteHolder)
                underWay.last().step = step;
        }
        if (const std::optional<QString> unsaved = co_await beforeChanges(underWay)) {
            for (std::optional<QString>& reason : reasons)
                if (!reason)
                    reason =
                        QStringLiteral(
                            "Tallix couldn't save its record before clearing it, so it was left alone. ") +
                        sentence(*unsaved);
            co_return outcomes();
        }
        for (const DeletionRecord& record : std::as_const(underWay))
            result.begun.append(record.id);
    }

    // What git's own branch deletion refuses, looked at after the records are on disk, right
    // before the transaction, which checks neither.
    struct Holds {
        BranchHolds held;
        QSet<QString> checkedOut;
    };
    const Holds holds = co_await runOnPool([repository] {
        return Holds{GitOperations::branchesHeld(repository), checkedOutBranches(repository)};
    });
    QList<qsizetype> left;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (reasons[i])
            continue;
        const QString& branch = *items[i].branch;
        if (const std::optional<BranchHold> held = holds.held.of(branch))
            reasons[i] = WorkRules::heldBranchRefusal(*held);
        else if (holds.checkedOut.contains(branch))
            reasons[i] = whatChanged(ChangeSinceReview::Kind::branchCheckedOut);
        else
            left.append(i);
    }

    // The transaction again without each branch it names, until it goes through or names none.
    bool timedOut = false;
    while (!left.isEmpty()) {
        QList<std::pair<QString, QString>> branches;
        branches.reserve(left.size());
        for (const qsizetype i : std::as_const(left))
            branches.append({*items[i].branch, *items[i].tip});
        const std::chrono::milliseconds timeout = time.left();
        CommandOutput deleted;
        if (timeout.count() > 0) {
            deleted = co_await deleteRefs(git, repository, branches, timeout);
            timedOut = timedOut || deleted.timedOut;
        } else {
            // The step's time is up: said as a git that took too long.
            deleted.timedOut = true;
        }
        if (deleted.usable()) {
            left.clear();
            break;
        }
        const std::optional<NamedRef> named = namedRef(deleted);
        const auto refused =
            named ? std::find_if(left.cbegin(), left.cend(),
                                 [&](qsizetype i) { return *items[i].branch == named->branch; })
                  : left.cend();
        if (refused != left.cend()) {
            reasons[*refused] = named->moved ? branchChanged : failureText(deleted, deleteTheBranch);
            left.erase(refused);
            continue;
        }
        // Git may have deleted some before it failed or ran out of time: a branch gone from its
        // tip counts as deleted, for its record must bring it back.
        const std::optional<QHash<QString, QString>> tips = co_await branchTips(git, repository);
        for (const qsizetype i : std::as_const(left))
            if (!tips || tips->value(*items[i].branch) == *items[i].tip)
                reasons[i] = failureText(deleted, deleteTheBranch);
        left.clear();
    }

    QStringList gone;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!reasons[i])
            gone.append(*items[i].branch);
    if (!gone.isEmpty())
        timedOut = co_await forgetBranchSettings(git, repository, gone, time) || timedOut;
    // A git Tallix ended at its time-out may have left its locks: the note stays, in the holder's
    // record (kept under way where its branch stayed), for the next start to settle.
    if (timedOut && beforeChanges) {
        records[*noteHolder].step = step;
        if (reasons[*noteHolder]) {
            result.keptUnderWay = records[*noteHolder];
            result.keptUnderWay->underWay = true;
        }
    }
    co_return outcomes();
}

QCoro::Task<QList<std::optional<DeletionRecord>>> settleMany(GitClient git, QList<DeletionRecord> records) {
    QList<std::optional<DeletionRecord>> settled(records.size());
    // Branch records under way, by repository: one read of its branches settles them all.
    QMap<QString, QList<qsizetype>> branchesOnly;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const DeletionRecord& record = records[i];
        if (!record.restoring && record.underWay && !record.worktreePath && record.branchWasDeleted &&
            record.branch)
            branchesOnly[record.repositoryDirectory].append(i);
        else
            settled[i] = co_await settle(git, record);
    }
    for (auto group = branchesOnly.cbegin(); group != branchesOnly.cend(); ++group) {
        // The locks the batch's killed git left go first (one record holds its note), so that
        // git reads the branches as they are.
        QHash<qsizetype, DeletionRecord> stepsLeft;
        for (const qsizetype i : group.value())
            if (records[i].step)
                stepsLeft.insert(i, co_await settledStep(records[i]));
        const bool readable = !co_await WorktreeRecords::check(group.key());
        const std::optional<QHash<QString, QString>> tips =
            readable ? co_await branchTips(git, group.key()) : std::nullopt;
        for (const qsizetype i : group.value()) {
            DeletionRecord record = stepsLeft.value(i, records[i]);
            // Git can't tell now: the next start asks again.
            if (!tips) {
                settled[i] = record;
                continue;
            }
            const auto tip = tips->constFind(*record.branch);
            // Still at its tip: nothing was removed, and the record goes, unless it waits for its
            // note's locks. A branch made again under that name is another branch: the record
            // keeps the tip that only it names now.
            if (tip != tips->cend() && record.tip && *tip == *record.tip) {
                if (record.step)
                    settled[i] = record;
                continue;
            }
            record.underWay = false;
            record.heldBy.reset();
            settled[i] = std::move(record);
        }
    }
    co_return settled;
}

QCoro::Task<DeletionRecord> settledStep(DeletionRecord record) {
    if (!record.step)
        co_return record;
    const QList<LeftLocks::Judged> judged =
        co_await runOnPool([step = *record.step, repository = record.repositoryDirectory] {
            return LeftLocks::settle(step, repository);
        });
    if (std::none_of(judged.cbegin(), judged.cend(),
                     [](const LeftLocks::Judged& lock) { return LeftLocks::passing(lock.fate); }))
        record.step.reset();
    co_return record;
}

QCoro::Task<std::optional<DeletionRecord>> settle(GitClient git, DeletionRecord record) {
    if (record.restoring || (!record.underWay && !record.step))
        co_return record;
    // The locks its killed git left go first; one that stays for now keeps the note.
    record = co_await settledStep(std::move(record));
    const bool locksStay = record.step.has_value();
    if (!record.underWay)
        co_return record;
    // No git is started where it could not read the repository's worktree records.
    if (co_await WorktreeRecords::check(record.repositoryDirectory))
        co_return record;
    bool worktreeGone = false;
    if (record.worktreePath) {
        const CommandOutput list = co_await git.run(record.repositoryDirectory,
                                                    {QStringLiteral("worktree"), QStringLiteral("list"),
                                                     QStringLiteral("--porcelain"), QStringLiteral("-z")},
                                                    gitTimeout);
        if (!list.usable())
            co_return record;
        worktreeGone = !co_await parsedAnswer(list.standardOutput,
                                              [path = *record.worktreePath](const QByteArray& bytes) {
                                                  return GitParsing::listsWorktree(bytes, path);
                                              });
    }
    bool branchGone = false;
    if (record.branchWasDeleted && record.branch) {
        const auto [state, tip] = co_await branchState(git, record.repositoryDirectory, *record.branch);
        if (state == RefState::unknown)
            co_return record;
        // A branch made again under that name is another branch: the record keeps the tip
        // that only it names now.
        branchGone = state == RefState::missing || !record.tip || tip != *record.tip;
    }
    // Nothing removed: the record goes, unless it waits for its locks.
    if (!worktreeGone && !branchGone)
        co_return locksStay ? std::optional(record) : std::nullopt;
    if (!worktreeGone) {
        record.worktreePath.reset();
        record.worktreeFiles.reset();
        record.worktreeFilesNotKept.clear();
    }
    record.branchWasDeleted = branchGone;
    record.underWay = false;
    record.heldBy.reset();
    co_return record;
}

namespace detail {

QString couldNot(const QString& doing, const QString& reason) {
    return QStringLiteral("Git couldn't ") + doing + QStringLiteral(": ") + reason;
}

QCoro::Task<std::pair<RefState, QString>> branchState(const GitClient& git, const QString& repository,
                                                      const QString& branch) {
    const CommandOutput current =
        co_await git.run(repository,
                         {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                          QStringLiteral("refs/heads/") + branch},
                         gitTimeout);
    if (current.usable())
        co_return std::pair{RefState::at, current.text().trimmed()};
    // --quiet answers a missing ref with status 1 and nothing else.
    if (current.status == 1 && !current.timedOut && current.standardOutput.trimmed().isEmpty())
        co_return std::pair{RefState::missing, QString()};
    co_return std::pair{RefState::unknown, QString()};
}

} // namespace detail

} // namespace tallix::WorkDeleter
