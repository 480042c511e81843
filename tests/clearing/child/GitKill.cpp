// Preloaded (LD_PRELOAD) into a real git a stand-in starts for a clearing child: ends that git
// by SIGKILL, and the process GIT_KILL_TOO names first (the child, as Tallix ended at that
// instant ends) and every git between the two (git's add, whose checkout this git is: none
// lives on to see it end), at the first file it opens whose path (from its working folder, for
// a relative one) ends with GIT_KILL_AT: before the open when GIT_KILL_WHEN is "before" (git has
// written every file before it, none of it), right after it when "after" (a lock git takes is
// there, empty, or a lock linked in holding what it holds), or, when "removed", right after git
// removes that file (no open ends it). The gits it starts carry it too.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool matches(const char* path) {
    const char* suffix = std::getenv("GIT_KILL_AT");
    if (!path || !suffix || !*suffix)
        return false;
    std::string full = path;
    if (path[0] != '/') {
        char folder[4096];
        if (!::getcwd(folder, sizeof folder))
            return false;
        full = std::string(folder) + '/' + path;
    }
    const std::size_t wanted = std::strlen(suffix);
    return full.size() >= wanted && full.compare(full.size() - wanted, wanted, suffix) == 0;
}

bool when(const char* moment) {
    const char* set = std::getenv("GIT_KILL_WHEN");
    return set && std::strcmp(set, moment) == 0;
}

pid_t parentOf(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* stat = std::fopen(path, "re");
    if (!stat)
        return 0;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // After the name, which may hold anything but ends at the last ')': the state, then the parent.
    const char* named = read ? std::strrchr(line, ')') : nullptr;
    int parent = 0;
    return named && std::sscanf(named + 1, " %*c %d", &parent) == 1 ? pid_t(parent) : 0;
}

[[noreturn]] void end() {
    if (const char* named = std::getenv("GIT_KILL_TOO")) {
        const pid_t too = pid_t(std::atol(named));
        // The gits between, found before any of them ends.
        pid_t between[16];
        int count = 0;
        pid_t pid = ::getppid();
        while (pid > 1 && pid != too && count < 16) {
            between[count++] = pid;
            pid = parentOf(pid);
        }
        ::kill(too, SIGKILL);
        if (pid == too)
            for (int i = 0; i < count; ++i)
                ::kill(between[i], SIGKILL);
    }
    ::raise(SIGKILL);
    std::_Exit(137);
}

template <class F> F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

int opened(const char* name, const char* path, int flags, mode_t mode) {
    const auto next = real<int (*)(const char*, int, ...)>(name);
    const bool hit = matches(path);
    if (hit && when("before"))
        end();
    const int fd = next(path, flags, mode);
    if (hit && fd >= 0 && when("after"))
        end();
    return fd;
}

FILE* fileOpened(const char* name, const char* path, const char* how) {
    const auto next = real<FILE* (*)(const char*, const char*)>(name);
    const bool hit = matches(path);
    if (hit && when("before"))
        end();
    FILE* file = next(path, how);
    if (hit && file && when("after"))
        end();
    return file;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return opened("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return opened("open64", path, flags, mode);
}

FILE* fopen(const char* path, const char* how) {
    return fileOpened("fopen", path, how);
}

FILE* fopen64(const char* path, const char* how) {
    return fileOpened("fopen64", path, how);
}

// A file linked in under the name (a lock made holding what it will hold): as an open of it.
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    const auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
    const bool hit = toDir == AT_FDCWD && matches(to);
    if (hit && when("before"))
        end();
    const int linked = next(fromDir, from, toDir, to, flags);
    if (hit && linked == 0 && when("after"))
        end();
    return linked;
}

int unlink(const char* path) {
    const int removed = real<int (*)(const char*)>("unlink")(path);
    if (removed == 0 && when("removed") && matches(path))
        end();
    return removed;
}

} // extern "C"
