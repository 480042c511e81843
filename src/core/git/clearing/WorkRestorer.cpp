#include "core/git/clearing/WorkRestorer.h"

#include "core/files/OutsideFile.h"
#include "core/files/OwnedFd.h"
#include "core/files/PathState.h"
#include "core/files/SystemError.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/clearing/BranchSections.h"
#include "core/git/clearing/GitStepLocks.h"
#include "core/git/clearing/LeftLocks.h"
#include "core/git/clearing/PlaceFiles.h"
#include "core/git/clearing/RunningGits.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/clearing/WorkDeleterInternal.h"
#include "core/git/clearing/WorktreeOwnFiles.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/ParsedAnswer.h"
#include "core/git/reading/SkippedFiles.h"
#include "core/git/reading/SymbolicRefs.h"
#include "core/git/reading/WorktreeList.h"
#include "core/git/reading/WorktreeRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tallix::WorkRestorer {

using WorkDeleter::failureText;
using WorkDeleter::gitTimeout;
using WorkDeleter::sentence;
using WorkDeleter::detail::branchState;
using WorkDeleter::detail::RefState;

namespace {

const QString restoreFolder = QStringLiteral("restore the folder");
// The most of git's list of a commit's files read to compare a place's files with it.
constexpr qint64 maximumTreeListBytes = 64 * 1024 * 1024;

// What the restored worktree's HEAD names: its branch, or its commit.
QString headValue(const DeletionRecord& record) {
    return record.branch ? QStringLiteral("ref: refs/heads/") + *record.branch
                         : record.tip.value_or(QString());
}

// Where a restore finds the place of the recorded worktree.
struct Place {
    enum class Kind {
        free,     // nothing there: git adds the worktree
        back,     // the recorded branch's worktree (or the detached one) at the recorded tip,
                  // or at a commit that holds it
        cutShort, // this Restore's own add of it was cut short: still locked with its mark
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

// Blocking. What lstat finds at path, with its times; nothing when nothing is there.
std::optional<struct statx> lookedAt(const QString& path) {
    struct statx info{};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_UID | STATX_INO | STATX_CTIME | STATX_BTIME, &info) != 0)
        return std::nullopt;
    return info;
}

// Blocking. The record of the repository's worktrees folder at name, when it is the very folder
// a note says a Restore's add made.
bool stillMade(const QString& repository, const StepNote::Made& made) {
    const std::optional<struct statx> info =
        lookedAt(repository + QStringLiteral("/worktrees/") + made.record);
    return info && S_ISDIR(info->stx_mode) && info->stx_ino == made.inode;
}

// Blocking. Whether a file of a worktree's record holds what git's add writes there: nothing yet
// (missing, or empty as a write cut short leaves it), or one of texts.
bool holdsAddsOwn(const QString& path, const QByteArrayList& texts) {
    if (unwritten(path))
        return true;
    const std::optional<QByteArray> bytes = OutsideFile::read(path, WorktreeRecords::maximumFileBytes);
    return bytes && texts.contains(*bytes);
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

// What of a git `worktree add` killed midway is proven this Restore's own.
struct SettledAdd {
    std::optional<QString> failure; // why it could not be finished
    bool stays = false;             // failure names what a later try may deal with: the note stays
    // The record it made (at the place it made), written up as git's add cut short is.
    std::optional<StepNote::Made> made;
};

// What a look at the place of a worktree git's add was making finds there.
struct PlaceSeen {
    std::optional<struct statx> place;
    bool pointing = false; // its .git written
    // The record its .git leads to; none where it leads out of the repository's records.
    std::optional<QString> pointed;
    QString gitFile; // the place's .git as git writes it: from the place's real path
};

// Blocking, on the place's disk.
PlaceSeen placeSeen(const QString& repository, const QString& path) {
    PlaceSeen seen;
    const QFileInfo placeInfo(path);
    seen.gitFile = QFileInfo(placeInfo.path()).canonicalFilePath() + u'/' + placeInfo.fileName() +
                   QStringLiteral("/.git");
    seen.place = lookedAt(path);
    seen.pointing = seen.place && S_ISDIR(seen.place->stx_mode) && !unwritten(path + QStringLiteral("/.git"));
    if (seen.pointing)
        if (const std::optional<QString> folder = worktreeGitFolder(path, repository))
            seen.pointed = QFileInfo(*folder).fileName();
    return seen;
}

// The name git's add of the place at path gives the record it makes, where the repository's
// worktrees folder held before: the place's folder name, then with 1, 2… after it, the first
// not taken. None for a name git would change first, as it makes a ref name's part of it.
std::optional<QString> addsRecordName(const QString& path, const QStringList& before) {
    QString name = path;
    while (name.endsWith(u'/'))
        name.chop(1);
    name = name.mid(name.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || name == u"@" || name.startsWith(u'.') || name.endsWith(u'.') ||
        name.endsWith(QLatin1String(".lock")) || name.contains(QLatin1String("..")) ||
        name.contains(QLatin1String("@{")))
        return std::nullopt;
    for (const QChar c : std::as_const(name))
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u" ~^:?*[\\").contains(c))
            return std::nullopt;
    const QSet<QString> taken(before.cbegin(), before.cend());
    QString candidate = name;
    for (int counter = 1; taken.contains(candidate); ++counter)
        candidate = name + QString::number(counter);
    return candidate;
}

// Blocking. The lock git's add makes first in a record (folder), when it is all the record
// holds: a plain empty file of one link, this user's, made in the note's window, as git leaves it
// killed before it wrote the reason in.
std::optional<struct statx> emptyLockAlone(const QString& folder, const StepNote& note) {
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries != QStringList{QStringLiteral("locked")})
        return std::nullopt;
    const std::optional<struct statx> info = lookedAt(folder + QStringLiteral("/locked"));
    if (!info || !S_ISREG(info->stx_mode) || info->stx_size != 0 || info->stx_nlink != 1 ||
        info->stx_uid != ::geteuid() || !note.madeWithin(*info))
        return std::nullopt;
    return info;
}

