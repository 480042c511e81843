#include "core/async/VirtualClock.h"

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QList>

#include <memory>

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using tallix::CancelToken;
using tallix::VirtualClock;

namespace {

const QDateTime kClockStart = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);

qint64 secondsSinceStart(const VirtualClock& clock) {
    return kClockStart.msecsTo(clock.now()) / 1000;
}

// Records the virtual time (seconds since kClockStart) after each of its sleeps.
QCoro::Task<void> sleeper(VirtualClock* clock, QList<milliseconds> sleeps, QList<qint64>* woke,
                          CancelToken token = {}) {
    for (const milliseconds d : sleeps) {
        co_await clock->sleep(d, token);
        woke->append(secondsSinceStart(*clock));
    }
}

struct VirtualClockTest : ::testing::Test {
    VirtualClock clock{kClockStart};
};

} // namespace

TEST_F(VirtualClockTest, NowMovesOnlyWithAdvance) {
    EXPECT_EQ(clock.now(), kClockStart);
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
    clock.advance(1500ms);
    EXPECT_EQ(clock.now(), kClockStart.addMSecs(1500));
    clock.advance(-5s);
    EXPECT_EQ(clock.now(), kClockStart.addMSecs(1500));
}

TEST_F(VirtualClockTest, SleepsScheduledDuringAnAdvanceFireWithinIt) {
    QList<qint64> woke;
    auto task = sleeper(&clock, {2s, 4s}, &woke);
    EXPECT_EQ(clock.pendingCount(), 1);

    clock.advance(10s);
    EXPECT_EQ(woke, (QList<qint64>{2, 6}));
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(clock.pendingCount(), 0);
    EXPECT_EQ(secondsSinceStart(clock), 10);
}

TEST_F(VirtualClockTest, SleepsAndTimersFireInDueOrderWithTheirTimes) {
    QList<QString> events;
    auto note = [&](const QString& what) {
        events.append(QStringLiteral("%1@%2").arg(what).arg(secondsSinceStart(clock)));
    };

    QObject context;
    auto repeating = clock.startTimer(3s, true, &context, [&] { note(QStringLiteral("tick")); });
    auto once = clock.startTimer(5s, false, &context, [&] { note(QStringLiteral("once")); });
    QList<qint64> woke;
    auto task = sleeper(&clock, {4s, 4s}, &woke);
    // Same due time as the first tick: scheduling order decides.
    auto sameTime = clock.startTimer(3s, false, nullptr, [&] { note(QStringLiteral("same")); });

    clock.advance(2s);
    EXPECT_TRUE(events.isEmpty());
    clock.advance(8s);
    EXPECT_EQ(events, (QStringList{"tick@3", "same@3", "once@5", "tick@6", "tick@9"}));
    EXPECT_EQ(woke, (QList<qint64>{4, 8}));
    EXPECT_TRUE(repeating->isActive());
    EXPECT_FALSE(once->isActive());
    EXPECT_FALSE(sameTime->isActive());
    EXPECT_EQ(clock.pendingCount(), 1);
}

