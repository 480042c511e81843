#include "core/git/clearing/WorkRestorer.h"

#include "core/async/RunOnPool.h"
#include "core/files/OwnedFd.h"
#include "core/files/SystemError.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/clearing/WorkDeleterInternal.h"
#include "core/git/clearing/WorktreeOwnFiles.h"
#include "core/git/folderusers/FolderUsers.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/GitParsing.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::WorkRestorer {

using WorkDeleter::failureText;
using WorkDeleter::gitTimeout;
using WorkDeleter::sentence;
using WorkDeleter::detail::branchState;
using WorkDeleter::detail::RefState;

namespace {

const QString restoreFolder = QStringLiteral("restore the folder");

// Where a restore finds the place of the recorded worktree.
struct Place {
    enum class Kind {
        free,     // nothing there: git adds the worktree
        back,     // the recorded branch's worktree (or the detached one) at the recorded tip,
                  // or at a commit that holds it
        cutShort, // git's add of it was cut short: still locked "initializing"
        taken,    // anything else
        unknown,  // the place or git could not be read; failure says why
    };
    Kind kind = Kind::free;
    QString failure;
    QString gitFolder; // cutShort: git's own folder of that worktree
};

// Blocking. Git's folder of the worktree at path, from the worktree's .git file, when it lies
// in the repository's worktrees folder.
std::optional<QString> worktreeGitFolder(const QString& path, const QString& repository) {
    const std::optional<QString> folder =
        RepositoryLocator::pointedGitDirectory(path + QStringLiteral("/.git"));
    if (!folder)
        return std::nullopt;
    const QFileInfo info(*folder);
    if (info.fileName().isEmpty() || info.fileName() == QStringLiteral("..") ||
        RepositoryLocator::normalized(info.path()) !=
            RepositoryLocator::normalized(repository + QStringLiteral("/worktrees")))
        return std::nullopt;
    return folder;
}

QCoro::Task<Place> restorePlace(const GitClient& git, const DeletionRecord& record) {
    const QString path = *record.worktreePath;
    const FolderRemoval::PathState state =
        co_await runOnPool([path] { return FolderRemoval::inspect(path); });
    // Tallix's own look, not git's.
    if (!state.failure.isEmpty())
        co_return Place{Place::Kind::unknown,
                        QStringLiteral("Tallix couldn't look at %1, so nothing was restored. ").arg(path) +
                            sentence(state.failure),
                        {}};
    if (state.kind == FolderRemoval::PathKind::missing)
        co_return Place{};
    // Only a folder holding a .git file (or link) can be a worktree: anything else is taken
    // without asking git.
    const bool mayBeWorktree = co_await runOnPool([dotGit = path + QStringLiteral("/.git")] {
        return FolderRemoval::inspect(dotGit).kind == FolderRemoval::PathKind::other;
    });
    if (!mayBeWorktree)
        co_return Place{Place::Kind::taken, {}, {}};
    const CommandOutput list = co_await git.run(record.repositoryDirectory,
                                                {QStringLiteral("worktree"), QStringLiteral("list"),
                                                 QStringLiteral("--porcelain"), QStringLiteral("-z")},
                                                gitTimeout);
    if (!list.usable())
        co_return Place{Place::Kind::unknown, failureText(list, restoreFolder), {}};
    const QString target = RepositoryLocator::normalized(path);
    for (const GitWorktreeRecord& worktree : GitParsing::worktrees(list.standardOutput)) {
        if (RepositoryLocator::normalized(worktree.path) != target)
            continue;
        // Git locks a worktree with this reason while it adds it, and unlocks it at the end.
        if (worktree.isLocked && worktree.lockReason == QStringLiteral("initializing")) {
            const std::optional<QString> folder =
                co_await runOnPool([path, repository = record.repositoryDirectory] {
                    return worktreeGitFolder(path, repository);
                });
            if (folder)
                co_return Place{Place::Kind::cutShort, {}, *folder};
            break;
        }
        const bool onRecordedBranch = record.branch ? worktree.branch == record.branch : worktree.isDetached;
        if (!onRecordedBranch)
            break;
        if (worktree.head == record.tip)
            co_return Place{Place::Kind::back, {}, {}};
        // Back and worked in since (a restore whose record could not be dropped before Tallix
        // ended, or the user's own): nothing recorded is missing from it.
        if (worktree.head && MergeDetector::isObjectName(*worktree.head) &&
            MergeDetector::isObjectName(*record.tip)) {
            const CommandOutput contains = co_await git.run(
                record.repositoryDirectory,
                {QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), *record.tip, *worktree.head},
                gitTimeout);
            if (contains.usable())
                co_return Place{Place::Kind::back, {}, {}};
        }
        break;
    }
    co_return Place{Place::Kind::taken, {}, {}};
}