// Blocking. What a git `worktree add` of the place at path, killed midway, left; note: the add's
// (noted only while the place was free); seen: the place as a look at it just found it. Only a
// record the add's mark proves its own is touched: one of the worktrees folder that was not there
// before, made in the add's window, locked with the mark (addMark, which git writes first),
// holding nothing but what git's add writes, its gitdir, when written, naming the place. Where the
// place's folder was made in the window and its .git, when written, leads to that record, the
// worktree is finished as git writes the rest (the .git file, HEAD, commondir), so that the add
// counts as cut short as any other. Else the record is taken back (and the place's folder made in
// the window, only while empty), so that the add runs anew. So is a record git's add was killed in
// before it wrote the mark into its lock: one under the very name the add gives its record, made
// in the window, holding that lock alone and empty, while no git is at work in the repository.
// Anything else at the place or among the records is the user's: one whose lock git's failed add
// took back first is no longer proven. Why it could not be finished, when not.
SettledAdd settleHalfMadeAdd(const QString& repository, const QString& path, const DeletionRecord& record,
                             const StepNote& note, const PlaceSeen& seen) {
    // A note of an earlier build names no records before the add: nothing is proven its own.
    if (!note.recordsBefore)
        return {};
    const QString tip = record.tip.value_or(QString());
    const QByteArray mark = QFile::encodeName(addMark(record)) + '\n';
    const QString& gitFile = seen.gitFile;
    const QString records = repository + QStringLiteral("/worktrees");
    const bool placeIsFolder = seen.place && S_ISDIR(seen.place->stx_mode);
    const bool placeMade = placeIsFolder && note.madeWithin(*seen.place);
    // Git writes HEAD first as a placeholder as long as an object name, then the worktree's own.
    const QByteArrayList heads = {QByteArray(tip.size(), '0') + '\n',
                                  QFile::encodeName(headValue(record)) + '\n'};

    struct Candidate {
        QString folder;
        quint64 inode = 0;
        bool recorded = false; // its gitdir names the place
    };
    QList<Candidate> candidates;
    // The one record whose lock git made and never wrote into.
    std::optional<std::pair<QString, struct statx>> unwrittenLock;
    const std::optional<QString> addsName = addsRecordName(path, *note.recordsBefore);
    const QSet<QString> before(note.recordsBefore->cbegin(), note.recordsBefore->cend());
    // Records that can't be read whole: none is proven the add's.
    const std::optional<QStringList> names = WorktreeRecords::names(repository);
    for (const QString& name : names.value_or(QStringList())) {
        if (before.contains(name))
            continue;
        const QString folder = records + u'/' + name;
        const std::optional<struct statx> info = lookedAt(folder);
        if (!info || !S_ISDIR(info->stx_mode) || !note.madeWithin(*info))
            continue;
        // Git's add killed before its first file leaves its folder empty: holding nothing, it
        // goes (only an empty folder can).
        if (::rmdir(QFile::encodeName(folder).constData()) == 0)
            continue;
        if (name == addsName)
            if (const std::optional<struct statx> lock = emptyLockAlone(folder, note)) {
                unwrittenLock = {folder, *lock};
                continue;
            }
        // The mark, written whole: a record without it may be anyone's.
        const std::optional<QByteArray> locked =
            OutsideFile::read(folder + QStringLiteral("/locked"), WorktreeRecords::maximumFileBytes);
        if (!locked || *locked != mark)
            continue;
        // Git's add that took back what it made may have removed its gitdir already.
        Candidate candidate{folder, info->stx_ino, false};
        const QString gitdir = folder + QStringLiteral("/gitdir");
        if (!unwritten(gitdir)) {
            const std::optional<QString> named =
                OutsideFile::readText(gitdir, WorktreeRecords::maximumFileBytes);
            if (!named || named->trimmed() != gitFile)
                continue;
            candidate.recorded = true;
        }
        if (holdsAddsOwn(folder + QStringLiteral("/HEAD"), heads) &&
            holdsAddsOwn(folder + QStringLiteral("/commondir"), {"../..\n"}))
            candidates.append(candidate);
    }
    if (candidates.isEmpty() && unwrittenLock) {
        const auto& [folder, lock] = *unwrittenLock;
        LeftLocks::Judged judged{folder + QStringLiteral("/locked"), LeftLocks::Fate::absent, {}, {}};
        // Right before it goes: a git at work there may be writing it now.
        const std::optional<QStringList> folders = RunningGits::folders(repository);
        const RunningGits::Finding found =
            folders ? RunningGits::look(*folders, {{quint64(makedev(lock.stx_dev_major, lock.stx_dev_minor)),
                                                    quint64(lock.stx_ino)}})
                    : RunningGits::Finding{{},
                                           {},
                                           QStringLiteral("Tallix couldn't read the repository's records of "
                                                          "its worktrees, so it can't tell which Git is at "
                                                          "work there.")};
        if (found.uncheckedBecause) {
            judged.fate = LeftLocks::Fate::unchecked;
            judged.why = *found.uncheckedBecause;
        } else if (!found.holders.isEmpty()) {
            judged.fate = LeftLocks::Fate::held;
            judged.users = found.holders;
        } else if (!found.gits.isEmpty()) {
            judged.fate = LeftLocks::Fate::gitAtWork;
            judged.users = found.gits;
        } else {
            takeBack(folder);
            return {};
        }
        return {LeftLocks::inTheWay(judged), true, std::nullopt};
    }
    // Of two such records neither is known as this add's.
    if (candidates.size() != 1)
        return {};
    const Candidate ours = candidates.first();
    const QString ourName = QFileInfo(ours.folder).fileName();
    // A .git at the place that leads elsewhere makes the place another worktree's.
    if (ours.recorded && placeMade && (!seen.pointing || seen.pointed == ourName)) {
        const QString cannotFinish =
            QStringLiteral("Tallix couldn't finish what Git's add left at %1. ").arg(path);
        const QString realGitFolder = QFileInfo(ours.folder).canonicalFilePath();
        // Its record gone, or its checkout never ended (git writes the index last): the add did
        // not end, whatever git since took back. Locked first, as git's add begins.
        const bool ended = !unwritten(ours.folder + QStringLiteral("/gitdir")) &&
                           !unwritten(ours.folder + QStringLiteral("/index"));
        QList<std::pair<QString, QByteArray>> files;
        if (!ended)
            files = {{ours.folder + QStringLiteral("/locked"), mark},
                     {ours.folder + QStringLiteral("/gitdir"), QFile::encodeName(gitFile) + '\n'}};
        files += {{path + QStringLiteral("/.git"), "gitdir: " + QFile::encodeName(realGitFolder) + '\n'},
                  {ours.folder + QStringLiteral("/HEAD"), QByteArray(tip.size(), '0') + '\n'},
                  {ours.folder + QStringLiteral("/commondir"), "../..\n"}};
        for (const auto& [file, bytes] : std::as_const(files))
            if (std::optional<QString> failure = writeUnwritten(file, bytes))
                return {cannotFinish + WorkDeleter::sentence(*failure), false, std::nullopt};
        return {std::nullopt, false, StepNote::Made{ourName, ours.inode}};
    }
    takeBack(ours.folder);
    // An empty folder made during the add is git's; one with files in it stays, and is taken.
    if (placeMade)
        ::rmdir(QFile::encodeName(path).constData());
    return {};
}

// The first lock of a step's that stays for now (a program or a git at it, a look or a removal
// that failed), said; the others, the user's, stop only the step that needs them.
std::optional<QString> firstStaying(const QList<LeftLocks::Judged>& judged) {
    for (const LeftLocks::Judged& lock : judged)
        if (LeftLocks::passing(lock.fate))
            return LeftLocks::inTheWay(lock);
    return std::nullopt;
}

// One restore: the record, where its steps are noted, and the note the record holds (a restore
// cut short's, then each step's this one notes).
struct Run {
    const GitClient& git;
    const DeletionRecord& record;
    const NoteStep& note;
    const LooksAt& looks;
    std::optional<StepNote> current;
    // The worktree record this Restore's add made (proven by its note, or known by git's answer):
    // what proves the worktree at the place its own, finished or not.
    std::optional<StepNote::Made> made;
    // The current note's git may have left a lock that stays for now.
    bool locksStay = false;
    // The note of a restore cut short, whose git may have been killed midway.
    std::optional<StepNote> resumed;
    bool branchRestored = false; // back, by this restore or one before it
    bool branchMade = false;     // by this restore
    // The folder comes back without its branch, another's name now: said in every note from the
    // decision on (StepNote::withoutBranch).
    bool withoutBranch = false;
    // The folder comes back at the recorded tip with no branch, whatever the reason: said in every
    // note from the decision on (StepNote::detached).
    bool detached = false;
    // A look got no answer from its disk: the restore stops there, left for the next start.
    bool unanswered = false;

    // How looks on the disk holding path run: the caller's, bounded (else on the pool).
    RepositoryReader::LookAside lookAt(const QString& path) const {
        return looks ? looks(path) : RepositoryReader::LookAside();
    }

    // What f gives, looked at on the disk holding path; nothing when that disk gave no answer in
    // time (then the restore stops: unanswered).
    template <class F> QCoro::Task<std::optional<std::invoke_result_t<F>>> look(QString path, F f) {
        std::optional<std::invoke_result_t<F>> found =
            co_await RepositoryReader::lookWith(lookAt(path), std::move(f));
        if (!found)
            unanswered = true;
        co_return found;
    }

    // Once part of it is back, a stop leaves the restore unfinished.
    RestoreOutcome stopped(const QString& why, bool folderBegun = false) const {
        if (!branchRestored && !folderBegun)
            return RestoreOutcome::failed(why);
        return RestoreOutcome::unfinished(branchRestored ? QStringLiteral("The branch is back. ") + why
                                                         : why);
    }

