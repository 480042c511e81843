#include "core/tools/ThrottledUsageProvider.h"
#include "core/async/VirtualClock.h"
#include "core/tools/LocalToolUsageError.h"

#include "FakeUsageProviders.h"
#include "support/AwaitTask.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;
using E = LocalToolUsageError;

namespace {

const ThrottledUsageProvider::Pacing claudePacing{300s, 60s, 30s, 120s, 900s, 3600s, 15s};
const ThrottledUsageProvider::Pacing cursorPacing{120s, 20s, 30s, 120s, 600s, 3600s, 15s};

QDateTime start() {
    return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
}

struct Fixture {
    explicit Fixture(const ThrottledUsageProvider::Pacing& pacing = claudePacing)
        : clock(std::make_shared<VirtualClock>(start())),
          base(std::make_shared<FakeLocalUsageProvider>(clock)), provider(base, pacing, clock) {}

    Awaited<AccountUsageResult> refresh(bool manual = false) {
        return awaitOutcome(provider.refresh(manual));
    }

    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<FakeLocalUsageProvider> base;
    ThrottledUsageProvider provider;
};

} // namespace

// Every outcome row of the pacing, for both sets of values, automatic and manual:
// a reading just before the due time is answered from what is kept, one at the due
// time asks the source.
TEST(ThrottledUsageProviderTest, EachOutcomePacesAutomaticAndManualReadings) {
    struct Row {
        const char* outcome;
        std::function<void(FakeUsageProvider&)> script;
        seconds claudeAutomatic, claudeManual, cursorAutomatic, cursorManual;
    };
    const Row rows[] = {
        {"signed in", [](FakeUsageProvider& b) { b.succeed(signedIn({"a"}, "claude")); }, 300s, 60s, 120s,
         20s},
        {"signed out", [](FakeUsageProvider& b) { b.succeed(AccountUsageResult::signedOut()); }, 30s, 0s, 30s,
         0s},
        {"not installed", [](FakeUsageProvider& b) { b.fail(E(E::Case::notInstalled)); }, 30s, 30s, 30s, 20s},
        {"not signed in", [](FakeUsageProvider& b) { b.fail(E(E::Case::notSignedIn)); }, 30s, 30s, 30s, 20s},
        {"rate limited", [](FakeUsageProvider& b) { b.fail(E(E::Case::rateLimited)); }, 900s, 900s, 600s,
         600s},
        {"access denied", [](FakeUsageProvider& b) { b.fail(E(E::Case::keychainAccessDenied)); }, 3600s, 60s,
         3600s, 20s},
        {"credential expired", [](FakeUsageProvider& b) { b.fail(E(E::Case::credentialExpired)); }, 120s, 60s,
         120s, 20s},
        {"http 500", [](FakeUsageProvider& b) { b.fail(E::http(500)); }, 120s, 60s, 120s, 20s},
        {"timed out", [](FakeUsageProvider& b) { b.fail(E(E::Case::timedOut)); }, 120s, 60s, 120s, 20s},
        {"foreign error", [](FakeUsageProvider& b) { b.fail(std::runtime_error("boom")); }, 120s, 60s, 120s,
         20s},
    };
    for (const Row& row : rows) {
        for (const bool isClaude : {true, false}) {
            for (const bool manual : {false, true}) {
                SCOPED_TRACE(testing::Message() << row.outcome << (isClaude ? " claude" : " cursor")
                                                << (manual ? " manual" : " automatic"));
                const seconds expected = isClaude ? (manual ? row.claudeManual : row.claudeAutomatic)
                                                  : (manual ? row.cursorManual : row.cursorAutomatic);
                Fixture f(isClaude ? claudePacing : cursorPacing);
                row.script(*f.base);
                f.refresh(manual);
                ASSERT_EQ(f.base->refreshCount, 1);
                if (expected > 0s) {
                    f.clock->advance(expected - 1ms);
                    const auto paced = f.refresh(manual);
                    EXPECT_EQ(f.base->refreshCount, 1);
                    // Paced answers repeat the outcome: the result, else the error.
                    EXPECT_EQ(paced.value.has_value(), f.base->error == nullptr);
                    f.clock->advance(1ms);
                }
                f.refresh(manual);
                EXPECT_EQ(f.base->refreshCount, 2);
            }
        }
    }
}

TEST(ThrottledUsageProviderTest, AFailureIsAnsweredFromTheLastResultWhileItIsPaced) {
    Fixture f;
    f.base->succeed(signedIn({"five_hour"}, "claude"));
    f.refresh(true);
    f.clock->advance(300s);
    f.base->fail(E(E::Case::rateLimited));
    EXPECT_EQ(f.refresh().errorAs<E>(), E(E::Case::rateLimited)); // its own callers see the error

    f.clock->advance(899s);
    for (const bool manual : {false, true}) {
        const auto paced = f.refresh(manual);
        ASSERT_TRUE(paced.value);
        EXPECT_EQ(*paced.value, signedIn({"five_hour"}, "claude"));
    }
    EXPECT_EQ(f.base->refreshCount, 2);
}

TEST(ThrottledUsageProviderTest, CallersArrivingDuringAReadingJoinIt) {
    Fixture f;
    f.base->delay = 5s;
    f.base->succeed(signedIn({"a"}, "claude"));
    auto first = f.provider.refresh(false);
    f.clock->advance(2s);
    auto second = f.provider.refresh(true);
    auto third = f.provider.refresh(false);
    EXPECT_FALSE(first.isReady());
    f.clock->advance(3s);
    for (auto* task : {&first, &second, &third}) {
        const auto outcome = awaitOutcome(std::move(*task));
        ASSERT_TRUE(outcome.value);
        EXPECT_EQ(*outcome.value, signedIn({"a"}, "claude"));
    }
    EXPECT_EQ(f.base->refreshCount, 1);

    // A failing reading is shared the same way.
    f.clock->advance(300s);
    f.base->fail(E::http(502));
    auto a = f.provider.refresh(false);
    auto b = f.provider.refresh(false);
    f.clock->advance(5s);
    EXPECT_EQ(awaitOutcome(std::move(a)).errorAs<E>(), E::http(502));
    EXPECT_EQ(awaitOutcome(std::move(b)).errorAs<E>(), E::http(502));
    EXPECT_EQ(f.base->refreshCount, 2);
    // The wait-limit timers of answered callers are gone.
    EXPECT_EQ(f.clock->pendingCount(), 0);
}

TEST(ThrottledUsageProviderTest, NobodyWaitsLongerThanTheWaitLimit) {
    Fixture f;
    f.base->delay = 20s;
    f.base->succeed(signedIn({"first"}, "claude"));

    // Nothing kept: the caller is told the source timed out.
    auto waiting = f.provider.refresh(false);
    f.clock->advance(15s - 1ms);
    EXPECT_FALSE(waiting.isReady());
    f.clock->advance(1ms);
    ASSERT_TRUE(waiting.isReady());
    EXPECT_EQ(awaitOutcome(std::move(waiting)).errorAs<E>(), E(E::Case::timedOut));

    // The reading goes on and is recorded when it ends: the next paced caller gets it.
    f.clock->advance(5s);
    const auto paced = f.refresh();
    ASSERT_TRUE(paced.value);
    EXPECT_EQ(*paced.value, signedIn({"first"}, "claude"));
    EXPECT_EQ(f.base->refreshCount, 1);

    // With a kept result, a slow reading is answered from it.
    f.clock->advance(300s);
    f.base->succeed(signedIn({"second"}, "claude"));
    auto slow = f.provider.refresh(false);
    f.clock->advance(15s);
    ASSERT_TRUE(slow.isReady());
    EXPECT_EQ(*awaitOutcome(std::move(slow)).value, signedIn({"first"}, "claude"));
    f.clock->advance(5s);
    EXPECT_EQ(*f.refresh().value, signedIn({"second"}, "claude"));

    // With only a kept error, the error is repeated.
    Fixture g;
    g.base->fail(E(E::Case::notSignedIn));
    g.refresh();
    g.clock->advance(30s);
    g.base->delay = 20s;
    auto failing = g.provider.refresh(false);
    g.clock->advance(15s);
    EXPECT_EQ(awaitOutcome(std::move(failing)).errorAs<E>(), E(E::Case::notSignedIn));
    g.clock->advance(5s);
}

