#include "core/git/reading/SymbolicRefs.h"

#include "core/files/OutsideFile.h"
#include "core/git/reading/WorktreeRecords.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tallix::SymbolicRefs {

namespace {

const QString branchPrefix = QStringLiteral("refs/heads/");

// A name git would follow: no component git refuses (empty, from a dot, a lock's), so no name
// leads out of the refs folder.
bool followable(const QString& refname) {
    if (!refname.startsWith(QStringLiteral("refs/")))
        return false;
    for (const QString& part : refname.split(u'/')) {
        if (part.isEmpty() || part.startsWith(u'.') || part.endsWith(QStringLiteral(".lock")))
            return false;
        for (const QChar c : part)
            if (c.unicode() < 0x20 || c == u'\x7f' || c == u':' || c == u'\\')
                return false;
    }
    return true;
}

// What the link name in folder (AT_FDCWD: a path) holds; none where it is no link.
std::optional<QString> linkTextAt(int folder, const char* name) {
    QByteArray target(qsizetype(4096), '\0');
    const ssize_t n = ::readlinkat(folder, name, target.data(), size_t(target.size()));
    if (n <= 0 || n >= target.size())
        return std::nullopt;
    target.truncate(n);
    return QFile::decodeName(target);
}

std::optional<QString> linkTarget(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info{};
    if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::nullopt;
    return linkTextAt(AT_FDCWD, name.constData());
}

// Bounds of the walk for links: a repository of loose refs by the hundred thousand, links by the
// thousand, names no deeper than git would take.
constexpr qsizetype maximumEntries = 1 << 20;
constexpr qsizetype maximumLinks = 4096;
constexpr int maximumDepth = 64;

struct LinkWalk {
    QList<Link> found;
    qsizetype entries = 0;
    Unread stopped = Unread::unreadable; // why, where a walk gives false

    // The links in the folder (owned here) named prefix, and below; false where it can't tell.
    bool walk(int fd, const QString& prefix, int depth) {
        DIR* folder = fd < 0 ? nullptr : ::fdopendir(fd);
        if (!folder) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        bool whole = true;
        while (whole) {
            errno = 0;
            const dirent* entry = ::readdir(folder);
            if (!entry) {
                whole = errno == 0;
                break;
            }
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (++entries > maximumEntries) {
                stopped = Unread::tooMany;
                whole = false;
                break;
            }
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat info{};
                if (::fstatat(::dirfd(folder), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    whole = errno == ENOENT;
                    continue;
                }
                type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
            }
            const QString branch = prefix + QFile::decodeName(name);
            if (type == DT_DIR && depth >= maximumDepth) {
                stopped = Unread::tooMany;
                whole = false;
            } else if (type == DT_DIR) {
                whole = walk(::openat(::dirfd(folder), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                             branch + u'/', depth + 1);
            } else if (type == DT_LNK) {
                // Git takes a link for a symbolic ref only where it holds a ref's name.
                const std::optional<QString> target = linkTextAt(::dirfd(folder), name);
                if (target && followable(*target) && followable(branchPrefix + branch)) {
                    found.append({branch, *target});
                    if (found.size() > maximumLinks) {
                        stopped = Unread::tooManyLinks;
                        whole = false;
                    }
                }
            }
        }
        ::closedir(folder);
        return whole;
    }
};

// What a ref file at path names when symbolic: a link to a name under refs/ (git's old symbolic
// refs), else the bytes of the file the path leads to, links followed, as git reads them.
std::optional<QString> symbolicAt(const QString& path) {
    if (const std::optional<QString> linked = linkTarget(path); linked && followable(*linked))
        return linked;
    const std::optional<QByteArray> bytes =
        OutsideFile::read(path, WorktreeRecords::maximumFileBytes, OutsideFile::Links::follow);
    return bytes ? referent(*bytes) : std::nullopt;
}

QStringList along(const QString& commonDirectory, std::optional<QString> next) {
    QStringList branches;
    for (int depth = 0; next && depth <= depthLimit; ++depth) {
        if (!next->startsWith(branchPrefix) || !followable(*next))
            break;
        const QString branch = next->mid(branchPrefix.size());
        if (branches.contains(branch))
            break;
        branches.append(branch);
        next = target(commonDirectory, *next);
    }
    return branches;
}

} // namespace

std::optional<QString> referent(const QByteArray& bytes) {
    if (!bytes.startsWith("ref:"))
        return std::nullopt;
    const QByteArray name = bytes.mid(4).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(name);
}

std::optional<QString> target(const QString& commonDirectory, const QString& refname) {
    if (!followable(refname))
        return std::nullopt;
    return symbolicAt(commonDirectory + u'/' + refname);
}

QStringList branchesAlong(const QString& commonDirectory, const QString& first) {
    return along(commonDirectory, first);
}

QStringList branchesOfHead(const QString& commonDirectory, const QString& headFile) {
    return along(commonDirectory, symbolicAt(headFile));
}

std::variant<QList<Link>, Unread> links(const QString& commonDirectory) {
    const int fd = ::open(QFile::encodeName(commonDirectory + QStringLiteral("/refs/heads")).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // No folder of loose branches (none made yet, a reftable): no link either.
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR))
        return QList<Link>();
    LinkWalk walk;
    if (!walk.walk(fd, QString(), 0))
        return walk.stopped;
    return walk.found;
}

} // namespace tallix::SymbolicRefs
