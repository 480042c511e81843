// Preloaded (LD_PRELOAD) into a clearing child: the file systems Tallix must work on as it does on
// any. With NO_UNNAMED_FILES set, a file of no name (O_TMPFILE) is refused with EOPNOTSUPP, as NFS,
// most FUSE file systems and older overlayfs refuse it; with NO_HARD_LINKS, a hard link is refused
// with EPERM, as FAT and many FUSE file systems refuse it; with NO_RENAME_NOREPLACE, a rename that
// must replace nothing (renameat2's RENAME_NOREPLACE) is refused with EINVAL, as FUSE file systems
// and some network ones refuse it. With TAKEN_AT_RENAME set, the first file renamed by that name is
// first replaced by a new one holding "a live git's lock\n", as a git takes a lock the moment
// the one before went. The gits it starts carry it too.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool refused(const char* what) {
    const char* set = std::getenv(what);
    return set && *set;
}

template <class F> F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool unnamed(int flags) {
    return (flags & O_TMPFILE) == O_TMPFILE && refused("NO_UNNAMED_FILES");
}

mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

int refuse(int error) {
    errno = error;
    return -1;
}

bool named(const char* path, const char* name) {
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, name) == 0;
}

// The file at name in folder replaced by another, once.
void takeOnce(int folder, const char* name) {
    static bool taken = false;
    const char* wanted = std::getenv("TAKEN_AT_RENAME");
    if (taken || !wanted || !*wanted || !named(name, wanted))
        return;
    taken = true;
    ::unlinkat(folder, name, 0);
    const int made = real<int (*)(int, const char*, int, ...)>("openat")(
        folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (made < 0)
        return;
    const char bytes[] = "a live git's lock\n";
    if (::write(made, bytes, sizeof bytes - 1) < 0)
        std::perror("TAKEN_AT_RENAME");
    ::close(made);
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return unnamed(flags) ? refuse(EOPNOTSUPP)
                          : real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return unnamed(flags) ? refuse(EOPNOTSUPP)
                          : real<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return unnamed(flags) ? refuse(EOPNOTSUPP)
                          : real<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
}

int link(const char* from, const char* to) {
    return refused("NO_HARD_LINKS") ? refuse(EPERM)
                                    : real<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return refused("NO_HARD_LINKS") ? refuse(EPERM)
                                    : real<int (*)(int, const char*, int, const char*, int)>("linkat")(
                                          fromFolder, from, toFolder, to, flags);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    takeOnce(fromFolder, from);
    return (flags & RENAME_NOREPLACE) && refused("NO_RENAME_NOREPLACE")
               ? refuse(EINVAL)
               : real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
                     fromFolder, from, toFolder, to, flags);
}

} // extern "C"
