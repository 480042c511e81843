#include "core/async/RunOnPool.h"
#include "core/async/WhenAll.h"

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QCoro::Task<QThread*> workThenReportResumeThread(QThread** workedOn) {
    *workedOn = co_await tallix::runOnPool([] { return QThread::currentThread(); });
    co_return QThread::currentThread();
}

} // namespace

TEST(RunOnPool, RunsOffTheMainThreadAndResumesOnIt) {
    QThread* workedOn = nullptr;
    QThread* resumedOn = tallix::test::awaitOrThrow(workThenReportResumeThread(&workedOn));
    EXPECT_NE(workedOn, nullptr);
    EXPECT_NE(workedOn, QThread::currentThread());
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

TEST(RunOnPool, ReturnsValuesIncludingMoveOnlyOnes) {
    EXPECT_EQ(tallix::test::awaitOrThrow(tallix::runOnPool([] { return QStringLiteral("parsed"); })),
              "parsed");
    auto owned = tallix::test::awaitOrThrow(tallix::runOnPool([p = std::make_unique<int>(41)]() mutable {
        ++*p;
        return std::move(p);
    }));
    ASSERT_TRUE(owned);
    EXPECT_EQ(*owned, 42);
    std::atomic<int> ran = 0;
    tallix::test::awaitOrThrow(tallix::runOnPool([&ran] { ++ran; }));
    EXPECT_EQ(ran, 1);
}

TEST(RunOnPool, PropagatesTheThrownExceptionAsItWas) {
    EXPECT_THROW(
        tallix::test::awaitOrThrow(tallix::runOnPool([]() -> int { throw ParseError("bad header"); })),
        ParseError);
    try {
        tallix::test::awaitOrThrow(tallix::runOnPool([] { throw ParseError("bad footer"); }));
        FAIL() << "no exception";
    } catch (const ParseError& e) {
        EXPECT_STREQ(e.what(), "bad footer");
    }
}

TEST(RunOnPool, ManyJobsAtOnce) {
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 64; ++i)
        tasks.push_back(tallix::runOnPool([i] {
            if (i % 8 == 7)
                throw std::runtime_error("odd one");
            return i * i;
        }));
    const auto outcomes = tallix::test::awaitOrThrow(tallix::whenAll(std::move(tasks)));
    ASSERT_EQ(outcomes.size(), 64);
    for (int i = 0; i < 64; ++i) {
        if (i % 8 == 7)
            EXPECT_TRUE(outcomes[i].error) << i;
        else
            EXPECT_EQ(outcomes[i].value, i * i) << i;
    }
}

// Every job of the lasting pool runs on one thread, off the main thread, however many wait at once:
// what one job frees, the next allocates again from the same arena.
TEST(RunOnPool, TheLastingPoolRunsEveryJobOnOneThread) {
    QSet<QThread*> threads;
    for (int batch = 0; batch < 2; ++batch) {
        std::vector<QCoro::Task<QThread*>> tasks;
        for (int i = 0; i < 16; ++i)
            tasks.push_back(tallix::runOnLastingPool([] { return QThread::currentThread(); }));
        for (const auto& outcome : tallix::test::awaitOrThrow(tallix::whenAll(std::move(tasks))))
            threads.insert(outcome.value.value_or(nullptr));
    }
    EXPECT_EQ(threads.size(), 1);
    EXPECT_FALSE(threads.contains(QThread::currentThread()));
    EXPECT_FALSE(threads.contains(nullptr));
}
