// A FUSE file system (the FUSE 2 API) showing a folder as it is, as network mounts and most FUSE
// file systems do: attributes cached for the kernel's default time, renames that must replace
// nothing refused (FUSE 2 answers such a rename EINVAL), no file of no name; and, with -o nolinks,
// no hard link (EPERM), as sshfs without its extension, FAT behind a FUSE driver and many others.
// Called as bindfs is: passthrough_fs [-f] [-o options] <folder> <mount point>.
#define FUSE_USE_VERSION 26

#include <fuse.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

struct Options {
    int noLinks = 0;
};

Options options;
std::string shown;

std::string real(const char* path) {
    return shown + path;
}

int result(int value) {
    return value < 0 ? -errno : 0;
}

int shownGetattr(const char* path, struct stat* info) {
    return result(::lstat(real(path).c_str(), info));
}

int shownFgetattr(const char*, struct stat* info, struct fuse_file_info* file) {
    return result(::fstat(int(file->fh), info));
}

int shownAccess(const char* path, int mask) {
    return result(::access(real(path).c_str(), mask));
}

int shownReadlink(const char* path, char* buffer, size_t size) {
    const ssize_t length = ::readlink(real(path).c_str(), buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = '\0';
    return 0;
}

int shownReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*) {
    DIR* folder = ::opendir(real(path).c_str());
    if (!folder)
        return -errno;
    while (const struct dirent* entry = ::readdir(folder)) {
        struct stat info{};
        info.st_ino = entry->d_ino;
        info.st_mode = mode_t(entry->d_type) << 12;
        if (fill(buffer, entry->d_name, &info, 0) != 0)
            break;
    }
    ::closedir(folder);
    return 0;
}

int shownMknod(const char* path, mode_t mode, dev_t device) {
    if (S_ISFIFO(mode))
        return result(::mkfifo(real(path).c_str(), mode));
    return result(::mknod(real(path).c_str(), mode, device));
}

int shownMkdir(const char* path, mode_t mode) {
    return result(::mkdir(real(path).c_str(), mode));
}

int shownUnlink(const char* path) {
    return result(::unlink(real(path).c_str()));
}

int shownRmdir(const char* path) {
    return result(::rmdir(real(path).c_str()));
}

int shownSymlink(const char* target, const char* path) {
    return result(::symlink(target, real(path).c_str()));
}

int shownRename(const char* from, const char* to) {
    return result(::rename(real(from).c_str(), real(to).c_str()));
}

int shownLink(const char* from, const char* to) {
    if (options.noLinks)
        return -EPERM;
    return result(::link(real(from).c_str(), real(to).c_str()));
}

int shownChmod(const char* path, mode_t mode) {
    return result(::chmod(real(path).c_str(), mode));
}

int shownChown(const char* path, uid_t user, gid_t group) {
    return result(::lchown(real(path).c_str(), user, group));
}

int shownTruncate(const char* path, off_t size) {
    return result(::truncate(real(path).c_str(), size));
}

int shownFtruncate(const char*, off_t size, struct fuse_file_info* file) {
    return result(::ftruncate(int(file->fh), size));
}

int shownUtimens(const char* path, const struct timespec times[2]) {
    return result(::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int shownOpen(const char* path, struct fuse_file_info* file) {
    const int fd = ::open(real(path).c_str(), file->flags);
    if (fd < 0)
        return -errno;
    file->fh = uint64_t(fd);
    return 0;
}

int shownCreate(const char* path, mode_t mode, struct fuse_file_info* file) {
    const int fd = ::open(real(path).c_str(), file->flags | O_CREAT, mode);
    if (fd < 0)
        return -errno;
    file->fh = uint64_t(fd);
    return 0;
}

int shownRead(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* file) {
    const ssize_t n = ::pread(int(file->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int shownWrite(const char*, const char* buffer, size_t size, off_t offset, struct fuse_file_info* file) {
    const ssize_t n = ::pwrite(int(file->fh), buffer, size, offset);
    return n < 0 ? -errno : int(n);
}

int shownStatfs(const char* path, struct statvfs* info) {
    return result(::statvfs(real(path).c_str(), info));
}

int shownFlush(const char*, struct fuse_file_info* file) {
    // What a close of the file would report.
    return result(::close(::dup(int(file->fh))));
}

int shownRelease(const char*, struct fuse_file_info* file) {
    ::close(int(file->fh));
    return 0;
}

int shownFsync(const char*, int dataOnly, struct fuse_file_info* file) {
    return result(dataOnly ? ::fdatasync(int(file->fh)) : ::fsync(int(file->fh)));
}

int takeArgument(void*, const char* argument, int key, struct fuse_args*) {
    // The first plain argument is the folder shown; the mount point and options go to FUSE.
    if (key == FUSE_OPT_KEY_NONOPT && shown.empty()) {
        char* absolute = ::realpath(argument, nullptr);
        if (!absolute) {
            std::perror(argument);
            return -1;
        }
        shown = absolute;
        std::free(absolute);
        return 0;
    }
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    struct fuse_args arguments = FUSE_ARGS_INIT(argc, argv);
    const struct fuse_opt known[] = {{"nolinks", offsetof(Options, noLinks), 1}, FUSE_OPT_END};
    if (fuse_opt_parse(&arguments, &options, known, takeArgument) != 0 || shown.empty()) {
        std::fprintf(stderr, "usage: %s [-f] [-o options] <folder> <mount point>\n", argv[0]);
        return 2;
    }
    // Inode numbers as the folder has them; a file removed while open gone at once, as elsewhere.
    fuse_opt_add_arg(&arguments, "-ouse_ino,hard_remove");
    struct fuse_operations operations{};
    operations.getattr = shownGetattr;
    operations.fgetattr = shownFgetattr;
    operations.access = shownAccess;
    operations.readlink = shownReadlink;
    operations.readdir = shownReaddir;
    operations.mknod = shownMknod;
    operations.mkdir = shownMkdir;
    operations.unlink = shownUnlink;
    operations.rmdir = shownRmdir;
    operations.symlink = shownSymlink;
    operations.rename = shownRename;
    operations.link = shownLink;
    operations.chmod = shownChmod;
    operations.chown = shownChown;
    operations.truncate = shownTruncate;
    operations.ftruncate = shownFtruncate;
    operations.utimens = shownUtimens;
    operations.open = shownOpen;
    operations.create = shownCreate;
    operations.read = shownRead;
    operations.write = shownWrite;
    operations.statfs = shownStatfs;
    operations.flush = shownFlush;
    operations.release = shownRelease;
    operations.fsync = shownFsync;
    const int ended = fuse_main(arguments.argc, arguments.argv, &operations, nullptr);
    fuse_opt_free_args(&arguments);
    return ended;
}
