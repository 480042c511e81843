// Preloaded (LD_PRELOAD) into the processes of a quit test: a process that ends through main's
// end (exit() after main returns, or quick_exit) leaves an empty file named after its process id
// in the folder CLEAN_EXIT_MARKS names. One that ends with _exit, as Tallix does when a quit's
// watchdog answers, runs no handler and leaves none. Where HOLD_AT_EXIT names the process's own
// program (not the children it starts, which inherit the preload), an exit() then waits for good,
// as a teardown that never ends would (what exit runs after main: destructors, the leak check of a
// large heap): a quit that waits on exit's teardown never ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void markCleanExit() {
    const char* folder = std::getenv("CLEAN_EXIT_MARKS");
    if (!folder)
        return;
    char path[4096];
    const int length = std::snprintf(path, sizeof path, "%s/%d", folder, int(::getpid()));
    if (length < 0 || length >= int(sizeof path))
        return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

__attribute__((constructor)) void watchQuickExit() {
    std::at_quick_exit(markCleanExit);
}

bool isHeldAtExit() {
    const char* held = std::getenv("HOLD_AT_EXIT");
    char program[4096];
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (!held || length <= 0)
        return false;
    program[length] = '\0';
    return std::strcmp(program, held) == 0;
}

__attribute__((destructor)) void markExit() {
    markCleanExit();
    if (isHeldAtExit())
        for (;;)
            ::pause();
}

} // namespace