TEST_F(VirtualClockTest, RepeatingTimerCountsAndStops) {
    int fired = 0;
    auto timer = clock.startTimer(5s, true, nullptr, [&] { ++fired; });
    clock.advance(60s);
    EXPECT_EQ(fired, 12);
    clock.advance(4999ms);
    EXPECT_EQ(fired, 12);
    clock.advance(1ms);
    EXPECT_EQ(fired, 13);

    timer->stop();
    EXPECT_FALSE(timer->isActive());
    clock.advance(60s);
    EXPECT_EQ(fired, 13);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(VirtualClockTest, TimerMayStopOrDestroyItselfWhileFiring) {
    int fired = 0;
    std::unique_ptr<tallix::ClockTimer> timer;
    timer = clock.startTimer(1s, true, nullptr, [&] {
        if (++fired == 3)
            timer.reset();
    });
    clock.advance(10s);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(clock.pendingCount(), 0);

    // A timer started from inside a firing timer, due within the advance, fires in it.
    QList<qint64> at;
    std::unique_ptr<tallix::ClockTimer> inner;
    auto outer = clock.startTimer(1s, false, nullptr, [&] {
        at.append(secondsSinceStart(clock));
        inner = clock.startTimer(2s, false, nullptr, [&] { at.append(secondsSinceStart(clock)); });
    });
    clock.advance(5s);
    EXPECT_EQ(at, (QList<qint64>{11, 13}));
}

TEST_F(VirtualClockTest, TimerStopsWhenDestroyedOrItsContextIsGone) {
    int fired = 0;
    clock.startTimer(1s, true, nullptr, [&] { ++fired; }); // dropped at once
    auto context = std::make_unique<QObject>();
    auto guarded = clock.startTimer(1s, true, context.get(), [&] { ++fired; });
    context.reset();
    clock.advance(5s);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(guarded->isActive());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(VirtualClockTest, CancelWakesASleepAtOnceAndItReturnsNormally) {
    CancelToken token;
    QList<qint64> woke;
    auto task = sleeper(&clock, {30s, 30s}, &woke, token);
    clock.advance(10s);
    EXPECT_TRUE(woke.isEmpty());

    token.cancel();
    // Both sleeps return without time passing: the second one sees the token set.
    EXPECT_EQ(woke, (QList<qint64>{10, 10}));
    EXPECT_TRUE(task.isReady());
    EXPECT_NO_THROW(tallix::test::awaitOrThrow(std::move(task)));
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(VirtualClockTest, CancelAfterTheSleepEndedChangesNothing) {
    CancelToken token;
    QList<qint64> woke;
    auto first = sleeper(&clock, {1s}, &woke, token);
    auto other = sleeper(&clock, {5s}, &woke);
    clock.advance(2s);
    token.cancel();
    EXPECT_EQ(woke, (QList<qint64>{1}));
    clock.advance(3s);
    EXPECT_EQ(woke, (QList<qint64>{1, 5}));
}

TEST_F(VirtualClockTest, ZeroOrNegativeSleepReturnsWithoutSuspending) {
    for (const milliseconds d : {milliseconds(0), milliseconds(-1000)}) {
        auto task = clock.sleep(d);
        EXPECT_TRUE(task.isReady());
    }
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST_F(VirtualClockTest, SetNowJumpsWithoutFiringOrMovingPendingEntries) {
    QList<qint64> woke;
    auto task = sleeper(&clock, {10s}, &woke);
    int fired = 0;
    auto timer = clock.startTimer(10s, false, nullptr, [&] { ++fired; });

    clock.advance(4s);
    clock.setNow(kClockStart.addDays(1));
    EXPECT_EQ(clock.now(), kClockStart.addDays(1));
    EXPECT_TRUE(woke.isEmpty());
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(clock.nextDue(), std::optional<milliseconds>(6s));

    clock.setNow(kClockStart.addSecs(-3600));
    clock.advance(5999ms);
    EXPECT_EQ(fired, 0);
    clock.advance(1ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(woke.size(), 1);
    EXPECT_EQ(clock.now(), kClockStart.addSecs(-3600 + 6));
}

TEST(VirtualClockLifetime, DestroyedClockStopsTimersAndCancelStillWakesSleeps) {
    CancelToken token;
    auto clock = std::make_unique<VirtualClock>(kClockStart);
    int fired = 0;
    auto timer = clock->startTimer(1s, true, nullptr, [&] { ++fired; });
    bool woke = false;
    auto task = [](VirtualClock* c, CancelToken t, bool* w) -> QCoro::Task<void> {
        co_await c->sleep(1h, t);
        *w = true;
    }(clock.get(), token, &woke);
    clock.reset();
    EXPECT_FALSE(timer->isActive());
    timer->stop();
    token.cancel();
    EXPECT_TRUE(woke);
    EXPECT_TRUE(task.isReady());
}
