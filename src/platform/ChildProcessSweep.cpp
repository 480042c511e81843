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

// SIGKILL to the child pid and to the group it leads. Until the child is reaped its group id
// cannot belong to anyone else.
void killWithGroup(pid_t pid) {
    char name[16];
    Stat stat;
    if (std::snprintf(name, sizeof name, "%d", int(pid)) < int(sizeof name) && readStat(name, stat) &&
        stat.group == pid)
        ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// Calls each(name) for the numeric entries of the folder fd names.
template <class Each> void forEachNumber(int folder, Each each) {
    alignas(DirectoryEntry) char entries[8192];
    for (;;) {
        const long length = ::syscall(SYS_getdents64, folder, entries, sizeof entries);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return;
        for (long at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(entries + at);
            at += entry->length;
            if (isNumber(entry->name))
                each(entry->name);
        }
    }
}

// The children each thread of this process made, from their `children` files: a look at as many
// files as the process has threads, where every process of the machine would be read otherwise
// (thousands on a machine busy building). -1 where the kernel keeps no such file.
int killListed() {
    const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0)
        return -1;
    int found = 0;
    bool listed = false;
    forEachNumber(tasks, [&](const char* thread) {
        char path[64];
        if (std::snprintf(path, sizeof path, "%s/children", thread) >= int(sizeof path))
            return;
        const int fd = ::openat(tasks, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        listed = true;
        // "<pid> <pid> ", read a piece at a time; a number may be cut between two pieces.
        char text[512];
        long pid = 0;
        for (;;) {
            const ssize_t length = ::read(fd, text, sizeof text);
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                break;
            for (ssize_t i = 0; i < length; ++i) {
                if (text[i] >= '0' && text[i] <= '9') {
                    pid = pid * 10 + (text[i] - '0');
                } else if (pid > 0) {
                    killWithGroup(pid_t(pid));
                    ++found;
                    pid = 0;
                }
            }
        }
        if (pid > 0) {
            killWithGroup(pid_t(pid));
            ++found;
        }
        ::close(fd);
    });
    ::close(tasks);
    return listed ? found : -1;
}

} // namespace

int killAll() {
    if (const int found = killListed(); found >= 0)
        return found;
    const pid_t self = ::getpid();
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return 0;
    int found = 0;
    forEachNumber(proc, [&](const char* name) {
        Stat stat;
        if (!readStat(name, stat) || stat.parent != self)
            return;
        const pid_t pid = pid_t(std::strtol(name, nullptr, 10));
        ++found;
        if (stat.group == pid)
            ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    });
    ::close(proc);
    return found;
}

} // namespace tallix::ChildProcessSweep
