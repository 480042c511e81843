#include "core/usage/UsageStore.h"

#include "core/async/AppError.h"
#include "core/async/AsyncChannel.h"
#include "core/async/VirtualClock.h"
#include "core/domain/AutomaticUsageProviding.h"
#include "core/system/ClockChangeSource.h"
#include "core/system/NetworkReachabilitySource.h"
#include "core/system/WakeSource.h"
#include "platform/LogindWakeSource.h"
#include "platform/QtNetworkReachabilitySource.h"
#include "platform/TimerfdClockChangeSource.h"
#include "support/CapturedWarnings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <variant>

using namespace tallix;
using namespace std::chrono_literals;
using tallix::test::Warnings;

namespace tallix {
static void PrintTo(const UsageState& state, std::ostream* os) {
    *os << "UsageState(" << int(state.kind()) << ", \"" << state.message().toStdString() << "\", "
        << state.snapshots().size() << " snapshots";
    if (state.since())
        *os << ", since " << state.since()->toString(Qt::ISODate).toStdString();
    *os << ")";
}

} // namespace tallix

namespace {

const QDateTime nine = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);

struct FakeFailure : AppError {
    QString message() const override { return QStringLiteral("no reading"); }
};

struct Failure {};
using ScriptedOutcome = std::variant<AccountUsageResult, Failure>;

QuotaSnapshot snap(const QString& id, std::optional<QDateTime> resetAt = std::nullopt) {
    QuotaSnapshot s;
    s.id = id;
    s.toolID = AIToolID::chatGPT();
    s.displayName = id;
    s.usedPercent = 40;
    s.remainingPercent = 60;
    s.resetAt = resetAt;
    s.updatedAt = nine;
    return s;
}

ScriptedOutcome ok(QList<QuotaSnapshot> list) {
    return AccountUsageResult::authenticated(std::move(list));
}
const ScriptedOutcome fail = Failure{};

// A provider whose answers come from a script and take `latency` of virtual time.
class FakeProvider : public virtual CodexUsageProviding {
  public:
    struct Call {
        bool automatic;
        qint64 atSeconds; // since the clock's start
        friend bool operator==(const Call&, const Call&) = default;
        friend std::ostream& operator<<(std::ostream& os, const Call& c) {
            return os << (c.automatic ? "auto@" : "manual@") << c.atSeconds;
        }
    };

    explicit FakeProvider(std::shared_ptr<VirtualClock> clock) : clock(std::move(clock)) {}
    // An owner closes its channel: subscribers keep it open otherwise.
    ~FakeProvider() override { channel->close(); }

    QCoro::Task<AccountUsageResult> refresh() override { return answer(false); }
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override { return channel; }
    QCoro::Task<void> stop() override { co_return; }

    std::shared_ptr<VirtualClock> clock;
    std::deque<ScriptedOutcome> script;
    ScriptedOutcome fallback = ok({snap(QStringLiteral("a"))});
    std::chrono::milliseconds latency = 0ms;
    std::vector<Call> calls;
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> channel =
        AsyncChannel<QList<QuotaSnapshot>>::create();

    std::vector<Call> manualCalls() const {
        std::vector<Call> out;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                     [](const Call& c) { return !c.automatic; });
        return out;
    }

  protected:
    QCoro::Task<AccountUsageResult> answer(bool automatic) {
        calls.push_back({automatic, nine.secsTo(clock->now())});
        ScriptedOutcome outcome = fallback;
        if (!script.empty()) {
            outcome = script.front();
            script.pop_front();
        }
        const auto c = clock;
        co_await c->sleep(latency);
        if (std::holds_alternative<Failure>(outcome))
            throw FakeFailure();
        co_return std::get<AccountUsageResult>(outcome);
    }
};

class FakeAutomaticProvider : public FakeProvider, public AutomaticUsageProviding {
  public:
    using FakeProvider::FakeProvider;
    QCoro::Task<AccountUsageResult> refreshAutomatically() override { return answer(true); }
};

class KnownNetwork : public NetworkReachabilitySource {
  public:
    std::optional<bool> available;
    std::optional<bool> isAvailable() const override { return available; }
};

class UsageStoreTest : public ::testing::Test {
  public:
    // Lets answers still in flight come back, so no coroutine is left suspended.
    void TearDown() override { clock->advance(1h); }

