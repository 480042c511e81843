#include "core/git/clearing/WorkRestorer.h"

#include "core/async/RunOnPool.h"
#include "core/files/OutsideFile.h"
#include "core/files/OwnedFd.h"
#include "core/files/PathState.h"
#include "core/files/SystemError.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/clearing/LeftLocks.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/clearing/WorkDeleterInternal.h"
#include "core/git/clearing/WorktreeOwnFiles.h"
#include "core/git/folderusers/FolderUsers.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/ParsedAnswer.h"
#include "core/git/reading/WorktreeRecords.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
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

// How long after its start a step's git may still have made a lock: its time-out and the
// runner's grace, and the time its note took to be saved before git started.
constexpr std::chrono::milliseconds stepSlack{60000};

QString refLock(const QString& repository, const QString& branch) {
    return repository + QStringLiteral("/refs/heads/") + branch + QStringLiteral(".lock");
}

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

// Blocking. Whether the file at path is missing or empty, as one git was killed writing is.
bool unwritten(const QString& path) {
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode) && info.st_size == 0;
}

// Blocking. The entries of the repository's worktrees folder that hold no worktree's record
// (no gitdir, or an empty one): git lists none of them, and a half-made one is not an add's
// that began after.
QStringList unlistedRecords(const QString& repository) {
    QStringList unlisted;
    const QString folder = repository + QStringLiteral("/worktrees");
    DIR* records = ::opendir(QFile::encodeName(folder).constData());
    if (!records)
        return unlisted;
    int count = 0;
    while (const dirent* entry = ::readdir(records)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (++count > WorktreeRecords::maximumRecords)
            break;
        const QString record = QFile::decodeName(name);
        if (unwritten(folder + u'/' + record + QStringLiteral("/gitdir")))
            unlisted.append(record);
    }
    ::closedir(records);
    return unlisted;
}

bool madeWithin(const QString& path, const RestoreStep& step) {
    struct statx info{};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_CTIME, &info) != 0)
        return false;
    const qint64 made = qint64(info.stx_ctime.tv_sec) * 1000 + info.stx_ctime.tv_nsec / 1000000;
    return made >= step.begunAt.toMSecsSinceEpoch() && made <= step.endsBy.toMSecsSinceEpoch();
}

// Blocking. Writes a file of git's own as git writes it, when git was killed before it did:
// missing, or empty as a write cut short leaves it. Why it could not be, when not.
std::optional<QString> writeUnwritten(const QString& path, const QByteArray& bytes) {
    if (!unwritten(path))
        return std::nullopt;
    const OwnedFd file(::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid())
        return SystemError::text(errno);
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(file.get(), bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return SystemError::text(n < 0 ? errno : ENOSPC);
        done += n;
    }
    if (::fsync(file.get()) != 0)
        return SystemError::text(errno);
    const OwnedFd folder(
        ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || ::fsync(folder.get()) != 0)
        return SystemError::text(errno);
    return std::nullopt;
}

