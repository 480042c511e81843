#include "CodexTestSupport.h"
#include "FakeLineTransport.h"

#include "core/async/VirtualClock.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

struct InProcess {
    FakeLineTransport* transport = new FakeLineTransport;
    JSONRPCConnection connection{std::unique_ptr<LineTransport>(transport)};
};

// Everything a subscription delivers, collected as it arrives.
struct Collected {
    QList<JSONRPCNotification> values;
    bool ended = false;
};

QCoro::Task<void> collectInto(AsyncChannel<JSONRPCNotification>::Subscription subscription,
                              std::shared_ptr<Collected> into) {
    while (auto value = co_await subscription.next())
        into->values.append(*value);
    into->ended = true;
}

std::shared_ptr<Collected> collect(AsyncChannel<JSONRPCNotification>::Subscription subscription) {
    auto into = std::make_shared<Collected>();
    collectInto(std::move(subscription), into);
    return into;
}

} // namespace

TEST(JSONRPCConnection, WritesRequestsAndNotificationsAsOneLineObjects) {
    InProcess p;
    EXPECT_EQ(errorKind(capture(p.connection.request("early", JSONValue::Object{}))->error),
              JSONRPCError::Kind::disconnected);
    EXPECT_EQ(errorKind(captureVoid(p.connection.notify("early", JSONValue::Object{}))->error),
              JSONRPCError::Kind::disconnected);
    test::await(p.connection.start());

    capture(p.connection.request("first", JSONValue::Object{}));
    capture(p.connection.request("second", json(R"({"a": [1, "x"]})")));
    test::await(p.connection.notify("initialized", JSONValue::Object{}));
    ASSERT_EQ(p.transport->written.size(), 3);
    // Ids start at 1; the request made before the start used none.
    EXPECT_EQ(JSONValue::parse(p.transport->written[0].toUtf8()),
              json(R"({"id": 1, "method": "first", "params": {}})"));
    EXPECT_EQ(JSONValue::parse(p.transport->written[1].toUtf8()),
              json(R"({"id": 2, "method": "second", "params": {"a": [1, "x"]}})"));
    EXPECT_EQ(JSONValue::parse(p.transport->written[2].toUtf8()),
              json(R"({"method": "initialized", "params": {}})"));
    EXPECT_TRUE(p.transport->written[0].contains(R"("id":1)"));
    for (const QString& line : p.transport->written)
        EXPECT_FALSE(line.contains('\n'));

    // Ids keep counting over a restart.
    test::await(p.connection.stop());
    test::await(p.connection.start());
    capture(p.connection.request("third", JSONValue::Object{}));
    EXPECT_EQ(p.transport->writtenID(3), 3);
    test::await(p.connection.stop());
}