    std::unique_ptr<UsageStore> makeStore(std::chrono::milliseconds interval = 5s) {
        auto store = std::make_unique<UsageStore>(provider, clock, interval,
                                                  UsageStoreTriggers{&wake, &clockChange, &network});
        store->onSnapshotsChanged = [this, s = store.get()](const QList<QuotaSnapshot>& list) {
            callbacks.append(list);
            statesAtCallback.append(s->state());
        };
        return store;
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(nine);
    std::shared_ptr<FakeAutomaticProvider> provider = std::make_shared<FakeAutomaticProvider>(clock);
    WakeSource wake;
    ClockChangeSource clockChange;
    KnownNetwork network;
    QList<QList<QuotaSnapshot>> callbacks;
    QList<UsageState> statesAtCallback;
};

} // namespace

TEST_F(UsageStoreTest, StartsConnectingAndDoesNothingUntilStarted) {
    auto store = makeStore();
    EXPECT_EQ(store->state(), UsageState::connecting());
    EXPECT_FALSE(store->lastSuccessfulRefresh());
    clock->advance(60s);
    EXPECT_TRUE(provider->calls.empty());
    EXPECT_TRUE(callbacks.isEmpty());
}

TEST_F(UsageStoreTest, StateFollowsEachOutcome) {
    const QList<QuotaSnapshot> first{snap(QStringLiteral("a")), snap(QStringLiteral("b"))};
    const QList<QuotaSnapshot> second{snap(QStringLiteral("c"))};
    auto store = makeStore(1h);
    const QString signIn = QStringLiteral("Sign in to Codex, Claude Code, Cursor, or Grok Build");

    struct Step {
        ScriptedOutcome outcome;
        UsageState expected;
        std::optional<QList<QuotaSnapshot>> callback; // nullopt: no callback
    };
    const Step steps[] = {
        {fail, UsageState::unavailable(signIn), std::nullopt},
        {ok(first), UsageState::current(first), first},
        {fail, UsageState::stale(first, nine.addSecs(3)), std::nullopt},
        {fail, UsageState::stale(first, nine.addSecs(4)), std::nullopt}, // `since` is renewed
        {ok(second), UsageState::current(second), second},
        {ok({}), UsageState::empty(), QList<QuotaSnapshot>{}},
        {fail, UsageState::unavailable(signIn), std::nullopt},
        {AccountUsageResult::signedOut(), UsageState::signedOut(), QList<QuotaSnapshot>{}},
        {fail, UsageState::unavailable(signIn), std::nullopt},
    };
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(i);
        provider->script = {step.outcome};
        const qsizetype before = callbacks.size();
        const auto lastSuccess = store->lastSuccessfulRefresh();
        clock->setNow(nine.addSecs(++i));
        store->requestRefresh();
        EXPECT_EQ(store->state(), step.expected);
        if (step.callback) {
            ASSERT_EQ(callbacks.size(), before + 1);
            EXPECT_EQ(callbacks.last(), *step.callback);
            EXPECT_EQ(statesAtCallback.last(), step.expected); // state first, then the callback
            EXPECT_EQ(store->lastSuccessfulRefresh(), nine.addSecs(i));
        } else {
            EXPECT_EQ(callbacks.size(), before);
            EXPECT_EQ(store->lastSuccessfulRefresh(), lastSuccess);
        }
    }
}

TEST_F(UsageStoreTest, RetriesStepUpToOneMinuteAndRestartAfterASuccess) {
    provider->fallback = fail;
    auto store = makeStore(1h); // ticks out of the way: every call below is a retry
    store->start();
    clock->advance(4min);

    std::vector<qint64> times;
    for (const auto& call : provider->calls)
        times.push_back(call.atSeconds);
    // Failures at 0, then retries 2, 4, 8, 16, 30, 60, 60 s after each failure.
    EXPECT_EQ(times, (std::vector<qint64>{0, 2, 6, 14, 30, 60, 120, 180, 240}));

    // A success in between resets the ladder.
    provider->script = {ok({snap(QStringLiteral("a"))})};
    clock->advance(60s); // retry at 300 succeeds
    EXPECT_EQ(store->state().kind(), UsageState::Kind::current);
    clock->advance(100s);
    EXPECT_EQ(provider->calls.size(), 10u); // nothing pending after the success
    store->requestRefresh();                // fails at 400
    clock->advance(10s);
    ASSERT_EQ(provider->calls.size(), 13u);
    EXPECT_EQ(provider->calls[11].atSeconds, 402);
    EXPECT_EQ(provider->calls[12].atSeconds, 406);
}

