#include "CodexPayloadFixtures.h"
#include "CodexTestSupport.h"
#include "FakeLineTransport.h"
#include "FakeRPC.h"

#include "core/async/VirtualClock.h"
#include "core/codex/CodexUsageProvider.h"

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

const char* kSignedIn = fixtures::kAccountSignedIn;
const char* kLimits = fixtures::kRateLimitsReadTwoLimits;

struct Pushed {
    QList<QList<QuotaSnapshot>> lists;
    bool ended = false;
};

QCoro::Task<void> collectPushesInto(CodexUsageProvider::SnapshotChannel::Subscription subscription,
                                    std::shared_ptr<Pushed> into) {
    while (auto value = co_await subscription.next())
        into->lists.append(*value);
    into->ended = true;
}

std::shared_ptr<Pushed> collectPushes(const std::shared_ptr<CodexUsageProvider::SnapshotChannel>& channel) {
    auto into = std::make_shared<Pushed>();
    collectPushesInto(channel->subscribe(), into);
    return into;
}

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Runs the event loop once more after everything else of a test is gone, so what ends from
// a queued call (streams closing) has ended before the leak check.
struct DrainEventsLast {
    ~DrainEventsLast() { QCoreApplication::processEvents(); }
};

const char* pushOf(int codexPercent) {
    static QByteArray text;
    text = QStringLiteral(R"({"rateLimits": {"limitId": "codex", "primary": {"usedPercent": %1}}})")
               .arg(codexPercent)
               .toUtf8();
    return text.constData();
}

struct UsageProviderFixture {
    DrainEventsLast drain;
    std::shared_ptr<FakeRPC> rpc = std::make_shared<FakeRPC>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(kStart);
    CodexUsageProvider provider{rpc, clock};
};

} // namespace

TEST(CodexUsageProvider, HandshakeOnceThenAccountAndLimits) {
    UsageProviderFixture f;
    const AccountUsageResult first = test::await(f.provider.refresh());
    EXPECT_EQ(f.rpc->calls,
              (QStringList{"start", "initialize", "initialized", "account/read", "account/rateLimits/read"}));
    EXPECT_EQ(f.rpc->params[0],
              json(R"({"clientInfo": {"name": "tallix", "title": "Tallix", "version": "dev"}})"));
    EXPECT_EQ(f.rpc->params[1], json("{}"));
    EXPECT_EQ(f.rpc->params[2], json(R"({"refreshToken": false})"));
    EXPECT_EQ(f.rpc->params[3], json("{}"));
    ASSERT_TRUE(first.isAuthenticated());
    EXPECT_EQ(snapshotIDs(first.snapshots()), (QStringList{"codex", "codex_other"}));
    EXPECT_EQ(first.snapshots()[0].updatedAt, kStart);

    f.rpc->calls.clear();
    test::await(f.provider.refresh());
    EXPECT_EQ(f.rpc->calls, (QStringList{"account/read", "account/rateLimits/read"}));
}

TEST(CodexUsageProvider, SignedOutWithoutAnAccount) {
    struct Case {
        const char* accountRead;
        bool signedIn;
    };
    const Case cases[] = {
        {fixtures::kAccountSignedOut, false}, {R"({"requiresOpenaiAuth": true})", false},
        {R"("not an object")", false},        {R"({"account": "someone"})", true},
        {R"({"account": false})", true},
    };
    for (const Case& c : cases) {
        UsageProviderFixture f;
        f.rpc->answer = [&c](const QString& method) {
            return method == "account/read" ? json(c.accountRead) : json(kLimits);
        };
        const AccountUsageResult result = test::await(f.provider.refresh());
        EXPECT_EQ(result.isSignedOut(), !c.signedIn) << c.accountRead;
        EXPECT_EQ(f.rpc->calls.contains("account/rateLimits/read"), c.signedIn) << c.accountRead;
    }
}

TEST(CodexUsageProvider, RetriesOnceOverARestartedConnection) {
    UsageProviderFixture f;
    int failures = 1;
    f.rpc->answer = [&](const QString& method) {
        if (method == "account/read" && failures-- > 0)
            throw JSONRPCError::disconnected();
        return method == "account/read" ? json(kSignedIn) : json(kLimits);
    };
    EXPECT_TRUE(test::await(f.provider.refresh()).isAuthenticated());
    EXPECT_EQ(f.rpc->calls,
              (QStringList{"start", "initialize", "initialized", "account/read", "stop", "start",
                           "initialize", "initialized", "account/read", "account/rateLimits/read"}));

    // Disconnected twice: no third attempt.
    f.rpc->calls.clear();
    failures = 2;
    auto result = capture(f.provider.refresh());
    EXPECT_EQ(errorKind(result->error), JSONRPCError::Kind::disconnected);
    EXPECT_EQ(f.rpc->calls.count("account/read"), 2);
}