    // Back, but for the files of its own the clearing could not keep.
    RestoreOutcome finished(QString partly = QString()) const {
        if (record.worktreePath && !record.worktreeFilesNotKept.isEmpty()) {
            const QString notKept = WorktreeOwnFiles::notBroughtBack(record.worktreeFilesNotKept);
            partly = partly.isEmpty() ? notKept : partly + u' ' + notKept;
        }
        return partly.isEmpty() ? RestoreOutcome::restored() : RestoreOutcome::restoredPartly(partly);
    }

    // The note the record keeps: while a lock it names may still be dealt with, or while it names
    // the record of the worktree this Restore's add made.
    std::optional<StepNote> left() const {
        if (!current || (!locksStay && !made))
            return std::nullopt;
        StepNote kept = *current;
        kept.made = made;
        return kept;
    }

    // The first of locks that is there, looked at on the repository's disk; nothing when none is
    // or the disk gave no answer (unanswered).
    QCoro::Task<std::optional<QString>> firstThere(QStringList locks) {
        if (locks.isEmpty())
            co_return std::nullopt;
        co_return (co_await look(record.repositoryDirectory, [locks] {
            return LeftLocks::firstThere(locks);
        })).value_or(std::nullopt);
    }

    // Before a git step that may take these locks: one that is there stops it, in Tallix's
    // words (git's would be "cannot lock ref"); else the step is noted. Why it may not run.
    QCoro::Task<std::optional<QString>> begin(QString name, std::chrono::milliseconds timeout,
                                              QList<StepNote::Lock> locks,
                                              std::optional<QStringList> recordsBefore = std::nullopt) {
        StepNote step = StepNote::begin(std::move(name), timeout, std::move(locks));
        step.recordsBefore = std::move(recordsBefore);
        step.made = made;
        step.withoutBranch = withoutBranch;
        step.detached = detached;
        if (const std::optional<QString> there = co_await firstThere(step.lockPaths()))
            co_return LeftLocks::busy(*there);
        if (unanswered)
            co_return diskUnanswered();
        if (note) {
            if (const std::optional<QString> unsaved = co_await note(step))
                co_return QStringLiteral(
                    "Tallix couldn't save its record before going on, so it stopped there. ") +
                    sentence(*unsaved);
        }
        current = std::move(step);
        locksStay = false;
        co_return std::nullopt;
    }

    // Why a step's git failed: a lock in its way, in Tallix's words, else git's. A git Tallix
    // ended at its time-out may have left its locks: the note stays for them.
    QCoro::Task<QString> failure(CommandOutput output, QString doing, QStringList locks) {
        if (output.timedOut)
            locksStay = true;
        if (!output.timedOut && !output.refusal) {
            if (const std::optional<QString> there = co_await firstThere(locks))
                co_return LeftLocks::busy(*there);
            if (unanswered)
                co_return diskUnanswered();
        }
        co_return failureText(output, doing);
    }

    // LeftLocks::settle of step, on the repository's disk: the first lock that stays for now,
    // said. One the disk gave no answer for stops the restore as well.
    QCoro::Task<std::optional<QString>> settleLocks(StepNote step) {
        const QString repository = record.repositoryDirectory;
        const std::optional<std::optional<QString>> stays = co_await look(
            repository, [step, repository] { return firstStaying(LeftLocks::settle(step, repository)); });
        if (!stays)
            co_return diskUnanswered();
        if (*stays)
            locksStay = true;
        co_return *stays;
    }

    // What the git of the record's noted step left when killed (a restore cut short): the locks
    // the note proves its own removed, the worktree its add left half made finished or taken
    // back, the locks of git's checkout in it too. A lock that stays for now (something running
    // holds it, a git is at work in the repository, or it can't be told) stops the restore, said;
    // the record keeps the note until it is dealt with.
    QCoro::Task<std::optional<QString>> resume() {
        if (!current)
            co_return std::nullopt;
        const StepNote step = *current;
        resumed = step;
        const QString repository = record.repositoryDirectory;
        if (step.made) {
            const std::optional<bool> still = co_await look(
                repository, [repository, made = *step.made] { return stillMade(repository, made); });
            if (!still)
                co_return diskUnanswered();
            if (*still)
                made = step.made;
        }
        if (std::optional<QString> stays = co_await settleLocks(step))
            co_return stays;
        if (!step.made && step.name == QStringLiteral("add") && record.worktreePath) {
            const QString path = *record.worktreePath;
            // The place first, on its own disk: the records on the repository's.
            const std::optional<PlaceSeen> seen =
                co_await look(path, [repository, path] { return placeSeen(repository, path); });
            if (!seen)
                co_return diskUnanswered();
            const std::optional<SettledAdd> settled =
                co_await look(repository, [repository, path, record = record, step, seen = *seen] {
                    return settleHalfMadeAdd(repository, path, record, step, seen);
                });
            if (!settled)
                co_return diskUnanswered();
            if (settled->failure) {
                locksStay = settled->stays;
                co_return settled->failure;
            }
            made = settled->made;
            if (made) {
                // The checkout git's add runs takes its locks in the record it made.
                StepNote checkout = step;
                const QString folder = repository + QStringLiteral("/worktrees/") + made->record;
                checkout.locks = {
                    StepNote::Lock::index(folder + QStringLiteral("/index.lock")),
                    StepNote::Lock::ref(folder + QStringLiteral("/HEAD.lock"), headValue(record)),
                    StepNote::Lock::ref(folder + QStringLiteral("/ORIG_HEAD.lock"),
                                        record.tip.value_or(QString()))};
                if (std::optional<QString> stays = co_await settleLocks(checkout))
                    co_return stays;
            }
        }
        co_return std::nullopt;
    }
};

// Whether commit holds tip (is it, or comes after it), as git says; none where git can't tell.
QCoro::Task<std::optional<bool>> holds(Run& run, const QString& commit, const QString& tip) {
    if (commit == tip)
        co_return true;
    if (!MergeDetector::isObjectName(commit) || !MergeDetector::isObjectName(tip))
        co_return std::nullopt;
    const CommandOutput contains = co_await run.git.run(
        run.record.repositoryDirectory,
        {QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), tip, commit}, gitTimeout);
    // Git says no with 1 and nothing else.
    if (contains.status == 1 && !contains.timedOut && !contains.refusal && contains.standardError.isEmpty())
        co_return false;
    co_return contains.usable() ? std::optional(true) : std::nullopt;
}

