// The relay's transport against a loopback server.
#include "core/relay/RelayHTTPSession.h"
#include "core/relay/RelayTransportError.h"

#include "support/AwaitTask.h"
#include "support/LoopbackHTTPServer.h"

#include <gtest/gtest.h>

using namespace tallix;
using namespace std::chrono_literals;

// A server that sends a byte now and then never lets the silence time-out pass: the
// request's deadline ends it, so the uploads queued behind it go on.
TEST(RelayHTTPSessionTest, ARequestEndsAtItsDeadlineHoweverTheBytesTrickle) {
    test::LoopbackHTTPServer server;
    server.respond = [](QTcpSocket* socket, const QByteArray&) {
        test::answerInTrickles(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n", 20s);
    };
    RelayHTTPSession session;
    RelayHTTPRequest request;
    request.url = server.url(QStringLiteral("/v1/channels/c1/tools"));
    request.method = "GET";
    request.timeout = 10s;
    request.deadline = 500ms;
    const auto outcome = test::awaitOutcome(session.send(request, CancelToken()));
    ASSERT_FALSE(outcome.value) << "a whole answer came";
    const std::optional<RelayTransportError> error = outcome.errorAs<RelayTransportError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RelayTransportError::Kind::timedOut);
}

// Requests that end at their deadline let their connections go, so more of them than the
// manager keeps connections per host leave the next request free to be sent.
TEST(RelayHTTPSessionTest, RequestsGoOnAfterAnyNumberOfTimedOutOnes) {
    test::LoopbackHTTPServer server;
    server.respond = [](QTcpSocket* socket, const QByteArray& raw) {
        if (test::LoopbackHTTPRequest::parse(raw).target == "/v1/trickle")
            test::answerInTrickles(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n");
        else
            test::answerAndClose(socket, 200, "{}", "Content-Type: application/json\r\n");
    };
    RelayHTTPSession session;
    for (int i = 0; i < 10; ++i) {
        RelayHTTPRequest request;
        request.url = server.url(QStringLiteral("/v1/trickle"));
        request.method = "GET";
        request.timeout = 10s;
        request.deadline = 100ms;
        const auto outcome = test::awaitOutcome(session.send(request, CancelToken()));
        const std::optional<RelayTransportError> error = outcome.errorAs<RelayTransportError>();
        ASSERT_TRUE(error) << "request " << i << " did not fail";
        EXPECT_EQ(error->kind(), RelayTransportError::Kind::timedOut) << "request " << i;
    }
    EXPECT_TRUE(test::spinUntil([&] { return server.openConnections() == 0; }))
        << server.openConnections() << " connections are still open";

    RelayHTTPRequest next;
    next.url = server.url(QStringLiteral("/v1/answer"));
    next.method = "GET";
    next.deadline = 20s; // passed only by a request never sent
    const auto outcome = test::awaitOutcome(session.send(next, CancelToken()));
    ASSERT_TRUE(outcome.value) << "the request after them got no answer";
    EXPECT_EQ(outcome.value->status, 200);
}