TEST(ThrottledUsageProviderTest, ReadingsFinishingAfterStopAreDropped) {
    Fixture f;
    f.base->delay = 10s;
    f.base->succeed(signedIn({"old"}, "claude"));
    auto running = f.provider.refresh(false);
    test::awaitOutcome(f.provider.stop());
    EXPECT_EQ(f.base->stopCount, 1);

    f.clock->advance(10s);
    // Its own caller still hears the outcome ...
    EXPECT_EQ(*awaitOutcome(std::move(running)).value, signedIn({"old"}, "claude"));
    // ... but nothing was recorded: the next request starts a fresh reading at once.
    f.base->delay = 0s;
    f.base->succeed(signedIn({"new"}, "claude"));
    EXPECT_EQ(*f.refresh().value, signedIn({"new"}, "claude"));
    EXPECT_EQ(f.base->refreshCount, 2);
}

TEST(ThrottledUsageProviderTest, LocalReadingsBecomeThePacedAnswer) {
    Fixture f;
    f.base->succeed(signedIn({"web"}, "claude"));
    f.refresh();
    f.base->localResult = signedIn({"file"}, "claude");
    EXPECT_EQ(*awaitOutcome(f.provider.refreshLocalUsage()).value, signedIn({"file"}, "claude"));
    f.clock->advance(60s);
    EXPECT_EQ(*f.refresh().value, signedIn({"file"}, "claude"));
    EXPECT_EQ(f.base->refreshCount, 1);

    // Nothing to report changes nothing.
    f.base->localResult.reset();
    EXPECT_EQ(*awaitOutcome(f.provider.refreshLocalUsage()).value, std::nullopt);
    EXPECT_EQ(*f.refresh().value, signedIn({"file"}, "claude"));

    // A source without local files has nothing to add.
    auto clock = std::make_shared<VirtualClock>(start());
    ThrottledUsageProvider remoteOnly(std::make_shared<FakeUsageProvider>(clock), claudePacing, clock);
    EXPECT_EQ(*awaitOutcome(remoteOnly.refreshLocalUsage()).value, std::nullopt);
}

TEST(ThrottledUsageProviderTest, NeverPushes) {
    Fixture f;
    EXPECT_TRUE(f.provider.updates()->isClosed());
}

// Each caller's wait limit runs from its own arrival; a provider released while
// callers wait leaves them their answers.
TEST(ThrottledUsageProviderTest, EachJoinedCallerWaitsFromItsOwnArrival) {
    auto clock = std::make_shared<VirtualClock>(start());
    auto base = std::make_shared<FakeLocalUsageProvider>(clock);
    base->delay = 20s;
    base->succeed(signedIn({"late"}, "claude"));
    auto provider = std::make_unique<ThrottledUsageProvider>(base, claudePacing, clock);

    auto early = provider->refresh(false);
    clock->advance(10s);
    auto joined = provider->refresh(true);
    provider.reset();

    clock->advance(5s);
    ASSERT_TRUE(early.isReady());
    EXPECT_FALSE(joined.isReady());
    EXPECT_EQ(awaitOutcome(std::move(early)).errorAs<E>(), E(E::Case::timedOut));
    clock->advance(5s);
    ASSERT_TRUE(joined.isReady());
    EXPECT_EQ(*awaitOutcome(std::move(joined)).value, signedIn({"late"}, "claude"));
    EXPECT_EQ(base->refreshCount, 1);
    EXPECT_EQ(clock->pendingCount(), 0);
}
