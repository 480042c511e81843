// Lifetime cases for the async helpers: handles, tasks and owners dropped while
// something is still suspended. The sanitizers turn any mistake here into a failure.
#include "core/async/AsyncChannel.h"
#include "core/async/RunOnPool.h"
#include "core/async/SharedTask.h"
#include "core/async/VirtualClock.h"

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPointer>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using tallix::AsyncChannel;
using tallix::CancelToken;
using tallix::SharedTask;
using tallix::VirtualClock;

namespace {

const QDateTime kLifetimeStart = QDateTime(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC);

// An owner whose loop sleeps on the clock, checks it still exists after every wake,
// and cancels its loop when destroyed (as every owner of a background task must).
class Poller : public QObject {
  public:
    Poller(std::shared_ptr<VirtualClock> clock, int* ticks) : m_clock(std::move(clock)), m_ticks(ticks) {
        loop();
    }
    ~Poller() override { m_token.cancel(); }

  private:
    QCoro::Task<void> loop() {
        QPointer<Poller> self(this);
        const std::shared_ptr<VirtualClock> clock = m_clock;
        const CancelToken token = m_token;
        int* ticks = m_ticks;
        while (!token.isCancelled()) {
            co_await clock->sleep(1s, token);
            // Cancelled from the destructor, where the QPointer is still set.
            if (!self || token.isCancelled())
                co_return;
            ++*ticks;
        }
    }

    std::shared_ptr<VirtualClock> m_clock;
    CancelToken m_token;
    int* m_ticks;
};

} // namespace

TEST(AsyncLifetime, ClockOutlivedByItsOwnersLoopsLeavesNothingSuspended) {
    int ticks = 0;
    std::weak_ptr<VirtualClock> weakClock;
    {
        auto clock = std::make_shared<VirtualClock>(kLifetimeStart);
        weakClock = clock;
        auto poller = std::make_unique<Poller>(clock, &ticks);
        clock->advance(3s);
        EXPECT_EQ(ticks, 3);
        EXPECT_EQ(clock->pendingCount(), 1);
        // The owner goes first, then the last handle to the clock.
        poller.reset();
        EXPECT_EQ(clock->pendingCount(), 0);
    }
    EXPECT_TRUE(weakClock.expired());
    EXPECT_EQ(ticks, 3);
}

TEST(AsyncLifetime, ClockDestroyedWithSeveralPendingSleepsOnOneToken) {
    CancelToken token;
    auto clock = std::make_unique<VirtualClock>(kLifetimeStart);
    int woke = 0;
    std::vector<QCoro::Task<void>> tasks;
    for (int i = 1; i <= 3; ++i)
        tasks.push_back(
            [](VirtualClock* c, std::chrono::seconds d, CancelToken t, int* w) -> QCoro::Task<void> {
                co_await c->sleep(d, t);
                ++*w;
            }(clock.get(), std::chrono::seconds(i), token, &woke));
    clock->advance(1s);
    EXPECT_EQ(woke, 1);
    clock.reset();
    // The tasks' handles go too: the suspended sleeps are reached only through the token.
    tasks.clear();
    token.cancel();
    EXPECT_EQ(woke, 3);
}

TEST(AsyncLifetime, ClockDestroyedByWhatItResumesDuringAnAdvance) {
    auto clock = std::make_unique<VirtualClock>(kLifetimeStart);
    int fired = 0;
    auto timer = clock->startTimer(3s, false, nullptr, [&] { ++fired; });
    auto task = [](std::unique_ptr<VirtualClock>* c) -> QCoro::Task<void> {
        co_await (*c)->sleep(1s);
        c->reset();
    }(&clock);
    clock->advance(5s);
    EXPECT_FALSE(clock);
    EXPECT_TRUE(task.isReady());
    // Entries after the one that destroyed the clock are dropped with it.
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(timer->isActive());
}