TEST_F(UsageStoreTest, FailuresWhileARetryIsPendingDoNotAddOne) {
    provider->fallback = fail;
    auto store = makeStore(1h);
    store->start(); // fails at 0: retry at 2
    clock->advance(1s);
    store->requestRefresh(); // fails at 1: retry stays at 2, ladder not advanced
    clock->advance(1s);
    clock->advance(4s); // next retry 4 s after the failure at 2
    std::vector<qint64> times;
    for (const auto& call : provider->calls)
        times.push_back(call.atSeconds);
    EXPECT_EQ(times, (std::vector<qint64>{0, 1, 2, 6}));
}

TEST_F(UsageStoreTest, ManualRequestsQueueBehindARunningRefreshAndTicksSkip) {
    provider->latency = 3s;
    auto store = makeStore(5s);
    store->start();     // manual 0..3; the tick loop sleeps until 5
    clock->advance(6s); // tick: automatic 5..8
    store->requestRefresh();
    store->requestRefresh(); // both fold into one manual refresh after the tick's: 8..11
    clock->advance(8s);      // the tick ends at 11 and sleeps until 16
    store->requestRefresh(); // manual 14..17; the tick at 16 finds it running and skips
    clock->advance(7s);      // next tick at 21
    EXPECT_EQ(provider->calls,
              (std::vector<FakeProvider::Call>{{false, 0}, {true, 5}, {false, 8}, {false, 14}, {true, 21}}));
}

TEST_F(UsageStoreTest, TicksUsePlainRefreshWhenTheProviderHasNoAutomaticOne) {
    auto plain = std::make_shared<FakeProvider>(clock);
    UsageStore store(plain, clock, 5s);
    store.start();
    clock->advance(10s);
    EXPECT_EQ(plain->calls, (std::vector<FakeProvider::Call>{{false, 0}, {false, 5}, {false, 10}}));
    store.stop();
}

TEST_F(UsageStoreTest, RefreshesManuallyOnceAResetTimeHasPassed) {
    const QDateTime ten = nine.addSecs(3600);
    auto withSecondary = snap(QStringLiteral("a"), nine.addSecs(3 * 3600));
    withSecondary.secondaryWindow = QuotaWindowSnapshot{10, 90, nine.addSecs(2 * 3600), 10080};
    provider->fallback = ok({withSecondary, snap(QStringLiteral("b"), ten)});
    auto store = makeStore(5s);
    store->start();
    EXPECT_EQ(store->nextResetAt(), ten);

    clock->advance(3599s);
    const auto manualBefore = provider->manualCalls().size();
    clock->advance(1s); // the tick at 10:00
    ASSERT_EQ(provider->manualCalls().size(), manualBefore + 1);
    EXPECT_EQ(provider->manualCalls().back().atSeconds, 3600);
    // 10:00 is no longer in the future; the secondary window's 11:00 is next.
    EXPECT_EQ(store->nextResetAt(), nine.addSecs(2 * 3600));

    provider->fallback = ok({snap(QStringLiteral("old"), nine)});
    store->requestRefresh();
    EXPECT_FALSE(store->nextResetAt());
}

TEST_F(UsageStoreTest, SignedOutClearsTheResetTime) {
    provider->script = {ok({snap(QStringLiteral("a"), nine.addSecs(600))}), AccountUsageResult::signedOut()};
    auto store = makeStore(1h);
    store->start();
    ASSERT_TRUE(store->nextResetAt());
    store->requestRefresh();
    EXPECT_FALSE(store->nextResetAt());
}

