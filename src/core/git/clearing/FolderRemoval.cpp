#include "core/git/clearing/FolderRemoval.h"

#include "core/files/MountId.h"
#include "core/files/NoReplaceRename.h"
#include "core/files/OwnedFd.h"
#include "core/files/PathState.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUuid>

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::FolderRemoval {

namespace {

QString systemReason(int error) {
    return qt_error_string(error);
}

// The names in `folder`; nothing once stop says so.
std::optional<std::vector<std::string>> entryNames(int folder, const std::function<bool()>& stop,
                                                   const Walk& walk) {
    std::vector<std::string> names;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return names;
    }
    const auto close = qScopeGuard([dir] { ::closedir(dir); });
    int unchecked = 0;
    while (const dirent* entry = walk.read(dir)) {
        if (++unchecked >= walk.namesPerStopCheck) {
            unchecked = 0;
            if (stop && stop())
                return std::nullopt;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

// A path handle of `name` in `at` (no link followed), when it is still the folder `expected`
// describes on the mount `mount`; `info` is what it is now.
OwnedFd sameFolderHandle(int at, const char* name, const struct stat& expected, quint64 mount,
                         struct stat& info) {
    OwnedFd handle(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (handle.valid() && (::fstat(handle.get(), &info) != 0 || info.st_dev != expected.st_dev ||
                           info.st_ino != expected.st_ino || MountId::of(handle.get()) != mount))
        handle.reset(-1);
    return handle;
}

// Opens the folder named `name` in `parent` for reading, when it is still the folder
// `expected` describes (no link, on the mount `mount`: a mount point is never entered),
// first giving its owner the rights that deleting its entries needs: read-only folders
// (a Go module cache) are common.
int openFolder(int parent, const char* name, const struct stat& expected, quint64 mount) {
    struct stat info{};
    const OwnedFd handle = sameFolderHandle(parent, name, expected, mount, info);
    if (!handle.valid())
        return -1;
    if ((info.st_mode & S_IRWXU) != S_IRWXU && info.st_uid == ::geteuid()) {
        // A path handle takes no fchmod; its /proc name changes the folder itself.
        const std::string self = "/proc/self/fd/" + std::to_string(handle.get());
        ::chmod(self.c_str(), (info.st_mode & 07777) | S_IRWXU);
    }
    return ::openat(handle.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Opens the parent of `folder` for reading, when it is still the folder `expected`
// describes on the mount `mount` (the tree may have been moved while it was being deleted).
int openParent(int folder, const struct stat& expected, quint64 mount) {
    struct stat info{};
    const OwnedFd handle = sameFolderHandle(folder, "..", expected, mount, info);
    if (!handle.valid())
        return -1;
    return ::openat(handle.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Deletes what is in the folder `root` (described by rootInfo, on the mount `mount`); true
// when all of it went. Only the folder being emptied is held open, and a finished one's
// parent is opened again through "..": a tree deeper than the descriptor limit is deleted too.
bool removeContents(int root, const struct stat& rootInfo, quint64 mount, const std::function<bool()>& stop,
                    const Walk& walk, qint64& freed) {
    struct Level {
        struct stat self;
        std::vector<std::string> names;
        size_t next = 0;
        bool complete = true;
    };
    OwnedFd current(::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid())
        return false;
    const dev_t device = rootInfo.st_dev;
    std::optional<std::vector<std::string>> rootNames = entryNames(current.get(), stop, walk);
    if (!rootNames)
        return false;
    std::vector<Level> levels;
    levels.push_back({rootInfo, std::move(*rootNames)});
    while (true) {
        if (levels.back().next == levels.back().names.size()) {
            const bool complete = levels.back().complete;
            const struct stat finished = levels.back().self;
            levels.pop_back();
            if (levels.empty())
                return complete;
            current.reset(openParent(current.get(), levels.back().self, mount));
            if (!current.valid())
                return false;
            Level& parent = levels.back();
            const std::string& child = parent.names[parent.next - 1];
            if (!complete || (::unlinkat(current.get(), child.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT))
                parent.complete = false;
            else
                freed += qint64(finished.st_blocks) * 512;
            continue;
        }
        if (stop && stop())
            return false;
        Level& level = levels.back();
        const std::string& name = level.names[level.next++];
        struct stat info{};
        if (::fstatat(current.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            level.complete = level.complete && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // Something mounted here: its content is not the tree's, even when it is a
            // folder of the same filesystem bound here (openFolder compares the mounts).
            if (info.st_dev != device) {
                level.complete = false;
                continue;
            }
            const int child = openFolder(current.get(), name.c_str(), info, mount);
            if (child < 0) {
                level.complete = false;
                continue;
            }
            current.reset(child);
            std::optional<std::vector<std::string>> names = entryNames(current.get(), stop, walk);
            if (!names)
                return false;
            levels.push_back({info, std::move(*names)});
        } else if (::unlinkat(current.get(), name.c_str(), 0) != 0) {
            level.complete = level.complete && errno == ENOENT;
        } else if (info.st_nlink <= 1) {
            // A file with other names keeps its room.
            freed += qint64(info.st_blocks) * 512;
        }
    }
}

} // namespace

QString asideName(const QString& folder) {
    return QFileInfo(folder).path() + u'/' + asidePrefix +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

MoveResult moveAside(const QString& folder, const QString& asidePath, std::optional<quint64> expectedInode) {
    const PathState state = PathState::of(folder);
    if (!state.failure.isEmpty())
        return {std::nullopt, state.failure};
    if (state.kind != PathKind::folder)
        return {std::nullopt, systemReason(state.kind == PathKind::missing ? ENOENT : ENOTDIR)};
    // Another folder in its place since it was looked at and noted.
    if (expectedInode && state.inode != *expectedInode)
        return {std::nullopt, systemReason(ESTALE)};
    const QString aside = asidePath.isEmpty() ? asideName(folder) : asidePath;
    // The aside names are random.
    if (NoReplaceRename::ontoOwnName(AT_FDCWD, QFile::encodeName(folder).constData(), AT_FDCWD,
                                     QFile::encodeName(aside).constData()) != 0)
        return {std::nullopt, systemReason(errno)};
    return {MovedFolder{aside, state.inode}, {}};
}

std::optional<QString> moveBack(const QString& moved, const QString& original) {
    // The place was just checked free; a folder moved there replaces nothing but an empty folder.
    if (NoReplaceRename::ontoOwnName(AT_FDCWD, QFile::encodeName(moved).constData(), AT_FDCWD,
                                     QFile::encodeName(original).constData()) != 0)
        return systemReason(errno);
    return std::nullopt;
}

bool deleteTree(const QString& folder, std::optional<quint64> expectedInode,
                const std::function<bool()>& stop, qint64* freedBytes, const Walk& walk) {
    qint64 freed = 0;
    const auto report = qScopeGuard([&] {
        if (freedBytes)
            *freedBytes = freed;
    });
    const QFileInfo location(folder);
    OwnedFd parent(::open(QFile::encodeName(location.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return errno == ENOENT;
    const QByteArray name = QFile::encodeName(location.fileName());
    struct stat info{};
    if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    struct stat parentInfo{};
    // A folder that is itself a mount point is not ours to empty.
    if (!S_ISDIR(info.st_mode) || (expectedInode && quint64(info.st_ino) != *expectedInode) ||
        ::fstat(parent.get(), &parentInfo) != 0 || parentInfo.st_dev != info.st_dev)
        return false;
    const std::optional<quint64> mount = MountId::of(parent.get());
    if (!mount)
        return false;
    {
        OwnedFd root(openFolder(parent.get(), name.constData(), info, *mount));
        if (!root.valid() || !removeContents(root.get(), info, *mount, stop, walk, freed))
            return false;
    }
    if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0)
        return errno == ENOENT;
    freed += qint64(info.st_blocks) * 512;
    return true;
}

} // namespace tallix::FolderRemoval