TEST(JSONRPCConnection, ReceiveStep) {
    struct Case {
        const char* name;
        const char* line; // %1 is the waiting request's id
        std::optional<JSONValue> result;
        std::optional<JSONRPCError> error;
        std::optional<JSONRPCNotification> notification;
    };
    const Case cases[] = {
        {"empty result", R"({"id": %1, "result": {}})", JSONValue(JSONValue::Object{}), {}, {}},
        {"null result", R"({"id": %1, "result": null})", JSONValue(), {}, {}},
        {"server error",
         R"({"id": %1, "error": {"code": -32600, "message": "bad"}})",
         {},
         JSONRPCError::server(-32600, "bad"),
         {}},
        {"empty error object",
         R"({"id": %1, "error": {}})",
         {},
         JSONRPCError::server(std::nullopt, "Unknown server error"),
         {}},
        {"fractional code",
         R"({"id": %1, "error": {"code": 1.5, "message": 7}})",
         {},
         JSONRPCError::server(std::nullopt, "Unknown server error"),
         {}},
        {"neither error nor result", R"({"id": %1})", {}, JSONRPCError::invalidResponse(), {}},
        {"an error that is no object is ignored",
         R"({"id": %1, "error": "no", "result": 5})",
         JSONValue(5),
         {},
         {}},
        {"fractional id: a notification with empty params",
         R"({"id": 4.5, "method": "frac"})",
         {},
         {},
         JSONRPCNotification{"frac", JSONValue(JSONValue::Object{})}},
        {"no id: a notification with its params",
         R"({"method": "str", "params": [1]})",
         {},
         {},
         JSONRPCNotification{"str", json("[1]")}},
        {"null params are kept",
         R"({"method": "n", "params": null})",
         {},
         {},
         JSONRPCNotification{"n", JSONValue()}},
        {"an answer nobody waits for", R"({"id": 99, "result": 1})", {}, {}, {}},
        {"not JSON", "not json", {}, {}, {}},
        {"a request from the server with our id is no answer",
         R"({"id": %1, "method": "m", "result": 1})",
         {},
         {},
         {}},
        {"an array", "[1, 2]", {}, {}, {}},
        {"the empty object", "{}", {}, {}, {}},
        {"a method that is no string", R"({"method": 5})", {}, {}, {}},
        {"trailing carriage return", "{\"id\": %1, \"result\": 3}\r", JSONValue(3), {}, {}},
    };
    for (const Case& c : cases) {
        InProcess p;
        test::await(p.connection.start());
        auto seen = collect(p.connection.notifications());
        auto waiting = capture(p.connection.request("m", JSONValue::Object{}));
        p.transport->feed(
            QString::fromUtf8(c.line).replace("%1", QString::number(p.transport->writtenID(0))));

        if (c.result) {
            ASSERT_TRUE(waiting->done) << c.name;
            EXPECT_EQ(waiting->value, c.result) << c.name;
        } else if (c.error) {
            ASSERT_TRUE(waiting->done) << c.name;
            try {
                std::rethrow_exception(waiting->error);
            } catch (const JSONRPCError& e) {
                EXPECT_EQ(e, *c.error) << c.name;
            }
        } else {
            EXPECT_FALSE(waiting->done) << c.name;
        }
        EXPECT_FALSE(seen->ended) << c.name;
        if (c.notification)
            EXPECT_EQ(seen->values, QList<JSONRPCNotification>{*c.notification}) << c.name;
        else
            EXPECT_TRUE(seen->values.isEmpty()) << c.name;
        EXPECT_TRUE(p.connection.isStarted()) << c.name;
        test::await(p.connection.stop());
    }
}

TEST(JSONRPCConnection, RequestsFromTheServerAreAnsweredAsUnknownAndNeverTakenForAnswers) {
    InProcess p;
    test::await(p.connection.start());
    auto seen = collect(p.connection.notifications());
    auto ours = capture(p.connection.request("account/read", JSONValue::Object{}));
    const qint64 id = p.transport->writtenID(0);

    // Requests the app-server may send, one with the id of our own waiting request.
    p.transport->feed(
        QStringLiteral(R"({"id": %1, "method": "item/tool/requestUserInput", "params": {}})").arg(id));
    p.transport->feed(R"({"id": "s-7", "method": "execCommandApproval", "params": {"command": ["ls"]}})");
    p.transport->feed(R"({"id": 0, "method": "attestation/generate"})");
    EXPECT_FALSE(ours->done);
    EXPECT_TRUE(seen->values.isEmpty());
    ASSERT_EQ(p.transport->written.size(), 4);
    const char* unknown = R"("error": {"code": -32601, "message": "Method not found"})";
    EXPECT_EQ(JSONValue::parse(p.transport->written[1].toUtf8()),
              json(qPrintable(QStringLiteral(R"({"id": %1, %2})").arg(id).arg(unknown))));
    EXPECT_EQ(JSONValue::parse(p.transport->written[2].toUtf8()),
              json(qPrintable(QStringLiteral(R"({"id": "s-7", %1})").arg(unknown))));
    EXPECT_EQ(JSONValue::parse(p.transport->written[3].toUtf8()),
              json(qPrintable(QStringLiteral(R"({"id": 0, %1})").arg(unknown))));

    // The real answer still reaches our request.
    p.transport->feed(QStringLiteral(R"({"id": %1, "result": {"account": null}})").arg(id));
    ASSERT_TRUE(ours->done);
    EXPECT_EQ(ours->value, json(R"({"account": null})"));
    EXPECT_TRUE(p.connection.isStarted());
    test::await(p.connection.stop());
}