TEST(CodexUsageProvider, OtherErrorsAreNotRetried) {
    struct Case {
        JSONRPCError error;
        bool restartsNextTime;
    };
    const Case cases[] = {
        {JSONRPCError::server(-32600, "bad"), false},
        {JSONRPCError::invalidResponse(), false},
        // A server that hung is stopped: the next refresh starts a new child.
        {JSONRPCError::timedOut(), true},
        {JSONRPCError::lineTooLong(), true},
    };
    for (const Case& c : cases) {
        UsageProviderFixture f;
        bool fail = true;
        f.rpc->answer = [&](const QString& method) {
            if (method == "account/rateLimits/read" && std::exchange(fail, false))
                throw c.error;
            return method == "account/read" ? json(kSignedIn) : json(kLimits);
        };
        auto failed = capture(f.provider.refresh());
        ASSERT_TRUE(failed->done);
        try {
            std::rethrow_exception(failed->error);
        } catch (const JSONRPCError& e) {
            EXPECT_EQ(e, c.error);
        }
        EXPECT_EQ(f.rpc->calls.count("account/rateLimits/read"), 1);
        EXPECT_EQ(f.rpc->calls.contains("stop"), c.restartsNextTime);

        f.rpc->calls.clear();
        EXPECT_TRUE(test::await(f.provider.refresh()).isAuthenticated());
        EXPECT_EQ(f.rpc->calls.contains("initialize"), c.restartsNextTime);
    }
}

TEST(CodexUsageProvider, StopDuringARefreshDoesNotRestartTheChild) {
    UsageProviderFixture f;
    f.rpc->heldMethod = "account/rateLimits/read";
    auto refresh = capture(f.provider.refresh());
    EXPECT_FALSE(refresh->done);
    test::await(f.provider.stop());
    ASSERT_TRUE(refresh->done);
    EXPECT_EQ(errorKind(refresh->error), JSONRPCError::Kind::disconnected);
    EXPECT_EQ(f.rpc->calls.last(), "stop");
    EXPECT_EQ(f.rpc->calls.count("start"), 1);

    // A refresh after the stop starts over.
    f.rpc->heldMethod.clear();
    f.rpc->calls.clear();
    EXPECT_TRUE(test::await(f.provider.refresh()).isAuthenticated());
    EXPECT_EQ(f.rpc->calls.first(), "start");
}

TEST(CodexUsageProvider, PushesBecomeCompleteLists) {
    UsageProviderFixture f;
    auto updates = f.provider.updates();
    auto pushed = collectPushes(updates);
    test::await(f.provider.refresh());

    // Nothing else pushes a list; an unrelated notification is skipped.
    f.rpc->channel->send({"account/updated", JSONValue(JSONValue::Object{})});
    f.rpc->push(fixtures::kRateLimitsUpdated);
    ASSERT_EQ(pushed->lists.size(), 1);
    EXPECT_EQ(snapshotIDs(pushed->lists[0]), (QStringList{"codex", "codex_other"}));
    EXPECT_EQ(pushed->lists[0][0].usedPercent, 90);

    // A push that decodes to nothing asks for a full read, whose list is passed on.
    f.rpc->calls.clear();
    f.rpc->push("{}");
    ASSERT_EQ(pushed->lists.size(), 2);
    EXPECT_EQ(f.rpc->calls, (QStringList{"account/read", "account/rateLimits/read"}));
    EXPECT_EQ(pushed->lists[1][0].usedPercent, 20);
}

TEST(CodexUsageProvider, PushDuringAPollWinsOverThePolledValue) {
    UsageProviderFixture f;
    auto updates = f.provider.updates();
    auto pushed = collectPushes(updates);
    f.rpc->heldMethod = "account/rateLimits/read";
    auto refresh = capture(f.provider.refresh());
    f.rpc->push(R"({"rateLimits": {"limitId": "codex", "primary": {"usedPercent": 77}}})");
    f.rpc->release();
    ASSERT_TRUE(refresh->done);
    const auto snapshots = refresh->value->snapshots();
    ASSERT_EQ(snapshotIDs(snapshots), (QStringList{"codex", "codex_other"}));
    EXPECT_EQ(snapshots[0].usedPercent, 77);
    EXPECT_EQ(snapshots[1].usedPercent, 5);
}