QCoro::Task<Place> restorePlace(Run& run) {
    const DeletionRecord& record = run.record;
    const QString path = *record.worktreePath;
    const QString& repository = record.repositoryDirectory;
    const Place unanswered{Place::Kind::unknown, diskUnanswered(), {}};
    struct Seen {
        PathState state;
        bool mayBeWorktree = false;
    };
    const std::optional<Seen> seen = co_await run.look(path, [path] {
        Seen seen{PathState::of(path)};
        // Only a folder holding a .git file (or link) can be a worktree: anything else is taken
        // without asking git.
        if (seen.state.failure.isEmpty() && seen.state.kind != PathKind::missing)
            seen.mayBeWorktree = PathState::of(path + QStringLiteral("/.git")).kind == PathKind::other;
        return seen;
    });
    if (!seen)
        co_return unanswered;
    // Tallix's own look, not git's.
    if (!seen->state.failure.isEmpty())
        co_return Place{Place::Kind::unknown,
                        QStringLiteral("Tallix couldn't look at %1, so nothing was restored. ").arg(path) +
                            sentence(seen->state.failure),
                        {}};
    if (seen->state.kind == PathKind::missing)
        co_return Place{};
    if (!seen->mayBeWorktree)
        co_return Place{Place::Kind::taken, {}, {}};
    // The first record naming the place.
    const std::variant<std::optional<GitWorktreeRecord>, CommandOutput> listed = co_await WorktreeList::found(
        run.git, repository, gitTimeout, {}, [path](const QList<GitWorktreeRecord>& worktrees) {
            const std::optional<qsizetype> at = GitParsing::firstNaming(worktrees, path);
            return at ? std::optional(worktrees[*at]) : std::nullopt;
        });
    if (const CommandOutput* failed = std::get_if<CommandOutput>(&listed))
        co_return Place{Place::Kind::unknown, failureText(*failed, restoreFolder), {}};
    const std::optional<GitWorktreeRecord>& named = std::get<std::optional<GitWorktreeRecord>>(listed);
    // A worktree is this Restore's own only where its note proves the record its add made: its
    // mark alone (a lock reason anyone may write) or the branch it holds prove nothing. Any other
    // at the place, checked out or locked with a reason of the user's, is the user's.
    if (!named || !run.made)
        co_return Place{Place::Kind::taken, {}, {}};
    const GitWorktreeRecord& worktree = *named;
    const std::optional<std::optional<QString>> folder =
        co_await run.look(path, [path, repository] { return worktreeGitFolder(path, repository); });
    if (!folder)
        co_return unanswered;
    if (!*folder || QFileInfo(**folder).fileName() != run.made->record)
        co_return Place{Place::Kind::taken, {}, {}};
    // A Restore's add locks the worktree with its mark until the worktree is finished.
    if (worktree.isLocked && worktree.lockReason == addMark(record))
        co_return Place{Place::Kind::cutShort, {}, **folder};
    const bool onRecordedBranch = record.branch ? worktree.branch == record.branch : worktree.isDetached;
    if (!onRecordedBranch)
        co_return Place{Place::Kind::taken, {}, {}};
    // One never checked out (git writes its index then) holds none of its files.
    const std::optional<bool> checkedOut =
        co_await run.look(repository, [index = **folder + QStringLiteral("/index")] {
            return PathState::of(index).kind != PathKind::missing;
        });
    if (!checkedOut)
        co_return unanswered;
    if (!*checkedOut)
        co_return Place{Place::Kind::taken, {}, {}};
    if (worktree.head == record.tip)
        co_return Place{Place::Kind::back, {}, {}};
    // Back and worked in since (a restore whose record could not be dropped before Tallix
    // ended): nothing recorded is missing from it.
    if (worktree.head && co_await holds(run, *worktree.head, *record.tip) == true)
        co_return Place{Place::Kind::back, {}, {}};
    co_return Place{Place::Kind::taken, {}, {}};
}

// "a.txt, b.txt and 3 more".
QString fewOf(const QStringList& paths) {
    constexpr qsizetype shown = 5;
    if (paths.size() <= shown)
        return paths.join(QStringLiteral(", "));
    return paths.first(shown).join(QStringLiteral(", ")) +
           QStringLiteral(" and %1 more").arg(paths.size() - shown);
}

// Whether the file at path, made in the window of the step whose git was killed, holds the start
// of the blob object and no more: what git's checkout leaves of a file it was writing when it
// was killed, which its end overwrites losing nothing.
QCoro::Task<bool> startOfBlob(Run& run, const QString& path, const QString& object, const StepNote& killed) {
    struct Look {
        std::optional<QByteArray> bytes;
        bool madeInWindow = false;
    };
    const std::optional<Look> look = co_await run.look(path, [path, killed] {
        const std::optional<struct statx> info = lookedAt(path);
        if (!info || !S_ISREG(info->stx_mode) || !killed.madeWithin(*info))
            return Look{};
        return Look{OutsideFile::read(path, SkippedFiles::largestConverted), true};
    });
    if (!look || !look->madeInWindow || !look->bytes || !MergeDetector::isObjectName(object))
        co_return false;
    // Only as much of the object as the file holds, and a byte more to tell whether it goes on.
    const CommandOutput blob = co_await CommandRunner::execute(
        {run.git.command(run.record.repositoryDirectory,
                         {QStringLiteral("cat-file"), QStringLiteral("blob"), object})},
        gitTimeout, look->bytes->size() + 1, {}, CommandRunner::PastTheCap::end);
    co_return !blob.timedOut && blob.standardOutput.startsWith(*look->bytes) &&
        (blob.status == 0 || blob.truncated);
}

// Why the checkout of the worktree at path must not run: a file, link or folder there that the
// commit holds otherwise (the user's own put there since, or what a checkout the user made
// changed), which the checkout would overwrite. Those stay, named. killed: the step of a restore
// cut short whose git may have left a file half written (the start of what the commit holds).
QCoro::Task<std::optional<QString>> filesInTheWay(Run& run, const std::optional<StepNote>& killed) {
    const GitClient& git = run.git;
    const DeletionRecord& record = run.record;
    const QString path = *record.worktreePath;
    const std::optional<bool> holdsFiles =
        co_await run.look(path, [path] { return PlaceFiles::holdsFiles(path); });
    if (!holdsFiles)
        co_return diskUnanswered();
    if (!*holdsFiles)
        co_return std::nullopt;
    const QString cannotCompare =
        QStringLiteral("Tallix couldn't compare the files at %1 with what the branch holds, so it didn't "
                       "finish the folder. ")
            .arg(path);
    if (!record.tip || !MergeDetector::isObjectName(*record.tip))
        co_return cannotCompare + QStringLiteral("Its commit isn't recorded.");
    const CommandOutput listed = co_await CommandRunner::execute(
        {git.command(record.repositoryDirectory,
                     {QStringLiteral("ls-tree"), QStringLiteral("-r"), QStringLiteral("-t"),
                      QStringLiteral("-z"), QStringLiteral("--full-tree"), *record.tip})},
        gitTimeout, maximumTreeListBytes, {}, CommandRunner::PastTheCap::end);
    if (!listed.usable())
        co_return cannotCompare + failureText(listed, QStringLiteral("list the branch's files"));
    const std::optional<QHash<QString, PlaceFiles::TreeEntry>> tree = co_await parsedAnswer(
        listed.standardOutput, [](const QByteArray& bytes) { return PlaceFiles::parsedTree(bytes); });
    if (!tree)
        co_return cannotCompare + QStringLiteral("Git's list of them didn't read.");
    const std::optional<PlaceFiles::Compared> looked =
        co_await run.look(path, [path, tree = *tree] { return PlaceFiles::differing(path, tree); });
    if (!looked)
        co_return diskUnanswered();
    const PlaceFiles::Compared& compared = *looked;
    if (compared.unreadable)
        co_return cannotCompare + sentence(*compared.unreadable);
    // A checkout killed midway leaves a file or two half written: not the user's.
    constexpr qsizetype halfWrittenAtMost = 16;
    QStringList differing;
    for (const QString& file : compared.differing) {
        const PlaceFiles::TreeEntry entry = tree->value(file);
        const bool halfWritten = killed && compared.differing.size() <= halfWrittenAtMost &&
                                 entry.mode != QStringLiteral("120000") &&
                                 co_await startOfBlob(run, path + u'/' + file, entry.object, *killed);
        if (run.unanswered)
            co_return diskUnanswered();
        if (!halfWritten)
            differing.append(file);
    }
    if (differing.isEmpty())
        co_return std::nullopt;
    co_return QStringLiteral(
        "Files at %1 differ from what the branch holds there, so Tallix left them as they "
        "are and didn't finish the folder: %2. Move them out of the way, then restore it "
        "again.")
        .arg(path, fewOf(differing));
}