TEST(JSONRPCConnection, SubscribersAndTheEndOfTheStream) {
    InProcess p;
    auto early = collect(p.connection.notifications()); // before the start: gets what follows it
    test::await(p.connection.start());
    auto second = collect(p.connection.notifications());
    {
        auto dropped = p.connection.notifications();
    }
    p.transport->feed(R"({"method": "a", "params": 1})");
    auto pending1 = capture(p.connection.request("x", JSONValue::Object{}));
    auto pending2 = capture(p.connection.request("y", JSONValue::Object{}));

    p.transport->end();
    EXPECT_EQ(errorKind(pending1->error), JSONRPCError::Kind::disconnected);
    EXPECT_EQ(errorKind(pending2->error), JSONRPCError::Kind::disconnected);
    for (const auto& seen : {early, second}) {
        EXPECT_EQ(seen->values, (QList<JSONRPCNotification>{{"a", JSONValue(1)}}));
        EXPECT_TRUE(seen->ended);
    }
    EXPECT_EQ(errorKind(capture(p.connection.request("z", JSONValue::Object{}))->error),
              JSONRPCError::Kind::disconnected);

    // The peer is still held after its output ended: starting again goes down at once.
    auto beforeRestart = collect(p.connection.notifications());
    test::await(p.connection.start());
    EXPECT_FALSE(p.connection.isStarted());
    EXPECT_TRUE(beforeRestart->ended);
    EXPECT_EQ(p.transport->starts, 1);

    // A subscription made while not started is left alone by a stop and gets what follows
    // the next start.
    auto whileDown = collect(p.connection.notifications());
    test::await(p.connection.stop());
    EXPECT_FALSE(whileDown->ended);
    test::await(p.connection.start());
    EXPECT_TRUE(p.connection.isStarted());
    EXPECT_EQ(p.transport->starts, 2);
    p.transport->feed(R"({"method": "b"})");
    EXPECT_EQ(whileDown->values.size(), 1);
    test::await(p.connection.stop());
    EXPECT_TRUE(whileDown->ended);
}

TEST(JSONRPCConnection, OverlongLineFailsPendingRequestsWithItsOwnError) {
    InProcess p;
    test::await(p.connection.start());
    auto pending = capture(p.connection.request("x", JSONValue::Object{}));
    p.transport->end(LineTransport::EndReason::lineTooLong);
    EXPECT_EQ(errorKind(pending->error), JSONRPCError::Kind::lineTooLong);
    test::await(p.connection.stop());
}

TEST(JSONRPCConnection, WriteFailureFailsOnlyThatRequest) {
    InProcess p;
    test::await(p.connection.start());
    auto other = capture(p.connection.request("x", JSONValue::Object{}));
    p.transport->failWrites = true;
    EXPECT_EQ(errorKind(capture(p.connection.request("y", JSONValue::Object{}))->error),
              JSONRPCError::Kind::disconnected);
    p.transport->feed(QStringLiteral(R"({"id": %1, "result": "ok"})").arg(p.transport->writtenID(0)));
    EXPECT_EQ(other->value, JSONValue("ok"));
    test::await(p.connection.stop());
}

TEST(JSONRPCConnection, DestroyedConnectionFailsItsWaitingRequestsLater) {
    auto* transport = new FakeLineTransport;
    auto connection = std::make_unique<JSONRPCConnection>(std::unique_ptr<LineTransport>(transport));
    test::await(connection->start());
    auto seen = collect(connection->notifications());
    auto waiting = capture(connection->request("x", JSONValue::Object{}));
    connection.reset();
    // Neither is resumed inside the destructor.
    EXPECT_FALSE(seen->ended);
    EXPECT_FALSE(waiting->done);
    ASSERT_TRUE(waitUntil([&] { return waiting->done && seen->ended; }));
    EXPECT_EQ(errorKind(waiting->error), JSONRPCError::Kind::disconnected);
}

TEST(JSONRPCConnection, SubscriberThatRestartsTheConnectionAtItsEndFindsItGone) {
    auto* transport = new FakeLineTransport;
    auto connection = std::make_unique<JSONRPCConnection>(std::unique_ptr<LineTransport>(transport));
    // Subscribed while not started (before a start, or after a stop), as the Codex provider
    // does; when the stream ends it brings the connection back.
    auto restarted = std::make_shared<std::optional<bool>>();
    auto restarter = [](AsyncChannel<JSONRPCNotification>::Subscription sub, QPointer<JSONRPCConnection> c,
                        std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
        while (co_await sub.next()) {
        }
        *out = bool(c);
        if (c)
            co_await c->start();
    }(connection->notifications(), connection.get(), restarted);
    connection.reset();
    ASSERT_TRUE(waitUntil([&] { return restarted->has_value(); }));
    EXPECT_FALSE(**restarted);
}