TEST(AsyncLifetime, SleepCancelledByATimerFiringAtTheSameInstant) {
    VirtualClock clock(kLifetimeStart);
    CancelToken token;
    bool woke = false;
    auto timer = clock.startTimer(2s, false, nullptr, [token] { token.cancel(); });
    auto task = [](VirtualClock* c, CancelToken t, bool* w) -> QCoro::Task<void> {
        co_await c->sleep(2s, t);
        *w = true;
        // Sleeping again on the cancelled token returns at once, inside the advance.
        co_await c->sleep(5s, t);
    }(&clock, token, &woke);
    clock.advance(2s);
    EXPECT_TRUE(woke);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(AsyncLifetime, SharedTaskWithEveryHandleAndAwaiterDroppedStillEndsCleanly) {
    for (const bool fail : {false, true}) {
        VirtualClock clock(kLifetimeStart);
        bool ran = false;
        {
            SharedTask<QString> shared([](VirtualClock* c, bool f, bool* r) -> QCoro::Task<QString> {
                co_await c->sleep(1s);
                *r = true;
                if (f)
                    throw std::runtime_error("nobody is listening");
                co_return QStringLiteral("unread");
            }(&clock, fail, &ran));
            // Awaiters whose tasks are dropped at once, still suspended.
            for (int i = 0; i < 3; ++i)
                (void)[](SharedTask<QString> s)->QCoro::Task<void> {
                    try {
                        (void)co_await s.result();
                    } catch (const std::runtime_error&) {
                    }
                }
            (shared);
        }
        clock.advance(1s);
        EXPECT_TRUE(ran);
        EXPECT_EQ(clock.pendingCount(), 0);
    }
}

TEST(AsyncLifetime, SharedTaskAwaiterMayDropTheLastHandleWhileBeingResumed) {
    VirtualClock clock(kLifetimeStart);
    auto holder = std::make_unique<SharedTask<int>>([](VirtualClock* c) -> QCoro::Task<int> {
        co_await c->sleep(1s);
        co_return 42;
    }(&clock));
    QList<int> got;
    auto first = [](std::unique_ptr<SharedTask<int>>* h, QList<int>* g) -> QCoro::Task<void> {
        const SharedTask<int> copy = **h;
        const int value = co_await copy.result();
        h->reset();
        g->append(value);
    }(&holder, &got);
    auto second = [](SharedTask<int> s, QList<int>* g) -> QCoro::Task<void> {
        g->append(co_await s.result());
    }(*holder, &got);
    clock.advance(1s);
    EXPECT_EQ(got, (QList<int>{42, 42}));
    EXPECT_FALSE(holder);
}

TEST(AsyncLifetime, ChannelClosedByASubscriberDuringSendStillDeliversThatValue) {
    auto channel = AsyncChannel<int>::create();
    QList<QString> got;
    auto closer = [](AsyncChannel<int>::Subscription sub, std::shared_ptr<AsyncChannel<int>> ch,
                     QList<QString>* g) -> QCoro::Task<void> {
        while (auto v = co_await sub.next()) {
            g->append(QStringLiteral("closer %1").arg(*v));
            ch->close();
        }
        g->append(QStringLiteral("closer ended"));
    }(channel->subscribe(), channel, &got);
    auto other = [](AsyncChannel<int>::Subscription sub, QList<QString>* g) -> QCoro::Task<void> {
        while (auto v = co_await sub.next())
            g->append(QStringLiteral("other %1").arg(*v));
        g->append(QStringLiteral("other ended"));
    }(channel->subscribe(), &got);

    channel->send(1);
    // Each subscriber reads the value sent before the close, then ends.
    QStringList closerSaw, otherSaw;
    for (const QString& line : got)
        (line.startsWith(QLatin1String("closer")) ? closerSaw : otherSaw).append(line);
    EXPECT_EQ(closerSaw, (QStringList{"closer 1", "closer ended"}));
    EXPECT_EQ(otherSaw, (QStringList{"other 1", "other ended"}));
    EXPECT_TRUE(closer.isReady() && other.isReady());
    channel->send(2);
    EXPECT_EQ(got.size(), 4);
}

TEST(AsyncLifetime, LastHandleDroppedByASubscriberDuringSend) {
    auto holder = std::make_unique<std::shared_ptr<AsyncChannel<int>>>(AsyncChannel<int>::create());
    AsyncChannel<int>* raw = holder->get();
    const std::weak_ptr<AsyncChannel<int>> weak = *holder;
    QList<int> got;
    auto dropper = [](AsyncChannel<int>::Subscription sub,
                      std::unique_ptr<std::shared_ptr<AsyncChannel<int>>>* h,
                      QList<int>* g) -> QCoro::Task<void> {
        while (auto v = co_await sub.next()) {
            g->append(*v);
            h->reset(); // the last handle, from inside send()
        }
    }(raw->subscribe(), &holder, &got);
    std::optional<QCoro::Task<void>> other;
    other.emplace([](AsyncChannel<int>::Subscription sub, QList<int>* g) -> QCoro::Task<void> {
        if (auto v = co_await sub.next())
            g->append(*v);
    }(raw->subscribe(), &got));

    raw->send(7);
    EXPECT_EQ(got, (QList<int>{7, 7}));
    // The subscriptions keep the channel; it goes with the last of them.
    ASSERT_FALSE(weak.expired());
    weak.lock()->send(8);
    EXPECT_EQ(got, (QList<int>{7, 7, 8}));
    weak.lock()->close();
    EXPECT_TRUE(dropper.isReady());
    other.reset();
    EXPECT_FALSE(weak.expired()); // the finished dropper's frame still holds its subscription
}

TEST(AsyncLifetime, SubscriberTaskDroppedWhileWaitingIsFinishedByTheNextSend) {
    auto channel = AsyncChannel<int>::create();
    int seen = 0;
    {
        auto sub = channel->subscribe();
        (void)[](AsyncChannel<int>::Subscription s, int* n)->QCoro::Task<void> {
            if (auto v = co_await s.next())
                *n = *v;
        }
        (sub, &seen);
    }
    EXPECT_EQ(channel->subscriberCount(), 1); // the waiting read still holds its queue
    channel->send(3);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(channel->subscriberCount(), 0);
}

TEST(AsyncLifetime, PoolWorkWhoseAwaiterWasDroppedStillResumesAndEnds) {
    std::atomic<bool> release = false;
    bool resumed = false;
    (void)[](std::atomic<bool> * gate, bool* done)->QCoro::Task<void> {
        const int value = co_await tallix::runOnPool([gate] {
            while (!gate->load())
                QThread::msleep(1);
            return 5;
        });
        *done = value == 5;
    }
    (&release, &resumed);
    release = true;
    EXPECT_TRUE(tallix::test::spinUntil([&] { return resumed; }));
}