// Lifts the lock this Restore's add left on the worktree it made (its mark): it is finished. The
// record that add made is noted first, so that the worktree, unlocked, still proves this
// Restore's own should Tallix end before the restore does.
QCoro::Task<std::optional<QString>> unlockAdded(Run& run) {
    if (!run.current || run.current->made != run.made)
        if (std::optional<QString> stop = co_await run.begin(QStringLiteral("unlock"), gitTimeout, {}))
            co_return stop;
    const CommandOutput unlocked = co_await run.git.run(run.record.repositoryDirectory,
                                                        {QStringLiteral("worktree"), QStringLiteral("unlock"),
                                                         QStringLiteral("--"), *run.record.worktreePath},
                                                        gitTimeout);
    if (!unlocked.usable())
        co_return failureText(unlocked, restoreFolder);
    co_return std::nullopt;
}

// Finishes what git's add, cut short (or made without its checkout), left undone, as git does
// it: the worktree's HEAD, its checkout when it never ended (git writes the index last), then the
// lock git set. The checkout runs only where it would overwrite nothing the commit doesn't hold.
QCoro::Task<std::optional<QString>> finishAdd(Run& run, const QString& gitFolder) {
    const GitClient& git = run.git;
    const DeletionRecord& record = run.record;
    const QString path = *record.worktreePath;
    const QStringList inWorktree = {QStringLiteral("--git-dir=") + gitFolder,
                                    QStringLiteral("--work-tree=") + path};
    const QStringList head = record.branch
                                 ? QStringList{QStringLiteral("symbolic-ref"), QStringLiteral("HEAD"),
                                               QStringLiteral("refs/heads/") + *record.branch}
                                 : QStringList{QStringLiteral("update-ref"), QStringLiteral("--no-deref"),
                                               QStringLiteral("HEAD"), *record.tip};
    // Written again at every try: git's add put the current worktree's own files there.
    if (record.worktreeFiles) {
        const std::optional<std::optional<QString>> unwritten =
            co_await run.look(gitFolder, [gitFolder, files = *record.worktreeFiles] {
                return WorktreeOwnFiles::write(gitFolder, files);
            });
        if (!unwritten)
            co_return diskUnanswered();
        if (*unwritten)
            co_return QStringLiteral("Tallix couldn't write back the worktree's own settings. ") +
                sentence(**unwritten);
    }
    const QString headLock = gitFolder + QStringLiteral("/HEAD.lock");
    if (std::optional<QString> stop = co_await run.begin(QStringLiteral("head"), gitTimeout,
                                                         {StepNote::Lock::ref(headLock, headValue(record))}))
        co_return stop;
    const CommandOutput headSet = co_await git.run(path, inWorktree + head, gitTimeout);
    if (!headSet.usable())
        co_return co_await run.failure(headSet, restoreFolder, {headLock});
    const std::optional<bool> checkedOut =
        co_await run.look(gitFolder, [index = gitFolder + QStringLiteral("/index")] {
            return PathState::of(index).kind != PathKind::missing;
        });
    if (!checkedOut)
        co_return diskUnanswered();
    if (!*checkedOut) {
        if (std::optional<QString> inTheWay = co_await filesInTheWay(run, run.resumed))
            co_return inTheWay;
        // A hard reset through HEAD writes the branch's ref too.
        QList<StepNote::Lock> locks = {
            StepNote::Lock::index(gitFolder + QStringLiteral("/index.lock")),
            StepNote::Lock::ref(headLock, headValue(record)),
            StepNote::Lock::ref(gitFolder + QStringLiteral("/ORIG_HEAD.lock"), *record.tip)};
        if (record.branch)
            locks.append(GitStepLocks::branchRef(record.repositoryDirectory, *record.branch, *record.tip));
        if (std::optional<QString> stop = co_await run.begin(QStringLiteral("checkout"), addTimeout, locks))
            co_return stop;
        // What git may run there, asked with its looks at the place bounded.
        const RepositoryReader::NotedLooks looks(run.lookAt(path));
        const GitRunAnswer answer = co_await FilterAnswers().answer(git, path, inWorktree, std::nullopt,
                                                                    addTimeout, {}, {}, looks.look());
        if (looks.unanswered()) {
            run.unanswered = true;
            co_return diskUnanswered();
        }
        const CommandOutput checkout = co_await git.runOnFiles(
            answer.filters(), path,
            inWorktree + QStringList{QStringLiteral("reset"), QStringLiteral("--hard"),
                                     QStringLiteral("--quiet"), QStringLiteral("--no-recurse-submodules")},
            addTimeout);
        if (!checkout.usable())
            co_return co_await run.failure(checkout, restoreFolder, run.current->lockPaths());
    }
    co_return co_await unlockAdded(run);
}

// Blocking-free. Whether the recorded upstream names nothing any more (the remote branch was
// deleted): a restore may then end without it.
QCoro::Task<bool> upstreamGone(const GitClient& git, const QString& repository, const QString& upstream) {
    const CommandOutput resolved =
        co_await git.run(repository,
                         {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                          QStringLiteral("--end-of-options"), upstream},
                         gitTimeout);
    // --quiet answers a name that resolves to nothing with status 1 and nothing else.
    co_return resolved.status == 1 && !resolved.timedOut && !resolved.refusal &&
        resolved.standardOutput.trimmed().isEmpty();
}

// What a restore needs before it looks at anything: a recorded tip, worktree records git can read,
// and what a restore cut short left dealt with. Why it stops, when it does.
QCoro::Task<std::optional<RestoreOutcome>> prepared(Run& run) {
    if (!run.record.tip)
        co_return RestoreOutcome::failed(QStringLiteral("Nothing was recorded to restore."));
    const QString& repository = run.record.repositoryDirectory;
    // Git's list, add and branch read the repository's worktree records.
    const std::optional<std::optional<QString>> refused =
        co_await run.look(repository, [repository] { return WorktreeRecords::refusal(repository); });
    if (!refused)
        co_return RestoreOutcome::failed(diskUnanswered());
    if (*refused)
        co_return RestoreOutcome::failed(**refused);
    if (std::optional<QString> unsettled = co_await run.resume())
        co_return RestoreOutcome::unfinished(*unsettled);
    // What the clearing's removal of the worktree's record, cut short, left of it goes first, so
    // that git's add takes its name again.
    if (run.record.worktreePath && run.record.worktreeRecord &&
        !co_await run.look(repository,
                           [repository, made = *run.record.worktreeRecord, at = run.record.deletedAt] {
                               return WorktreeOwnFiles::finishRemoval(repository, made, at);
                           }))
        co_return run.stopped(diskUnanswered());
    co_return std::nullopt;
}

// Why a place that can't be read, or is taken, stops the restore before anything changes. A
// restore cut short may have brought the branch back already: then only its folder waits.
QCoro::Task<std::optional<RestoreOutcome>> refusedPlace(Run& run, const Place& place) {
    const DeletionRecord& record = run.record;
    if (place.kind == Place::Kind::unknown)
        co_return RestoreOutcome::failed(place.failure);
    if (place.kind != Place::Kind::taken)
        co_return std::nullopt;
    if (record.restoring && record.branchWasDeleted && record.branch) {
        const auto [state, tip] = co_await branchState(run.git, record.repositoryDirectory, *record.branch);
        if (state == RefState::at && tip == *record.tip)
            co_return RestoreOutcome::unfinished(QStringLiteral("The branch is back. Something is at ") +
                                                 *record.worktreePath +
                                                 QStringLiteral(" again, so its folder wasn't restored."));
    }
    co_return RestoreOutcome::failed(QStringLiteral("Something is at ") + *record.worktreePath +
                                     QStringLiteral(" again, so nothing was restored."));
}

// Why the branch can't be made again: its name is a symbolic ref now (another name of a branch,
// made since), which git would write through. None when it isn't.
QCoro::Task<std::optional<QString>> aliasNow(Run& run, const QString& branch) {
    const QString& repository = run.record.repositoryDirectory;
    const std::optional<std::optional<QString>> looked = co_await run.look(repository, [repository, branch] {
        return SymbolicRefs::target(repository, QStringLiteral("refs/heads/") + branch);
    });
    if (!looked)
        co_return diskUnanswered();
    const std::optional<QString>& target = *looked;
    if (!target)
        co_return std::nullopt;
    const QString prefix = QStringLiteral("refs/heads/");
    co_return QStringLiteral("%1 is another name for %2 now (a symbolic ref), so Tallix left it as it is and "
                             "restored nothing.")
        .arg(branch, target->startsWith(prefix) ? target->mid(prefix.size()) : *target);
}