TEST_F(UsageStoreTest, WakeClockChangeAndNetworkReturnEachRefreshOnce) {
    struct Trigger {
        const char* name;
        std::function<void(UsageStoreTest&)> fire;
        size_t refreshes;
    };
    const Trigger triggers[] = {
        {"wake", [](UsageStoreTest& t) { emit t.wake.woke(); }, 1},
        {"clock change", [](UsageStoreTest& t) { emit t.clockChange.clockChanged(); }, 1},
        {"network back",
         [](UsageStoreTest& t) {
             emit t.network.availabilityChanged(false);
             emit t.network.availabilityChanged(false);
             emit t.network.availabilityChanged(true);
             emit t.network.availabilityChanged(true);
         },
         1},
        {"first report available", [](UsageStoreTest& t) { emit t.network.availabilityChanged(true); }, 0},
        {"network lost", [](UsageStoreTest& t) { emit t.network.availabilityChanged(false); }, 0},
    };
    for (const Trigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        provider->calls.clear();
        auto store = makeStore(1h);
        store->start();
        trigger.fire(*this);
        ASSERT_EQ(provider->manualCalls().size(), 1 + trigger.refreshes);

        // A stopped store listens to nothing.
        store->stop();
        trigger.fire(*this);
        EXPECT_EQ(provider->manualCalls().size(), 1 + trigger.refreshes);
    }
}

TEST_F(UsageStoreTest, NetworkKnownOfflineAtStartRefreshesOnItsReturn) {
    network.available = false;
    auto store = makeStore(1h);
    store->start();
    emit network.availabilityChanged(true);
    EXPECT_EQ(provider->manualCalls().size(), 2u);
}

TEST_F(UsageStoreTest, PushedListsUpdateStateButNotTheRefreshBookkeeping) {
    provider->script = {ok({snap(QStringLiteral("a"))}), fail};
    auto store = makeStore(1h);
    store->start();
    clock->advance(1s);
    store->requestRefresh(); // fails at 1: retry due at 3
    const auto lastSuccess = store->lastSuccessfulRefresh();
    ASSERT_EQ(lastSuccess, nine);

    const QList<QuotaSnapshot> pushed{snap(QStringLiteral("p"), nine.addSecs(30))};
    provider->channel->send(pushed);
    EXPECT_EQ(store->state(), UsageState::current(pushed));
    EXPECT_EQ(callbacks.last(), pushed);
    EXPECT_EQ(store->lastSuccessfulRefresh(), lastSuccess);
    EXPECT_EQ(store->nextResetAt(), nine.addSecs(30));
    provider->channel->send({});
    EXPECT_EQ(store->state(), UsageState::empty());

    clock->advance(2s); // the pending retry still fires
    EXPECT_EQ(provider->manualCalls().size(), 3u);
}

TEST_F(UsageStoreTest, StartTwiceRunsOneSetAndStopThenStartBeginsAgain) {
    auto store = makeStore(5s);
    store->start();
    store->start();
    clock->advance(5s);
    EXPECT_EQ(provider->calls, (std::vector<FakeProvider::Call>{{false, 0}, {true, 5}}));

    store->stop();
    clock->advance(60s);
    provider->channel->send({snap(QStringLiteral("late"))});
    EXPECT_EQ(provider->calls.size(), 2u);
    EXPECT_NE(store->state(), UsageState::current({snap(QStringLiteral("late"))}));

    store->start(); // a fresh first refresh, then ticks again
    clock->advance(5s);
    EXPECT_EQ(provider->calls.back(), (FakeProvider::Call{true, 70}));
    EXPECT_EQ(provider->calls[2], (FakeProvider::Call{false, 65}));
    store->stop();
}

