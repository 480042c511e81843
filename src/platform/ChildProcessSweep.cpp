#include "platform/ChildProcessSweep.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tallix::ChildProcessSweep {

namespace {

// Neither allocates nor takes a lock: the quit's watchdog calls this while the main thread may
// be stopped anywhere, inside the allocator too.

struct Stat {
    pid_t parent = 0;
    pid_t group = 0;
};

bool decimal(const char*& at, long& value) {
    if (*at < '0' || *at > '9')
        return false;
    value = 0;
    while (*at >= '0' && *at <= '9')
        value = value * 10 + (*at++ - '0');
    return true;
}

// The parent and group fields of /proc/<pid>/stat; they follow the name, which may hold
// spaces and parentheses, so the text is read from its last ")".
bool readStat(const char* pid, Stat& stat) {
    char path[64];
    if (std::snprintf(path, sizeof path, "/proc/%s/stat", pid) >= int(sizeof path))
        return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    ssize_t length;
    do
        length = ::read(fd, text, sizeof text - 1);
    while (length < 0 && errno == EINTR);
    ::close(fd);
    if (length <= 0)
        return false;
    text[length] = '\0';
    const char* close = std::strrchr(text, ')');
    // ") S <parent> <group>"
    if (!close || std::strlen(close) < 4)
        return false;
    const char* at = close + 4;
    long parent = 0;
    long group = 0;
    if (!decimal(at, parent) || *at++ != ' ' || !decimal(at, group))
        return false;
    stat.parent = pid_t(parent);
    stat.group = pid_t(group);
    return true;
}

bool isNumber(const char* name) {
    if (!*name)
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

// As the kernel lays out what getdents64 gives.
struct DirectoryEntry {
    ino64_t inode;
    off64_t next;
    unsigned short length;
    unsigned char type;
    char name[];
};

} // namespace

int killAll() {
    const pid_t self = ::getpid();
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return 0;
    int found = 0;
    alignas(DirectoryEntry) char entries[8192];
    for (;;) {
        const long length = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (long at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(entries + at);
            at += entry->length;
            Stat stat;
            if (!isNumber(entry->name) || !readStat(entry->name, stat) || stat.parent != self)
                continue;
            const pid_t pid = pid_t(std::strtol(entry->name, nullptr, 10));
            ++found;
            // Until the child is reaped its group id cannot belong to anyone else.
            if (stat.group == pid)
                ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
    }
    ::close(proc);
    return found;
}

} // namespace tallix::ChildProcessSweep