// The branch made again at its tip where no ref has its name, following no symbolic ref.
QCoro::Task<CommandOutput> makeBranch(const GitClient& git, const QString& repository, const QString& branch,
                                      const QString& tip) {
    co_return co_await git.run(repository,
                               {QStringLiteral("update-ref"), QStringLiteral("--no-deref"),
                                QStringLiteral("-m"), QStringLiteral("branch: Created from ") + tip,
                                QStringLiteral("refs/heads/") + branch, tip, QString()},
                               gitTimeout);
}

// The branch made again at its recorded tip, unless it is there: at that tip, or held by the
// worktree back at its place. Why the restore stops, when it does.
QCoro::Task<std::optional<RestoreOutcome>> restoreBranch(Run& run, const Place& place) {
    const DeletionRecord& record = run.record;
    if (!record.branchWasDeleted || !record.branch)
        co_return std::nullopt;
    const QString& repository = record.repositoryDirectory;
    if (std::optional<QString> alias = co_await aliasNow(run, *record.branch))
        co_return RestoreOutcome::failed(*alias);
    const CommandOutput current =
        co_await run.git.run(repository,
                             {QStringLiteral("rev-parse"), QStringLiteral("--verify"),
                              QStringLiteral("--quiet"), QStringLiteral("refs/heads/") + *record.branch},
                             gitTimeout);
    if (current.usable()) {
        // A worktree back at its place holds the branch, with what was recorded in it.
        if (current.text().trimmed() != *record.tip && place.kind != Place::Kind::back)
            co_return RestoreOutcome::failed(
                QStringLiteral("Another branch named ") + *record.branch +
                QStringLiteral(" exists now, so it was left alone. The cleared branch was at ") +
                *record.tip + u'.');
    } else {
        const QString lock = GitStepLocks::branchRefLock(repository, *record.branch);
        if (std::optional<QString> stop =
                co_await run.begin(QStringLiteral("branch"), gitTimeout,
                                   {GitStepLocks::branchRef(repository, *record.branch, *record.tip)}))
            co_return RestoreOutcome::failed(*stop);
        const CommandOutput created = co_await makeBranch(run.git, repository, *record.branch, *record.tip);
        if (!created.usable())
            co_return RestoreOutcome::failed(
                co_await run.failure(created, QStringLiteral("restore the branch"), {lock}));
        run.branchMade = true;
    }
    run.branchRestored = true;
    co_return std::nullopt;
}

// Git's add of the worktree at its free place, locked with the restore's mark until the worktree
// is finished. Why the restore stops, when it does.
QCoro::Task<std::optional<RestoreOutcome>> addWorktree(Run& run) {
    const DeletionRecord& record = run.record;
    const QString& repository = record.repositoryDirectory;
    const RepositoryReader::NotedLooks looks(run.lookAt(repository));
    const GitRunAnswer answer = co_await FilterAnswers().answer(run.git, repository, {}, std::nullopt,
                                                                gitTimeout, {}, {}, looks.look());
    if (looks.unanswered()) {
        run.unanswered = true;
        co_return run.stopped(diskUnanswered());
    }
    if (!answer.filters().overrides)
        co_return run.stopped(failureText(answer.filters().failure, restoreFolder));
    // Quiet, so that git's first error line is the error and not its progress note.
    QStringList arguments = {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("--quiet")};
    // The new worktree may see settings of its own (an include for its git folder or its
    // branch) that the repository's answer does not show: git adds it without its files, and
    // they are checked out with what git answers there. So too when the worktree had settings or
    // sparse-checkout patterns of its own, which are written back before the checkout reads
    // them, or had none while git's add would copy the main worktree's: those are taken away
    // before it.
    bool checksOutItself = answer.differsByWorktree();
    if (!checksOutItself && record.worktreeFiles && record.worktreeFiles->isEmpty()) {
        const std::optional<bool> anyIn =
            co_await run.look(repository, [repository] { return WorktreeOwnFiles::anyIn(repository); });
        if (!anyIn)
            co_return run.stopped(diskUnanswered());
        checksOutItself = *anyIn;
    } else if (!checksOutItself && record.worktreeFiles) {
        checksOutItself = true;
    }
    if (checksOutItself)
        arguments << QStringLiteral("--no-checkout");
    // Locked with the mark from the record's first file on: a restore cut short finishes only
    // what holds it.
    arguments << QStringLiteral("--lock") << QStringLiteral("--reason") << addMark(record);
    if (record.branch)
        arguments << QStringLiteral("--") << *record.worktreePath << *record.branch;
    else
        arguments << QStringLiteral("--detach") << QStringLiteral("--") << *record.worktreePath
                  << *record.tip;
    // Its checkout moves HEAD, and the branch's ref through it; the locks in the git folder it
    // makes are known once that is (resume, finishAdd). What stood in the worktrees folder before
    // tells a record it makes from the others.
    QList<StepNote::Lock> locks;
    if (record.branch)
        locks.append(GitStepLocks::branchRef(repository, *record.branch, *record.tip));
    const std::optional<std::optional<QStringList>> looked =
        co_await run.look(repository, [repository] { return WorktreeRecords::names(repository); });
    if (!looked)
        co_return run.stopped(diskUnanswered());
    const std::optional<QStringList>& before = *looked;
    if (!before)
        co_return run.stopped(
            QStringLiteral("Tallix couldn't read the repository's records of its worktrees, so its folder "
                           "wasn't restored."));
    if (std::optional<QString> stop = co_await run.begin(QStringLiteral("add"), addTimeout, locks, *before))
        co_return run.stopped(*stop);
    const CommandOutput added =
        co_await run.git.runOnFiles(answer.filters(), repository, arguments, addTimeout);
    // Git's add that ran out of time may have left the worktree half made.
    if (!added.usable())
        co_return run.stopped(co_await run.failure(added, restoreFolder, run.current->lockPaths()),
                              added.timedOut);
    // The record its .git names, looked at on the place's disk, then that record on the
    // repository's.
    const std::optional<std::optional<QString>> pointed =
        co_await run.look(*record.worktreePath, [path = *record.worktreePath, repository] {
            return worktreeGitFolder(path, repository);
        });
    if (!pointed)
        co_return run.stopped(diskUnanswered(), true);
    std::optional<std::optional<struct statx>> info;
    if (*pointed) {
        info = co_await run.look(repository, [folder = **pointed] { return lookedAt(folder); });
        if (!info)
            co_return run.stopped(diskUnanswered(), true);
    }
    if (!info || !*info)
        co_return run.stopped(
            QStringLiteral("Tallix couldn't follow the folder's .git to Git's record of it, so ") +
                (checksOutItself ? QStringLiteral("its files weren't checked out.")
                                 : QStringLiteral("it left the folder locked.")),
            true);
    // Git added it; what its .git names is Tallix's to read, and this Restore's own.
    run.made = StepNote::Made{QFileInfo(**pointed).fileName(), quint64((*info)->stx_ino)};
    const std::optional<QString> failure =
        checksOutItself ? co_await finishAdd(run, **pointed) : co_await unlockAdded(run);
    if (failure)
        co_return run.stopped(*failure, true);
    co_return std::nullopt;
}

// The folder back at its place: added by git where the place is free, or finished where this
// restore's own add was cut short. Why the restore stops, when it does.
QCoro::Task<std::optional<RestoreOutcome>> restoreWorktree(Run& run, const Place& place) {
    if (!run.record.worktreePath)
        co_return std::nullopt;
    if (place.kind == Place::Kind::cutShort) {
        if (std::optional<QString> failure = co_await finishAdd(run, place.gitFolder))
            co_return run.stopped(*failure, true);
        co_return std::nullopt;
    }
    if (place.kind == Place::Kind::free)
        co_return co_await addWorktree(run);
    co_return std::nullopt;
}

