#include "core/git/clearing/FolderRemoval.h"

#include "core/files/OwnedFd.h"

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
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::FolderRemoval {

namespace {

QString systemReason(int error) {
    return qt_error_string(error);
}

// RENAME_NOREPLACE where the filesystem has it; elsewhere a look first (the aside names
// are random and the original place was just checked, so the gap does not matter).
int renameWithoutReplacing(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    struct stat info{};
    if (::lstat(to.constData(), &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

// The mount is the kernel's own knowledge: nothing to ask a filesystem that may not answer.
std::optional<quint64> mountFromStatx(int fd) {
    struct statx info{};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_MNT_ID, &info) == 0 &&
        (info.stx_mask & STATX_MNT_ID) != 0)
        return info.stx_mnt_id;
    return std::nullopt;
}

std::optional<quint64> mountFromFileHandle(int fd) {
    struct {
        file_handle handle;
        unsigned char bytes[MAX_HANDLE_SZ];
    } handle{};
    handle.handle.handle_bytes = MAX_HANDLE_SZ;
    int mount = -1;
    if (::name_to_handle_at(fd, "", &handle.handle, &mount, AT_EMPTY_PATH) == 0 && mount >= 0)
        return quint64(mount);
    return std::nullopt;
}

// Kernels since 3.15 write "mnt_id:" for every descriptor, file handles or not.
std::optional<quint64> mountFromDescriptorInfo(int fd) {
    const std::string path = "/proc/self/fdinfo/" + std::to_string(fd);
    const OwnedFd info(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!info.valid())
        return std::nullopt;
    // A few short lines; mnt_id comes third.
    std::array<char, 512> buffer;
    std::size_t size = 0;
    while (size < buffer.size()) {
        const ssize_t n = ::read(info.get(), buffer.data() + size, buffer.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += std::size_t(n);
    }
    const std::string_view text(buffer.data(), size);
    constexpr std::string_view key = "\nmnt_id:";
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t digit = at + key.size();
    while (digit < text.size() && (text[digit] == ' ' || text[digit] == '\t'))
        ++digit;
    quint64 value = 0;
    const auto [end, error] = std::from_chars(text.data() + digit, text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() + digit || end == text.data() + text.size() ||
        *end != '\n')
        return std::nullopt;
    return value;
}

} // namespace

std::optional<quint64> mountId(int fd, MountIdWay way) {
    switch (way) {
    case MountIdWay::statx:
        return mountFromStatx(fd);
    case MountIdWay::fileHandle:
        return mountFromFileHandle(fd);
    case MountIdWay::descriptorInfo:
        return mountFromDescriptorInfo(fd);
    case MountIdWay::any:
        break;
    }
    if (const std::optional<quint64> mount = mountFromStatx(fd))
        return mount;
    if (const std::optional<quint64> mount = mountFromFileHandle(fd))
        return mount;
    return mountFromDescriptorInfo(fd);
}

namespace {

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
                           info.st_ino != expected.st_ino || mountId(handle.get()) != mount))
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

PathState inspect(const QString& path) {
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        return {PathKind::other, 0, systemReason(errno)};
    }
    return {S_ISDIR(info.st_mode) ? PathKind::folder : PathKind::other, quint64(info.st_ino), {}};
}

QString asideName(const QString& folder) {
    return QFileInfo(folder).path() + u'/' + asidePrefix +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

MoveResult moveAside(const QString& folder, const QString& asidePath, std::optional<quint64> expectedInode) {
    const PathState state = inspect(folder);
    if (!state.failure.isEmpty())
        return {std::nullopt, state.failure};
    if (state.kind != PathKind::folder)
        return {std::nullopt, systemReason(state.kind == PathKind::missing ? ENOENT : ENOTDIR)};
    // Another folder in its place since it was looked at and noted.
    if (expectedInode && state.inode != *expectedInode)
        return {std::nullopt, systemReason(ESTALE)};
    const QString aside = asidePath.isEmpty() ? asideName(folder) : asidePath;
    if (renameWithoutReplacing(QFile::encodeName(folder), QFile::encodeName(aside)) != 0)
        return {std::nullopt, systemReason(errno)};
    return {MovedFolder{aside, state.inode}, {}};
}

std::optional<QString> moveBack(const QString& moved, const QString& original) {
    if (renameWithoutReplacing(QFile::encodeName(moved), QFile::encodeName(original)) != 0)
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
    const std::optional<quint64> mount = mountId(parent.get());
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
