// Preloaded (LD_PRELOAD) into a clearing child: the file systems Tallix must work on as it does on
// any. With NO_UNNAMED_FILES set, a file of no name (O_TMPFILE) is refused with EOPNOTSUPP, as NFS,
// most FUSE file systems and older overlayfs refuse it; with NO_HARD_LINKS, a hard link is refused
// with EPERM, as FAT and many FUSE file systems refuse it. The gits it starts carry it too.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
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

} // extern "C"