TEST(CodexUsageProvider, ListeningOutlivesAStopAndEndsWithItsConsumer) {
    UsageProviderFixture f;
    auto updates = f.provider.updates();
    // The consumer keeps only its subscription, as the usage store does.
    auto subscription = updates->subscribe();
    updates.reset();
    test::await(f.provider.refresh());
    test::await(f.provider.stop());

    // Listening goes on over the restarted connection.
    test::await(f.provider.refresh());
    f.rpc->push(pushOf(33));
    auto first = capture(subscription.next());
    ASSERT_TRUE(first->done);
    ASSERT_TRUE(first->value && *first->value);
    EXPECT_EQ(snapshotIDs(**first->value), (QStringList{"codex", "codex_other"}));
    EXPECT_EQ((**first->value)[0].usedPercent, 33);

    // The consumer lets go: the loop stops listening without waiting for another push.
    EXPECT_EQ(f.rpc->channel->subscriberCount(), 1);
    subscription = {};
    EXPECT_TRUE(waitUntil([&] { return f.rpc->channel->subscriberCount() == 0; }));
}

TEST(CodexUsageProvider, OverlappingReadsRestartADeadConnectionOnce) {
    UsageProviderFixture f;
    test::await(f.provider.refresh());
    f.rpc->heldMethod = "account/read";
    f.rpc->calls.clear();
    auto first = capture(f.provider.refresh());
    auto second = capture(f.provider.refresh());
    f.rpc->die();
    // The first read to fail restarts; the second joins that start instead of stopping it.
    EXPECT_EQ(f.rpc->calls.count("stop"), 1);
    EXPECT_EQ(f.rpc->calls.count("start"), 1);
    f.rpc->release();
    ASSERT_TRUE(first->done && second->done);
    EXPECT_EQ(errorKind(first->error), std::nullopt);
    EXPECT_EQ(errorKind(second->error), std::nullopt);
    EXPECT_TRUE(first->value->isAuthenticated());
    EXPECT_TRUE(second->value->isAuthenticated());
}

TEST(CodexUsageProvider, PushesLeftFromAReplacedConnectionAreDropped) {
    UsageProviderFixture f;
    auto updates = f.provider.updates();
    auto pushed = collectPushes(updates);
    test::await(f.provider.refresh());

    // A push that asks for a full read; while that read waits, another push queues behind it.
    f.rpc->heldMethod = "account/rateLimits/read";
    f.rpc->push("{}");
    f.rpc->push(pushOf(99));
    // The child dies under the read: it is restarted and read afresh.
    f.rpc->die();
    f.rpc->release();
    ASSERT_EQ(pushed->lists.size(), 1);
    EXPECT_EQ(pushed->lists[0][0].usedPercent, 20);

    // The queued push came from the old child: nothing newer is overwritten by it. The new
    // connection's pushes are heard.
    f.rpc->heldMethod.clear();
    f.rpc->push(pushOf(40));
    ASSERT_EQ(pushed->lists.size(), 2);
    EXPECT_EQ(pushed->lists[1][0].usedPercent, 40);
    EXPECT_EQ(pushed->lists[1][1].usedPercent, 5);
}

TEST(CodexUsageProvider, APushWhoseReadIsCutShortByStopPublishesNothing) {
    UsageProviderFixture f;
    auto updates = f.provider.updates();
    auto pushed = collectPushes(updates);
    test::await(f.provider.refresh());
    f.rpc->heldMethod = "account/read";
    f.rpc->push("{}");
    f.rpc->push(pushOf(99));
    test::await(f.provider.stop());
    EXPECT_TRUE(pushed->lists.isEmpty());

    // After a new start only what the new connection says counts.
    f.rpc->heldMethod.clear();
    test::await(f.provider.refresh());
    f.rpc->push(pushOf(41));
    ASSERT_EQ(pushed->lists.size(), 1);
    EXPECT_EQ(pushed->lists[0][0].usedPercent, 41);
    EXPECT_EQ(pushed->lists[0][1].usedPercent, 5);
}

