#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/UnixSignalWatcher.h"
#include "support/HangGuard.h"

namespace tallix {
namespace {

QList<int> receivedAfterRaising(UnixSignalWatcher& watcher, QList<int> raised) {
    QList<int> received;
    QObject::connect(&watcher, &UnixSignalWatcher::received, &watcher,
                     [&](int number) { received.append(number); });
    for (int number : raised)
        ::raise(number);
    QElapsedTimer waited;
    waited.start();
    while (received.size() < raised.size() && waited.elapsed() < test::hangGuardMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return received;
}

TEST(UnixSignalWatcherTest, DeliversTermAndIntOnTheEventLoopAndRestoresHandlers) {
    {
        UnixSignalWatcher watcher({SIGTERM, SIGINT});
        ASSERT_TRUE(watcher.isValid());
        EXPECT_EQ(receivedAfterRaising(watcher, {SIGTERM, SIGINT}), (QList<int>{SIGTERM, SIGINT}));

        UnixSignalWatcher second({SIGTERM});
        EXPECT_FALSE(second.isValid()); // one owner of the handlers at a time
    }
    struct sigaction current{};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);

    UnixSignalWatcher again({SIGTERM});
    EXPECT_TRUE(again.isValid());
    EXPECT_EQ(receivedAfterRaising(again, {SIGTERM}), (QList<int>{SIGTERM}));
}

// A signal reaches the arrival function on the watcher's own thread while the main thread does
// not turn its event loop (it waits here), and the event loop after.
TEST(UnixSignalWatcherTest, HandsASignalToItsArrivalWhileTheMainThreadIsBusy) {
    std::promise<int> arrived;
    std::atomic<bool> once{false};
    std::thread::id arrivedOn;
    UnixSignalWatcher watcher({SIGTERM}, [&](int number) {
        if (once.exchange(true))
            return;
        arrivedOn = std::this_thread::get_id();
        arrived.set_value(number);
    });
    ASSERT_TRUE(watcher.isValid());
    std::future<int> arrival = arrived.get_future();
    QList<int> received;
    QObject::connect(&watcher, &UnixSignalWatcher::received, &watcher,
                     [&](int number) { received.append(number); });
    ::raise(SIGTERM);
    ASSERT_EQ(arrival.wait_for(std::chrono::milliseconds(test::hangGuardMs)), std::future_status::ready);
    EXPECT_EQ(arrival.get(), SIGTERM);
    EXPECT_NE(arrivedOn, std::this_thread::get_id());
    EXPECT_TRUE(received.isEmpty());
    QElapsedTimer waited;
    waited.start();
    while (received.isEmpty() && waited.elapsed() < test::hangGuardMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(received, QList<int>{SIGTERM});
}

} // namespace
} // namespace tallix
