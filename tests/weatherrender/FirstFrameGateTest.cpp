// A render service's thread, and so its GL driver load, starts only once the interface has
// shown its first frames, those of the windows the start-up's interface work shows included;
// with no window shown it starts with the event loop.
#include "scene/FirstFrameGate.h"
#include "scene/RenderQueue.h"
#include "support/AwaitTask.h"
#include "support/ThreadLog.h"

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <mutex>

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

RenderQueue::Setup firstFrameQueueSetup(const std::shared_ptr<test::ThreadLog>& log) {
    RenderQueue::Setup setup;
    setup.name = QStringLiteral("first-frame-test");
    setup.open = [log] { log->add(QStringLiteral("open")); };
    return setup;
}

TEST(FirstFrameGate, ARenderThreadOpensOnlyAfterTheShownWindowHasPainted) {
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

} // namespace