// Blocking. Drops the locks a git killed with an earlier Tallix left in the git folder its
// Restore made (git's "<file>.lock", at the top of the folder, where every git a Restore runs
// there takes its own: index, HEAD, ORIG_HEAD), each of which stops every git after it. While
// a running program holds anything in that folder they stay: a live git's lock is its own.
std::optional<QString> dropLeftLocks(const QString& gitFolder) {
    const QString cannotRemove = QStringLiteral("Tallix couldn't remove the lock a stopped Git left "
                                                "on the restored folder. ");
    const OwnedFd folder(
        ::open(QFile::encodeName(gitFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return cannotRemove + sentence(SystemError::text(errno));
    const int listed = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!listing) {
        const int error = errno;
        if (listed >= 0)
            ::close(listed);
        return cannotRemove + sentence(SystemError::text(error));
    }
    QByteArrayList locks;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        struct stat info{};
        if (name.endsWith(".lock") && name.size() > 5 &&
            ::fstatat(folder.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode))
            locks.append(name);
        errno = 0;
    }
    const int listingError = errno;
    ::closedir(listing);
    if (listingError != 0)
        return cannotRemove + sentence(SystemError::text(listingError));
    if (locks.isEmpty())
        return std::nullopt;
    const FolderUsers::Finding found = FolderUsers::find(gitFolder);
    if (!found.users)
        return QStringLiteral("Tallix couldn't check what holds Git's lock on the restored folder, so "
                              "the folder isn't finished. ") +
               found.uncheckedBecause;
    if (!found.users->isEmpty())
        return QStringLiteral("Something running (%1) holds Git's lock on the restored folder, so the "
                              "folder isn't finished.")
            .arg(FolderUsers::describe(*found.users));
    for (const QByteArray& lock : locks)
        if (::unlinkat(folder.get(), lock.constData(), 0) != 0 && errno != ENOENT)
            return cannotRemove + sentence(SystemError::text(errno));
    if (::fsync(folder.get()) != 0)
        return cannotRemove + sentence(SystemError::text(errno));
    return std::nullopt;
}

// Finishes what git's add, cut short, left undone, as git does it: the worktree's HEAD, its
// checkout when it never ended (git writes the index last), then the lock git set. Files
// the user put there meanwhile stay: the checkout overwrites only what the commit holds.
// restoreCutShort: the git folder is one a Restore cut short made, whose git may have been
// killed midway.
QCoro::Task<std::optional<QString>> finishAdd(const GitClient& git, const DeletionRecord& record,
                                              const QString& gitFolder, bool restoreCutShort) {
    const QString path = *record.worktreePath;
    if (restoreCutShort) {
        if (std::optional<QString> left =
                co_await runOnPool([gitFolder] { return dropLeftLocks(gitFolder); }))
            co_return left;
    }
    const QStringList inWorktree = {QStringLiteral("--git-dir=") + gitFolder,
                                    QStringLiteral("--work-tree=") + path};
    const QStringList head = record.branch
                                 ? QStringList{QStringLiteral("symbolic-ref"), QStringLiteral("HEAD"),
                                               QStringLiteral("refs/heads/") + *record.branch}
                                 : QStringList{QStringLiteral("update-ref"), QStringLiteral("--no-deref"),
                                               QStringLiteral("HEAD"), *record.tip};
    // Written again at every try: git's add put the current worktree's own files there.
    if (record.worktreeFiles) {
        const std::optional<QString> unwritten = co_await runOnPool(
            [gitFolder, files = *record.worktreeFiles] { return WorktreeOwnFiles::write(gitFolder, files); });
        if (unwritten)
            co_return QStringLiteral("Tallix couldn't write back the worktree's own settings. ") +
                sentence(*unwritten);
    }
    const CommandOutput headSet = co_await git.run(path, inWorktree + head, gitTimeout);
    if (!headSet.usable())
        co_return failureText(headSet, restoreFolder);
    const bool checkedOut = co_await runOnPool([index = gitFolder + QStringLiteral("/index")] {
        return FolderRemoval::inspect(index).kind != FolderRemoval::PathKind::missing;
    });
    if (!checkedOut) {
        const CommandOutput checkout = co_await FilterAnswers().runOnFiles(
            git, path,
            inWorktree + QStringList{QStringLiteral("reset"), QStringLiteral("--hard"),
                                     QStringLiteral("--quiet"), QStringLiteral("--no-recurse-submodules")},
            addTimeout);
        if (!checkout.usable())
            co_return failureText(checkout, restoreFolder);
    }
    const CommandOutput unlocked = co_await git.run(
        record.repositoryDirectory,
        {QStringLiteral("worktree"), QStringLiteral("unlock"), QStringLiteral("--"), path}, gitTimeout);
    if (!unlocked.usable())
        co_return failureText(unlocked, restoreFolder);
    co_return std::nullopt;
}

} // namespace

