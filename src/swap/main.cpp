// tallix-swap NEW INSTALLED: syncs every file and folder of NEW to the disk, then exchanges
// NEW and INSTALLED in one step (INSTALLED missing: NEW moves there, replacing nothing, on any
// file system), then syncs the folders holding them. A stop at any instant, a power cut
// included, leaves a whole build at INSTALLED: the old one, or the new one with every file
// written.
// Exit status: 0 swapped (INSTALLED is the new build, NEW the old one, or gone when there was
// none); 3 INSTALLED exists and the file system cannot exchange two folders in one step; 1 any
// other failure; 2 wrong arguments. Nothing has changed unless the status is 0. The reason
// goes to standard error, one line.
#include "core/update/FolderExchange.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string syncFailure;

int fsyncPath(const char* path, int flags) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
    if (fd < 0)
        return errno;
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    ::close(fd);
    return error;
}

int syncEntry(const char* path, const struct stat* info, int kind, struct FTW*) {
    int error = 0;
    if (kind == FTW_F && S_ISREG(info->st_mode))
        error = fsyncPath(path, 0);
    else if (kind == FTW_DP)
        error = fsyncPath(path, O_DIRECTORY);
    else if (kind == FTW_DNR || kind == FTW_NS)
        error = EACCES;
    // A link is written with its folder; nothing else belongs in a bundle.
    if (error != 0) {
        syncFailure = std::string(path) + ": " + std::strerror(error);
        return 1;
    }
    return 0;
}

// The folder holding path (path has no trailing slash).
std::string holder(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Moves from to a path where nothing is, never over something that appears there meanwhile
// where the file system can say so (RENAME_NOREPLACE). One that cannot exchange folders (FUSE,
// NFS) may refuse that flag too; then the path is checked and a plain rename follows, which in
// the moment between could only replace an empty folder made there (a file, or a folder
// holding anything, fails it). 0, or the system's error number.
int moveToFreePath(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    const int refused = errno;
    if (refused != EINVAL && refused != ENOSYS && refused != EOPNOTSUPP)
        return refused;
    struct stat info{};
    if (::lstat(to, &info) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::rename(from, to) == 0 ? 0 : errno;
}

int fail(int status, const std::string& what) {
    std::fprintf(stderr, "tallix-swap: %s\n", what.c_str());
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || argv[1][0] == '\0' || argv[2][0] == '\0')
        return fail(2, "usage: tallix-swap NEW INSTALLED");
    std::string incoming = argv[1], installed = argv[2];
    while (incoming.size() > 1 && incoming.back() == '/')
        incoming.pop_back();
    while (installed.size() > 1 && installed.back() == '/')
        installed.pop_back();

    struct stat info{};
    if (::lstat(incoming.c_str(), &info) != 0)
        return fail(1, incoming + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return fail(1, incoming + ": not a folder");

    // Depth first, each folder after what it holds; links are not followed, mounts not entered.
    if (const int walked = ::nftw(incoming.c_str(), syncEntry, 32, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
        walked != 0) {
        if (syncFailure.empty())
            syncFailure = incoming + ": " + std::strerror(walked < 0 ? errno : EIO);
        return fail(1, "cannot write " + syncFailure + " to the disk");
    }

    int error = tallix::FolderExchange::exchange(incoming.c_str(), installed.c_str());
    // Nothing to exchange with: a file system that cannot exchange may say so before it looks
    // for either name, and a first install needs no exchange.
    if (error != 0 && ::lstat(installed.c_str(), &info) != 0 && errno == ENOENT) {
        if (const int moved = moveToFreePath(incoming.c_str(), installed.c_str()); moved != 0)
            return fail(1, "cannot move " + incoming + " to " + installed + ": " + std::strerror(moved));
        error = 0;
    }
    if (error != 0) {
        const std::string what =
            "cannot swap " + incoming + " and " + installed + ": " + std::strerror(error);
        return fail(tallix::FolderExchange::isUnsupported(error) ? tallix::FolderExchange::unsupportedStatus
                                                                 : 1,
                    what);
    }

    // The swap is made; a failure to make it lasting changes nothing more that can be undone.
    fsyncPath(holder(installed).c_str(), O_DIRECTORY);
    if (holder(incoming) != holder(installed))
        fsyncPath(holder(incoming).c_str(), O_DIRECTORY);
    return 0;
}
