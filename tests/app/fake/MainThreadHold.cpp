// Preloaded (LD_PRELOAD) into tallix by a quit test: SIGUSR2 sent to the main thread holds that
// thread in the handler for good, as a layout or a step that never returns would, so its event
// loop never runs again. It first creates the file HOLD_MARK names, which tells the test it holds.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

char markPath[4096];

extern "C" void holdForGood(int) {
    const int fd = ::open(markPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    for (;;)
        ::pause();
}

__attribute__((constructor)) void installHold() {
    const char* mark = std::getenv("HOLD_MARK");
    if (!mark || std::strlen(mark) >= sizeof markPath)
        return;
    std::strcpy(markPath, mark);
    struct sigaction action{};
    action.sa_handler = holdForGood;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR2, &action, nullptr);
}

} // namespace
