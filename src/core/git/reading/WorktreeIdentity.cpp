#include "core/git/reading/WorktreeIdentity.h"
#include "core/git/reading/WorktreeRecords.h"

#include "core/async/RunOnPool.h"
#include "core/files/OutsideFile.h"
#include "core/files/RealPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace tallix::WorktreeIdentity {

namespace {

// A path and a little; git itself reads no more than a path from any of these files.
constexpr qint64 pointerBytes = 64 * 1024;

QString inQuotes(const QString& path) {
    return u'\'' + path + u'\'';
}

bool ownedByUser(const FileStamp& entry) {
    return entry.exists && entry.owner == ::geteuid();
}

// The path a pointer file of git's holds: the line after prefix, without the line breaks
// that end it, and where git trims a record's gitdir, the spaces and tabs among them too (git's
// own blanks: a vertical tab or a Latin-1 space stays part of the path, as in git).
std::optional<QString> pointer(const QString& file, const QByteArray& prefix, bool trimBlanks) {
    std::optional<QByteArray> bytes = OutsideFile::read(file, pointerBytes);
    if (!bytes || !bytes->startsWith(prefix))
        return std::nullopt;
    QByteArray named = bytes->mid(prefix.size());
    while (!named.isEmpty() && (named.endsWith('\n') || named.endsWith('\r') ||
                                (trimBlanks && (named.endsWith(' ') || named.endsWith('\t')))))
        named.chop(1);
    if (named.isEmpty() || named.contains('\0'))
        return std::nullopt;
    return QFile::decodeName(named);
}

// A path a file in folder names, resolved as git resolves it: a relative one against
// folder, then every link followed. Empty when it leads nowhere.
QString resolved(const QString& folder, const QString& named) {
    return RealPath::of(named.startsWith(u'/') ? named : folder + u'/' + named);
}

enum class HeadKind { unreadable, link, file };

// What a git folder's HEAD says: whether git reads it as one (its validate_headref: a link whose
// target starts with refs/, or a file that starts with a symbolic ref into refs/ or an object
// name), and the ref or commit it names.
struct Head {
    HeadKind kind = HeadKind::unreadable;
    std::optional<QString> ref;    // a symbolic one: the ref it names
    std::optional<QString> commit; // a detached one: its object name
};

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

Head readHead(const QString& gitFolder) {
    const QString head = gitFolder + QStringLiteral("/HEAD");
    // Read first: a link is refused there, and only then looked at as one.
    const std::optional<QByteArray> bytes = OutsideFile::read(head, pointerBytes);
    if (!bytes) {
        if (!S_ISLNK(FileStamp::of(head).mode))
            return {};
        char target[256];
        const ssize_t length = ::readlink(QFile::encodeName(head).constData(), target, sizeof target - 1);
        if (length < 5 || !QByteArrayView(target, length).startsWith("refs/"))
            return {};
        return {HeadKind::link, QFile::decodeName(QByteArray(target, length)), std::nullopt};
    }
    // Git reads no more than this of it.
    const QByteArray start = bytes->left(255);
    if (start.startsWith("ref:")) {
        qsizetype at = 4;
        while (at < start.size() &&
               (start[at] == ' ' || start[at] == '\t' || start[at] == '\n' || start[at] == '\r'))
            ++at;
        QByteArray ref = start.mid(at);
        if (!ref.startsWith("refs/"))
            return {};
        // Git takes the name up to the end of its line, without the spaces that end it.
        if (const qsizetype end = ref.indexOf('\n'); end >= 0)
            ref.truncate(end);
        while (!ref.isEmpty() && QByteArrayView(" \t\r").contains(ref.back()))
            ref.chop(1);
        return {HeadKind::file, QString::fromUtf8(ref), std::nullopt};
    }
    // An object name: 40 hex digits (a SHA-256 one has 64).
    constexpr qsizetype digits = 40;
    if (start.size() < digits || !std::all_of(start.cbegin(), start.cbegin() + digits, isHexDigit))
        return {};
    qsizetype length = digits;
    while (length < std::min<qsizetype>(start.size(), 64) && isHexDigit(start[length]))
        ++length;
    return {HeadKind::file, std::nullopt, QString::fromLatin1(start.left(length)).toLower()};
}

// A path with links followed as far as it leads somewhere, the rest as written: git's realpath,
// which takes a path whose end is missing.
QString realPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty() || info.path() == path)
        return canonical.isEmpty() ? path : canonical;
    const QString parent = realPath(info.path());
    return parent + (parent.endsWith(u'/') ? QString() : QStringLiteral("/")) + info.fileName();
}

// What the git folder own holds besides its HEAD (read), as a match's finding.
Finding recordWith(const QString& own, const Head& head) {
    Finding found{std::nullopt, own, 0, {}, false, GitOperations::inProgress(own)};
    const QString branches = QStringLiteral("refs/heads/");
    if (head.ref && head.ref->startsWith(branches))
        found.headBranch = head.ref->mid(branches.size());
    found.headCommit = head.commit;
    found.locked = FileStamp::of(own + QStringLiteral("/locked"), true).exists;
    return found;
}

} // namespace

