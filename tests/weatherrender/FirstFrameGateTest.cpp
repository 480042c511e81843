// A render service's thread, and so its GL driver load, starts only once the interface has
// shown its first frames, those of the windows the start-up's interface work shows included;
// with no window shown it starts with the event loop. On the X display: the offscreen platform
// exposes every window it shows, so no window there stays shown but unexposed.
#include "scene/FirstFrameGate.h"
#include "scene/RenderQueue.h"
#include "support/AwaitTask.h"
#include "support/ThreadLog.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <mutex>

#include <xcb/xcb.h>

using namespace tallix;
using tallix::test::spinUntil;

namespace {

class FirstFramePaintLog : public QWidget {
  public:
    explicit FirstFramePaintLog(std::shared_ptr<test::ThreadLog> log) : m_log(std::move(log)) {}

  protected:
    void paintEvent(QPaintEvent*) override { m_log->add(QStringLiteral("paint")); }

  private:
    std::shared_ptr<test::ThreadLog> m_log;
};

// The gate's bound for one test, the one it found put back when the test ends. The tests that
// wait for a window's exposure set it far above what the window server may take on a loaded
// machine.
class FirstFrameGateDeadline {
  public:
    explicit FirstFrameGateDeadline(std::chrono::milliseconds wait = std::chrono::hours(1))
        : m_saved(FirstFrameGate::longestWait()) {
        FirstFrameGate::setLongestWait(wait);
    }
    ~FirstFrameGateDeadline() { FirstFrameGate::setLongestWait(m_saved); }
    FirstFrameGateDeadline(const FirstFrameGateDeadline&) = delete;
    FirstFrameGateDeadline& operator=(const FirstFrameGateDeadline&) = delete;

  private:
    std::chrono::milliseconds m_saved;
};

RenderQueue::Setup firstFrameQueueSetup(const std::shared_ptr<test::ThreadLog>& log) {
    RenderQueue::Setup setup;
    setup.name = QStringLiteral("first-frame-test");
    setup.open = [log] { log->add(QStringLiteral("open")); };
    return setup;
}

TEST(FirstFrameGate, ARenderThreadOpensOnlyAfterTheShownWindowHasPainted) {
    const FirstFrameGateDeadline deadline;
    auto log = std::make_shared<test::ThreadLog>();
    FirstFramePaintLog window(log);
    window.resize(120, 80);
    // Made before the window shows, as the application makes the weather thread.
    RenderQueue queue(firstFrameQueueSetup(log));
    queue.start();
    window.show();
    ASSERT_TRUE(spinUntil([&] { return log->read().contains(QStringLiteral("open")); }));
    const QStringList entries = log->read();
    EXPECT_EQ(entries.first(), QStringLiteral("paint")) << entries.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(queue.stop(std::chrono::milliseconds::max()));
}

TEST(FirstFrameGate, BackgroundWorkWaitsForTheWindowsTheInterfaceWorkShows) {
    const FirstFrameGateDeadline deadline;
    auto log = std::make_shared<test::ThreadLog>();
    QWidget rail;
    rail.resize(120, 80);
    QObject context;
    FirstFramePaintLog later(log);
    later.resize(200, 100);
    // Asked for in this order, as the weather thread starts before the delegate launches.
    FirstFrameGate::afterStartup(&context, [log] { log->add(QStringLiteral("background")); });
    FirstFrameGate::afterFirstFrame(&context, [log, &later] {
        log->add(QStringLiteral("interface"));
        later.show();
    });
    rail.show();
    ASSERT_TRUE(spinUntil([&] { return log->read().contains(QStringLiteral("background")); }));
    QStringList entries = log->read();
    entries.removeDuplicates();
    EXPECT_EQ(entries, QStringList({"interface", "paint", "background"}))
        << entries.join(QLatin1Char(' ')).toStdString();
}

TEST(FirstFrameGate, RunsInTheNextTurnWhenAWindowHasBeenExposedOrNoneIsShown) {
    int runs = 0;
    QObject context;
    FirstFrameGate::afterFirstFrame(&context, [&runs] { ++runs; });
    EXPECT_EQ(runs, 0) << "never while the caller is still building";
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "no window is shown";

    QWidget window;
    window.resize(120, 80);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.windowHandle()->isExposed(); }));
    FirstFrameGate::afterFirstFrame(&context, [&runs] { ++runs; });
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2) << "the window has shown its first frame already";

    // A caller that has gone is not called.
    auto gone = std::make_unique<QObject>();
    FirstFrameGate::afterFirstFrame(gone.get(), [&runs] { ++runs; });
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 2);
}

// A window manager unmaps a minimised window: it stays shown, but is no longer exposed. The
// test display has no window manager, so the test unmaps it itself.
void minimiseAsAWindowManagerDoes(QWidget& window) {
    window.show();
    ASSERT_TRUE(spinUntil([&] { return window.windowHandle()->isExposed(); }));
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11) << "needs the X display";
    xcb_unmap_window(x11->connection(), xcb_window_t(window.winId()));
    xcb_flush(x11->connection());
    ASSERT_TRUE(spinUntil([&] { return !window.windowHandle()->isExposed(); }));
    ASSERT_TRUE(window.windowHandle()->isVisible());
}

// Once the deadline has run what waited for a shown window that is not exposed, the gate no longer
// looks at every event of the application.
TEST(FirstFrameGate, StopsFilteringOnceTheDeadlineHasRunWhatWaited) {
    const FirstFrameGateDeadline deadline;
    QWidget window;
    window.resize(120, 80);
    ASSERT_NO_FATAL_FAILURE(minimiseAsAWindowManagerDoes(window));
    bool ran = false;
    QObject context;
    FirstFrameGate::afterStartup(&context, [&ran] { ran = true; });
    ASSERT_TRUE(spinUntil([] { return FirstFrameGate::isFiltering(); }));
    EXPECT_FALSE(ran);

    // Shortened only now, so that it cannot end the wait before the gate watches.
    FirstFrameGate::setLongestWait(std::chrono::milliseconds(1));
    ASSERT_TRUE(spinUntil([&ran] { return ran; }));
    EXPECT_FALSE(window.windowHandle()->isExposed());
    EXPECT_FALSE(FirstFrameGate::isFiltering());
}

} // namespace
