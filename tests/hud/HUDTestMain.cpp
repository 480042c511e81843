// The window tests' own main: it starts their display before the application
// connects to it. (It takes the place of the shared test main, which the linker
// then leaves out of the test library.)
#include "core/system/NetworkThreads.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <gtest/gtest.h>

#include "TestDisplay.h"
#include "support/TestRunEnd.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    using tallix::test::TestDisplay;
    std::unique_ptr<TestDisplay> display;
    const TestDisplay::WindowManager windowManager = TestDisplay::requested();
    // Asking for a window manager asks for X11 too.
    if (windowManager != TestDisplay::WindowManager::none)
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) == "xcb") {
        display = std::make_unique<TestDisplay>(windowManager);
        if (!display->isRunning()) {
            std::fprintf(stderr, "No display for the window tests: %s\n", display->error().c_str());
            return 1;
        }
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
        // A running app deletes these on its next turn; a test may end before one comes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tallix::NetworkThreads::waitUntilGone();
    }
    return tallix::test::endTestRun(result);
}
