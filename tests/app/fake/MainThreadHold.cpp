// Preloaded (LD_PRELOAD) into tallix by a quit test: SIGUSR2 sent to the main thread holds that
// thread for good where it next waits for events (poll, ppoll), as a layout or a step that never
// returns would keep it from its event loop. Held there it keeps no lock: held in the signal
// handler itself, it could keep one the allocator took, which the quit's watchdog thread then
// waits on for good. It first creates the file HOLD_MARK names, which tells the test it holds.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

char markPath[4096];
volatile sig_atomic_t holdAsked = 0;

extern "C" void askHold(int) {
    holdAsked = 1;
}

void holdIfAsked() {
    if (!holdAsked || ::syscall(SYS_gettid) != ::getpid())
        return;
    const int fd = ::open(markPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    for (;;)
        ::pause();
}

template <typename Function> Function* following(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void installHold() {
    const char* mark = std::getenv("HOLD_MARK");
    if (!mark || std::strlen(mark) >= sizeof markPath)
        return;
    std::strcpy(markPath, mark);
    // Not restarted: a wait under way ends with EINTR and holds.
    struct sigaction action{};
    action.sa_handler = askHold;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR2, &action, nullptr);
}

} // namespace

extern "C" int poll(struct pollfd* descriptors, nfds_t count, int timeout) {
    static auto* const next = following<int(struct pollfd*, nfds_t, int)>("poll");
    holdIfAsked();
    const int result = next(descriptors, count, timeout);
    holdIfAsked();
    return result;
}

extern "C" int ppoll(struct pollfd* descriptors, nfds_t count, const struct timespec* timeout,
                     const sigset_t* mask) {
    static auto* const next =
        following<int(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*)>("ppoll");
    holdIfAsked();
    const int result = next(descriptors, count, timeout, mask);
    holdIfAsked();
    return result;
}