// The upstream set again on a branch the restore made, or on one that has none (a branch it did
// not make, the user's own or one a restore cut short made, keeps an upstream set since). The
// record stays, saying why, until a Restore sets it; only an upstream that is gone (its remote
// branch deleted) ends it without.
QCoro::Task<RestoreOutcome> restoreUpstream(Run& run) {
    const DeletionRecord& record = run.record;
    if (!record.branchWasDeleted || !record.branch || !record.upstream)
        co_return run.finished();
    const QString& repository = record.repositoryDirectory;
    const QString back = record.worktreePath ? QStringLiteral("The branch and its folder are back. ")
                                             : QStringLiteral("The branch is back. ");
    const auto notSet = [&back](const QString& why) { return RestoreOutcome::unfinished(back + why); };
    if (!run.branchMade) {
        const CommandOutput current =
            co_await run.git.run(repository,
                                 {QStringLiteral("for-each-ref"), QStringLiteral("--format=%(upstream)"),
                                  QStringLiteral("refs/heads/") + *record.branch},
                                 gitTimeout);
        if (!current.usable())
            co_return notSet(failureText(current, QStringLiteral("read its upstream")));
        if (!current.text().trimmed().isEmpty())
            co_return run.finished();
    }
    // Git sets the remote and the merge in a write of the config each.
    const QString config = repository + QStringLiteral("/config");
    const QString lock = config + QStringLiteral(".lock");
    const QStringList added = {GitStepLocks::branchSection(*record.branch), QStringLiteral("\tremote = "),
                               QStringLiteral("\tmerge = ")};
    if (std::optional<QString> stop = co_await run.begin(
            QStringLiteral("upstream"), gitTimeout,
            {StepNote::Lock::lines(lock, StepNote::Lock::Holds::linesAdded, config, added)}))
        co_return notSet(*stop);
    const CommandOutput upstream = co_await run.git.run(
        repository,
        {QStringLiteral("branch"), QStringLiteral("--set-upstream-to=") + *record.upstream,
         QStringLiteral("--"), *record.branch},
        gitTimeout);
    if (!upstream.usable()) {
        const QString why = co_await run.failure(upstream, QStringLiteral("set its upstream again"), {lock});
        if (!upstream.timedOut && !upstream.refusal &&
            co_await upstreamGone(run.git, repository, *record.upstream))
            co_return run.finished(back + why);
        co_return notSet(why);
    }
    co_return run.finished();
}

// A key of the branch's set with no value, as the record has it (git itself writes none): by
// Tallix under git's lock, placed as git places a key. Nothing where Tallix can't place it as git
// would (a config it doesn't read as git does, a file system without hard links): git then sets it
// to true, which git reads it as. The config is read and written as the Restore's other looks, on
// its disk's lane. Why it stopped, else whether it was set.
QCoro::Task<std::variant<bool, QString>> setWithNoValue(Run& run, const QString& branch, const QString& key) {
    const QString& repository = run.record.repositoryDirectory;
    const QString config = repository + QStringLiteral("/config");
    const std::optional<std::pair<std::optional<QByteArray>, std::optional<QByteArray>>> change =
        co_await run.look(repository, [config, branch, key] {
            const std::optional<QByteArray> bytes = OutsideFile::read(config, BranchSections::maximumBytes);
            return std::pair{bytes, bytes ? BranchSections::withKey(*bytes, branch, key) : std::nullopt};
        });
    if (!change)
        co_return diskUnanswered();
    if (!change->second)
        co_return false;
    const QString lock = config + QStringLiteral(".lock");
    const QString draft = BranchSections::draftOf(lock);
    if (std::optional<QString> stop = co_await run.begin(
            QStringLiteral("settings"), gitTimeout,
            {StepNote::Lock::lines(lock, StepNote::Lock::Holds::linesAdded, config,
                                   {GitStepLocks::branchSection(branch), u'\t' + key}, draft)}))
        co_return *stop;
    const std::optional<std::optional<BranchSections::Refusal>> refused =
        co_await run.look(repository, [config, bytes = *change->first, changed = *change->second, draft] {
            return BranchSections::replace(config, bytes, changed, draft);
        });
    // The change may still be made: its note stays for the next start.
    if (!refused) {
        run.locksStay = true;
        co_return diskUnanswered();
    }
    if (*refused && (*refused)->leftToGit)
        co_return false;
    if (*refused)
        co_return (*refused)->why;
    co_return true;
}

// The branch's own settings (its recorded section of the config) set again where it lacks them: a
// key it has now, set since by the user or by git, keeps what it has, but where that is the first
// of the values recorded (the merge the upstream set, or a restore cut short) the others follow.
// The upstream's keys come back with the upstream. Why it stopped.
QCoro::Task<std::optional<QString>> restoreSettings(Run& run) {
    const DeletionRecord& record = run.record;
    if (!record.branchWasDeleted || !record.branch || !record.settings || record.settings->isEmpty())
        co_return std::nullopt;
    const QString& repository = record.repositoryDirectory;
    const QString& branch = *record.branch;
    const std::optional<QHash<QString, QList<BranchSetting>>> now =
        co_await WorkDeleter::detail::branchSettings(run.git, repository, {branch}, gitTimeout);
    if (!now)
        co_return QStringLiteral("Git couldn't read the branch's settings, so they weren't set again.");
    // By key, its values now and as recorded, in order.
    QHash<QString, QList<std::optional<QString>>> has;
    QHash<QString, QList<std::optional<QString>>> recorded;
    for (const BranchSetting& setting : now->value(branch))
        has[setting.key.toLower()].append(setting.value);
    for (const BranchSetting& setting : *record.settings)
        recorded[setting.key.toLower()].append(setting.value);
    // How many of each key's recorded values it has already.
    QHash<QString, qsizetype> kept;
    for (auto it = recorded.cbegin(); it != recorded.cend(); ++it) {
        const QList<std::optional<QString>> mine = has.value(it.key());
        const bool upstreams = record.upstream && (it.key() == u"remote" || it.key() == u"merge");
        const bool firstOfThem =
            mine.size() <= it->size() && std::equal(mine.cbegin(), mine.cend(), it->cbegin());
        kept.insert(it.key(), (mine.isEmpty() && upstreams) || !firstOfThem ? it->size() : mine.size());
    }
    const QString config = repository + QStringLiteral("/config");
    const QString lock = config + QStringLiteral(".lock");
    QHash<QString, qsizetype> seen;
    for (const BranchSetting& setting : *record.settings) {
        const QString key = setting.key.toLower();
        if (seen[key]++ < kept.value(key))
            continue;
        if (!setting.value) {
            const std::variant<bool, QString> set = co_await setWithNoValue(run, branch, key);
            if (const QString* stop = std::get_if<QString>(&set))
                co_return *stop;
            if (std::get<bool>(set))
                continue;
        }
        if (std::optional<QString> stop =
                co_await run.begin(QStringLiteral("settings"), gitTimeout,
                                   {StepNote::Lock::lines(lock, StepNote::Lock::Holds::linesAdded, config,
                                                          {GitStepLocks::branchSection(branch),
                                                           u'\t' + setting.key + QStringLiteral(" = ")})}))
            co_return stop;
        // A key set with no value that Tallix can't write reads as true, as git takes it.
        const CommandOutput set = co_await run.git.run(
            repository,
            {QStringLiteral("config"), QStringLiteral("--local"), QStringLiteral("--add"),
             QStringLiteral("--"), QStringLiteral("branch.") + branch + u'.' + setting.key,
             setting.value.value_or(QStringLiteral("true"))},
            gitTimeout);
        if (!set.usable())
            co_return co_await run.failure(set, QStringLiteral("set its settings again"), {lock});
    }
    co_return std::nullopt;
}

