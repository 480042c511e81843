// The live attention source on a real X display under a window manager: the program of
// the window the window manager activates, and of the active window at a press.
#include "platform/X11FrontmostApplicationSource.h"
#include "TestDisplay.h"
#include "support/HangGuard.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace tallix {
namespace {

// A real left click, as the X server sees one from a device: XTest through Xlib, loaded
// at run time (the XTest headers are not installed, the libraries are).
bool click() {
    void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
    void* xtest = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_NODELETE);
    if (!xlib || !xtest)
        return false;
    using Open = void* (*)(const char*);
    using Close = int (*)(void*);
    using Flush = int (*)(void*);
    using FakeButton = int (*)(void*, unsigned int, int, unsigned long);
    const auto open = reinterpret_cast<Open>(::dlsym(xlib, "XOpenDisplay"));
    const auto close = reinterpret_cast<Close>(::dlsym(xlib, "XCloseDisplay"));
    const auto flush = reinterpret_cast<Flush>(::dlsym(xlib, "XFlush"));
    const auto fakeButton = reinterpret_cast<FakeButton>(::dlsym(xtest, "XTestFakeButtonEvent"));
    if (!open || !close || !flush || !fakeButton)
        return false;
    void* display = open(nullptr);
    if (!display)
        return false;
    fakeButton(display, 1, 1, 0);
    fakeButton(display, 1, 0, 0);
    flush(display);
    close(display);
    return true;
}

TEST(X11FrontmostApplicationSourceTest, ReportsTheProgramOfTheActivatedWindowAndOfPresses) {
    if (test::TestDisplay::current() == test::TestDisplay::WindowManager::none)
        GTEST_SKIP() << "Only a window manager sets the active window.";
    X11FrontmostApplicationSource source;
    source.isOwnWindowAt = [](QPoint) { return false; };
    QStringList seen;
    QObject::connect(&source, &FrontmostApplicationSource::seen, &source,
                     [&](const QString& executable) { seen << executable; });
    ASSERT_TRUE(source.start());
    ASSERT_TRUE(source.watchesPresses());

    QProcess window;
    window.start(QStringLiteral(TALLIX_ATTENTION_WINDOW), {});
    ASSERT_TRUE(window.waitForStarted(tallix::test::hangGuardMs));
    const QString program = QFileInfo(QStringLiteral(TALLIX_ATTENTION_WINDOW)).canonicalFilePath();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.contains(program); }, tallix::test::hangGuardMs))
        << seen.join(", ").toStdString();

    const qsizetype before = seen.size();
    ASSERT_TRUE(click());
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() > before; }, tallix::test::hangGuardMs));
    EXPECT_EQ(seen.last(), program);

    // A press on one of our own windows counts for nothing.
    source.isOwnWindowAt = [](QPoint) { return true; };
    const qsizetype owned = seen.size();
    ASSERT_TRUE(click());
    QTest::qWait(300);
    EXPECT_EQ(seen.size(), owned);

    source.stop();
    window.closeWriteChannel();
    EXPECT_TRUE(window.waitForFinished(tallix::test::hangGuardMs));
}

} // namespace
} // namespace tallix
