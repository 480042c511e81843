#include "core/async/SharedTask.h"
#include "core/async/AppError.h"
#include "core/async/VirtualClock.h"

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QList>

using namespace std::chrono_literals;
using tallix::SharedTask;
using tallix::VirtualClock;

namespace {

const QDateTime sharedStart = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

struct TestError : tallix::AppError {
    QString message() const override { return QStringLiteral("refresh failed"); }
};

QCoro::Task<QString> slowValue(VirtualClock* clock, int* runs, bool fail) {
    ++*runs;
    co_await clock->sleep(5s);
    if (fail)
        throw TestError();
    co_return QStringLiteral("fresh");
}

QCoro::Task<void> collect(SharedTask<QString> shared, QList<QString>* into) {
    try {
        into->append(co_await shared.result());
    } catch (const tallix::AppError& error) {
        into->append(QStringLiteral("error: ") + error.message());
    }
}

} // namespace

TEST(SharedTask, EveryAwaiterGetsTheOneResultOrTheOneError) {
    for (const bool fail : {false, true}) {
        VirtualClock clock(sharedStart);
        int runs = 0;
        SharedTask<QString> shared(slowValue(&clock, &runs, fail));
        const SharedTask<QString> joined = shared;
        QList<QString> got;
        auto a = collect(shared, &got);
        auto b = collect(joined, &got);
        auto c = collect(shared, &got);
        EXPECT_FALSE(shared.isFinished());
        EXPECT_EQ(shared.finishedValue(), nullptr);
        EXPECT_TRUE(got.isEmpty());

        clock.advance(5s);
        const QString expected = fail ? QStringLiteral("error: refresh failed") : QStringLiteral("fresh");
        EXPECT_EQ(got, (QList<QString>{expected, expected, expected}));
        EXPECT_TRUE(joined.isFinished());
        EXPECT_EQ(runs, 1);
        // Read without waiting: the value, or nothing after an error.
        if (fail) {
            EXPECT_EQ(joined.finishedValue(), nullptr);
        } else {
            ASSERT_NE(joined.finishedValue(), nullptr);
            EXPECT_EQ(*joined.finishedValue(), expected);
        }

        // Late awaiters get the same outcome without running it again.
        collect(shared, &got);
        EXPECT_EQ(got.size(), 4);
        EXPECT_EQ(got.last(), expected);
        EXPECT_EQ(runs, 1);
    }
}

TEST(SharedTask, OperationFinishesWhenEveryHandleIsGone) {
    VirtualClock clock(sharedStart);
    int runs = 0;
    bool finished = false;
    {
        SharedTask<QString> shared(slowValue(&clock, &runs, false));
        auto watcher = [](SharedTask<QString> s, bool* done) -> QCoro::Task<void> {
            co_await s.result();
            *done = true;
        }(shared, &finished);
    }
    clock.advance(5s);
    EXPECT_TRUE(finished);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(SharedTask, VoidTaskAndAwaiterThatJoinsAgainWhileResumed) {
    VirtualClock clock(sharedStart);
    auto work = [](VirtualClock* c) -> QCoro::Task<void> { co_await c->sleep(1s); };
    SharedTask<void> shared(work(&clock));
    QList<int> order;
    auto first = [](SharedTask<void> s, QList<int>* o) -> QCoro::Task<void> {
        co_await s.result();
        o->append(1);
        co_await s.result(); // already finished: no suspension
        o->append(2);
    }(shared, &order);
    auto second = [](SharedTask<void> s, QList<int>* o) -> QCoro::Task<void> {
        co_await s.result();
        o->append(3);
    }(shared, &order);
    clock.advance(1s);
    EXPECT_EQ(order, (QList<int>{1, 2, 3}));
    EXPECT_NO_THROW(tallix::test::awaitOrThrow(shared.result()));
}

TEST(SharedTask, AlreadyFinishedTaskIsReadyAtOnce) {
    auto immediate = []() -> QCoro::Task<int> { co_return 7; };
    SharedTask<int> shared(immediate());
    EXPECT_TRUE(shared.isFinished());
    EXPECT_EQ(tallix::test::awaitOrThrow(shared.result()), 7);
    ASSERT_NE(shared.finishedValue(), nullptr);
    EXPECT_EQ(*shared.finishedValue(), 7);
    EXPECT_FALSE(SharedTask<int>().isValid());
    EXPECT_EQ(SharedTask<int>().finishedValue(), nullptr);
}
