#include "core/usage/CompositeUsageProvider.h"
#include "core/async/VirtualClock.h"
#include "core/tools/LocalToolUsageError.h"
#include "core/usage/RemoteUsageError.h"

#include "support/AwaitTask.h"
#include "tools/FakeUsageProviders.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

QStringList ids(const AccountUsageResult& result) {
    QStringList out;
    for (const auto& s : result.snapshots())
        out.append(s.id);
    return out;
}

QStringList ids(const QList<QuotaSnapshot>& list) {
    return ids(AccountUsageResult::authenticated(list));
}

struct Sources {
    Sources()
        : clock(std::make_shared<VirtualClock>(QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC))),
          journal(std::make_shared<QStringList>()) {
        codex = make<FakeUsageProvider>("codex", signedIn({"codex"}));
        claude = make<FakePacedUsageProvider>("claude", signedIn({"claude"}, "claude"));
        cursor = make<FakePacedUsageProvider>("cursor", signedIn({"cursor"}, "cursor"));
        grok = make<FakePacedUsageProvider>("grok", signedIn({"grok"}, "grok"));
        remote = make<FakeUsageProvider>("remote", signedIn({"remote"}, "remote-tool"));
        composite = std::make_unique<CompositeUsageProvider>(
            codex, QList<CompositeUsageProvider::Provider>{claude, cursor, grok}, remote, 60s, clock);
    }

    template <class P> std::shared_ptr<P> make(const QString& name, AccountUsageResult result) {
        auto p = std::make_shared<P>(clock);
        p->name = name;
        p->journal = journal;
        p->succeed(std::move(result));
        return p;
    }

    Awaited<AccountUsageResult> refresh() { return awaitOutcome(composite->refresh()); }
    Awaited<AccountUsageResult> automatic() { return awaitOutcome(composite->refreshAutomatically()); }

    // How often each web reading (throttled pass and remote) has been asked.
    int webReadings() const {
        return claude->refreshCount + cursor->refreshCount + grok->refreshCount + remote->refreshCount;
    }

    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<QStringList> journal;
    std::shared_ptr<FakeUsageProvider> codex, remote;
    std::shared_ptr<FakePacedUsageProvider> claude, cursor, grok;
    std::unique_ptr<CompositeUsageProvider> composite;
};

} // namespace

TEST(CompositeUsageProviderTest, MergesInSourceOrderWhateverOrderAnswersArrive) {
    Sources s;
    s.codex->delay = 3s;
    s.cursor->delay = 2s;
    s.remote->delay = 0s;
    auto running = s.composite->refresh();
    s.clock->advance(3s);
    const auto merged = awaitOutcome(std::move(running));
    ASSERT_TRUE(merged.value);
    EXPECT_EQ(ids(*merged.value), QStringList({"codex", "claude", "cursor", "grok", "remote"}));
}

TEST(CompositeUsageProviderTest, AFullRefreshAsksEverySourceAtOnceAndMergesWhenAllHaveAnswered) {
    Sources s;
    s.codex->delay = 1s;
    s.claude->delay = 4s;
    s.cursor->delay = 2s;
    s.grok->delay = 3s;
    s.remote->delay = 5s;
    auto running = s.composite->refreshAutomatically();
    QStringList asked = *s.journal;
    asked.sort();
    EXPECT_EQ(asked, QStringList({"claude:automatic", "claude:local", "codex:refresh", "cursor:automatic",
                                  "cursor:local", "grok:automatic", "grok:local", "remote:refresh"}));

    s.clock->advance(5s - 1ms);
    EXPECT_FALSE(running.isReady()) << "merged before the slowest source answered";
    s.clock->advance(1ms);
    ASSERT_TRUE(running.isReady()) << "the sources were not asked concurrently";
    EXPECT_EQ(ids(*awaitOutcome(std::move(running)).value),
              QStringList({"codex", "claude", "cursor", "grok", "remote"}));
}

TEST(CompositeUsageProviderTest, FailingSourcesKeepContributingTheirLastGoodSnapshots) {
    Sources s;
    s.refresh();

    s.codex->fail(std::runtime_error("app-server gone"));
    s.claude->fail(LocalToolUsageError(LocalToolUsageError::Case::rateLimited));
    s.cursor->succeed(signedIn({"cursor2"}, "cursor"));
    s.grok->fail(LocalToolUsageError::http(500));
    s.remote->fail(RemoteUsageError::requestTimedOut());
    const auto merged = s.refresh();
    ASSERT_TRUE(merged.value) << "nothing is thrown while one source succeeds";
    EXPECT_EQ(ids(*merged.value), QStringList({"codex", "claude", "cursor2", "grok", "remote"}));
}

