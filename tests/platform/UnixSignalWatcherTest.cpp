#include <gtest/gtest.h>

#include <csignal>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/UnixSignalWatcher.h"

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
    while (received.size() < raised.size() && waited.elapsed() < 20000)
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

} // namespace
} // namespace tallix