Finding inspect(const QString& repository, const QString& path) {
    const FileStamp folder = FileStamp::of(path);
    if (!S_ISDIR(folder.mode))
        return {inQuotes(path) + QStringLiteral(" is not a folder")};
    const quint64 inode = folder.inode;
    const auto refused = [inode](QString why) { return Finding{std::move(why), {}, inode}; };
    const QString dotGit = path + QStringLiteral("/.git");
    const QString notGitFile = inQuotes(dotGit) + QStringLiteral(" is not a .git file");
    const QString dubious = QStringLiteral("detected dubious ownership in repository at ") + inQuotes(path);
    const FileStamp file = FileStamp::of(dotGit);
    if (!file.exists)
        return refused(inQuotes(dotGit) + QStringLiteral(" does not exist"));
    if (!S_ISREG(file.mode))
        return refused(notGitFile);
    if (!ownedByUser(folder) || !ownedByUser(file))
        return refused(dubious);
    const QString common = RealPath::of(repository);
    if (common.isEmpty())
        return refused(inQuotes(repository) + QStringLiteral(" is not a repository"));
    const QString notBack = inQuotes(path) + QStringLiteral(" does not point back to ") + inQuotes(common);

    const std::optional<QString> named = pointer(dotGit, "gitdir: ", false);
    if (!named)
        return refused(notGitFile);
    const QString own = resolved(path, *named);
    const FileStamp ownStamp = own.isEmpty() ? FileStamp() : FileStamp::of(own);
    if (!S_ISDIR(ownStamp.mode))
        return refused(notGitFile);
    if (QFileInfo(own).path() != common + QStringLiteral("/worktrees"))
        return refused(notBack);
    if (!ownedByUser(ownStamp))
        return refused(dubious);
    // The record names this folder back (git's list shows whatever folder it names), and
    // this repository as the one whose config and objects git reads in the folder.
    const std::optional<QString> back = pointer(own + QStringLiteral("/gitdir"), {}, true);
    if (!back)
        return refused(notBack);
    // A record naming the .git as written leads where the .git does: followed once.
    const QString realGitFile = RealPath::of(dotGit);
    const QString backPath = back->startsWith(u'/') ? *back : own + u'/' + *back;
    if ((backPath == dotGit ? realGitFile : RealPath::of(backPath)) != realGitFile)
        return refused(notBack);
    const std::optional<QString> commonDirectory = pointer(own + QStringLiteral("/commondir"), {}, false);
    const QString namedCommon = commonDirectory ? resolved(own, *commonDirectory) : QString();
    // Naming no folder, it leaves git without a repository there.
    if (namedCommon.isEmpty())
        return refused(notGitFile);
    if (namedCommon != common)
        return refused(notBack);
    const Head head = readHead(own);
    if (head.kind == HeadKind::unreadable)
        return {notGitFile, {}, inode, {}, true};
    Finding found = recordWith(own, head);
    found.inode = inode;
    found.gitFile = file;
    // Where git reads it as written, with no link at HEAD to follow again.
    if (head.kind == HeadKind::file && !named->contains(QChar::ReplacementCharacter))
        found.gitFileNames = named->startsWith(u'/') ? *named : path + u'/' + *named;
    return found;
}

Finding recordIn(const QString& gitFolder) {
    const Head head = readHead(gitFolder);
    if (head.kind == HeadKind::unreadable)
        return {QStringLiteral("Git can't read %1").arg(inQuotes(gitFolder + QStringLiteral("/HEAD"))),
                {},
                0,
                {},
                true};
    return recordWith(gitFolder, head);
}

QCoro::Task<Finding> check(QString repository, QString path) {
    co_return co_await runOnPool([repository, path] { return inspect(repository, path); });
}

std::optional<QStringList> recordsNaming(const QString& repository, const QString& path) {
    const std::optional<QStringList> records = WorktreeRecords::names(repository);
    if (!records)
        return std::nullopt;
    const QString real = realPath(path);
    QStringList named;
    for (const QString& id : *records) {
        const QString gitFolder = repository + QStringLiteral("/worktrees/") + id;
        const QString file = gitFolder + QStringLiteral("/gitdir");
        // Git passes over a record whose gitdir it can't read, as over an empty one.
        if (!FileStamp::of(file, true).exists)
            continue;
        const std::optional<QByteArray> bytes =
            OutsideFile::read(file, pointerBytes, OutsideFile::Links::follow);
        if (!bytes)
            return std::nullopt;
        const QString worktree = recordedFolder(*bytes);
        // A relative one git resolves from where it runs, the repository.
        if (!worktree.isEmpty() &&
            (worktree == path ||
             realPath(QDir::isAbsolutePath(worktree) ? worktree : repository + u'/' + worktree) == real))
            named.append(gitFolder);
    }
    return named;
}

QString recordedFolder(QByteArray gitdir) {
    while (gitdir.endsWith(' ') || gitdir.endsWith('\t') || gitdir.endsWith('\n') || gitdir.endsWith('\r'))
        gitdir.chop(1);
    if (gitdir.endsWith("/.git"))
        gitdir.chop(5);
    // Git takes the path up to a NUL.
    if (const qsizetype end = gitdir.indexOf('\0'); end >= 0)
        gitdir.truncate(end);
    return QFile::decodeName(gitdir);
}

std::optional<FileStamp> mainFolder(const QString& repository, const QString& path) {
    const FileStamp dotGit = FileStamp::of(path + QStringLiteral("/.git"));
    if (!S_ISDIR(dotGit.mode) || !FileStamp::of(repository, true).sameEntry(dotGit))
        return std::nullopt;
    return dotGit;
}

} // namespace tallix::WorktreeIdentity
