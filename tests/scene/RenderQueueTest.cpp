#include "scene/RenderQueue.h"
#include "core/async/VirtualClock.h"
#include "support/AwaitTask.h"
#include "support/ThreadLog.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace tallix;
using tallix::test::spinUntil;

namespace {

// Holds the queue's thread inside a job until the test lets it go.
struct RenderQueueGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    void pass() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    // Turns the event loop meanwhile: the thread starts with it.
    bool waitUntilEntered() {
        return spinUntil([this] {
            std::lock_guard lock(mutex);
            return entered;
        });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

RenderQueue::Setup renderQueueSetup(const std::shared_ptr<test::ThreadLog>& log,
                                    std::shared_ptr<Clock> clock = nullptr,
                                    std::chrono::milliseconds idleRelease = std::chrono::milliseconds(0)) {
    RenderQueue::Setup setup;
    setup.name = QStringLiteral("test-render");
    setup.open = [log] { log->add(QStringLiteral("open")); };
    setup.close = [log] { log->add(QStringLiteral("close")); };
    setup.clock = std::move(clock);
    setup.idleRelease = idleRelease;
    return setup;
}

// Posts a job that answers, and turns the event loop until the answer is in.
bool drain(RenderQueue& queue) {
    auto answered = std::make_shared<bool>(false);
    queue.post([&queue, answered] { queue.answer([answered] { *answered = true; }); });
    return spinUntil([answered] { return *answered; });
}

TEST(RenderQueue, RunsJobsInOrderOnItsThreadAfterOpeningAndAnswersOnTheMainThread) {
    auto log = std::make_shared<test::ThreadLog>();
    RenderQueue queue(renderQueueSetup(log));
    queue.start();
    QThread* answeredOn = nullptr;
    std::atomic<QThread*> ranOn = nullptr;
    for (int i = 0; i < 3; ++i)
        queue.post([log, i] { log->add(QString::number(i)); });
    queue.post([&] {
        ranOn = QThread::currentThread();
        queue.answer([&] { answeredOn = QThread::currentThread(); });
    });
    ASSERT_TRUE(spinUntil([&] { return answeredOn != nullptr; }));
    EXPECT_EQ(ranOn.load(), queue.workerThread());
    EXPECT_EQ(answeredOn, qApp->thread());
    EXPECT_EQ(log->read(), QStringList({"open", "0", "1", "2"}));
    EXPECT_TRUE(queue.stop(std::chrono::milliseconds::max()));
    EXPECT_EQ(log->read().last(), "close");
}

TEST(RenderQueue, ANewerJobOfAKeyTakesThePlaceOfTheQueuedOne) {
    auto log = std::make_shared<test::ThreadLog>();
    RenderQueue queue(renderQueueSetup(log));
    queue.start();
    auto gate = std::make_shared<RenderQueueGate>();
    queue.post([gate] { gate->pass(); }, 1);
    ASSERT_TRUE(gate->waitUntilEntered());
    // The job under way is not queued any more: the same key after it queues anew.
    queue.post([log] { log->add("a1"); }, 1);
    queue.post([log] { log->add("b"); }, 2);
    queue.post([log] { log->add("plain"); });
    queue.post([log] { log->add("a2"); }, 1);
    queue.post([log] { log->add("plain too"); });
    gate->release();
    ASSERT_TRUE(drain(queue));
    EXPECT_EQ(log->read(), QStringList({"open", "a2", "b", "plain", "plain too"}));
}

TEST(RenderQueue, StopDropsTheQueuedJobsAndTheAnswersOfTheJobUnderWay) {
    auto log = std::make_shared<test::ThreadLog>();
    RenderQueue queue(renderQueueSetup(log));
    queue.start();
    auto gate = std::make_shared<RenderQueueGate>();
    int answers = 0;
    queue.post([&queue, gate, &answers] {
        gate->pass();
        queue.answer([&answers] { ++answers; });
    });
    queue.post([log] { log->add("queued"); });
    ASSERT_TRUE(gate->waitUntilEntered());
    // The job under way holds the thread: the bound is what ends the wait.
    EXPECT_FALSE(queue.stop(std::chrono::milliseconds(0)));
    queue.post([log] { log->add("after stop"); });
    gate->release();
    EXPECT_TRUE(queue.stop(std::chrono::milliseconds::max()));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(log->read(), QStringList({"open", "close"}));
}

TEST(RenderQueue, AWaitForTheMainThreadEndsWithStopWithoutTheCall) {
    bool called = false;
    RenderQueue* self = nullptr;
    auto gate = std::make_shared<RenderQueueGate>();
    std::atomic<int> outcome = -1;
    RenderQueue::Setup setup;
    setup.open = [&, gate] {
        gate->pass();
        outcome = self->onMainThread([&] { called = true; }) ? 1 : 0;
    };
    RenderQueue queue(std::move(setup));
    self = &queue;
    queue.start();
    ASSERT_TRUE(gate->waitUntilEntered());
    gate->release();
    // No event-loop turn between: the call can only be dropped.
    EXPECT_TRUE(queue.stop(std::chrono::milliseconds::max()));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(outcome.load(), 0);
    EXPECT_FALSE(called);
}

TEST(RenderQueue, StartsWithTheEventLoopAndNotAtAllWhenStoppedFirst) {
    auto log = std::make_shared<test::ThreadLog>();
    RenderQueue queue(renderQueueSetup(log));
    queue.start();
    queue.post([log] { log->add("job"); });
    EXPECT_TRUE(queue.stop(std::chrono::milliseconds(0)));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(queue.workerThread()->isRunning());
    EXPECT_TRUE(log->read().isEmpty());
}

TEST(RenderQueue, RunsACallOnTheMainThreadForTheThread) {
    QThread* calledOn = nullptr;
    RenderQueue* self = nullptr;
    std::atomic<int> outcome = -1;
    RenderQueue::Setup setup;
    setup.open = [&] { outcome = self->onMainThread([&] { calledOn = QThread::currentThread(); }) ? 1 : 0; };
    RenderQueue queue(std::move(setup));
    self = &queue;
    queue.start();
    ASSERT_TRUE(spinUntil([&] { return outcome.load() >= 0; }));
    EXPECT_EQ(outcome.load(), 1);
    EXPECT_EQ(calledOn, qApp->thread());
}

TEST(RenderQueue, GivesBackWhatItOpenedAfterTheIdleTimeAndOpensAgainForTheNextJob) {
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    auto log = std::make_shared<test::ThreadLog>();
    RenderQueue queue(renderQueueSetup(log, clock, std::chrono::minutes(1)));
    queue.start();
    // Idle after opening: the wait starts.
    ASSERT_TRUE(spinUntil([&] { return clock->pendingCount() == 1; }));
    clock->advance(std::chrono::seconds(40));
    // A job restarts the wait once it is done.
    ASSERT_TRUE(drain(queue));
    ASSERT_TRUE(spinUntil([&] { return clock->pendingCount() == 1; }));
    clock->advance(std::chrono::seconds(40));
    EXPECT_TRUE(queue.isOpen());
    EXPECT_EQ(queue.openCount(), 1);
    clock->advance(std::chrono::seconds(20));
    ASSERT_TRUE(spinUntil([&] { return !queue.isOpen(); }));
    EXPECT_EQ(log->read(), QStringList({"open", "close"}));

    queue.post([log] { log->add("job"); });
    ASSERT_TRUE(drain(queue));
    EXPECT_TRUE(queue.isOpen());
    EXPECT_EQ(queue.openCount(), 2);
    EXPECT_EQ(log->read(), QStringList({"open", "close", "open", "job"}));
    // And it waits again.
    ASSERT_TRUE(spinUntil([&] { return clock->pendingCount() == 1; }));
}

TEST(RenderQueue, NeverGivesBackWithoutAnIdleTime) {
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    auto log = std::make_shared<test::ThreadLog>();
    RenderQueue queue(renderQueueSetup(log, clock));
    queue.start();
    ASSERT_TRUE(drain(queue));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(clock->pendingCount(), 0);
    EXPECT_TRUE(queue.isOpen());
}

} // namespace
