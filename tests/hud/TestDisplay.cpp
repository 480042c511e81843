#include "TestDisplay.h"

#include "support/HangGuard.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace tallix::test {

namespace {

using namespace std::chrono_literals;
constexpr auto startTimeout = std::chrono::milliseconds(hangGuardMs);

// Starts a child that dies with the test program, even when it crashes. keepFd stays
// open in the child; every other descriptor of ours is closed on exec. settings ("NAME=value")
// go before this program's environment, so they win.
pid_t spawn(const std::vector<std::string>& arguments, int keepFd = -1, bool quiet = false,
            const std::vector<std::string>& settings = {}) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (const std::string& setting : settings)
        environment.push_back(const_cast<char*>(setting.c_str()));
    for (char** inherited = environ; *inherited; ++inherited)
        environment.push_back(*inherited);
    environment.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    if (keepFd >= 0)
        fcntl(keepFd, F_SETFD, 0);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
        dup2(null, STDOUT_FILENO);
    if (null >= 0 && quiet)
        dup2(null, STDERR_FILENO);
    execvpe(argv[0], argv.data(), environment.data());
    _exit(127);
}

void stop(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid = -1;
}

bool exited(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) == pid;
}

xcb_window_t selectionOwner(xcb_connection_t* c, const char* name) {
    auto* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    if (!atom)
        return XCB_WINDOW_NONE;
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    const xcb_window_t result = owner ? owner->owner : XCB_WINDOW_NONE;
    free(atom);
    free(owner);
    return result;
}

} // namespace

TestDisplay::WindowManager TestDisplay::requested() {
    const char* name = getenv("TALLIX_TEST_WINDOW_MANAGER");
    return name && std::string(name) == "metacity" ? WindowManager::metacity : WindowManager::none;
}

TestDisplay::TestDisplay(WindowManager windowManager) {
    if (!startServer())
        return;
    setenv("DISPLAY", m_display.c_str(), 1);
    if (windowManager == WindowManager::metacity && !startWindowManager())
        return;
    s_current = windowManager;
}

TestDisplay::~TestDisplay() {
    stop(m_windowManager);
    stop(m_server);
}

bool TestDisplay::startServer() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = "pipe failed";
        return false;
    }
    // Xvfb picks a free display number itself and writes it once it accepts clients. It says
    // "server already running" of each number it passes over, which is no failure.
    m_server = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                      "-nolisten", "tcp", "-noreset"},
                     fds[1], true);
    close(fds[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    while (number.empty() || number.back() != '\n') {
        pollfd readable{fds[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.empty() || number.back() != '\n') {
        m_error = "Xvfb did not start (the xvfb package provides it)";
        return false;
    }
    number.pop_back();
    m_display = ":" + number;
    return true;
}

bool TestDisplay::startWindowManager() {
    // GTK's accessibility bridge would have the run's session bus start the accessibility bus,
    // which outlives this program on the run's display and reports that display's end.
    m_windowManager = spawn({"metacity", "--sm-disable"}, -1, false, {"NO_AT_BRIDGE=1"});
    xcb_connection_t* c = xcb_connect(m_display.c_str(), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    bool ready = false;
    while (!xcb_connection_has_error(c) && std::chrono::steady_clock::now() < deadline) {
        if (exited(m_windowManager)) {
            m_windowManager = -1;
            break;
        }
        if (selectionOwner(c, "WM_S0") != XCB_WINDOW_NONE) {
            ready = true;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    xcb_disconnect(c);
    if (!ready)
        m_error = "metacity did not start managing the display (scripts/setup.sh installs it)";
    return ready;
}

} // namespace tallix::test
