#include "core/git/reading/GitOperation.h"

#include "core/files/OwnedFd.h"
#include "core/git/reading/SymbolicRefs.h"
#include "core/git/reading/WorktreeIdentity.h"
#include "core/git/reading/WorktreeRecords.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace tallix {

namespace GitOperations {

namespace {

enum class Entry { missing, folder, link, other, unknown };

Entry entryAt(int folder, const char* name) {
    struct stat info{};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0)
        return S_ISDIR(info.st_mode) ? Entry::folder : S_ISLNK(info.st_mode) ? Entry::link : Entry::other;
    return errno == ENOENT || errno == ENOTDIR ? Entry::missing : Entry::unknown;
}

// All the files read for one repository's holds together: an update-refs lists refs without end.
constexpr qint64 holdsBudget = 4 * 1024 * 1024;

// A folder of git's in folder, opened with no link followed: none where git finds none there
// (nothing, or a file), and cannotTell where git would follow a link or Tallix can't open it.
struct Folder {
    OwnedFd fd;
    bool cannotTell = false;
};

Folder folderAt(int folder, const char* name) {
    switch (entryAt(folder, name)) {
    case Entry::missing:
    case Entry::other:
        return {OwnedFd(-1)};
    case Entry::link:
    case Entry::unknown:
        return {OwnedFd(-1), true};
    case Entry::folder:
        break;
    }
    OwnedFd opened(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const bool failed = !opened.valid() && errno != ENOENT;
    return {std::move(opened), failed};
}

struct Contents {
    enum class Kind { missing, read, cannotTell };
    Kind kind = Kind::missing;
    QByteArray bytes;
};

// A small file of git's in folder, or in its subfolder sub, with no link followed; missing where
// git reads nothing (no such file, or a folder there).
Contents contentsAt(int folder, const char* sub, const char* name, qint64 bound, qint64& budget) {
    const Folder inner = sub ? folderAt(folder, sub) : Folder{OwnedFd(-1)};
    if (sub && !inner.fd.valid())
        return {inner.cannotTell ? Contents::Kind::cannotTell : Contents::Kind::missing};
    const OwnedFd file(
        ::openat(sub ? inner.fd.get() : folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info{};
    if (!file.valid())
        return {errno == ENOENT ? Contents::Kind::missing : Contents::Kind::cannotTell};
    if (::fstat(file.get(), &info) != 0)
        return {Contents::Kind::cannotTell};
    if (S_ISDIR(info.st_mode))
        return {};
    if (!S_ISREG(info.st_mode) || info.st_size > std::min(bound, budget))
        return {Contents::Kind::cannotTell};
    Contents contents{Contents::Kind::read};
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Grown past its bound while read, or unreadable.
        if (n < 0 || contents.bytes.size() + n > std::min(bound, budget))
            return {Contents::Kind::cannotTell};
        if (n == 0)
            break;
        contents.bytes.append(buffer, n);
    }
    budget -= contents.bytes.size();
    return contents;
}

constexpr QByteArrayView branchRefs = "refs/heads/";

// Git's get_oid_hex: an object name at the start, whatever follows.
bool startsWithObjectName(const QByteArray& bytes) {
    constexpr qsizetype digits = 40;
    return bytes.size() >= digits && std::all_of(bytes.cbegin(), bytes.cbegin() + digits, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// The branch a head-name or BISECT_START names, as git reads it when it deletes a branch: line
// feeds dropped from its end, up to a NUL, refs/heads/ dropped; an object name (which git shows
// abbreviated) or a detached HEAD names none.
std::optional<QString> namedBranch(QByteArray bytes) {
    while (bytes.endsWith('\n'))
        bytes.chop(1);
    if (const qsizetype end = bytes.indexOf('\0'); end >= 0)
        bytes.truncate(end);
    if (bytes.startsWith(branchRefs))
        bytes.remove(0, branchRefs.size());
    else if (!bytes.startsWith("refs/") && (startsWithObjectName(bytes) || bytes == "detached HEAD"))
        return std::nullopt;
    if (bytes.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

// The branches an update-refs names, as git's sequencer reads it: a ref's name and the commits
// before and after, a line each, a line feed (with a carriage return before it) ending each; git
// takes none from a file it can't read so.
QList<QString> updatedBranches(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    // What follows the last line feed is a line only where it holds something.
    if (lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() % 3 != 0)
        return {};
    QList<QString> branches;
    for (qsizetype i = 0; i < lines.size(); i += 3) {
        if (!startsWithObjectName(lines[i + 1]) || !startsWithObjectName(lines[i + 2]))
            return {};
        QByteArray ref = lines[i];
        if (ref.endsWith('\r'))
            ref.chop(1);
        if (const qsizetype end = ref.indexOf('\0'); end >= 0)
            ref.truncate(end);
        if (ref.startsWith(branchRefs) && ref.size() > branchRefs.size())
            branches.append(QString::fromUtf8(ref.mid(branchRefs.size())));
    }
    return branches;
}

// The holds of the rebase and bisect under way in one worktree's git folder, as git's
// wt_status_check_rebase and wt_status_check_bisect look for them (git follows links, Tallix
// can't tell where one is).
QList<BranchHold> holdsIn(int folder, qint64& budget) {
    QList<BranchHold> holds;
    const auto named = [&](GitOperation operation, const Contents& file) {
        if (file.kind == Contents::Kind::cannotTell)
            holds.append({operation});
        else if (file.kind == Contents::Kind::read)
            if (std::optional<QString> branch = namedBranch(file.bytes))
                holds.append({operation, std::move(branch)});
    };
    const qint64 bound = WorktreeRecords::maximumFileBytes;
    switch (entryAt(folder, "rebase-apply")) {
    case Entry::missing:
        named(GitOperation::rebase, contentsAt(folder, "rebase-merge", "head-name", bound, budget));
        break;
    case Entry::folder:
        // Git am keeps its state there too, and goes back to no branch.
        switch (entryAt(folder, "rebase-apply/applying")) {
        case Entry::missing:
            named(GitOperation::rebase, contentsAt(folder, "rebase-apply", "head-name", bound, budget));
            break;
        case Entry::link:
        case Entry::unknown:
            holds.append({GitOperation::rebase});
            break;
        case Entry::folder:
        case Entry::other:
            break;
        }
        break;
    case Entry::link:
    case Entry::unknown:
        holds.append({GitOperation::rebase});
        break;
    case Entry::other: // a rebase whose head-name git can't read
        break;
    }
    const Contents updates = contentsAt(folder, "rebase-merge", "update-refs", holdsBudget, budget);
    if (updates.kind == Contents::Kind::cannotTell)
        holds.append({GitOperation::rebase});
    else if (updates.kind == Contents::Kind::read)
        for (const QString& branch : updatedBranches(updates.bytes))
            holds.append({GitOperation::rebase, branch});
    const Entry log = entryAt(folder, "BISECT_LOG");
    if (log == Entry::unknown)
        holds.append({GitOperation::bisect});
    else if (log != Entry::missing)
        named(GitOperation::bisect, contentsAt(folder, nullptr, "BISECT_START", bound, budget));
    return holds;
}

// The folder a worktree's record names, as git shows it, else the record's own; none where git
// would skip the record.
std::optional<QString> recordFolder(int record, const QString& recordPath, qint64& budget) {
    const Contents gitdir = contentsAt(record, nullptr, "gitdir", WorktreeRecords::maximumFileBytes, budget);
    if (gitdir.kind == Contents::Kind::missing ||
        (gitdir.kind == Contents::Kind::read && gitdir.bytes.isEmpty()))
        return std::nullopt;
    const QString named =
        gitdir.kind == Contents::Kind::read ? WorktreeIdentity::recordedFolder(gitdir.bytes) : QString();
    return named.isEmpty() ? recordPath : named;
}

} // namespace

std::optional<GitOperation> inProgress(const QString& gitFolder) {
    const OwnedFd folder(
        ::open(QFile::encodeName(gitFolder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return GitOperation::cannotTell;
    // Whatever is at one of these names counts, a link too; of several, the first is said.
    bool unknown = false;
    const auto find = [&](const char* name) {
        const Entry entry = entryAt(folder.get(), name);
        unknown = unknown || entry == Entry::unknown;
        return entry;
    };
    const auto at = [&](const char* name) {
        const Entry entry = find(name);
        return entry == Entry::folder || entry == Entry::link || entry == Entry::other;
    };
    // Without its head-name git can neither continue nor abort a rebase.
    const auto rebaseIn = [&](const char* state, const char* headName) {
        return find(state) == Entry::folder && find(headName) == Entry::missing ? GitOperation::rebaseLeft
                                                                                : GitOperation::rebase;
    };
    if (at("rebase-merge"))
        return rebaseIn("rebase-merge", "rebase-merge/head-name");
    // git am keeps its state where the apply backend of a rebase does, and marks it its own.
    const Entry apply = find("rebase-apply");
    if (apply == Entry::folder)
        return at("rebase-apply/applying") ? GitOperation::am
                                           : rebaseIn("rebase-apply", "rebase-apply/head-name");
    if (apply == Entry::link || apply == Entry::other)
        return GitOperation::rebase;
    if (at("MERGE_HEAD"))
        return GitOperation::merge;
    if (at("CHERRY_PICK_HEAD"))
        return GitOperation::cherryPick;
    if (at("REVERT_HEAD"))
        return GitOperation::revert;
    if (at("sequencer"))
        return GitOperation::sequence;
    if (at("BISECT_LOG"))
        return GitOperation::bisect;
    if (unknown)
        return GitOperation::cannotTell;
    return std::nullopt;
}

namespace {

// A hold of a name that is a symbolic ref holds every branch git reaches through it, as a rebase
// that ends writes through the name it began from.
BranchHolds alongAliases(const QString& repository, BranchHolds holds) {
    const QList<BranchHold> named = holds.named.values();
    for (const BranchHold& hold : named)
        for (const QString& branch :
             SymbolicRefs::branchesAlong(repository, QStringLiteral("refs/heads/") + *hold.branch)) {
            BranchHold reached = hold;
            reached.branch = branch;
            holds.add(std::move(reached));
        }
    return holds;
}

BranchHolds heldAsNamed(const QString& repository) {
    const QString recordsPath = repository + QStringLiteral("/worktrees");
    const OwnedFd common(
        ::open(QFile::encodeName(repository).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    BranchHolds holds;
    if (!common.valid()) {
        holds.add({});
        return holds;
    }
    qint64 budget = holdsBudget;
    for (BranchHold& hold : holdsIn(common.get(), budget))
        holds.add(std::move(hold));
    const Folder records = folderAt(common.get(), "worktrees");
    const int listed =
        records.fd.valid() ? ::openat(records.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(listed < 0 ? nullptr : ::fdopendir(listed), ::closedir);
    if (!listing) {
        if (listed >= 0)
            ::close(listed);
        // None there: git lists no linked worktree either.
        if (records.fd.valid() || records.cannotTell)
            holds.add({GitOperation::cannotTell, std::nullopt, recordsPath});
        return holds;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QString recordPath = recordsPath + u'/' + QFile::decodeName(name);
        if (++count > WorktreeRecords::maximumRecords) {
            holds.add({GitOperation::cannotTell, std::nullopt, recordsPath});
            break;
        }
        const Folder record = folderAt(records.fd.get(), name.constData());
        if (!record.fd.valid()) {
            // A file there is no worktree to git.
            if (record.cannotTell)
                holds.add({GitOperation::cannotTell, std::nullopt, recordPath});
            continue;
        }
        QList<BranchHold> found = holdsIn(record.fd.get(), budget);
        if (found.isEmpty())
            continue;
        const std::optional<QString> folder = recordFolder(record.fd.get(), recordPath, budget);
        if (!folder)
            continue;
        for (BranchHold& hold : found) {
            hold.worktree = folder;
            holds.add(std::move(hold));
        }
    }
    return holds;
}

} // namespace

BranchHolds branchesHeld(const QString& repository) {
    return alongAliases(repository, heldAsNamed(repository));
}

} // namespace GitOperations

void BranchHolds::add(BranchHold hold) {
    if (!hold.branch) {
        if (!unknown)
            unknown = std::move(hold);
    } else if (!named.contains(*hold.branch)) {
        named.insert(*hold.branch, hold);
    }
}

std::optional<BranchHold> BranchHolds::of(const QString& branch) const {
    const auto found = named.constFind(branch);
    return found != named.cend() ? std::optional(*found) : unknown;
}

} // namespace tallix
