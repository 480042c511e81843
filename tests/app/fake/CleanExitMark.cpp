// Preloaded (LD_PRELOAD) into the processes of a quit test: a process that ends through exit(),
// as one whose main returns does, leaves an empty file named after its process id in the folder
// CLEAN_EXIT_MARKS names. One that ends with _exit, as Tallix does when a quit's watchdog
// answers, runs no destructor and leaves none.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((destructor)) void markCleanExit() {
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

} // namespace