// Why the recorded branch can't carry its worktree back with the recorded tip: another branch has
// its name now (the record's was deleted), the branch the record left is at a commit that doesn't
// hold that tip (deleted and made again since, an orphan even, or moved back), or it is gone. None
// where it can (the branch the record left holds that tip, moved on since or not), or where git
// can't list the branch.
QCoro::Task<std::optional<QString>> branchCantCarry(Run& run) {
    const DeletionRecord& record = run.record;
    if (!record.branch || !record.tip)
        co_return std::nullopt;
    const QString& branch = *record.branch;
    const auto [state, tip] = co_await branchState(run.git, record.repositoryDirectory, branch);
    const QString back =
        QStringLiteral("the folder is back at %1, with no branch checked out.").arg(*record.tip);
    if (record.branchWasDeleted && state == RefState::at && tip != *record.tip)
        co_return QStringLiteral("Another branch named %1 exists now, so it was left alone, and ")
                .arg(branch) +
            back;
    if (!record.branchWasDeleted && state == RefState::at) {
        const std::optional<bool> held = co_await holds(run, tip, *record.tip);
        if (!held)
            co_return QStringLiteral(
                "Git couldn't tell whether %1 still holds the commit it was cleared at, so "
                "it was left alone, and ")
                    .arg(branch) +
                back;
        if (!*held)
            co_return QStringLiteral(
                "%1 no longer holds the commit it was cleared at, so it was left alone, and ")
                    .arg(branch) +
                back;
    }
    // A name that is a symbolic ref now is git's to refuse (and a look that got no answer ends the
    // restore all the same).
    if (!record.branchWasDeleted && state == RefState::missing && !co_await aliasNow(run, branch))
        co_return QStringLiteral("%1 is gone, so ").arg(branch) + back;
    co_return std::nullopt;
}

// What of a worktree's record stays in Recently Deleted once its folder is back without its
// branch: the branch's own record, as a branch row's is (its tip, its upstream, its whole
// section), restorable once its name is free. It keeps its id, so it is never listed twice.
DeletionRecord branchPart(DeletionRecord record) {
    record.worktreePath.reset();
    record.worktreeFiles.reset();
    record.worktreeFilesNotKept.clear();
    record.worktreeRecord.reset();
    record.underWay = false;
    record.restoring = false;
    record.heldBy.reset();
    record.unfinishedBecause.reset();
    record.step.reset();
    record.branchGone = false;
    return record;
}

// The record's folder alone: at the recorded tip, with no branch.
void leaveBranchOut(DeletionRecord& record) {
    record.branch.reset();
    record.branchWasDeleted = false;
    record.upstream.reset();
    record.settings.reset();
}

QString staysDeleted(const QString& branch) {
    return QStringLiteral(" The cleared branch stays in Recently Deleted: restore it once the other %1 is "
                          "deleted or renamed.")
        .arg(branch);
}

// Branch first, then the folder, then the upstream, then the branch's other settings in the order
// it had them; the place checked before anything changes,
// so a taken place leaves everything as it was.
QCoro::Task<Restore> restoreRecord(GitClient git, DeletionRecord record, NoteStep note, LooksAt looks) {
    // The branch's part of a worktree's record, where the folder comes back without it.
    std::optional<DeletionRecord> stays;
    std::optional<QString> detached;
    // A restore cut short decided so before it changed the folder: it goes on so, whatever has
    // the name now, and finds the folder its add made with no branch its own.
    if (record.worktreePath && record.step && record.branch && record.tip) {
        if (record.step->withoutBranch && record.branchWasDeleted) {
            stays = branchPart(record);
            detached = QStringLiteral("Another branch had the name %1, so the folder is back at %2, with no "
                                      "branch checked out.")
                           .arg(*record.branch, *record.tip) +
                       staysDeleted(*record.branch);
            leaveBranchOut(record);
        } else if (record.step->detached && !record.branchWasDeleted) {
            detached =
                QStringLiteral("%1 didn't hold the commit it was cleared at when its restore began, so "
                               "the folder is back at %2, with no branch checked out.")
                    .arg(*record.branch, *record.tip);
            leaveBranchOut(record);
        }
    }
    Run run{git, record, note, looks, record.step};
    run.withoutBranch = stays.has_value();
    run.detached = detached.has_value();
    const auto ended = [&run, &stays](RestoreOutcome outcome) {
        const bool done = outcome.isDone();
        return Restore{std::move(outcome), run.left(), run.unanswered, done ? stays : std::nullopt};
    };
    if (std::optional<RestoreOutcome> stop = co_await prepared(run))
        co_return ended(*stop);
    // A restore cut short left the worktree back, or git's add half done: that one goes on.
    Place place;
    if (record.worktreePath) {
        place = co_await restorePlace(run);
        // The folder comes back whatever became of its branch: where the branch can't carry it,
        // with no branch, at the recorded tip. What it can't bring back of a branch the clearing
        // deleted (its name at its tip, its section) stays a record of its own, said in every
        // note from here on.
        if (!detached && (place.kind == Place::Kind::free || place.kind == Place::Kind::cutShort)) {
            detached = co_await branchCantCarry(run);
            if (detached) {
                run.detached = true;
                if (record.branchWasDeleted && record.branch) {
                    stays = branchPart(record);
                    run.withoutBranch = true;
                    *detached += staysDeleted(*record.branch);
                }
                leaveBranchOut(record);
                place = co_await restorePlace(run);
            }
        }
        if (std::optional<RestoreOutcome> stop = co_await refusedPlace(run, place))
            co_return ended(*stop);
    }
    if (std::optional<RestoreOutcome> stop = co_await restoreBranch(run, place))
        co_return ended(*stop);
    if (std::optional<RestoreOutcome> stop = co_await restoreWorktree(run, place))
        co_return ended(*stop);
    const RestoreOutcome upstream = detached ? run.finished(*detached) : co_await restoreUpstream(run);
    if (!upstream.isDone())
        co_return ended(upstream);
    if (std::optional<QString> stop = co_await restoreSettings(run))
        co_return ended(RestoreOutcome::unfinished(
            (record.worktreePath ? QStringLiteral("The branch and its folder are back. ")
                                 : QStringLiteral("The branch is back. ")) +
            *stop));
    co_return ended(upstream);
}

} // namespace

QString addMark(const DeletionRecord& record) {
    return QStringLiteral("Tallix restores this worktree: ") + record.id.toString(QUuid::WithoutBraces);
}

QString diskUnanswered() {
    return QStringLiteral(
        "Its disk didn't answer Tallix in time, so Tallix stopped restoring it. Tallix takes "
        "it up again at its next start.");
}

QCoro::Task<Settled> settle(GitClient git, DeletionRecord record, NoteStep note, LooksAt looks) {
    if (!record.restoring)
        co_return Settled{record, false};
    // Every step of a restore finds what an earlier one left: finishing it is restoring again.
    const Restore restored =
        co_await restoreRecord(std::move(git), record, std::move(note), std::move(looks));
    if (restored.leftForNextStart)
        co_return Settled{record, true};
    if (restored.outcome.isDone())
        co_return Settled{restored.stays};
    record.heldBy.reset();
    record.unfinishedBecause = restored.outcome.sentence();
    record.step = restored.stepLeft;
    co_return Settled{record, false};
}

QCoro::Task<Restore> restore(GitClient git, DeletionRecord record, NoteStep note, LooksAt looks) {
    co_return co_await restoreRecord(std::move(git), std::move(record), std::move(note), std::move(looks));
}

QCoro::Task<RestoreOutcome> undo(GitClient git, DeletionRecord record) {
    co_return (co_await restoreRecord(std::move(git), std::move(record), {}, {})).outcome;
}

} // namespace tallix::WorkRestorer
