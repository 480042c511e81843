// Bounded jobs driven by the test: each job waits until the test lets it finish, so the
// order of finishing, starting and receiving is the test's to choose.
#include "core/branches/ForEachBounded.h"

#include <QHash>
#include <QList>

#include <gtest/gtest.h>

#include <algorithm>
#include <coroutine>

namespace tallix {
namespace {

struct Jobs {
    QHash<int, std::coroutine_handle<>> waiting;
    QList<int> started;
    QList<int> received;
    int running = 0;
    int mostRunning = 0;
    bool receiverWaits = false;
    std::coroutine_handle<> receiver;

    struct Gate {
        Jobs* jobs;
        int element;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { jobs->waiting.insert(element, h); }
        void await_resume() const noexcept {}
    };
    struct ReceiverGate {
        Jobs* jobs;
        bool await_ready() const noexcept { return !jobs->receiverWaits; }
        void await_suspend(std::coroutine_handle<> h) { jobs->receiver = h; }
        void await_resume() const noexcept {}
    };

    std::function<QCoro::Task<int>(int)> work() {
        return [this](int element) -> QCoro::Task<int> {
            started.append(element);
            mostRunning = std::max(mostRunning, ++running);
            co_await Gate{this, element};
            --running;
            co_return element * 10;
        };
    }
    std::function<QCoro::Task<void>(int)> receive() {
        return [this](int result) -> QCoro::Task<void> {
            co_await ReceiverGate{this};
            received.append(result);
        };
    }
    void finish(int element) {
        ASSERT_TRUE(waiting.contains(element)) << "job " << element << " is not running";
        waiting.take(element).resume();
    }
    void finishReceiving() {
        ASSERT_TRUE(receiver);
        std::exchange(receiver, nullptr).resume();
    }
};

TEST(ForEachBoundedTest, AnEmptyListRunsNothing) {
    Jobs jobs;
    QCoro::Task<void> task = forEachBounded<int, int>({}, jobs.work(), jobs.receive(), CancelToken());
    EXPECT_TRUE(task.isReady());
    EXPECT_TRUE(jobs.started.isEmpty());
    EXPECT_TRUE(jobs.received.isEmpty());
}

TEST(ForEachBoundedTest, OneElementRunsOneJob) {
    Jobs jobs;
    QCoro::Task<void> task = forEachBounded<int, int>({7}, jobs.work(), jobs.receive(), CancelToken());
    EXPECT_EQ(jobs.started, QList<int>{7});
    jobs.finish(7);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(jobs.received, QList<int>{70});
}

TEST(ForEachBoundedTest, ResultsArriveInFinishingOrderAndNeverThreeRunAtOnce) {
    Jobs jobs;
    QCoro::Task<void> task =
        forEachBounded<int, int>({1, 2, 3, 4, 5}, jobs.work(), jobs.receive(), CancelToken());
    EXPECT_EQ(jobs.started, (QList<int>{1, 2}));
    // The second finishes first: its result comes first and the third starts next.
    jobs.finish(2);
    EXPECT_EQ(jobs.received, QList<int>{20});
    EXPECT_EQ(jobs.started, (QList<int>{1, 2, 3}));
    jobs.finish(3);
    jobs.finish(1);
    EXPECT_EQ(jobs.started, (QList<int>{1, 2, 3, 4, 5}));
    jobs.finish(5);
    EXPECT_FALSE(task.isReady());
    jobs.finish(4);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(jobs.received, (QList<int>{20, 30, 10, 50, 40}));
    EXPECT_EQ(jobs.mostRunning, 2);
}

TEST(ForEachBoundedTest, ASlotIsRefilledOnlyOnceTheReceiverReturns) {
    Jobs jobs;
    jobs.receiverWaits = true;
    QCoro::Task<void> task = forEachBounded<int, int>({1, 2, 3}, jobs.work(), jobs.receive(), CancelToken());
    jobs.finish(1);
    // The receiver is still at work: only the second job runs.
    EXPECT_EQ(jobs.started, (QList<int>{1, 2}));
    EXPECT_EQ(jobs.running, 1);
    // A job finishing meanwhile waits for its turn.
    jobs.finish(2);
    EXPECT_TRUE(jobs.received.isEmpty());
    jobs.finishReceiving();
    EXPECT_EQ(jobs.received, QList<int>{10});
    EXPECT_EQ(jobs.started, (QList<int>{1, 2, 3}));
    jobs.finishReceiving();
    EXPECT_EQ(jobs.received, (QList<int>{10, 20}));
    jobs.finish(3);
    jobs.finishReceiving();
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(jobs.received, (QList<int>{10, 20, 30}));
    EXPECT_EQ(jobs.mostRunning, 2);
}

TEST(ForEachBoundedTest, ACancelStopsNewJobsButRunningOnesAreReceived) {
    Jobs jobs;
    CancelToken token;
    QCoro::Task<void> task = forEachBounded<int, int>({1, 2, 3, 4, 5}, jobs.work(), jobs.receive(), token);
    jobs.finish(1);
    EXPECT_EQ(jobs.started, (QList<int>{1, 2, 3}));
    token.cancel();
    jobs.finish(3);
    jobs.finish(2);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(jobs.received, (QList<int>{10, 30, 20}));
    EXPECT_EQ(jobs.started, (QList<int>{1, 2, 3}));
}

TEST(ForEachBoundedTest, ACancelledCallerStillRunsTheFirstTwoJobs) {
    Jobs jobs;
    CancelToken token;
    token.cancel();
    QCoro::Task<void> task = forEachBounded<int, int>({1, 2, 3}, jobs.work(), jobs.receive(), token);
    EXPECT_EQ(jobs.started, (QList<int>{1, 2}));
    jobs.finish(2);
    jobs.finish(1);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(jobs.received, (QList<int>{20, 10}));
}

TEST(ForEachBoundedTest, JobsFinishingAtOnceAreReceivedOneByOne) {
    QList<int> received;
    QCoro::Task<void> task = forEachBounded<int, int>(
        {1, 2, 3, 4}, [](int e) -> QCoro::Task<int> { co_return e; },
        [&](int r) -> QCoro::Task<void> {
            received.append(r);
            co_return;
        },
        CancelToken(), 2);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(received, (QList<int>{1, 2, 3, 4}));
}

} // namespace
} // namespace tallix
