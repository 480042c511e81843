#include "core/git/clearing/PlaceFiles.h"

#include "core/files/OwnedFd.h"
#include "core/files/SystemError.h"
#include "core/git/reading/SkippedFiles.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::PlaceFiles {

namespace {

// More entries than a worktree of the largest repositories holds are not looked through.
constexpr qint64 maximumEntries = 2000000;

const QString treeMode = QStringLiteral("040000");

struct PlaceWalk {
    const QHash<QString, TreeEntry>& tree;
    Compared compared;
    QList<SkippedFiles::Entry> toCompare;
    qint64 entries = 0;

    // Looks through the folder held open, at the path prefix (empty, or ending with '/').
    void folder(int fd, const QString& prefix) {
        DIR* listing = ::fdopendir(::dup(fd));
        if (!listing) {
            compared.unreadable = SystemError::text(errno);
            return;
        }
        errno = 0;
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == ".." || (prefix.isEmpty() && name == ".git")) {
                errno = 0;
                continue;
            }
            if (++entries > maximumEntries) {
                compared.unreadable = QStringLiteral("It holds more than %1 files.").arg(maximumEntries);
                break;
            }
            look(fd, name, prefix + QFile::decodeName(name));
            if (compared.unreadable)
                break;
            errno = 0;
        }
        if (errno != 0 && !compared.unreadable)
            compared.unreadable = SystemError::text(errno);
        ::closedir(listing);
    }

    void look(int folderFd, const QByteArray& name, const QString& path) {
        const auto found = tree.constFind(path);
        if (found == tree.cend())
            return;
        const TreeEntry& entry = *found;
        struct stat info{};
        if (::fstatat(folderFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                compared.unreadable = SystemError::text(errno);
            return;
        }
        if (entry.mode == treeMode) {
            if (!S_ISDIR(info.st_mode)) {
                compared.differing.append(path);
                return;
            }
            const OwnedFd inner(
                ::openat(folderFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!inner.valid()) {
                compared.unreadable = SystemError::text(errno);
                return;
            }
            folder(inner.get(), path + u'/');
            return;
        }
        // A submodule's folder: the checkout leaves it.
        if (entry.mode == QStringLiteral("160000")) {
            if (!S_ISDIR(info.st_mode))
                compared.differing.append(path);
            return;
        }
        // Compared as git's own skipped files are, once the walk is done.
        toCompare.append({path.toUtf8(), entry.mode.toUInt(nullptr, 8),
                          QByteArray::fromHex(entry.object.toLatin1()), false});
    }
};

} // namespace

std::optional<QHash<QString, TreeEntry>> parsedTree(const QByteArray& output) {
    QHash<QString, TreeEntry> tree;
    for (const QByteArray& line : output.split('\0')) {
        if (line.isEmpty())
            continue;
        // "<mode> <type> <object>\t<path>".
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0)
            return std::nullopt;
        const QList<QByteArray> fields = line.left(tab).split(' ');
        if (fields.size() != 3 || tab + 1 >= line.size())
            return std::nullopt;
        TreeEntry entry{QString::fromLatin1(fields[0]), QString::fromLatin1(fields[2])};
        tree.insert(QString::fromUtf8(line.mid(tab + 1)), std::move(entry));
    }
    return tree;
}

Compared differing(const QString& place, const QHash<QString, TreeEntry>& tree) {
    PlaceWalk walk{tree, {}};
    const OwnedFd top(
        ::open(QFile::encodeName(place).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.valid()) {
        walk.compared.unreadable = SystemError::text(errno);
        return walk.compared;
    }
    walk.folder(top.get(), QString());
    if (walk.compared.unreadable || walk.toCompare.isEmpty())
        return walk.compared;
    const std::optional<QList<SkippedFiles::Entry>> changed = SkippedFiles::changed(place, walk.toCompare);
    if (!changed) {
        walk.compared.unreadable = QStringLiteral("Its files hold more than Tallix compares.");
        return walk.compared;
    }
    for (const SkippedFiles::Entry& entry : *changed)
        walk.compared.differing.append(QString::fromUtf8(entry.path));
    return walk.compared;
}

bool holdsFiles(const QString& place) {
    DIR* listing = ::opendir(QFile::encodeName(place).constData());
    if (!listing)
        return errno != ENOENT;
    bool holds = false;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != ".." && name != ".git") {
            holds = true;
            break;
        }
    }
    ::closedir(listing);
    return holds;
}

} // namespace tallix::PlaceFiles
