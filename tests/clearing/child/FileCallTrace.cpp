// Preloaded (LD_PRELOAD) into a clearing child: writes, in the order they are made, the calls
// that decide what a power cut leaves on disk, one line each to the file FILE_CALL_TRACE
// names: "sync\t<path>" for an fsync or fdatasync, "name\t<from>\t<to>" for a rename or a
// link (from is empty for a descriptor's file), "refused\t<from>\t<to>" for one that failed (a
// file system without hard links). The child's own children (git) are not traced.
// FILE_CALL_END ("<before|after>\t<KILL|TERM|STOP>\t<to>\t<n>") ends the child at the n-th rename
// or link onto that path, made or refused (each UUID in it written "*", as names made afresh at
// each run hold one):
// SIGKILL before or after the call, or a SIGTERM to it, which quits it as the app quits while the
// call goes on; or SIGSTOP, which holds it there for the test to end.
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

int traceFd = -1;

// Plain data, set by the constructor below: no initializer of its own may run after it.
struct End {
    bool set;
    bool before;
    int signal;
    char to[4096];
    long at;
};
End end;
std::atomic<long> namings{0};

__attribute__((constructor)) void openTrace() {
    if (const char* file = std::getenv("FILE_CALL_TRACE"))
        traceFd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (const char* wanted = std::getenv("FILE_CALL_END")) {
        const std::string spec = wanted;
        const std::size_t first = spec.find('\t'), second = spec.find('\t', first + 1),
                          third = spec.rfind('\t');
        const std::size_t length = third - second - 1;
        if (first != std::string::npos && second != std::string::npos && third > second &&
            length < sizeof end.to) {
            end.set = true;
            end.before = spec.compare(0, first, "before") == 0;
            const std::string signal = spec.substr(first + 1, second - first - 1);
            end.signal = signal == "TERM" ? SIGTERM : signal == "STOP" ? SIGSTOP : SIGKILL;
            spec.copy(end.to, length, second + 1);
            end.to[length] = '\0';
            end.at = std::atol(spec.c_str() + third + 1);
        }
    }
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("FILE_CALL_END");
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

bool isUuid(const std::string& text, std::size_t at) {
    if (at + 36 > text.size())
        return false;
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = text[at + i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

std::string withoutUuids(const std::string& path) {
    std::string written;
    for (std::size_t at = 0; at < path.size();) {
        if (isUuid(path, at)) {
            written += '*';
            at += 36;
        } else {
            written += path[at++];
        }
    }
    return written;
}

// Whether this naming onto to is the one to end at.
bool endsHere(const std::string& to) {
    return end.set && withoutUuids(to) == end.to && namings.fetch_add(1) + 1 == end.at;
}

void endNow() {
    if (end.signal == SIGKILL || end.signal == SIGSTOP)
        ::raise(end.signal);
    else
        ::kill(::getpid(), SIGTERM);
}

// A naming onto to, made by call, ended at as FILE_CALL_END asks.
template <class Call> int named(const std::string& from, const std::string& to, Call call) {
    const bool here = endsHere(to);
    if (here && end.before)
        endNow();
    const int result = call();
    trace((result == 0 ? "name\t" : "refused\t") + from + '\t' + to);
    if (here && !end.before)
        endNow();
    return result;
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
    return named(from, to, [&] { return next(from, to); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    return named(pathAt(fromDir, from), pathAt(toDir, to), [&] { return next(fromDir, from, toDir, to); });
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return named(pathAt(fromDir, from), pathAt(toDir, to),
                 [&] { return next(fromDir, from, toDir, to, flags); });
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return named((flags & AT_EMPTY_PATH) ? "" : pathAt(fromDir, from), pathAt(toDir, to),
                 [&] { return next(fromDir, from, toDir, to, flags); });
}

} // extern "C"