TEST_F(UsageStoreTest, StopCancelsAPendingRetry) {
    provider->fallback = fail;
    auto store = makeStore(1h);
    store->start();
    store->stop();
    clock->advance(10min);
    EXPECT_EQ(provider->calls.size(), 1u);
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(UsageStoreTest, DestroyingTheStoreMidRefreshIsSafe) {
    provider->latency = 3s;
    auto store = makeStore(5s);
    store->start();
    store.reset();
    clock->advance(10s); // the refresh answers after the store is gone
    provider->channel->send({snap(QStringLiteral("x"))});
    EXPECT_TRUE(callbacks.isEmpty());
}

TEST_F(UsageStoreTest, RunsWithTheLiveSourcesOfThisMachine) {
    // Whatever this machine lacks (system bus, network backend) leaves a quiet source.
    LogindWakeSource liveWake;
    TimerfdClockChangeSource liveClockChange;
    QtNetworkReachabilitySource liveNetwork;
    UsageStore store(provider, clock, 1h, UsageStoreTriggers{&liveWake, &liveClockChange, &liveNetwork});
    store.start();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_GE(provider->manualCalls().size(), 1u);
    EXPECT_EQ(store.state().kind(), UsageState::Kind::current);
    store.stop();
}

TEST_F(UsageStoreTest, AConsumerThatThrowsIsReportedAndStopsNothing) {
    Warnings warnings;
    auto store = makeStore(5s);
    int throws = 2;
    store->onSnapshotsChanged = [&](const QList<QuotaSnapshot>& list) {
        if (throws-- > 0)
            throw std::runtime_error("consumer broke");
        callbacks.append(list);
    };
    store->start(); // the first refresh's consumer throws
    EXPECT_EQ(warnings.lines, QStringList{"Tallix: passing on new usage readings failed: consumer broke"});
    EXPECT_EQ(store->state(), UsageState::current({snap(QStringLiteral("a"))}));

    // Ticks go on, and a manual refresh runs at once instead of queueing forever.
    clock->advance(5s); // the tick's consumer throws too
    store->requestRefresh();
    EXPECT_EQ(provider->calls, (std::vector<FakeProvider::Call>{{false, 0}, {true, 5}, {false, 5}}));
    EXPECT_EQ(callbacks.size(), 1);
    EXPECT_EQ(warnings.lines.size(), 2);
    // Pushes are still applied.
    provider->channel->send({snap(QStringLiteral("p"))});
    EXPECT_EQ(callbacks.last(), QList<QuotaSnapshot>{snap(QStringLiteral("p"))});
    store->stop();
}

TEST_F(UsageStoreTest, AFailureBeforeStartStillSchedulesItsRetry) {
    provider->script = {fail};
    auto store = makeStore(1h);
    store->requestRefresh();
    EXPECT_EQ(store->state(), UsageState::unavailable(UsageState::signInMessage()));
    clock->advance(2s);
    EXPECT_EQ(provider->manualCalls(), (std::vector<FakeProvider::Call>{{false, 0}, {false, 2}}));
    EXPECT_EQ(store->state(), UsageState::current({snap(QStringLiteral("a"))}));
}

TEST_F(UsageStoreTest, ARestartDuringARefreshRunsItsOwnFirstRefreshAndDropsTheOldResult) {
    const QList<QuotaSnapshot> old{snap(QStringLiteral("old"))};
    const QList<QuotaSnapshot> fresh{snap(QStringLiteral("fresh"))};
    provider->script = {ok(old), ok(fresh)};
    provider->latency = 3s;
    auto store = makeStore(1h);
    store->start(); // refresh 0..3
    clock->advance(1s);
    store->stop();
    store->start(); // its own first refresh, at once: 1..4
    EXPECT_EQ(provider->manualCalls(), (std::vector<FakeProvider::Call>{{false, 0}, {false, 1}}));
    clock->advance(2s); // the old answer comes back
    EXPECT_EQ(store->state(), UsageState::connecting());
    EXPECT_TRUE(callbacks.isEmpty());
    clock->advance(1s);
    EXPECT_EQ(store->state(), UsageState::current(fresh));
    EXPECT_EQ(callbacks, QList<QList<QuotaSnapshot>>{fresh});
    store->stop();
}

TEST_F(UsageStoreTest, AResultArrivingAfterStopChangesNothing) {
    for (const ScriptedOutcome& outcome : {ok({snap(QStringLiteral("late"))}), fail}) {
        SCOPED_TRACE(std::holds_alternative<Failure>(outcome) ? "failure" : "success");
        provider->calls.clear();
        provider->script = {outcome};
        provider->latency = 3s;
        auto store = makeStore(1h);
        store->start();
        clock->advance(1s);
        store->stop();
        clock->advance(10min);
        EXPECT_EQ(store->state(), UsageState::connecting());
        EXPECT_FALSE(store->lastSuccessfulRefresh());
        EXPECT_FALSE(store->nextResetAt());
        EXPECT_TRUE(callbacks.isEmpty());
        EXPECT_EQ(provider->calls.size(), 1u); // no retry either
    }
}
