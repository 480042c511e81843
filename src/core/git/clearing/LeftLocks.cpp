#include "core/git/clearing/LeftLocks.h"

#include "core/files/NoReplaceRename.h"
#include "core/files/OutsideFile.h"
#include "core/files/OwnedFd.h"
#include "core/files/SystemError.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/BranchSections.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tallix::LeftLocks {

namespace {

constexpr unsigned identityMask =
    STATX_TYPE | STATX_NLINK | STATX_UID | STATX_INO | STATX_MTIME | STATX_CTIME | STATX_BTIME | STATX_SIZE;
// Attributes as the file system has them now, never as a FUSE or network mount cached them: a
// link made or removed through another name leaves a cached link count behind.
constexpr int looked = AT_SYMLINK_NOFOLLOW | AT_STATX_FORCE_SYNC;
// The most of a lock's or its file's content read to compare them.
constexpr qint64 maximumComparedBytes = 64 * 1024 * 1024;

// A removal cut short leaves the lock under this name, which no git lock has (a ref's name never
// begins with a dot) and which git's listing of refs passes over.
QByteArray asideName(const QByteArray& lock) {
    return ".tallix-" + lock;
}

// The same file, its content unchanged: its device and inode, its content's time and size, which a
// rename keeps.
bool sameFile(const struct statx& one, const struct statx& other) {
    return one.stx_dev_major == other.stx_dev_major && one.stx_dev_minor == other.stx_dev_minor &&
           one.stx_ino == other.stx_ino && one.stx_mtime.tv_sec == other.stx_mtime.tv_sec &&
           one.stx_mtime.tv_nsec == other.stx_mtime.tv_nsec && one.stx_size == other.stx_size;
}

bool missing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// Whether the file has the owner the step's making gives it: this user, whose git or Tallix made
// it; or, where Tallix runs as root and made the lock itself, the owner of the file the lock
// replaces, which it gives its lock. Another user's lock is never this one's: their live git may
// be one this user can't see.
bool ownedAsMade(const struct statx& info, const StepNote::Lock& lock) {
    const uid_t user = ::geteuid();
    if (info.stx_uid == user)
        return true;
    struct stat base{};
    return user == 0 && !lock.draft.isEmpty() && !lock.base.isEmpty() &&
           ::lstat(QFile::encodeName(lock.base).constData(), &base) == 0 && base.st_uid == info.stx_uid;
}

bool sameIdentity(const struct statx& one, const struct statx& other) {
    return one.stx_dev_major == other.stx_dev_major && one.stx_dev_minor == other.stx_dev_minor &&
           one.stx_ino == other.stx_ino;
}

// Whether Tallix makes the lock itself: its draft, linked in whole, is the lock.
bool madeByTallix(const StepNote::Lock& lock) {
    return !lock.draft.isEmpty() && !lock.tookOver;
}

// The draft Tallix writes a lock's content into before it links it in as the lock, where the note
// names one (in the lock's folder, held open as folder): removed where it is the step's own, a
// plain file made in the window, owned as the lock would be, of one link, or of two where the
// other is the lock or the file the lock replaced (Tallix ended before it took the draft's name
// away, or a power cut lost that). Its name, unique to the process that made it, is a mark no
// other program writes. Nothing where there is none.
std::optional<Judged> settleDraft(int folder, const StepNote::Lock& lock, const StepNote& note) {
    const QFileInfo where(lock.draft);
    if (lock.draft.isEmpty() || where.path() != QFileInfo(lock.path).path())
        return std::nullopt;
    const QByteArray name = QFile::encodeName(where.fileName());
    Judged result{lock.draft, Fate::notOurs, {}, {}};
    struct statx info{};
    if (::statx(folder, name.constData(), looked, identityMask, &info) != 0) {
        if (missing(errno))
            return std::nullopt;
        result.fate = Fate::failed;
        result.why = SystemError::text(errno);
        return result;
    }
    const auto linkedAs = [&info](const QString& path) {
        struct statx other{};
        return !path.isEmpty() &&
               ::statx(AT_FDCWD, QFile::encodeName(path).constData(), looked, STATX_INO, &other) == 0 &&
               sameIdentity(info, other);
    };
    if (!S_ISREG(info.stx_mode) || !note.madeWithin(info) || !ownedAsMade(info, lock) ||
        !(info.stx_nlink == 1 || (info.stx_nlink == 2 && (linkedAs(lock.path) || linkedAs(lock.base)))))
        return result;
    if (::unlinkat(folder, name.constData(), 0) != 0 || ::fsync(folder) != 0) {
        result.fate = Fate::failed;
        result.why = SystemError::text(errno);
        return result;
    }
    result.fate = Fate::removed;
    return result;
}

// The lock's bytes, read from the folder held open, never through a link; nothing when they
// can't be, or pass bound.
std::optional<QByteArray> contentOf(int folder, const QByteArray& name, qint64 bound) {
    const OwnedFd file(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        if (bytes.size() + n > bound)
            return std::nullopt;
        bytes.append(buffer, n);
    }
}

QByteArrayList linesOf(const QByteArray& bytes) {
    QByteArrayList lines = bytes.split('\n');
    // A last line ended as every other is no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Whether changed is base with some lines added (each allowed by added) or taken out (each one
// of removable, as often as it is there): what git writes where it changes a file line by line.
bool changedByLines(const QByteArrayList& base, const QByteArrayList& changed,
                    const std::function<bool(const QByteArray&)>& added, QByteArrayList removable) {
    qsizetype at = 0;
    for (const QByteArray& line : changed) {
        while (at < base.size() && base[at] != line && removable.removeOne(base[at]))
            ++at;
        if (at < base.size() && base[at] == line)
            ++at;
        else if (!added(line))
            return false;
    }
    while (at < base.size() && removable.removeOne(base[at]))
        ++at;
    return at == base.size();
}

// Whether a lock that holds something holds what the step's git writes into it, as its kind says.
bool holdsWritten(int folder, const QByteArray& name, const StepNote::Lock& lock, qint64 size) {
    switch (lock.holds) {
    case StepNote::Lock::Holds::written: {
        qint64 longest = 0;
        for (const QString& text : lock.texts)
            longest = std::max(longest, qint64(text.toUtf8().size()));
        const std::optional<QByteArray> bytes =
            size <= longest ? contentOf(folder, name, longest) : std::nullopt;
        return bytes && lock.texts.contains(QString::fromUtf8(*bytes));
    }
    case StepNote::Lock::Holds::index: {
        const std::optional<QByteArray> bytes = contentOf(folder, name, maximumComparedBytes);
        return bytes && bytes->startsWith("DIRC");
    }
    case StepNote::Lock::Holds::linesAdded:
    case StepNote::Lock::Holds::linesRemoved: {
        const std::optional<QByteArray> bytes = contentOf(folder, name, maximumComparedBytes);
        const std::optional<QByteArray> base = OutsideFile::read(lock.base, maximumComparedBytes);
        if (!bytes || !base || bytes->endsWith('\n') != (base->endsWith('\n') || base->isEmpty()))
            return false;
        QByteArrayList texts;
        for (const QString& text : lock.texts)
            texts.append(text.toUtf8());
        if (lock.holds == StepNote::Lock::Holds::linesRemoved)
            return changedByLines(
                linesOf(*base), linesOf(*bytes), [](const QByteArray&) { return false; }, texts);
        return changedByLines(linesOf(*base), linesOf(*bytes),
                              [&texts](const QByteArray& line) {
                                  return std::any_of(
                                      texts.cbegin(), texts.cend(),
                                      [&line](const QByteArray& text) { return line.startsWith(text); });
                              },
                              {});
    }
    case StepNote::Lock::Holds::sectionsRemoved: {
        const std::optional<QByteArray> bytes = contentOf(folder, name, BranchSections::maximumBytes);
        if (!bytes || lock.texts.isEmpty())
            return false;
        // The very bytes whose digest was noted, whole: so too where the config changed between
        // Tallix's read of it and its lock, which only the change's own compare, ended, would see.
        if (BranchSections::digest(*bytes) == lock.texts.first())
            return true;
        // Else the config stays as it was while the lock stands: its sections read again give the
        // bytes whose digest was noted, of which the lock holds the first part.
        const std::optional<QByteArray> base = OutsideFile::read(lock.base, BranchSections::maximumBytes);
        if (!base)
            return false;
        const QStringList branches = lock.texts.mid(1);
        const std::optional<BranchSections::Read> read =
            BranchSections::read(*base, QSet<QString>(branches.cbegin(), branches.cend()));
        return read && BranchSections::digest(read->bytes) == lock.texts.first() &&
               read->bytes.startsWith(*bytes);
    }
    }
    return false;
}

// What a lock's bytes prove.
enum class Proof {
    its,      // what the step's git (or Tallix) writes there
    other,    // what it never writes there
    unproven, // what it may have written, and a user's git as well
};

Proof proof(bool its) {
    return its ? Proof::its : Proof::other;
}

// What the lock holds against what the step's git writes into it: nothing yet, or what its kind says.
Proof holdsItsGits(int folder, const QByteArray& name, const StepNote::Lock& lock, qint64 size) {
    // Git makes its lock empty, then writes it. Tallix puts its own lock in place holding what it
    // writes, so an empty one there is no mark of Tallix's: whoever's killed git left it. Where git
    // took over Tallix's change, an empty lock may be that git's or a user's: nothing tells.
    if (size == 0) {
        if (lock.tookOver)
            return Proof::unproven;
        return proof(!madeByTallix(lock) && lock.holds != StepNote::Lock::Holds::sectionsRemoved);
    }
    return proof(holdsWritten(folder, name, lock, size));
}

// Where a live git's lock Tallix took away by mistake goes when it can't be put back under its
// name: a name of its own, which no removal clears.
QByteArray keptName(const QByteArray& lock) {
    return ".tallix-kept-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '-' + lock;
}

// Takes the judged file away from its name and removes it, or puts back what is there instead.
Judged removeJudged(int folder, const QByteArray& name, const struct statx& judged, Judged result) {
    const auto failed = [&result](int error) {
        result.fate = Fate::failed;
        result.why = SystemError::text(error);
        return result;
    };
    const QByteArray aside = asideName(name);
    const auto gone = [&result] {
        result.fate = Fate::absent;
        return result;
    };
    // Only a removal cut short leaves a file under Tallix's aside name: the very file it judged then,
    // a second name of one it put back, a second name a look at links left, or (ended in the instant
    // before it put one back) a lock whose git found it gone.
    if (::unlinkat(folder, aside.constData(), 0) != 0 && errno != ENOENT)
        return failed(errno);
    // Taken away only where it can be put back whole, should a live git have taken it meanwhile:
    // renamed without replacing, or, where the file system renames no other way, once a link of it
    // under the aside name showed that it makes hard links.
    if (::renameat2(folder, name.constData(), folder, aside.constData(), RENAME_NOREPLACE) != 0) {
        if (missing(errno))
            return gone();
        if (!NoReplaceRename::refusesNoReplace(errno))
            return failed(errno);
        if (::linkat(folder, name.constData(), folder, aside.constData(), 0) != 0) {
            if (missing(errno))
                return gone();
            if (!NoReplaceRename::makesNoLinks(errno))
                return failed(errno);
            result.fate = Fate::leftInPlace;
            return result;
        }
        if (::unlinkat(folder, aside.constData(), 0) != 0)
            return failed(errno);
        // The aside name, Tallix's alone, was just cleared.
        if (NoReplaceRename::ontoOwnName(folder, name.constData(), folder, aside.constData()) != 0)
            return missing(errno) ? gone() : failed(errno);
    }
    struct statx now{};
    if (::statx(folder, aside.constData(), looked, identityMask, &now) != 0 || !sameFile(now, judged)) {
        // A live git's lock: back under its name before that git renames it into place, never over
        // one taken since.
        struct statx back{};
        if (NoReplaceRename::ontoAnyonesName(folder, aside.constData(), folder, name.constData()) == 0 ||
            (::statx(folder, name.constData(), looked, STATX_INO, &back) == 0 && sameIdentity(back, now))) {
            result.fate = Fate::replaced;
            return result;
        }
        // Where it can't be (its name taken again), it is kept, under a name of its own, and said.
        const QByteArray kept = keptName(name);
        if (NoReplaceRename::ontoOwnName(folder, aside.constData(), folder, kept.constData()) != 0)
            return failed(errno);
        ::fsync(folder);
        result.fate = Fate::keptAside;
        result.why = QFileInfo(result.lock).path() + u'/' + QFile::decodeName(kept);
        return result;
    }
    if (::unlinkat(folder, aside.constData(), 0) != 0 || ::fsync(folder) != 0)
        return failed(errno);
    result.fate = Fate::removed;
    return result;
}

// A lock that passed every look at the file itself, waiting for the look at what runs.
struct Candidate {
    qsizetype at = 0; // in the judged list
    OwnedFd folder;
    QByteArray name;
    struct statx info{};
};

} // namespace

QList<Judged> settle(const StepNote& note, const QString& repository, const Look& look) {
    QList<Judged> judged;
    std::vector<Candidate> candidates;
    for (const StepNote::Lock& lock : note.locks) {
        Judged result{lock.path, Fate::absent, {}, {}};
        const QFileInfo where(lock.path);
        const QByteArray name = QFile::encodeName(where.fileName());
        // Never through a link where git keeps the lock.
        OwnedFd folder(::open(QFile::encodeName(where.path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // The draft first: linked in as the lock, it is the lock's second link.
        const std::optional<Judged> draft =
            folder.valid() ? settleDraft(folder.get(), lock, note) : std::nullopt;
        struct statx info{};
        const bool there =
            folder.valid() && ::statx(folder.get(), name.constData(), looked, identityMask, &info) == 0;
        if (!there && !missing(errno)) {
            result.fate = Fate::failed;
            result.why = SystemError::text(errno);
        } else if (there) {
            // A git's lock of more than one link is a link to another file. Tallix's own is proven by
            // what it holds whatever its link count says: its draft, linked in, is a second name of it
            // until Tallix takes that away.
            const Proof holds = !S_ISREG(info.stx_mode) || (!madeByTallix(lock) && info.stx_nlink != 1) ||
                                        !ownedAsMade(info, lock) || !note.madeWithin(info)
                                    ? Proof::other
                                    : holdsItsGits(folder.get(), name, lock, qint64(info.stx_size));
            if (holds == Proof::other)
                result.fate = Fate::notOurs;
            else if (holds == Proof::unproven)
                result.fate = Fate::unproven;
        }
        judged.append(result);
        if (there && result.fate == Fate::absent)
            candidates.push_back({judged.size() - 1, std::move(folder), name, info});
        if (draft)
            judged.append(*draft);
    }
    if (candidates.empty())
        return judged;

    // One look for them all, right before they go.
    QList<RunningGits::File> files;
    for (const Candidate& candidate : candidates)
        files.append({quint64(makedev(candidate.info.stx_dev_major, candidate.info.stx_dev_minor)),
                      candidate.info.stx_ino});
    const std::optional<QStringList> folders = RunningGits::folders(repository);
    RunningGits::Finding found;
    if (folders)
        found = look(*folders, files);
    else
        found.uncheckedBecause =
            QStringLiteral("Tallix couldn't read the repository's records of its worktrees, so it can't "
                           "tell which Git is at work there.");
    for (Candidate& candidate : candidates) {
        Judged& result = judged[candidate.at];
        if (found.uncheckedBecause) {
            result.fate = Fate::unchecked;
            result.why = *found.uncheckedBecause;
        } else if (!found.holders.isEmpty()) {
            result.fate = Fate::held;
            result.users = found.holders;
        } else if (!found.gits.isEmpty()) {
            result.fate = Fate::gitAtWork;
            result.users = found.gits;
        } else {
            result = removeJudged(candidate.folder.get(), candidate.name, candidate.info, result);
        }
    }
    return judged;
}

bool passing(Fate fate) {
    return fate == Fate::held || fate == Fate::gitAtWork || fate == Fate::unchecked || fate == Fate::failed ||
           fate == Fate::keptAside || fate == Fate::unproven || fate == Fate::leftInPlace;
}

std::optional<QString> inTheWay(const Judged& judged) {
    switch (judged.fate) {
    case Fate::absent:
    case Fate::removed:
        return std::nullopt;
    case Fate::notOurs:
    case Fate::replaced:
    case Fate::unproven:
        return busy(judged.lock);
    case Fate::leftInPlace:
        return QStringLiteral("This file system can't put back a lock Tallix takes away, so Tallix left %1, "
                              "which a stopped Git left. If no Git is at work there, remove that file, then "
                              "try again.")
            .arg(judged.lock);
    case Fate::held:
        return QStringLiteral("Something running (%1) holds Git's lock %2, so Tallix left it. Once that is "
                              "done, try again.")
            .arg(FolderUsers::describe(judged.users), judged.lock);
    case Fate::gitAtWork:
        return QStringLiteral("Git is at work in this repository (%1), so Tallix left %2 as it is. Once Git "
                              "is done, try again.")
            .arg(FolderUsers::describe(judged.users), judged.lock);
    case Fate::unchecked:
        return QStringLiteral("Tallix couldn't check what holds %1, so it left it. ").arg(judged.lock) +
               judged.why;
    case Fate::failed:
        return QStringLiteral("Tallix couldn't remove %1, which a stopped Git left: %2.")
            .arg(judged.lock, judged.why);
    case Fate::keptAside:
        return QStringLiteral("A Git took %1 while Tallix removed the one a stopped Git left, and this file "
                              "system can't put it back without risk of replacing another, so Tallix kept it "
                              "as %2. Once Git is done there, try again.")
            .arg(judged.lock, judged.why);
    }
    return std::nullopt;
}

std::optional<QString> firstThere(const QStringList& locks) {
    for (const QString& lock : locks) {
        struct stat info{};
        if (::lstat(QFile::encodeName(lock).constData(), &info) == 0 || !missing(errno))
            return lock;
    }
    return std::nullopt;
}

QString busy(const QString& lock) {
    return WorkRules::lockRefusal(lock);
}

} // namespace tallix::LeftLocks