TEST(CompositeUsageProviderTest, ThrowsTheCodexErrorOnlyWhenNothingAtAllSucceeded) {
    Sources s;
    s.codex->fail(LocalToolUsageError(LocalToolUsageError::Case::notInstalled));
    s.claude->fail(LocalToolUsageError::http(500));
    s.cursor->fail(LocalToolUsageError(LocalToolUsageError::Case::rateLimited));
    s.grok->fail(std::runtime_error("grok"));
    s.remote->fail(RemoteUsageError::noSources());
    EXPECT_EQ(s.refresh().errorAs<LocalToolUsageError>(),
              LocalToolUsageError(LocalToolUsageError::Case::notInstalled));

    // The quick path reports the Codex error the same way when nothing is kept.
    s.composite = std::make_unique<CompositeUsageProvider>(
        s.codex, QList<CompositeUsageProvider::Provider>{s.claude, s.cursor, s.grok}, s.remote, 60s, s.clock);
    s.automatic();
    s.clock->advance(10s);
    EXPECT_EQ(s.automatic().errorAs<LocalToolUsageError>(),
              LocalToolUsageError(LocalToolUsageError::Case::notInstalled));

    // A kept local-file reading answers the quick path instead.
    s.claude->localResult = signedIn({"claude-file"}, "claude");
    const auto quick = s.automatic();
    ASSERT_TRUE(quick.value);
    EXPECT_EQ(ids(*quick.value), QStringList({"claude-file"}));
}

TEST(CompositeUsageProviderTest, SignedOutMergesOnlyWhenNoSourceIsSignedIn) {
    Sources s;
    for (auto* p : std::initializer_list<FakeUsageProvider*>{s.codex.get(), s.claude.get(), s.cursor.get(),
                                                             s.grok.get(), s.remote.get()})
        p->succeed(AccountUsageResult::signedOut());
    EXPECT_EQ(*s.refresh().value, AccountUsageResult::signedOut());

    s.grok->succeed(AccountUsageResult::authenticated({}));
    EXPECT_EQ(*s.refresh().value, AccountUsageResult::authenticated({}));
}

TEST(CompositeUsageProviderTest, WithinSixtySecondsTimerRefreshesTouchOnlyCodexAndLocalFiles) {
    Sources s;
    s.automatic(); // the first one is full
    EXPECT_EQ(s.webReadings(), 4);
    EXPECT_EQ(s.claude->localCount, 1);

    s.clock->advance(59s);
    s.codex->succeed(signedIn({"codex2"}));
    s.claude->localResult = signedIn({"claude-file"}, "claude");
    s.cursor->succeed(signedIn({"cursor2"}, "cursor"));
    const auto quick = s.automatic();
    EXPECT_EQ(s.webReadings(), 4);
    EXPECT_EQ(s.codex->refreshCount, 2);
    EXPECT_EQ(s.claude->localCount, 2);
    EXPECT_EQ(ids(*quick.value), QStringList({"codex2", "claude-file", "cursor", "grok", "remote"}));

    // A clock set back keeps the window open.
    s.clock->setNow(s.clock->now().addSecs(-3600));
    s.automatic();
    EXPECT_EQ(s.webReadings(), 4);

    s.clock->setNow(s.clock->now().addSecs(3600 + 1));
    s.claude->succeed(signedIn({"claude-web"}, "claude"));
    const auto full = s.automatic();
    EXPECT_EQ(s.webReadings(), 8);
    EXPECT_EQ(s.claude->manualCount + s.cursor->manualCount, 0) << "timer refreshes are automatic";
    // The local-file reading of the same refresh wins at its index.
    EXPECT_EQ(ids(*full.value), QStringList({"codex2", "claude-file", "cursor2", "grok", "remote"}));
}

TEST(CompositeUsageProviderTest, ManualRefreshesAreAlwaysFullAndSkipLocalFiles) {
    Sources s;
    s.automatic();
    s.clock->advance(10s);
    s.claude->localResult = signedIn({"claude-file"}, "claude");
    const int localReads = s.claude->localCount;
    const auto manual = s.refresh();
    EXPECT_EQ(s.claude->localCount, localReads);
    EXPECT_EQ(s.claude->manualCount, 1);
    EXPECT_EQ(s.grok->manualCount, 1);
    EXPECT_EQ(s.remote->refreshCount, 2);
    EXPECT_EQ(ids(*manual.value), QStringList({"codex", "claude", "cursor", "grok", "remote"}));

    // ... and restart the quick window.
    s.clock->advance(59s);
    s.automatic();
    EXPECT_EQ(s.remote->refreshCount, 2);
}

TEST(CompositeUsageProviderTest, TimerRefreshesDuringAFullRefreshTakeTheQuickPath) {
    Sources s;
    s.remote->delay = 30s;
    auto full = s.composite->refreshAutomatically();
    s.clock->advance(5s);
    const auto quick = s.automatic();
    EXPECT_EQ(s.remote->refreshCount, 1);
    EXPECT_EQ(ids(*quick.value), QStringList({"codex"})) << "the full refresh has not merged yet";
    s.clock->advance(25s);
    EXPECT_EQ(ids(*awaitOutcome(std::move(full)).value),
              QStringList({"codex", "claude", "cursor", "grok", "remote"}));
}

