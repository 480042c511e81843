#pragma once
// A display of the window test program's own: an Xvfb server, managed by a real
// window manager (metacity) when TALLIX_TEST_WINDOW_MANAGER=metacity. Window tests
// move the pointer and stack windows, so they neither share a display with other
// test programs nor run on the developer's desktop; and a bare display does none of
// the moving, clamping and restacking a desktop's window manager does.
#include <string>
#include <sys/types.h>

namespace tallix::test {

class TestDisplay {
  public:
    enum class WindowManager { none, metacity };

    static WindowManager requested();
    // The window manager of the display the tests run on.
    static WindowManager current() { return s_current; }

    // Starts the server (and window manager) and points DISPLAY at it.
    explicit TestDisplay(WindowManager windowManager);
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    bool isRunning() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

  private:
    bool startServer();
    bool startWindowManager();

    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    std::string m_display;
    std::string m_error;
    static inline WindowManager s_current = WindowManager::none;
};

} // namespace tallix::test
