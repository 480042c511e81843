// Work that may never come back: the awaiter goes on at the cancel, the work runs on, and
// nothing of it is left for the global pool's wait at exit.
#include "core/async/RunAside.h"
#include "core/async/ResumeOnce.h"
#include "core/async/UntilCancelled.h"

#include "AsyncTestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>
#include <stdexcept>

using namespace tallix;

namespace {

struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A task that ends when the test says so, with what it is given; or throws then.
QCoro::Task<int> ended(std::shared_ptr<ResumeOnce<int>> gate) {
    co_return co_await gate->wait();
}
QCoro::Task<int> refusedOnce(std::shared_ptr<ResumeOnce<int>> gate) {
    co_await gate->wait();
    throw Refused("refused");
}

} // namespace

TEST(RunAside, GivesUpAtTheCancelWhileTheWorkRunsOnOffTheGlobalPool) {
    std::binary_semaphore release(0);
    std::atomic<bool> ended = false;
    const CancelToken token;
    bool resumed = false;
    std::optional<UntilCancelled<QThread*>> outcome;
    auto waiting = [](CancelToken token, std::binary_semaphore& release, std::atomic<bool>& ended,
                      bool& resumed, std::optional<UntilCancelled<QThread*>>& outcome) -> QCoro::Task<void> {
        outcome = co_await runAside(
            [&release, &ended] {
                release.acquire();
                ended = true;
                return QThread::currentThread();
            },
            token);
        resumed = true;
    }(token, release, ended, resumed, outcome);
    ASSERT_TRUE(test::spinUntil([] { return asidePool()->activeThreadCount() == 1; }));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

    token.cancel();
    // Whoever cancels goes on first.
    EXPECT_FALSE(resumed);
    ASSERT_TRUE(test::spinUntil([&] { return resumed; }));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value());
    EXPECT_FALSE(ended);

    release.release();
    EXPECT_TRUE(test::spinUntil([&] { return ended && asidePool()->activeThreadCount() == 0; }));
}

TEST(RunAside, HandsOverWhatTheWorkGivesOrThrows) {
    const CancelToken token;
    const UntilCancelled<QThread*> ranOn =
        test::await(runAside([] { return QThread::currentThread(); }, token));
    ASSERT_TRUE(ranOn.has_value());
    EXPECT_NE(*ranOn, QThread::currentThread());
    EXPECT_TRUE(test::await(runAside([] {}, token)).has_value());
    EXPECT_THROW(test::await(runAside([]() -> int { throw Refused("no"); }, token)), Refused);
    EXPECT_EQ(test::await(runAside([] { return 7; })), 7);

    // Nothing starts under a token already cancelled.
    token.cancel();
    std::atomic<bool> ran = false;
    EXPECT_FALSE(test::await(runAside([&ran] { ran = true; }, token)).has_value());
    EXPECT_FALSE(ran);
}

TEST(UntilCancelled, TakesWhicheverComesFirst) {
    struct Case {
        const char* name;
        bool cancelledBefore;
        bool endedBefore;
        std::optional<int> expected;
    };
    for (const Case& c :
         {Case{"the task ends", false, false, 5}, Case{"the token is cancelled", false, false, {}},
          Case{"cancelled before, still running", true, false, {}},
          Case{"cancelled before, already ended", true, true, 5}}) {
        SCOPED_TRACE(c.name);
        const auto gate = ResumeOnce<int>::make();
        const SharedTask<int> task(ended(gate));
        const CancelToken token;
        if (c.endedBefore)
            gate->resume(5);
        if (c.cancelledBefore)
            token.cancel();
        const SharedTask<UntilCancelled<int>> outcome(untilCancelled(task, token));
        if (!c.cancelledBefore && c.expected)
            gate->resume(5);
        else if (!c.cancelledBefore)
            token.cancel();
        ASSERT_TRUE(test::spinUntil([&] { return outcome.isFinished(); }));
        EXPECT_EQ(*outcome.finishedValue(), c.expected);
        // The task itself runs on to its end.
        gate->resume(5);
        EXPECT_TRUE(task.isFinished());
    }
    const auto thrown = ResumeOnce<int>::make();
    const SharedTask<int> refused(refusedOnce(thrown));
    const SharedTask<UntilCancelled<int>> outcome(untilCancelled(refused, CancelToken()));
    thrown->resume(1);
    ASSERT_TRUE(outcome.isFinished());
    EXPECT_THROW(test::await(outcome.result()), Refused);
}
