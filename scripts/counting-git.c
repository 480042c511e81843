// A git that notes each run before it becomes the real one: the wall-clock time in nanoseconds and
// its arguments, tab-separated, one line a run, appended with one write. Built by
// scripts/measure-clearing.sh with the log's and the real git's paths given as RUNS_LOG and
// REAL_GIT; put first on the measured program's PATH. A compiled one costs a fraction of what a
// shell script costs per run, and the script measures what it adds.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    static char line[1 << 16];
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    size_t used =
        (size_t)snprintf(line, sizeof line, "%lld", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    for (int i = 1; i < argc && used < sizeof line - 1; ++i) {
        const int n = snprintf(line + used, sizeof line - used, "\t%s", argv[i]);
        used = n < 0 ? sizeof line - 1 : used + (size_t)n;
    }
    if (used > sizeof line - 2)
        used = sizeof line - 2;
    line[used++] = '\n';
    const int log = open(RUNS_LOG, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (log >= 0) {
        if (write(log, line, used) < 0)
            perror("counting git");
        close(log);
    }
    argv[0] = (char*)REAL_GIT;
    execv(REAL_GIT, argv);
    perror(REAL_GIT);
    return 127;
}