TEST(CodexUsageProvider, DestroyedWhileARefreshWaits) {
    // The provider holds the only reference to its connection, so both go at once while a
    // request is out; the refresh then fails without touching either.
    auto* transport = new FakeLineTransport;
    auto connection = std::make_shared<JSONRPCConnection>(std::unique_ptr<LineTransport>(transport));
    auto provider = std::make_unique<CodexUsageProvider>(std::move(connection));
    // A listening loop too: the connection's end wakes it while the provider is going.
    auto updates = provider->updates();
    auto pushed = collectPushes(updates);
    auto refresh = capture(provider->refresh());
    ASSERT_EQ(transport->written.size(), 1); // "initialize", never answered
    updates.reset();                         // the consumer keeps only its subscription
    provider.reset();
    EXPECT_TRUE(pushed->lists.isEmpty());
    // The stream ends when the provider goes, but not inside its destructor.
    EXPECT_FALSE(pushed->ended);
    ASSERT_TRUE(waitUntil([&] { return refresh->done && pushed->ended; }));
    EXPECT_EQ(errorKind(refresh->error), JSONRPCError::Kind::disconnected);
}

// Against the stand-in app-server.

namespace {

struct ServerFixture {
    FakeServer server;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(kStart);
    std::shared_ptr<JSONRPCConnection> connection;
    std::unique_ptr<CodexUsageProvider> provider;

    void make() {
        server.environment.insert("FAKE_ACCOUNT", "signedIn");
        server.environment.insert("FAKE_RATE_LIMITS", kLimits);
        connection =
            std::make_shared<JSONRPCConnection>(server.transport(), JSONRPCConnection::Options{clock, 30s});
        provider = std::make_unique<CodexUsageProvider>(connection, clock);
    }
    ~ServerFixture() {
        auto* transport = connection ? qobject_cast<ProcessLineTransport*>(connection->transport()) : nullptr;
        const qint64 pid = transport ? transport->processId() : 0;
        if (provider)
            test::await(provider->stop());
        waitUntil([pid] { return processGone(pid); });
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(CodexUsageProvider, ChildExitingMidRefreshIsRestarted) {
    ServerFixture f;
    f.server.environment.insert("FAKE_EXIT_ON", "account/read");
    f.make();
    const AccountUsageResult result = test::await(f.provider->refresh());
    ASSERT_TRUE(result.isAuthenticated());
    EXPECT_EQ(snapshotIDs(result.snapshots()), (QStringList{"codex", "codex_other"}));
    EXPECT_EQ(f.server.launches(), 2);

    // The second child was initialized afresh, with higher ids.
    QStringList initializeLines;
    for (const QString& line : f.server.loggedLines()) {
        if (line.contains(R"("method":"initialize")"))
            initializeLines.append(line);
    }
    ASSERT_EQ(initializeLines.size(), 2);
    EXPECT_TRUE(initializeLines[0].contains(R"("id":1,)"));
    EXPECT_TRUE(initializeLines[1].contains(R"("id":3,)"));
}

TEST(CodexUsageProvider, ChildExitingUnderTwoOverlappingRefreshesIsRestartedOnce) {
    ServerFixture f;
    f.server.environment.insert("FAKE_EXIT_ON", "account/read");
    f.make();
    auto first = capture(f.provider->refresh());
    auto second = capture(f.provider->refresh());
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(errorKind(first->error), std::nullopt);
    EXPECT_EQ(errorKind(second->error), std::nullopt);
    EXPECT_TRUE(first->value && first->value->isAuthenticated());
    EXPECT_TRUE(second->value && second->value->isAuthenticated());
    EXPECT_EQ(f.server.launches(), 2);
}

TEST(CodexUsageProvider, HungServerTimesOutAndIsReplacedOnTheNextRefresh) {
    ServerFixture f;
    f.server.environment.insert("FAKE_HANG_ON", "account/rateLimits/read");
    f.make();
    auto* transport = qobject_cast<ProcessLineTransport*>(f.connection->transport());

    auto refresh = capture(f.provider->refresh());
    ASSERT_TRUE(waitUntil([&] { return f.server.loggedLines().size() >= 4; }));
    const qint64 hungChild = transport->processId();
    EXPECT_FALSE(refresh->done);
    f.clock->advance(30s);
    ASSERT_TRUE(waitUntil([&] { return refresh->done; }));
    EXPECT_EQ(errorKind(refresh->error), JSONRPCError::Kind::timedOut);
    EXPECT_TRUE(waitUntil([&] { return processGone(hungChild); }));

    const AccountUsageResult next = test::await(f.provider->refresh());
    EXPECT_TRUE(next.isAuthenticated());
    EXPECT_EQ(f.server.launches(), 2);
}