QCoro::Task<std::optional<DeletionRecord>> settle(GitClient git, DeletionRecord record) {
    if (!record.restoring)
        co_return record;
    // Every step of a restore finds what an earlier one left: finishing it is restoring again.
    const RestoreOutcome outcome = co_await undo(std::move(git), record);
    if (outcome.isDone())
        co_return std::nullopt;
    record.heldBy.reset();
    record.unfinishedBecause = outcome.sentence();
    co_return record;
}

QCoro::Task<RestoreOutcome> undo(GitClient git, DeletionRecord record) {
    if (!record.tip)
        co_return RestoreOutcome::failed(QStringLiteral("Nothing was recorded to restore."));
    const QString repository = record.repositoryDirectory;
    // Back, but for the files of its own the clearing could not keep.
    const QString notKept = record.worktreePath && !record.worktreeFilesNotKept.isEmpty()
                                ? WorktreeOwnFiles::notBroughtBack(record.worktreeFilesNotKept)
                                : QString();
    const auto finished = [&notKept](QString partly = QString()) {
        if (!notKept.isEmpty())
            partly = partly.isEmpty() ? notKept : partly + u' ' + notKept;
        return partly.isEmpty() ? RestoreOutcome::restored() : RestoreOutcome::restoredPartly(partly);
    };

    // Checked before anything changes, so a taken place leaves everything as it was. A
    // restore cut short left the worktree back, or git's add half done: that one goes on.
    Place place;
    if (record.worktreePath) {
        place = co_await restorePlace(git, record);
        if (place.kind == Place::Kind::unknown)
            co_return RestoreOutcome::failed(place.failure);
        if (place.kind == Place::Kind::taken) {
            // A restore cut short may have brought the branch back already: then only its folder
            // waits.
            if (record.restoring && record.branchWasDeleted && record.branch) {
                const auto [state, tip] = co_await branchState(git, repository, *record.branch);
                if (state == RefState::at && tip == *record.tip)
                    co_return RestoreOutcome::unfinished(
                        QStringLiteral("The branch is back. Something is at ") + *record.worktreePath +
                        QStringLiteral(" again, so its folder wasn't restored."));
            }
            co_return RestoreOutcome::failed(QStringLiteral("Something is at ") + *record.worktreePath +
                                             QStringLiteral(" again, so nothing was restored."));
        }
    }

    bool branchRestored = false;
    bool branchMade = false; // by this Undo
    if (record.branchWasDeleted && record.branch) {
        const CommandOutput current =
            co_await git.run(repository,
                             {QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                              QStringLiteral("--quiet"), QStringLiteral("refs/heads/") + *record.branch},
                             gitTimeout);
        if (current.usable()) {
            // A worktree back at its place holds the branch, with what was recorded in it.
            if (current.text().trimmed() != *record.tip && place.kind != Place::Kind::back)
                co_return RestoreOutcome::failed(
                    QStringLiteral("Another branch named ") + *record.branch +
                    QStringLiteral(" exists now, so it was left alone. The cleared "
                                   "branch was at ") +
                    *record.tip + u'.');
        } else {
            const CommandOutput created = co_await git.run(
                repository, {QStringLiteral("branch"), QStringLiteral("--"), *record.branch, *record.tip},
                gitTimeout);
            if (!created.usable())
                co_return RestoreOutcome::failed(failureText(created, QStringLiteral("restore the branch")));
            branchMade = true;
        }
        branchRestored = true;
    }

    const QString branchBack = branchRestored ? QStringLiteral("The branch is back. ") : QString();
    // Once part of it is back, a stop leaves the restore unfinished.
    const auto stopped = [&branchBack, branchRestored](const QString& why, bool folderBegun = false) {
        return branchRestored || folderBegun ? RestoreOutcome::unfinished(branchBack + why)
                                             : RestoreOutcome::failed(why);
    };
    if (record.worktreePath && place.kind == Place::Kind::cutShort) {
        if (std::optional<QString> failure =
                co_await finishAdd(git, record, place.gitFolder, record.restoring))
            co_return stopped(*failure, true);
    } else if (record.worktreePath && place.kind == Place::Kind::free) {
        const FilterAnswers::Answer filters =
            co_await FilterAnswers().answer(git, repository, {}, gitTimeout);
        if (!filters.overrides)
            co_return stopped(failureText(filters.failure, restoreFolder));
        // Quiet, so that git's first error line is the error and not its progress note.
        QStringList arguments = {QStringLiteral("worktree"), QStringLiteral("add"),
                                 QStringLiteral("--quiet")};
        // The new worktree may see settings of its own (an include for its git folder or its
        // branch) that the repository's answer does not show: git adds it without its files,
        // locked as its own add is meanwhile, and they are checked out with what git answers
        // there. A restore cut short in between is finished as any other.
        // So too when the worktree had settings or sparse-checkout patterns of its own, which
        // are written back before the checkout reads them, or had none while git's add would
        // copy the main worktree's: those are taken away before it.
        bool addedLocked = filters.differsByWorktree;
        if (!addedLocked && record.worktreeFiles)
            addedLocked = !record.worktreeFiles->isEmpty() ||
                          co_await runOnPool([repository] { return WorktreeOwnFiles::anyIn(repository); });
        if (addedLocked)
            arguments << QStringLiteral("--no-checkout") << QStringLiteral("--lock")
                      << QStringLiteral("--reason") << QStringLiteral("initializing");
        if (record.branch)
            arguments << QStringLiteral("--") << *record.worktreePath << *record.branch;
        else
            arguments << QStringLiteral("--detach") << QStringLiteral("--") << *record.worktreePath
                      << *record.tip;
        const CommandOutput added = co_await git.runOnFiles(filters, repository, arguments, addTimeout);
        // Git's add that ran out of time may have left the worktree half made.
        if (!added.usable())
            co_return stopped(failureText(added, restoreFolder), added.timedOut);
        if (addedLocked) {
            const std::optional<QString> folder = co_await runOnPool(
                [path = *record.worktreePath, repository] { return worktreeGitFolder(path, repository); });
            // Git added it; what its .git names is Tallix's to read.
            const std::optional<QString> failure =
                folder ? co_await finishAdd(git, record, *folder, false)
                       : std::optional(QStringLiteral("Tallix couldn't follow the folder's .git to Git's "
                                                      "record of it, so its files weren't checked out."));
            if (failure)
                co_return stopped(*failure, true);
        }
    }

    if (record.branchWasDeleted && record.branch && record.upstream) {
        const QString back = record.worktreePath ? QStringLiteral("The branch and its folder are back. ")
                                                 : QStringLiteral("The branch is back. ");
        // A branch this Undo did not make (the user's own, or one a restore cut short made)
        // keeps an upstream set since.
        if (!branchMade) {
            const CommandOutput current =
                co_await git.run(repository,
                                 {QStringLiteral("for-each-ref"), QStringLiteral("--format=%(upstream)"),
                                  QStringLiteral("refs/heads/") + *record.branch},
                                 gitTimeout);
            if (!current.usable())
                co_return finished(back + failureText(current, QStringLiteral("read its upstream")));
            if (!current.text().trimmed().isEmpty())
                co_return finished();
        }
        const CommandOutput upstream = co_await git.run(
            repository,
            {QStringLiteral("branch"), QStringLiteral("--set-upstream-to=") + *record.upstream,
             QStringLiteral("--"), *record.branch},
            gitTimeout);
        if (!upstream.usable())
            co_return finished(back + failureText(upstream, QStringLiteral("set its upstream again")));
    }
    co_return finished();
}

} // namespace tallix::WorkRestorer
