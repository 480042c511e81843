// A capped reply that ends before its answer does lets its connection go, whatever ended it:
// the manager keeps only a few connections per host, and replies nobody reads any more must
// not hold them, or the requests after them are never sent.
#include "core/async/Clock.h"
#include "core/network/CappedReply.h"

#include "support/AwaitTask.h"
#include "support/LoopbackHTTPServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tallix;
using namespace std::chrono_literals;

namespace {

// The reader's bounds, and a reader that gives up before the end.
enum class EndedBy { deadline, cap, sink, cancel, abandonment };

void PrintTo(EndedBy ended, std::ostream* out) {
    constexpr const char* names[] = {"deadline", "cap", "sink", "cancel", "abandonment"};
    *out << names[int(ended)];
}

// As the callers read a reply: the capped reply lives in the coroutine, which ends as soon as
// the reply has finished, from within Qt's finished signal (true when it ended as expected).
QCoro::Task<bool> readUntilEnded(QNetworkReply* raw, EndedBy end) {
    CancelToken token;
    CappedReply::Sink sink;
    if (end == EndedBy::sink)
        sink = [](const QByteArray&) { return false; };
    CappedReply reply(raw, end == EndedBy::cap ? 2 : 1024 * 1024, token, std::move(sink),
                      end == EndedBy::deadline ? std::optional(50ms) : std::nullopt);
    if (end == EndedBy::cancel)
        QTimer::singleShot(0, raw, [token] { token.cancel(); });
    if (end == EndedBy::abandonment) {
        // Gives up from the event loop, which deletes the reply it left a turn later.
        co_await sleepFor(1ms);
        co_return true;
    }
    co_await reply.finished();
    switch (end) {
    case EndedBy::deadline:
        co_return reply.ending() == CappedReply::Ending::timedOut;
    case EndedBy::cap:
        co_return reply.isTooLarge();
    case EndedBy::sink:
        co_return reply.sinkFailed();
    case EndedBy::cancel:
        co_return reply.isCancelled();
    case EndedBy::abandonment:
        break;
    }
    co_return false;
}

class CappedReplyConnectionTest : public ::testing::TestWithParam<EndedBy> {};

} // namespace

TEST_P(CappedReplyConnectionTest, AReplyEndedEarlyClosesItsConnection) {
    test::LoopbackHTTPServer server;
    // Only the reader can end an answer.
    server.respond = [](QTcpSocket* socket, const QByteArray&) {
        test::answerInTrickles(socket, "HTTP/1.1 200 OK\r\n");
    };
    const auto manager = makeNetworkAccessManager();
    // More than the manager's connections per host.
    constexpr int requests = 10;
    for (int i = 0; i < requests; ++i) {
        QNetworkReply* raw = manager->get(QNetworkRequest(server.url()));
        // Bounded once the request has arrived, so the bound cannot pass before it is sent.
        ASSERT_TRUE(test::spinUntil([&] { return server.requests.size() == i + 1; }))
            << "request " << i << " never reached the server";
        EXPECT_TRUE(test::await(readUntilEnded(raw, GetParam()))) << "request " << i;
        ASSERT_TRUE(test::spinUntil([&] { return server.openConnections() == 0; }))
            << "request " << i << " ended, yet " << server.openConnections() << " connections are open";
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, CappedReplyConnectionTest,
                         ::testing::Values(EndedBy::deadline, EndedBy::cap, EndedBy::sink, EndedBy::cancel,
                                           EndedBy::abandonment),
                         [](const ::testing::TestParamInfo<EndedBy>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });
