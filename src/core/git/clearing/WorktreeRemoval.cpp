// A worktree row's folder: checked as git checks it before its removal, moved aside, checked
// again there, and then let go by git.
#include "core/git/clearing/WorkDeleterInternal.h"
#include "core/git/clearing/WorkDeleterSteps.h"

#include "core/async/RunOnPool.h"
#include "core/files/FileStamp.h"
#include "core/files/PathState.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/WorkRules.h"
#include "core/git/folderusers/FolderUsers.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/ParsedAnswer.h"
#include "core/git/reading/SkippedFiles.h"
#include "core/git/reading/WorktreeIdentity.h"
#include "core/git/reading/WorktreeList.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <utility>
#include <variant>

#include <sys/stat.h>

namespace tallix::WorkDeleter::steps {

namespace {

// What a clean check that finds work says: the row was offered without any.
const QString changedAfterReview = ChangeSinceReview{ChangeSinceReview::Kind::files}.message();

// The worktree at folder, of the repository whose git folder is repository, as a check of its
// files names it.
WorkItem worktreeAt(const QString& repository, const QString& folder) {
    WorkItem worktree;
    worktree.repositoryID = repository;
    worktree.worktreePath = folder;
    return worktree;
}

// What is said of a row whose disk stopped answering before anything of it moved.
WorktreeRemoval leftAlone() {
    return WorktreeRemoval{WorkRules::diskRefusal(), std::nullopt};
}

// What is said of a row whose disk stopped answering once its folder may have moved: the folder
// stays held and noted, its record under way, for the next start to settle.
WorktreeRemoval leftForNextStart(HeldFolder& held, QString reason = WorkRules::diskRefusal()) {
    held.handedOver();
    return WorktreeRemoval{std::move(reason), std::nullopt, {}, true};
}

// How a check of the row's files runs: every look of it, before git and after, as the row's, with
// its ignored entries in the same status, walked on the caller's clock.
RepositoryReader::CheckSteps checkSteps(const RepositoryReader::LookAside& look, const RowHooks& hooks) {
    return {look, true, true, look, hooks.clock};
}

// Why a worktree stays whose check found these changes: the check failed, or finds changed or
// untracked files, or ignored entries judged by their contents other than its review saw
// (reviewedIgnored; none: not compared): one new, one measured otherwise, or one that can't be
// measured, now or then. The caller hears of ignored ones.
std::optional<QString> dirtiness(const RepositoryReader::Changes& changes,
                                 const std::optional<IgnoredEntries::Reviewed>& reviewedIgnored,
                                 const RowHooks& hooks) {
    if (!changes.status.usable())
        return failureText(changes.status, removeFolder);
    if (!changes.counts)
        return changes.refusal.value_or(SkippedFiles::uncompared);
    if (changes.counts->changed > 0 || changes.counts->untracked > 0)
        return changedAfterReview;
    if (!reviewedIgnored)
        return std::nullopt;
    const IgnoredEntries::Since since =
        IgnoredEntries::compared(*reviewedIgnored, changes.counts->ignored, changes.ignoredLook);
    if (since == IgnoredEntries::Since::same)
        return std::nullopt;
    if (hooks.heard)
        hooks.heard(Heard::ignoredChanged);
    switch (since) {
    case IgnoredEntries::Since::added:
        return whatChanged(ChangeSinceReview::Kind::ignoredFiles);
    case IgnoredEntries::Since::changed:
        return whatChanged(ChangeSinceReview::Kind::ignoredChanged);
    case IgnoredEntries::Since::same:
    case IgnoredEntries::Since::cantTell:
        break;
    }
    return changes.ignoredLook.cantTell().value_or(
        reviewedIgnored->look.cantTell().value_or(whatChanged(ChangeSinceReview::Kind::ignoredChanged)));
}

// The same of the worktree now at folder, whose own git folder is gitFolder; answer: how git may
// run on its files, made with no git run since.
QCoro::Task<std::optional<QString>>
dirtiness(const GitClient& git, const QString& repository, const QString& folder, const QString& gitFolder,
          std::optional<IgnoredEntries::Reviewed> reviewedIgnored, const GitRunAnswer& answer,
          const RepositoryReader::LookAside& look, const RowHooks& hooks) {
    const RepositoryReader::Changes changes =
        co_await RepositoryReader::changes(git, worktreeAt(repository, folder), gitFolder, removeTimeout, {},
                                           answer, std::nullopt, checkSteps(look, hooks));
    co_return dirtiness(changes, reviewedIgnored, hooks);
}

// How git may run on the files of the worktree at folder, named as its work tree as git's own
// removal names it, which git takes for the one identity found.
QCoro::Task<GitRunAnswer> answerAt(const GitClient& git, const FilterAnswers& filters,
                                   const QString& repository, const QString& folder,
                                   const WorktreeIdentity::Finding& identity,
                                   const RepositoryReader::LookAside& look) {
    co_return co_await filters.answer(
        git, folder, GitClient::worktreeOptions(folder),
        FilterAnswers::Vouch{identity.gitDirectory, repository, identity.gitFile}, removeTimeout, {}, {},
        look);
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

// What the board says of a worktree whose record is locked.
QString lockedRefusal() {
    WorkFacts locked;
    locked.isLocked = true;
    return WorkRules::folderRefusal(locked).value_or(QString());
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

// What git's list of the worktrees says of the folder at path.
struct Listed {
    std::optional<GitWorktreeRecord> record; // the first naming the folder
    bool namedByAnother = false;
    bool containsOther = false;
    bool branchElsewhere = false;
    bool isMain = false;
};

// Blocking: the list may hold thousands of records.
Listed findIn(const QList<GitWorktreeRecord>& worktrees, const QString& path) {
    Listed found;
    const std::optional<qsizetype> first = GitParsing::firstNaming(worktrees, path);
    if (!first)
        return found;
    const qsizetype at = *first;
    found.record = worktrees[at];
    found.isMain = at == 0;
    const QString target = RepositoryLocator::normalized(path);
    for (qsizetype i = 0; i < worktrees.size(); ++i) {
        if (i == at)
            continue;
        const QString other = RepositoryLocator::normalized(worktrees[i].path);
        if (other == target)
            found.namedByAnother = true;
        else if (RepositoryLocator::isAtOrInside(other, target))
            found.containsOther = true;
        if (found.record->branch && worktrees[i].branch == found.record->branch)
            found.branchElsewhere = true;
    }
    return found;
}

// What git's list says of the folder (read: the list a batch's read of the repository gave, else
// git's asked now), looked up on the pool; or why the row stays, where git couldn't list them.
QCoro::Task<std::variant<Listed, QString>> listedNow(const GitClient& git, const QString& repository,
                                                     const QString& path,
                                                     std::optional<QList<GitWorktreeRecord>> read) {
    if (read)
        co_return co_await runOnPool(
            [path, worktrees = std::move(*read)] { return findIn(worktrees, path); });
    std::variant<Listed, CommandOutput> listed = co_await WorktreeList::found(
        git, repository, gitTimeout, {},
        [path](const QList<GitWorktreeRecord>& worktrees) { return findIn(worktrees, path); });
    if (const CommandOutput* failed = std::get_if<CommandOutput>(&listed))
        co_return failureText(*failed, removeFolder);
    co_return std::get<Listed>(std::move(listed));
}

// What git checks itself before removing a worktree without force, asked before the move,
// because once the folder is moved aside git finds nothing left to check (its validation
// included: git's list shows whatever folder a record names); and what it does not: a worktree
// nested inside this one would go with it, and of two records naming the folder git drops the
// first. Each finding joins the reviewed facts and the board's rules decide, so a row the board
// offered goes unless its folder changed since, and a refusal says what its card would then, or
// what changed where that is work in its files, its commit or its branch (ChangeSinceReview).
// branch, tip: what the worktree was reviewed at; the branch is the one the clearing deletes
// after the folder, which git refuses while another worktree has it checked out, or a rebase or
// bisect under way holds it. Without a branch, HEAD is the only name of any commit made there
// since, so a HEAD that moved keeps the folder. What git's list (read for the batch) says is
// looked at again in the folder's own git folder (its HEAD, its lock). The clean check comes last,
// right before the move, so a file saved during the other checks is seen; its status lists the
// ignored entries too, measured as the review measured them (reviewedIgnored). A look that got no
// answer ends it (NotedLooks says so).
QCoro::Task<Refusal> refusal(const GitClient& git, const QString& repository, const QString& path,
                             WorkFacts seen, std::optional<QString> branch, std::optional<QString> tip,
                             std::optional<IgnoredEntries::Reviewed> reviewedIgnored,
                             const FilterAnswers& filters, std::optional<QList<GitWorktreeRecord>> read,
                             const RepositoryReader::LookAside& look, const CancelToken& stop,
                             const RowHooks& hooks) {
    const std::variant<Listed, QString> found = co_await listedNow(git, repository, path, std::move(read));
    if (const QString* failure = std::get_if<QString>(&found))
        co_return Refusal{*failure};
    const Listed& listed = std::get<Listed>(found);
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
    const std::optional<WorktreeIdentity::Finding> inspected = co_await RepositoryReader::lookWith(
        look, [repository, path] { return WorktreeIdentity::inspect(repository, path); });
    if (!inspected)
        co_return Refusal{WorkRules::diskRefusal()};
    const WorktreeIdentity::Finding& identity = *inspected;
    seen.worktreeMismatch = identity.mismatch;
    seen.headUnreadable = identity.headUnreadable;
    seen.operationInProgress = identity.operation;
    seen.isLocked = seen.isLocked || identity.locked;
    if (branch)
        seen.branchHeld = co_await holdNow(repository, *branch, look);
    if (std::optional<QString> reason = ruledOut(seen))
        co_return Refusal{std::move(reason)};
    const auto refused = [&identity](std::optional<QString> reason) {
        return Refusal{std::move(reason), identity};
    };

    if (record->branch != branch)
        co_return refused(
            whatChanged(ChangeSinceReview::checkedOut(branch, record->branch, tip && record->head == tip)));
    // What its HEAD names now, which the list read before may not show yet.
    if (identity.headBranch != branch)
        co_return refused(whatChanged(
            ChangeSinceReview::checkedOut(branch, identity.headBranch, tip && identity.headCommit == tip)));
    if (const std::optional<QString> detachedTip = branch ? std::nullopt : tip) {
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
    const GitRunAnswer answer = co_await answerAt(git, filters, repository, path, identity, look);
    if (stop.isCancelled())
        co_return refused(stoppedBeforeChange);
    const RepositoryReader::FilesCheck files = co_await RepositoryReader::checkFiles(
        git, worktreeAt(repository, path), identity.gitDirectory, removeTimeout, stop, answer, std::nullopt,
        checkSteps(look, hooks));
    seen.holdsSubmodule = files.submodules.holds;
    seen.submodulesUnread = files.submodules.unread;
    if (std::optional<QString> reason = ruledOut(seen))
        co_return refused(std::move(reason));
    co_return refused(dirtiness(files.changes, reviewedIgnored, hooks));
}

// Puts a folder moved aside back in its place, or says where its files are (then its note
// stays, and lists it). One whose disk gives no answer is left for the next start. refused: a
// check said no, which leaves the row as it was once the folder is back.
QCoro::Task<WorktreeRemoval> putBack(HeldFolder& held, QString path, QString reason, PendingRemovals pending,
                                     const RepositoryReader::NotedLooks& looks, bool refused = false) {
    const std::optional<std::optional<QString>> tried =
        co_await RepositoryReader::lookWith(looks.look(), [moved = held.folder(), path, pending] {
            std::optional<QString> failure = FolderRemoval::moveBack(moved.path, path);
            if (!failure)
                pending.remove(moved.path);
            return failure;
        });
    if (!tried)
        co_return leftForNextStart(held);
    if (const std::optional<QString>& stuck = *tried) {
        reason = sentence(std::move(reason)) +
                 QStringLiteral(" Its files are safe in %1 (%2).").arg(held.folder().path, *stuck);
        refused = false;
    }
    co_return WorktreeRemoval{reason, std::nullopt, {}, false, std::nullopt, refused};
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
                                        const RepositoryReader::NotedLooks& looks) {
    const auto failed = [&looks](const FilterOverrides& refused) {
        return GoneAnswer{
            {}, looks.unanswered() ? WorkRules::diskRefusal() : failureText(refused.failure, removeFolder)};
    };
    const GitRunAnswer answer =
        co_await filters.answer(git, repository, {}, std::nullopt, gitTimeout, {}, {}, looks.look());
    FilterOverrides all = answer.filters();
    if (!all.overrides)
        co_return failed(all);
    if (!answer.differsByWorktree())
        co_return GoneAnswer{all, std::nullopt};
    const std::optional<std::optional<QStringList>> named = co_await RepositoryReader::lookWith(
        looks.look(), [repository, path] { return WorktreeIdentity::recordsNaming(repository, path); });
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
            gitTimeout, {}, {}, looks.look());
        if (!own.filters().overrides)
            co_return failed(own.filters());
        *all.overrides += *own.filters().overrides;
    }
    co_return GoneAnswer{all, std::nullopt};
}

// A worktree whose folder is gone: only git's record is left, which git drops.
QCoro::Task<WorktreeRemoval> forgetRecord(const GitClient& git, const QString& repository,
                                          const QString& path, const FilterAnswers& filters,
                                          const BeforeChange& beforeChange, DeletionRecord underWay,
                                          const RepositoryReader::NotedLooks& looks,
                                          const CancelToken& stop) {
    const GoneAnswer gone = co_await answerWhereGone(git, repository, path, filters, looks);
    if (gone.refusal)
        co_return WorktreeRemoval{gone.refusal, std::nullopt};
    if (stop.isCancelled())
        co_return WorktreeRemoval{stoppedBeforeChange, std::nullopt};
    underWay.worktreePath.reset();
    if (std::optional<QString> unsaved = co_await saveUnderWay(beforeChange, underWay))
        co_return WorktreeRemoval{unsaved, std::nullopt};
    const CommandOutput output = co_await git.runOnFiles(
        gone.filters, repository,
        {QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--"), path}, removeTimeout);
    if (!output.usable())
        co_return WorktreeRemoval{failureText(output, removeFolder), std::nullopt};
    co_return WorktreeRemoval{};
}

// Git's removal deletes its folder of the worktree, and with it what it keeps there for this
// worktree alone; that folder is noted too, so that what a removal cut short leaves of it is
// finished.
struct Own {
    WorktreeOwnFiles::Kept files;
    std::optional<StepNote::Made> record;
};

// Blocking: a look into the worktree's git folder.
Own ownOf(const QString& gitFolder) {
    struct stat info{};
    std::optional<StepNote::Made> record;
    if (::lstat(QFile::encodeName(gitFolder).constData(), &info) == 0 && S_ISDIR(info.st_mode))
        record = StepNote::Made{QFileInfo(gitFolder).fileName(), quint64(info.st_ino)};
    return Own{WorktreeOwnFiles::read(gitFolder), record};
}

// What git's folder of the worktree holds now (now) against what the checks found (checked):
// what it has checked out, an operation, whose state goes with that folder, and a lock; the files
// git keeps there for it alone against those its record keeps (ownFiles), as git's removal deletes
// them; then the caller's last look. Blocking.
std::optional<QString> recordChanged(const WorktreeIdentity::Finding& checked,
                                     const WorktreeIdentity::Finding& now,
                                     const WorktreeOwnFiles::Kept& ownFiles, const LastLook& lastLook) {
    if (now.operation)
        return WorkRules::operationRefusal(*now.operation);
    if (now.locked)
        return lockedRefusal();
    if (now.headUnreadable || now.headBranch != checked.headBranch || now.headCommit != checked.headCommit)
        return whatChanged(ChangeSinceReview::checkedOut(checked.headBranch, now.headBranch, false));
    if (WorktreeOwnFiles::read(checked.gitDirectory) != ownFiles)
        return whatChanged(ChangeSinceReview::Kind::ownSettings);
    if (lastLook)
        return lastLook();
    return std::nullopt;
}

struct Move {
    std::optional<QString> failure;
    quint64 inode = 0;
    bool refused = false; // the failure is a check's: the folder stayed as it was
};

// Notes the folder, checks it the last time and moves it aside, with nothing between the last
// check and the move; nothing when its disk gave no answer (then the move may still be made).
QCoro::Task<std::optional<Move>> moveAside(const QString& repository, const QString& path, QString aside,
                                           const PendingRemovals& pending,
                                           const WorktreeIdentity::Finding& checked,
                                           WorktreeOwnFiles::Kept ownFiles,
                                           const RepositoryReader::LookAside& look, LastLook lastLook) {
    co_return co_await RepositoryReader::lookWith(
        look, [path, aside, repository, pending, checked, ownFiles, lastLook]() -> Move {
            const PathState noted = PathState::of(path);
            // Moved or replaced since its checks (by the user, or aside by another Tallix): a
            // check's refusal, as nothing of it changed here.
            if (noted.kind != PathKind::folder || noted.inode != checked.inode)
                return {whatChanged(ChangeSinceReview::Kind::folderItself), 0, true};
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
                if (!failure)
                    failure = recordChanged(checked, now, ownFiles, lastLook);
            }
            const bool refused = failure.has_value();
            if (!failure) {
                const FolderRemoval::MoveResult moved = FolderRemoval::moveAside(path, aside, noted.inode);
                if (!moved.moved)
                    failure =
                        QStringLiteral("Tallix couldn't move the folder aside, so it was left alone. ") +
                        sentence(moved.failure);
            }
            if (failure)
                pending.remove(aside);
            return {failure, noted.inode, refused};
        });
}

// What keeps a folder moved aside (blocking): a program with a file or folder in it, which writes
// on wherever it is moved; then, read after that look, so that what a program gone by then wrote is
// read, what git keeps of the worktree in its own folder, which did not move (a commit, a rebase
// begun, a lock, its own settings) and the caller's last look (its branch, the stashes).
std::optional<QString> heldAside(const FolderRemoval::MovedFolder& moved,
                                 const WorktreeIdentity::Finding& identity,
                                 const WorktreeOwnFiles::Kept& ownFiles, const LastLook& lastLook) {
    if (std::optional<QString> used = inUse(moved.path))
        return used;
    return recordChanged(identity, WorktreeIdentity::recordIn(identity.gitDirectory), ownFiles, lastLook);
}

// The folder moved aside is checked once more, then git forgets the worktree; a folder that
// fails a check is put back. Moved, nothing writes in it by its old path: its files are looked at
// first, then what holds it (one walk of the processes, as before the move), with git's folder of
// it read after that and nothing back at its place.
QCoro::Task<WorktreeRemoval>
letGitForget(const GitClient& git, const QString& repository, const QString& path, HeldFolder held,
             const WorktreeIdentity::Finding& identity, WorktreeOwnFiles::Kept ownFiles,
             std::optional<StepNote::Made> record, const PendingRemovals& pending,
             const FilterAnswers& filters, std::optional<IgnoredEntries::Reviewed> reviewedIgnored,
             const RepositoryReader::NotedLooks& looks, const RowHooks& hooks) {
    const FolderRemoval::MovedFolder moved = held.folder();
    // Still led by the same .git to the same git folder: one rewritten would have the status read
    // another worktree's files.
    const std::optional<std::optional<QString>> firstLook =
        co_await RepositoryReader::lookWith(looks.look(), [moved, identity]() -> std::optional<QString> {
            if (FileStamp::of(moved.path + QStringLiteral("/.git")) != identity.gitFile)
                return whatChanged(ChangeSinceReview::Kind::folderItself);
            return std::nullopt;
        });
    if (!firstLook)
        co_return leftForNextStart(held);
    if (*firstLook)
        co_return co_await putBack(held, path, **firstLook, pending, looks, true);
    // Moved, it is the same worktree to git; and so is a folder that git's removal finds at path
    // by then and takes for it (its .git leading to the same git folder), whose clean check then
    // reads the configs the moved folder's answer comes from.
    GitRunAnswer answer = co_await answerAt(git, filters, repository, moved.path, identity, looks.look());
    // A file saved between the clean check and the move went with the folder.
    const std::optional<QString> changed = co_await dirtiness(
        git, repository, moved.path, identity.gitDirectory, reviewedIgnored, answer, looks.look(), hooks);
    if (looks.unanswered())
        co_return leftForNextStart(held);
    if (changed)
        co_return co_await putBack(held, path, *changed, pending, looks, true);
    // Nor a program, which writes on through what it holds wherever the folder went, nor what one
    // gone by then wrote in git's folder; and git, asked to remove a worktree whose folder is gone,
    // only drops its record: a folder found in the old place again (which git would empty) stays.
    const std::optional<std::optional<QString>> lastLook = co_await RepositoryReader::lookWith(
        looks.look(),
        [moved, path, identity, ownFiles, lastLook = hooks.lastLook]() -> std::optional<QString> {
            if (std::optional<QString> blocked = heldAside(moved, identity, ownFiles, lastLook))
                return blocked;
            if (PathState::of(path).kind != PathKind::missing)
                return whatChanged(ChangeSinceReview::Kind::folderBack, path);
            return std::nullopt;
        });
    if (!lastLook)
        co_return leftForNextStart(held);
    if (const std::optional<QString>& blocked = *lastLook)
        co_return co_await putBack(held, path, *blocked, pending, looks, true);

    // Checked after the last checks, so that a filter named in the configs meanwhile is off too.
    answer = co_await answer.checked(git, removeTimeout, {}, looks.look());
    if (looks.unanswered())
        co_return leftForNextStart(held);
    if (hooks.lastChecked)
        hooks.lastChecked();
    const CommandOutput output = co_await git.runOnFiles(
        answer.filters(), repository,
        {QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--"), path}, removeTimeout);
    // A git its kill did not end may still drop the record, and empty a folder put back at path.
    if (output.leftRunning)
        co_return leftForNextStart(
            held, sentence(failureText(output, removeFolder)) +
                      QStringLiteral(" Its files are kept in %1 until the next start.").arg(moved.path));
    if (!output.usable())
        co_return co_await putBack(held, path, failureText(output, removeFolder), pending, looks);
    // Git has let go: from here the note is an ordinary entry, which a sweep may delete. Should
    // this write fail, the next start finds the note and git's answer says the same.
    const PendingRemovals::Entry entry{moved.path, moved.inode};
    co_await runOnPool([pending, entry] { pending.add(entry); });
    co_return WorktreeRemoval{std::nullopt, std::move(held), std::move(ownFiles), false, record};
}

} // namespace

QCoro::Task<WorktreeRemoval>
removeWorktree(const GitClient& git, const QString& repository, const QString& path, WorkFacts reviewed,
               std::optional<QString> branch, std::optional<QString> tip,
               std::optional<IgnoredEntries::Reviewed> reviewedIgnored, const PendingRemovals& pending,
               const BeforeChange& beforeChange, DeletionRecord underWay, FilterAnswers filters,
               std::optional<QList<GitWorktreeRecord>> listed, RepositoryReader::LookAside look,
               CancelToken stop, RowHooks hooks) {
    const RepositoryReader::NotedLooks looks(std::move(look));
    const std::optional<PathState> looked =
        co_await RepositoryReader::lookWith(looks.look(), [path] { return PathState::of(path); });
    if (!looked)
        co_return leftAlone();
    const PathState& state = *looked;
    if (!state.failure.isEmpty())
        co_return WorktreeRemoval{
            QStringLiteral("Tallix couldn't look at the folder, so it was left alone. ") +
                sentence(state.failure),
            std::nullopt};
    if (state.kind == PathKind::missing) {
        // Reviewed with its folder there: it was moved (by the user, or aside by another Tallix)
        // or deleted since, and git's record may be all that still makes it work where it went.
        if (reviewed.folderExists)
            co_return WorktreeRemoval{whatChanged(ChangeSinceReview::Kind::folderGone), std::nullopt};
        co_return co_await forgetRecord(git, repository, path, filters, beforeChange, std::move(underWay),
                                        looks, stop);
    }
    if (state.kind != PathKind::folder)
        co_return WorktreeRemoval{whatChanged(ChangeSinceReview::Kind::notAFolder, path), std::nullopt};
    // Reviewed with its folder gone: what is there now was never offered.
    if (!reviewed.folderExists)
        co_return WorktreeRemoval{whatChanged(ChangeSinceReview::Kind::folderBack, path), std::nullopt};

    if (stop.isCancelled())
        co_return WorktreeRemoval{stoppedBeforeChange, std::nullopt};
    const Refusal refused = co_await refusal(git, repository, path, reviewed, branch, tip, reviewedIgnored,
                                             filters, std::move(listed), looks.look(), stop, hooks);
    if (looks.unanswered())
        co_return leftAlone();
    if (refused.reason)
        co_return WorktreeRemoval{refused.reason, std::nullopt};
    if (stop.isCancelled())
        co_return WorktreeRemoval{stoppedBeforeChange, std::nullopt};
    const std::optional<Own> own = co_await RepositoryReader::lookWith(
        looks.look(), [gitFolder = refused.identity.gitDirectory] { return ownOf(gitFolder); });
    if (!own)
        co_return leftAlone();
    underWay.worktreeFiles = own->files.files;
    underWay.worktreeFilesNotKept = own->files.notKept;
    underWay.worktreeRecord = own->record;
    underWay.worktreePath = path;
    if (std::optional<QString> unsaved = co_await saveUnderWay(beforeChange, underWay))
        co_return WorktreeRemoval{unsaved, std::nullopt};

    // Held from before it is noted, and noted before it moves: whenever Tallix ends from here
    // on, the next start finds the folder and puts it back or finishes its removal.
    HeldFolder held(pending, {FolderRemoval::asideName(path), 0});
    const std::optional<Move> move =
        co_await moveAside(repository, path, held.folder().path, pending, refused.identity, own->files,
                           looks.look(), hooks.lastLook);
    // The move may still be made: the folder stays held and noted, the record under way.
    if (!move)
        co_return leftForNextStart(held);
    if (move->failure)
        co_return WorktreeRemoval{move->failure, std::nullopt, {}, false, std::nullopt, move->refused};
    held.movedWith(move->inode);
    co_return co_await letGitForget(git, repository, path, std::move(held), refused.identity, own->files,
                                    own->record, pending, filters, std::move(reviewedIgnored), looks, hooks);
}

} // namespace tallix::WorkDeleter::steps