// Against the stand-in app-server, over a real child process.

TEST(JSONRPCConnection, MatchesAnswersInAnyOrderAndSkipsGarbage) {
    FakeServer server;
    JSONRPCConnection connection(server.transport());
    test::await(connection.start());
    auto seen = collect(connection.notifications());

    auto held1 = capture(connection.request("hold", JSONValue::Object{}));
    auto held2 = capture(connection.request("hold", JSONValue::Object{}));
    // Garbage of every kind first, and a request of the server's with this request's id (3),
    // then the answer to this request.
    auto raw = capture(connection.request(
        "raw", json(R"(["not json", "[1,2]", "{}", "\u00ff\u00fe", "{\"id\":999,\"result\":1}",
                        "{\"id\":4.5,\"method\":\"fake/pushed\",\"params\":[1]}",
                        "{\"id\":3,\"method\":\"item/tool/call\",\"params\":{}}"])")));
    auto release = capture(connection.request("release", JSONValue::Object{}));
    ASSERT_TRUE(waitUntil([&] { return held1->done && held2->done && raw->done && release->done; }));
    EXPECT_EQ(held1->value, json(R"({"heldID": 1})"));
    EXPECT_EQ(held2->value, json(R"({"heldID": 2})"));
    EXPECT_EQ(raw->value, JSONValue("after raw"));
    EXPECT_EQ(release->value, JSONValue("released"));

    EXPECT_EQ(seen->values, (QList<JSONRPCNotification>{{"fake/pushed", json("[1]")}}));
    // The server's request got its answer.
    const auto answered = [&] {
        const JSONValue expected =
            json(R"({"id": 3, "error": {"code": -32601, "message": "Method not found"}})");
        for (const QString& line : server.loggedLines()) {
            if (JSONValue::parse(line.toUtf8()) == expected)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitUntil(answered));
    EXPECT_TRUE(connection.isStarted());
    stopAndReap(connection);
}

TEST(JSONRPCConnection, ChildExitFailsEveryPendingRequest) {
    FakeServer server;
    JSONRPCConnection connection(server.transport());
    test::await(connection.start());
    auto seen = collect(connection.notifications());
    auto held = capture(connection.request("hold", JSONValue::Object{}));
    auto exiting = capture(connection.request("exit", JSONValue(3)));
    ASSERT_TRUE(waitUntil([&] { return held->done && exiting->done; }));
    EXPECT_EQ(errorKind(held->error), JSONRPCError::Kind::disconnected);
    EXPECT_EQ(errorKind(exiting->error), JSONRPCError::Kind::disconnected);
    EXPECT_TRUE(seen->ended);
    EXPECT_EQ(errorKind(capture(connection.request("echo", JSONValue(1)))->error),
              JSONRPCError::Kind::disconnected);

    // Stop, then start: a new child answers.
    test::await(connection.stop());
    test::await(connection.start());
    EXPECT_EQ(test::await(connection.request("echo", JSONValue(5))), JSONValue(5));
    stopAndReap(connection);
}

TEST(JSONRPCConnection, UnansweredRequestTimesOut) {
    FakeServer server;
    auto clock = std::make_shared<VirtualClock>(QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    JSONRPCConnection connection(server.transport(), JSONRPCConnection::Options{clock, 30s});
    test::await(connection.start());

    auto silent = capture(connection.request("never", JSONValue::Object{}));
    EXPECT_EQ(test::await(connection.request("echo", JSONValue(1))), JSONValue(1)); // the server works
    clock->advance(29s);
    EXPECT_FALSE(silent->done);
    clock->advance(1s);
    ASSERT_TRUE(silent->done);
    EXPECT_EQ(errorKind(silent->error), JSONRPCError::Kind::timedOut);
    try {
        std::rethrow_exception(silent->error);
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "The Codex app-server did not answer in time.");
    }
    // Answered requests leave no timer behind.
    QCoreApplication::processEvents();
    EXPECT_EQ(clock->pendingCount(), 0);
    stopAndReap(connection);
}
