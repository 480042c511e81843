#include "core/async/Clock.h"
#include "core/async/RunOnPool.h"

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <thread>

using namespace std::chrono_literals;
using tallix::CancelToken;
using tallix::Clock;
using tallix::test::spinUntil;

namespace {

QCoro::Task<void> sleepThenMark(std::chrono::milliseconds d, CancelToken token, bool* done) {
    co_await tallix::sleepFor(d, token);
    *done = true;
}

// Counts the Qt timers that fire, and how many of them were coarse.
class TimerFirings : public QObject {
  public:
    TimerFirings() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerFirings() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;
    int coarse = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            ++count;
            // Still registered: a single-shot QTimer stops itself only once the event reaches it.
            const int id = static_cast<QTimerEvent*>(event)->timerId();
            for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(watched))
                if (timer.timerId == id && timer.timerType != Qt::PreciseTimer)
                    ++coarse;
        }
        return false;
    }
};

// Waits for the point of the monotonic second where a coarse 1 s timer started now would be
// rounded down to the next half second, that is, fire early.
void waitForAnEarlyRoundingPhase() {
    using namespace std::chrono;
    while (true) {
        const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() % 1000;
        if (ms >= 515 && ms < 530)
            return;
        std::this_thread::sleep_for(1ms);
    }
}

} // namespace

TEST(LiveClock, NowIsUtcWallTime) {
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = Clock::live()->now();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    EXPECT_GE(now, before);
    EXPECT_EQ(Clock::live(), Clock::live());
}

TEST(LiveClock, ShortSleepCompletes) {
    bool done = false;
    tallix::test::awaitOrThrow(sleepThenMark(5ms, {}, &done));
    EXPECT_TRUE(done);
}

TEST(LiveClock, CancelEndsALongSleepNormally) {
    CancelToken token;
    bool done = false;
    auto task = sleepThenMark(1h, token, &done);
    QTimer::singleShot(5ms, [token] { token.cancel(); });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_NO_THROW(tallix::test::awaitOrThrow(std::move(task)));
}

TEST(LiveClock, CancelFromAPoolThreadWakesTheSleepOnTheMainThread) {
    CancelToken token;
    bool done = false;
    auto task = sleepThenMark(1h, token, &done);
    tallix::test::awaitOrThrow(tallix::runOnPool([token] { token.cancel(); }));
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(task.isReady());
}

TEST(LiveClock, AlreadyCancelledOrZeroSleepReturnsAtOnce) {
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_TRUE(tallix::sleepFor(1h, cancelled).isReady());
    EXPECT_TRUE(tallix::sleepFor(0ms).isReady());
}

TEST(LiveClock, ManySleepsCancelledTogether) {
    // Each sleep holds its own timer and cancel connection; none may outlive its sleep.
    CancelToken token;
    int done = 0;
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 0; i < 50; ++i)
        tasks.push_back([](CancelToken t, int* n) -> QCoro::Task<void> {
            co_await tallix::sleepFor(1h, t);
            ++*n;
        }(token, &done));
    token.cancel();
    EXPECT_EQ(done, 50);
    token.cancel();
    EXPECT_EQ(done, 50);
}

TEST(LiveClock, TimersFireRepeatAndStop) {
    QObject context;
    int single = 0;
    int repeated = 0;
    auto once = Clock::live()->startTimer(1ms, false, &context, [&] { ++single; });
    std::unique_ptr<tallix::ClockTimer> repeating;
    repeating = Clock::live()->startTimer(1ms, true, &context, [&] {
        if (++repeated == 3)
            repeating->stop();
    });
    ASSERT_TRUE(spinUntil([&] { return single == 1 && repeated == 3; }));
    EXPECT_FALSE(once->isActive());
    EXPECT_FALSE(repeating->isActive());
    // Nothing fires after stop.
    spinUntil([] { return false; }, 20);
    EXPECT_EQ(single, 1);
    EXPECT_EQ(repeated, 3);
}

TEST(LiveClock, TimerGuardedByAGoneContextStops) {
    auto context = std::make_unique<QObject>();
    int fired = 0;
    auto timer = Clock::live()->startTimer(1ms, true, context.get(), [&] { ++fired; });
    context.reset();
    EXPECT_FALSE(timer->isActive());
    spinUntil([] { return false; }, 20);
    EXPECT_EQ(fired, 0);
}

TEST(LiveClock, SleepsAndTimersBeyondTheRangeOfIntMillisecondsWaitTheirWholeLength) {
    // 2^32 + 50 ms: cut to an int it would be 50 ms.
    const std::chrono::milliseconds long_(4294967296LL + 50);
    CancelToken token;
    bool slept = false;
    auto task = sleepThenMark(long_, token, &slept);
    QObject context;
    int fired = 0;
    auto once = Clock::live()->startTimer(long_, false, &context, [&] { ++fired; });
    auto repeating = Clock::live()->startTimer(long_, true, &context, [&] { ++fired; });

    spinUntil([] { return false; }, 300);
    EXPECT_FALSE(slept);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(once->isActive());
    EXPECT_TRUE(repeating->isActive());

    token.cancel();
    EXPECT_TRUE(slept);
    once->stop();
    EXPECT_FALSE(once->isActive());
}

TEST(LiveClock, ASleepOrATimerPeriodWakesTheThreadOnce) {
    // A coarse timer may fire up to 5% early; the rest of the wait then took another wake-up,
    // twice as many for every poll of the running application.
    {
        TimerFirings firings;
        waitForAnEarlyRoundingPhase();
        tallix::test::awaitOrThrow(tallix::sleepFor(1s));
        EXPECT_EQ(firings.count, 1) << "sleep";
        EXPECT_EQ(firings.coarse, 0) << "sleep";
    }
    {
        TimerFirings firings;
        QObject context;
        int fired = 0;
        waitForAnEarlyRoundingPhase();
        auto timer = Clock::live()->startTimer(1s, true, &context, [&] { ++fired; });
        ASSERT_TRUE(spinUntil([&] { return fired == 1; }));
        timer->stop();
        EXPECT_EQ(firings.count, 1) << "timer";
        EXPECT_EQ(firings.coarse, 0) << "timer";
    }
}