// Blocking. Takes back a git folder of a worktree git's add began and never recorded, or whose
// place is gone: the files an add writes first, then the folder, only when that empties it.
void takeBack(const QString& gitFolder) {
    for (const char* name : {"locked", "gitdir", "HEAD", "commondir"})
        ::unlink(QFile::encodeName(gitFolder + u'/' + QLatin1StringView(name)).constData());
    if (::rmdir(QFile::encodeName(gitFolder).constData()) == 0)
        if (const OwnedFd folder(::open(QFile::encodeName(QFileInfo(gitFolder).path()).constData(),
                                        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            folder.valid())
            ::fsync(folder.get());
}

// Blocking. What a git `worktree add` of the place at path, killed midway, left (the place was
// free when it began, so nothing there is the user's from before). Where git had recorded the
// worktree (its gitdir names the place's .git, or the place's .git leads to git's folder of it)
// it is finished as git writes the rest (the .git file, HEAD, commondir), so that the add counts
// as cut short as any other: one killed while it took back what it made (its checkout failed:
// git removes its lock, then its record) is locked and recorded again; where it had not,
// git's half-made folder is taken back, and the place's folder too while empty, so that the add
// runs anew. Files put at the place since stay. tip: an object name of the repository, whose
// length the HEAD git writes first has. Why it could not be finished, when not.
std::optional<QString> settleHalfMadeAdd(const QString& repository, const QString& path, const QString& tip,
                                         const RestoreStep& step) {
    const PathState place = PathState::of(path);
    const QFileInfo placeInfo(path);
    // As git writes it: the place's real path.
    const QString gitFile = QFileInfo(placeInfo.path()).canonicalFilePath() + u'/' + placeInfo.fileName() +
                            QStringLiteral("/.git");
    const QString records = repository + QStringLiteral("/worktrees");

    // Git's folder of it: the one its .git leads to, else the one made since whose gitdir names
    // it, else the one made during the add with no gitdir yet.
    std::optional<QString> gitFolder;
    bool recorded = false;
    // Only a folder of its own, never one a link there leads to.
    const auto isFolder = [](const QString& folder) {
        return PathState::of(folder).kind == PathKind::folder;
    };
    if (place.kind == PathKind::folder) {
        gitFolder = worktreeGitFolder(path, repository);
        if (gitFolder && !isFolder(*gitFolder))
            return std::nullopt;
        recorded = gitFolder.has_value();
    }
    if (!gitFolder) {
        QStringList unrecorded;
        DIR* listing = ::opendir(QFile::encodeName(records).constData());
        int count = 0;
        while (const dirent* entry = listing ? ::readdir(listing) : nullptr) {
            const QString name = QFile::decodeName(entry->d_name);
            if (name == QStringLiteral(".") || name == QStringLiteral("..") ||
                step.unlistedBefore.contains(name))
                continue;
            if (++count > WorktreeRecords::maximumRecords)
                break;
            const QString folder = records + u'/' + name;
            if (!isFolder(folder))
                continue;
            const std::optional<QString> named =
                OutsideFile::readText(folder + QStringLiteral("/gitdir"), WorktreeRecords::maximumFileBytes);
            if (named && !named->trimmed().isEmpty()) {
                if (named->trimmed() == gitFile) {
                    gitFolder = folder;
                    recorded = true;
                    break;
                }
            } else if (madeWithin(folder, step)) {
                unrecorded.append(folder);
            }
        }
        if (listing)
            ::closedir(listing);
        // Of two adds cut short before either recorded its worktree, neither is known as this one's.
        if (!gitFolder && unrecorded.size() == 1)
            gitFolder = unrecorded.first();
    }

    if (recorded && place.kind == PathKind::folder) {
        const QString cannotFinish =
            QStringLiteral("Tallix couldn't finish what Git's add left at %1. ").arg(path);
        const QString realGitFolder = QFileInfo(*gitFolder).canonicalFilePath();
        // Its record gone, or its checkout never ended (git writes the index last): the add did
        // not end, whatever git since took back. Locked first, as git's add begins.
        const bool ended = !unwritten(*gitFolder + QStringLiteral("/gitdir")) &&
                           !unwritten(*gitFolder + QStringLiteral("/index"));
        QList<std::pair<QString, QByteArray>> files;
        if (!ended)
            files = {{*gitFolder + QStringLiteral("/locked"), "initializing\n"},
                     {*gitFolder + QStringLiteral("/gitdir"), QFile::encodeName(gitFile) + '\n'}};
        files += {{path + QStringLiteral("/.git"), "gitdir: " + QFile::encodeName(realGitFolder) + '\n'},
                  {*gitFolder + QStringLiteral("/HEAD"), QByteArray(tip.size(), '0') + '\n'},
                  {*gitFolder + QStringLiteral("/commondir"), "../..\n"}};
        for (const auto& [file, bytes] : std::as_const(files))
            if (std::optional<QString> failure = writeUnwritten(file, bytes))
                return cannotFinish + WorkDeleter::sentence(*failure);
        return std::nullopt;
    }
    if (gitFolder)
        takeBack(*gitFolder);
    // An empty folder made during the add is git's; one with files in it stays, and is taken.
    if (place.kind == PathKind::folder && madeWithin(path, step))
        ::rmdir(QFile::encodeName(path).constData());
    return std::nullopt;
}

// One restore: the record, where its steps are noted, and what of a step noted before (a
// restore cut short) is still to be dealt with.
struct Run {
    const GitClient& git;
    const DeletionRecord& record;
    const NoteStep& note;
    std::optional<RestoreStep> left;

    // Before a git step that may take these locks: one that is there stops it, in Tallix's
    // words (git's would be "cannot lock ref"); else the step is noted. Why it may not run.
    QCoro::Task<std::optional<QString>> begin(QString name, std::chrono::milliseconds timeout,
                                              QStringList locks, QStringList unlistedBefore = {}) {
        if (const std::optional<QString> there =
                co_await runOnPool([locks] { return LeftLocks::firstThere(locks); }))
            co_return LeftLocks::busy(*there);
        if (!note)
            co_return std::nullopt;
        const QDateTime begun = LeftLocks::stampNow();
        const QDateTime endsBy = begun.addMSecs((timeout + CommandRunner::killGrace + stepSlack).count());
        if (const std::optional<QString> unsaved = co_await note(
                RestoreStep{std::move(name), begun, endsBy, std::move(locks), std::move(unlistedBefore)}))
            co_return QStringLiteral(
                "Tallix couldn't save its record before going on, so it stopped there. ") +
                sentence(*unsaved);
        co_return std::nullopt;
    }

    // Why a step's git failed: a lock in its way, in Tallix's words, else git's.
    QCoro::Task<QString> failure(CommandOutput output, QString doing, QStringList locks) const {
        if (!output.timedOut && !output.refusal)
            if (const std::optional<QString> there =
                    co_await runOnPool([locks] { return LeftLocks::firstThere(locks); }))
                co_return LeftLocks::busy(*there);
        co_return failureText(output, doing);
    }

    // What the git of the record's noted step left when killed (a restore cut short): its locks
    // removed, the worktree its add left half made finished or taken back. A lock that stays
    // (something running uses it, or it can't be told) stops the step that needs it, in Tallix's
    // words; the record keeps the step until it is dealt with. Why the worktree could not be.
    QCoro::Task<std::optional<QString>> resume() {
        if (!left)
            co_return std::nullopt;
        const RestoreStep step = *left;
        const QList<LeftLocks::Judged> judged = co_await runOnPool(
            [step] { return LeftLocks::remove(step.locks, LeftLocks::Window{step.begunAt, step.endsBy}); });
        const bool locksLeft = std::any_of(judged.cbegin(), judged.cend(), [](const LeftLocks::Judged& lock) {
            return lock.fate == LeftLocks::Fate::held || lock.fate == LeftLocks::Fate::unchecked ||
                   lock.fate == LeftLocks::Fate::failed;
        });
        if (step.name == QStringLiteral("add") && record.worktreePath)
            if (std::optional<QString> unsettled =
                    co_await runOnPool([repository = record.repositoryDirectory, path = *record.worktreePath,
                                        tip = record.tip.value_or(QString()),
                                        step] { return settleHalfMadeAdd(repository, path, tip, step); }))
                co_return unsettled;
        if (!locksLeft)
            left.reset();
        co_return std::nullopt;
    }
};

QCoro::Task<Place> restorePlace(const GitClient& git, const DeletionRecord& record) {
    const QString path = *record.worktreePath;
    const PathState state = co_await runOnPool([path] { return PathState::of(path); });
    // Tallix's own look, not git's.
    if (!state.failure.isEmpty())
        co_return Place{Place::Kind::unknown,
                        QStringLiteral("Tallix couldn't look at %1, so nothing was restored. ").arg(path) +
                            sentence(state.failure),
                        {}};
    if (state.kind == PathKind::missing)
        co_return Place{};
    // Only a folder holding a .git file (or link) can be a worktree: anything else is taken
    // without asking git.
    const bool mayBeWorktree = co_await runOnPool(
        [dotGit = path + QStringLiteral("/.git")] { return PathState::of(dotGit).kind == PathKind::other; });
    if (!mayBeWorktree)
        co_return Place{Place::Kind::taken, {}, {}};
    const CommandOutput list = co_await git.run(record.repositoryDirectory,
                                                {QStringLiteral("worktree"), QStringLiteral("list"),
                                                 QStringLiteral("--porcelain"), QStringLiteral("-z")},
                                                gitTimeout);
    if (!list.usable())
        co_return Place{Place::Kind::unknown, failureText(list, restoreFolder), {}};
    // The first record naming the place, looked up on the pool: the list may hold thousands.
    const std::optional<GitWorktreeRecord> named =
        co_await parsedAnswer(list.standardOutput, [path](const QByteArray& bytes) {
            const QString target = RepositoryLocator::normalized(path);
            for (const GitWorktreeRecord& worktree : GitParsing::worktrees(bytes))
                if (RepositoryLocator::normalized(worktree.path) == target)
                    return std::optional(worktree);
            return std::optional<GitWorktreeRecord>();
        });
    if (named) {
        const GitWorktreeRecord& worktree = *named;
        // Git locks a worktree with this reason while it adds it, and unlocks it at the end.
        if (worktree.isLocked && worktree.lockReason == QStringLiteral("initializing")) {
            const std::optional<QString> folder =
                co_await runOnPool([path, repository = record.repositoryDirectory] {
                    return worktreeGitFolder(path, repository);
                });
            if (folder)
                co_return Place{Place::Kind::cutShort, {}, *folder};
            co_return Place{Place::Kind::taken, {}, {}};
        }
        const bool onRecordedBranch = record.branch ? worktree.branch == record.branch : worktree.isDetached;
        if (!onRecordedBranch)
            co_return Place{Place::Kind::taken, {}, {}};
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
    QString why;
    const std::optional<QStringList> locks = LeftLocks::in(gitFolder, &why);
    if (!locks)
        return cannotRemove + sentence(why);
    // The whole folder is what the Restore's own add made.
    for (const LeftLocks::Judged& lock : LeftLocks::remove(*locks, std::nullopt)) {
        switch (lock.fate) {
        case LeftLocks::Fate::held:
            return QStringLiteral("Something running (%1) holds Git's lock on the restored folder, so the "
                                  "folder isn't finished.")
                .arg(FolderUsers::describe(lock.users));
        case LeftLocks::Fate::unchecked:
            return QStringLiteral("Tallix couldn't check what holds Git's lock on the restored folder, so "
                                  "the folder isn't finished. ") +
                   lock.why;
        case LeftLocks::Fate::failed:
            return cannotRemove + sentence(lock.why);
        case LeftLocks::Fate::notOurs:
        case LeftLocks::Fate::replaced:
            return LeftLocks::busy(lock.lock);
        case LeftLocks::Fate::absent:
        case LeftLocks::Fate::removed:
            break;
        }
    }
    return std::nullopt;
}

// Finishes what git's add, cut short, left undone, as git does it: the worktree's HEAD, its
// checkout when it never ended (git writes the index last), then the lock git set. Files
// the user put there meanwhile stay: the checkout overwrites only what the commit holds.
// restoreCutShort: the git folder is one a Restore cut short made, whose git may have been
// killed midway.
QCoro::Task<std::optional<QString>> finishAdd(Run& run, const QString& gitFolder, bool restoreCutShort) {
    const GitClient& git = run.git;
    const DeletionRecord& record = run.record;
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
    const QString headLock = gitFolder + QStringLiteral("/HEAD.lock");
    if (std::optional<QString> stop = co_await run.begin(QStringLiteral("head"), gitTimeout, {headLock}))
        co_return stop;
    const CommandOutput headSet = co_await git.run(path, inWorktree + head, gitTimeout);
    if (!headSet.usable())
        co_return co_await run.failure(headSet, restoreFolder, {headLock});
    const bool checkedOut = co_await runOnPool([index = gitFolder + QStringLiteral("/index")] {
        return PathState::of(index).kind != PathKind::missing;
    });
    if (!checkedOut) {
        // A hard reset through HEAD writes the branch's ref too.
        QStringList locks = {gitFolder + QStringLiteral("/index.lock"), headLock,
                             gitFolder + QStringLiteral("/ORIG_HEAD.lock")};
        if (record.branch)
            locks.append(refLock(record.repositoryDirectory, *record.branch));
        if (std::optional<QString> stop = co_await run.begin(QStringLiteral("checkout"), addTimeout, locks))
            co_return stop;
        const CommandOutput checkout = co_await FilterAnswers().runOnFiles(
            git, path,
            inWorktree + QStringList{QStringLiteral("reset"), QStringLiteral("--hard"),
                                     QStringLiteral("--quiet"), QStringLiteral("--no-recurse-submodules")},
            addTimeout);
        if (!checkout.usable())
            co_return co_await run.failure(checkout, restoreFolder, locks);
    }
    const CommandOutput unlocked = co_await git.run(
        record.repositoryDirectory,
        {QStringLiteral("worktree"), QStringLiteral("unlock"), QStringLiteral("--"), path}, gitTimeout);
    if (!unlocked.usable())
        co_return failureText(unlocked, restoreFolder);
    co_return std::nullopt;
}

// atStart: a start finishing a restore cut short, which keeps the record unfinished, saying
// why, where the upstream could not be set again: nobody would hear it otherwise.
QCoro::Task<Restore> restoreRecord(GitClient git, DeletionRecord record, NoteStep note, bool atStart) {
    Run run{git, record, note, record.restoring ? record.restoreStep : std::nullopt};
    const auto ended = [&run](RestoreOutcome outcome) { return Restore{std::move(outcome), run.left}; };
    if (!record.tip)
        co_return ended(RestoreOutcome::failed(QStringLiteral("Nothing was recorded to restore.")));
    const QString repository = record.repositoryDirectory;
    // Git's list, add and branch read the repository's worktree records.
    if (std::optional<QString> refused = co_await WorktreeRecords::check(repository))
        co_return ended(RestoreOutcome::failed(*refused));
    if (std::optional<QString> unsettled = co_await run.resume())
        co_return ended(RestoreOutcome::unfinished(*unsettled));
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
            co_return ended(RestoreOutcome::failed(place.failure));
        if (place.kind == Place::Kind::taken) {
            // A restore cut short may have brought the branch back already: then only its folder
            // waits.
            if (record.restoring && record.branchWasDeleted && record.branch) {
                const auto [state, tip] = co_await branchState(git, repository, *record.branch);
                if (state == RefState::at && tip == *record.tip)
                    co_return ended(RestoreOutcome::unfinished(
                        QStringLiteral("The branch is back. Something is at ") + *record.worktreePath +
                        QStringLiteral(" again, so its folder wasn't restored.")));
            }
            co_return ended(RestoreOutcome::failed(QStringLiteral("Something is at ") + *record.worktreePath +
                                                   QStringLiteral(" again, so nothing was restored.")));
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
                co_return ended(
                    RestoreOutcome::failed(QStringLiteral("Another branch named ") + *record.branch +
                                           QStringLiteral(" exists now, so it was left alone. The cleared "
                                                          "branch was at ") +
                                           *record.tip + u'.'));
        } else {
            const QStringList locks = {refLock(repository, *record.branch)};
            if (std::optional<QString> stop = co_await run.begin(QStringLiteral("branch"), gitTimeout, locks))
                co_return ended(RestoreOutcome::failed(*stop));
            const CommandOutput created = co_await git.run(
                repository, {QStringLiteral("branch"), QStringLiteral("--"), *record.branch, *record.tip},
                gitTimeout);
            if (!created.usable())
                co_return ended(RestoreOutcome::failed(
                    co_await run.failure(created, QStringLiteral("restore the branch"), locks)));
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
        if (std::optional<QString> failure = co_await finishAdd(run, place.gitFolder, record.restoring))
            co_return ended(stopped(*failure, true));
    } else if (record.worktreePath && place.kind == Place::Kind::free) {
        const GitRunAnswer answer =
            co_await FilterAnswers().answer(git, repository, {}, std::nullopt, gitTimeout);
        if (!answer.filters().overrides)
            co_return ended(stopped(failureText(answer.filters().failure, restoreFolder)));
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
        bool addedLocked = answer.differsByWorktree();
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
        // Its checkout moves HEAD, and the branch's ref through it; its own git folder is known
        // once made (finishAdd takes its locks).
        const QStringList locks =
            record.branch ? QStringList{refLock(repository, *record.branch)} : QStringList();
        const QStringList unlisted = co_await runOnPool([repository] { return unlistedRecords(repository); });
        if (std::optional<QString> stop =
                co_await run.begin(QStringLiteral("add"), addTimeout, locks, unlisted))
            co_return ended(stopped(*stop));
        const CommandOutput added =
            co_await git.runOnFiles(answer.filters(), repository, arguments, addTimeout);
        // Git's add that ran out of time may have left the worktree half made.
        if (!added.usable())
            co_return ended(stopped(co_await run.failure(added, restoreFolder, locks), added.timedOut));
        if (addedLocked) {
            const std::optional<QString> folder = co_await runOnPool(
                [path = *record.worktreePath, repository] { return worktreeGitFolder(path, repository); });
            // Git added it; what its .git names is Tallix's to read.
            const std::optional<QString> failure =
                folder ? co_await finishAdd(run, *folder, false)
                       : std::optional(QStringLiteral("Tallix couldn't follow the folder's .git to Git's "
                                                      "record of it, so its files weren't checked out."));
            if (failure)
                co_return ended(stopped(*failure, true));
        }
    }

    if (record.branchWasDeleted && record.branch && record.upstream) {
        const QString back = record.worktreePath ? QStringLiteral("The branch and its folder are back. ")
                                                 : QStringLiteral("The branch is back. ");
        const auto notSet = [&](const QString& why) {
            return atStart ? RestoreOutcome::unfinished(back + why) : finished(back + why);
        };
        // A branch this Undo did not make (the user's own, or one a restore cut short made)
        // keeps an upstream set since.
        if (!branchMade) {
            const CommandOutput current =
                co_await git.run(repository,
                                 {QStringLiteral("for-each-ref"), QStringLiteral("--format=%(upstream)"),
                                  QStringLiteral("refs/heads/") + *record.branch},
                                 gitTimeout);
            if (!current.usable())
                co_return ended(notSet(failureText(current, QStringLiteral("read its upstream"))));
            if (!current.text().trimmed().isEmpty())
                co_return ended(finished());
        }
        const QStringList locks = {repository + QStringLiteral("/config.lock")};
        if (std::optional<QString> stop = co_await run.begin(QStringLiteral("upstream"), gitTimeout, locks))
            co_return ended(notSet(*stop));
        const CommandOutput upstream = co_await git.run(
            repository,
            {QStringLiteral("branch"), QStringLiteral("--set-upstream-to=") + *record.upstream,
             QStringLiteral("--"), *record.branch},
            gitTimeout);
        if (!upstream.usable())
            co_return ended(
                notSet(co_await run.failure(upstream, QStringLiteral("set its upstream again"), locks)));
    }
    co_return ended(finished());
}

} // namespace

QCoro::Task<std::optional<DeletionRecord>> settle(GitClient git, DeletionRecord record, NoteStep note) {
    if (!record.restoring)
        co_return record;
    // Every step of a restore finds what an earlier one left: finishing it is restoring again.
    const Restore restored = co_await restoreRecord(std::move(git), record, std::move(note), true);
    if (restored.outcome.isDone())
        co_return std::nullopt;
    record.heldBy.reset();
    record.unfinishedBecause = restored.outcome.sentence();
    record.restoreStep = restored.stepLeft;
    co_return record;
}

QCoro::Task<Restore> restore(GitClient git, DeletionRecord record, NoteStep note) {
    co_return co_await restoreRecord(std::move(git), std::move(record), std::move(note), false);
}

QCoro::Task<RestoreOutcome> undo(GitClient git, DeletionRecord record) {
    co_return (co_await restoreRecord(std::move(git), std::move(record), {}, false)).outcome;
}

} // namespace tallix::WorkRestorer
