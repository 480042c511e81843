// Preloaded (LD_PRELOAD) into a clearing child: writes, in the order they are made, the calls
// that decide what a power cut leaves on disk, one line each to the file FILE_CALL_TRACE
// names: "sync\t<path>" for an fsync or fdatasync, "name\t<from>\t<to>" for a rename or a
// link (from is empty for a descriptor's file). The child's own children (git) are not traced.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

int traceFd = -1;

__attribute__((constructor)) void openTrace() {
    if (const char* file = std::getenv("FILE_CALL_TRACE"))
        traceFd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ::unsetenv("LD_PRELOAD");
}

std::string descriptorPath(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

std::string pathAt(int dirfd, const char* path) {
    if (!path || path[0] == '/' || dirfd == AT_FDCWD)
        return path ? path : "";
    return descriptorPath(dirfd) + '/' + path;
}

void trace(const std::string& line) {
    if (traceFd < 0)
        return;
    const int saved = errno;
    const std::string text = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(traceFd, text.data(), text.size());
    errno = saved;
}

template <class F> F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int fsync(int fd) {
    static const auto next = real<int (*)(int)>("fsync");
    const int result = next(fd);
    trace("sync\t" + descriptorPath(fd));
    return result;
}

int fdatasync(int fd) {
    static const auto next = real<int (*)(int)>("fdatasync");
    const int result = next(fd);
    trace("sync\t" + descriptorPath(fd));
    return result;
}

int rename(const char* from, const char* to) {
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    const int result = next(from, to);
    if (result == 0)
        trace("name\t" + std::string(from) + '\t' + to);
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    const int result = next(fromDir, from, toDir, to);
    if (result == 0)
        trace("name\t" + pathAt(fromDir, from) + '\t' + pathAt(toDir, to));
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    const int result = next(fromDir, from, toDir, to, flags);
    if (result == 0)
        trace("name\t" + pathAt(fromDir, from) + '\t' + pathAt(toDir, to));
    return result;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    const int result = next(fromDir, from, toDir, to, flags);
    if (result == 0)
        trace("name\t" + std::string((flags & AT_EMPTY_PATH) ? "" : pathAt(fromDir, from)) + '\t' +
              pathAt(toDir, to));
    return result;
}

} // extern "C"