TEST(CompositeUsageProviderTest, NoSourcesDropsTheKeptRemoteSnapshots) {
    Sources s;
    s.refresh();
    s.remote->fail(RemoteUsageError::requestTimedOut());
    EXPECT_EQ(ids(*s.refresh().value).last(), "remote") << "other remote failures keep them";

    s.remote->fail(RemoteUsageError::noSources());
    EXPECT_EQ(ids(*s.refresh().value), QStringList({"codex", "claude", "cursor", "grok"}));
}

TEST(CompositeUsageProviderTest, CodexPushesAreMergedWithTheKeptResults) {
    Sources s;
    const auto channel = s.composite->updates();
    const auto subscription = channel->subscribe();

    // Nothing else kept: exactly the pushed list.
    auto first = subscription.next();
    s.codex->pushes->send({snapshot("pushed")});
    EXPECT_EQ(ids(**awaitOutcome(std::move(first)).value), QStringList({"pushed"}));

    s.refresh();
    auto second = subscription.next();
    s.codex->pushes->send({snapshot("pushed2")});
    EXPECT_EQ(ids(**awaitOutcome(std::move(second)).value),
              QStringList({"pushed2", "claude", "cursor", "grok", "remote"}));

    // The push became the kept Codex result.
    s.codex->fail(std::runtime_error("down"));
    EXPECT_EQ(ids(*s.refresh().value).first(), "pushed2");

    s.codex->pushes->close();
    EXPECT_EQ(*awaitOutcome(subscription.next()).value, std::nullopt);
    EXPECT_TRUE(channel->isClosed());
}

TEST(CompositeUsageProviderTest, StopStopsSourcesInOrderAndForgetsEverything) {
    Sources s;
    s.automatic();
    s.journal->clear();
    ASSERT_TRUE(awaitOutcome(s.composite->stop()).value);
    EXPECT_EQ(*s.journal,
              QStringList({"codex:stop", "claude:stop", "cursor:stop", "grok:stop", "remote:stop"}));

    // The first timer refresh after stop() is full, and nothing old is merged in.
    s.codex->fail(std::runtime_error("down"));
    s.claude->fail(std::runtime_error("down"));
    s.clock->advance(5s);
    const auto after = s.automatic();
    EXPECT_EQ(s.remote->refreshCount, 2);
    EXPECT_EQ(ids(*after.value), QStringList({"cursor", "grok", "remote"}));
}

TEST(CompositeUsageProviderTest, ARefreshFinishingAfterStopKeepsNothing) {
    Sources s;
    s.codex->delay = 10s;
    auto running = s.composite->refresh();
    awaitOutcome(s.composite->stop());
    s.clock->advance(10s);
    awaitOutcome(std::move(running));

    s.codex->delay = 0s;
    for (auto* p : std::initializer_list<FakeUsageProvider*>{s.claude.get(), s.cursor.get(), s.grok.get(),
                                                             s.remote.get()})
        p->fail(std::runtime_error("down"));
    s.codex->succeed(signedIn({"fresh"}));
    EXPECT_EQ(ids(*s.automatic().value), QStringList({"fresh"}));
}

TEST(CompositeUsageProviderTest, WorksWithoutLocalToolSources) {
    Sources s;
    CompositeUsageProvider bare(s.codex, {}, s.remote, 60s, s.clock);
    EXPECT_EQ(ids(*awaitOutcome(bare.refreshAutomatically()).value), QStringList({"codex", "remote"}));
    s.clock->advance(1s);
    EXPECT_EQ(ids(*awaitOutcome(bare.refreshAutomatically()).value), QStringList({"codex", "remote"}));
    EXPECT_TRUE(awaitOutcome(bare.stop()).value);
}

// Pushes from a source that closes its channel when it goes, as the Codex provider does.
class ClosingPushSource final : public FakeUsageProvider {
  public:
    using FakeUsageProvider::FakeUsageProvider;
    ~ClosingPushSource() override { pushes->close(); }
};

TEST(CompositeUsageProviderTest, ForwardingPushesKeepsNeitherTheCodexProviderNorItselfAlive) {
    Sources s;
    auto codex = std::make_shared<ClosingPushSource>(s.clock);
    const std::weak_ptr<ClosingPushSource> watched = codex;
    auto composite = std::make_unique<CompositeUsageProvider>(
        codex, QList<CompositeUsageProvider::Provider>{}, s.remote, 60s, s.clock);
    codex.reset();
    const auto out = composite->updates();
    auto subscription = out->subscribe();
    composite.reset();
    EXPECT_TRUE(watched.expired());
    const auto last = awaitOutcome(subscription.next());
    ASSERT_TRUE(last.value);
    EXPECT_FALSE(*last.value);
}
