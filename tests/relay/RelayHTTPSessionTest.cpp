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
