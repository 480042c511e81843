#include "core/tools/NetworkUsageHTTPClient.h"
#include "core/tools/LocalToolUsageError.h"

#include "support/AwaitTask.h"
#include "support/ClosedPort.h"
#include "support/LoopbackHTTPServer.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace tallix;
using namespace std::chrono_literals;

namespace {

constexpr qint64 cap = NetworkUsageHTTPClient::maximumBodyBytes;

using LoopbackServer = test::LoopbackHTTPServer;
using test::answerAndClose;
using test::chunk;

// Runs one request and reports what it threw, if anything.
struct HTTPOutcome {
    std::optional<HTTPResponse> response;
    std::optional<LocalToolUsageError> toolError;
    std::optional<HTTPTransportError::Case> transportError;
};

HTTPOutcome run(NetworkUsageHTTPClient& client, HTTPRequest request) {
    const auto awaited = test::awaitOutcome(client.send(std::move(request)));
    HTTPOutcome outcome{awaited.value, awaited.errorAs<LocalToolUsageError>(), std::nullopt};
    if (const auto transport = awaited.errorAs<HTTPTransportError>())
        outcome.transportError = transport->errorCase();
    return outcome;
}

const LocalToolUsageError invalidResponse(LocalToolUsageError::Case::invalidResponse);

// For exchanges that end by what the server sends: the time-outs only end the wait of a
// broken build, as a loaded machine can stall a loopback transfer for seconds.
constexpr NetworkUsageHTTPClient::Timeouts patient{.request = 60s, .resource = 120s};

} // namespace

TEST(NetworkUsageHTTPClientTest, ReturnsStatusAndBodyWithoutJudgingTheStatus) {
    LoopbackServer server;
    server.respond = [](QTcpSocket* socket, const QByteArray& request) {
        const bool limited = request.startsWith("POST /limited");
        answerAndClose(socket,
                       limited ? "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 9\r\nSet-Cookie: a=b\r\n"
                               : "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nSet-Cookie: session=1\r\n",
                       limited ? "slow down" : "{\"a\":1}");
    };
    NetworkUsageHTTPClient client;

    HTTPRequest first{server.url("/usage")};
    first.headers = {{"Authorization", "Bearer t0ken"}, {"Cookie", "given=1"}};
    const HTTPOutcome ok = run(client, first);
    ASSERT_TRUE(ok.response);
    EXPECT_EQ(*ok.response, (HTTPResponse{200, "{\"a\":1}"}));

    HTTPRequest second{server.url("/limited")};
    second.method = "POST";
    second.body = "payload";
    const HTTPOutcome limited = run(client, second);
    ASSERT_TRUE(limited.response);
    EXPECT_EQ(*limited.response, (HTTPResponse{429, "slow down"}));

    ASSERT_EQ(server.requests.size(), 2);
    EXPECT_TRUE(server.requests[0].startsWith("GET /usage HTTP/1.1"));
    EXPECT_TRUE(server.requests[0].contains("Authorization: Bearer t0ken"));
    // The caller's own Cookie header goes out; a cookie the server set never comes back.
    EXPECT_TRUE(server.requests[0].contains("Cookie: given=1"));
    EXPECT_FALSE(server.requests[1].contains("session=1"));
    EXPECT_TRUE(server.requests[1].endsWith("\r\n\r\npayload"));
}

TEST(NetworkUsageHTTPClientTest, BodiesAreCappedAtTwoMebibytes) {
    struct Row {
        const char* name;
        std::function<void(QTcpSocket*)> respond;
        bool accepted;
    };
    const QByteArray full(cap, 'x');
    const QByteArray over(cap + 1, 'x');
    const Row rows[] = {
        {"2 MiB, length announced",
         [&](QTcpSocket* s) { answerAndClose(s, "HTTP/1.1 200 OK\r\nContent-Length: 2097152\r\n", full); },
         true},
        {"2 MiB, length unannounced",
         [&](QTcpSocket* s) { answerAndClose(s, "HTTP/1.1 200 OK\r\nConnection: close\r\n", full); }, true},
        {"2 MiB + 1, length unannounced",
         [&](QTcpSocket* s) { answerAndClose(s, "HTTP/1.1 200 OK\r\nConnection: close\r\n", over); }, false},
        {"2 MiB + 1, chunked",
         [&](QTcpSocket* s) {
             answerAndClose(s, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n",
                            chunk(full) + chunk("y") + chunk({}) + "\r\n");
         },
         false},
        // Announces 3 MB and sends nothing more: refused from the head alone, long before
        // the request time-out would end the wait.
        {"3 MB announced, never sent",
         [&](QTcpSocket* s) { s->write("HTTP/1.1 200 OK\r\nContent-Length: 3000000\r\n\r\n"); }, false},
        // A chunked body that keeps growing and never ends is cut off once past the cap. The
        // next piece goes out once the last has left: the server sends as fast as the client
        // reads, never ahead of it on the thread they share.
        {"endless chunked body",
         [&](QTcpSocket* s) {
             s->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
             const QByteArray piece = chunk(QByteArray(256 * 1024, 'z'));
             QObject::connect(s, &QTcpSocket::bytesWritten, s, [s, piece] {
                 if (s->bytesToWrite() == 0 && s->state() == QAbstractSocket::ConnectedState)
                     s->write(piece);
             });
             s->write(piece);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackServer server;
        server.respond = [&](QTcpSocket* socket, const QByteArray&) { row.respond(socket); };
        NetworkUsageHTTPClient client(patient);
        const HTTPOutcome outcome = run(client, {server.url()});
        if (row.accepted) {
            ASSERT_TRUE(outcome.response) << row.name;
            EXPECT_EQ(outcome.response->status, 200) << row.name;
            EXPECT_EQ(outcome.response->body.size(), cap) << row.name;
        } else {
            EXPECT_FALSE(outcome.response) << row.name;
            EXPECT_EQ(outcome.toolError, invalidResponse) << row.name;
        }
    }
}

TEST(NetworkUsageHTTPClientTest, ServersThatStallTimeOut) {
    LoopbackServer silent;
    silent.respond = [](QTcpSocket*, const QByteArray&) {};
    NetworkUsageHTTPClient client({.request = 200ms, .resource = 20s});
    EXPECT_EQ(run(client, {silent.url()}).transportError, HTTPTransportError::Case::timedOut);

    // A request's own time-out replaces the client's.
    NetworkUsageHTTPClient patient({.request = 20s, .resource = 20s});
    HTTPRequest hurried{silent.url()};
    hurried.timeout = 200ms;
    EXPECT_EQ(run(patient, hurried).transportError, HTTPTransportError::Case::timedOut);

    // A trickle keeps the request time-out from firing; the resource time-out ends it.
    LoopbackServer trickle;
    trickle.respond = [](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        auto* timer = new QTimer(s);
        QObject::connect(timer, &QTimer::timeout, s, [s] { s->write(chunk("a")); });
        timer->start(20);
    };
    NetworkUsageHTTPClient bounded({.request = 5s, .resource = 300ms});
    EXPECT_EQ(run(bounded, {trickle.url()}).transportError, HTTPTransportError::Case::timedOut);
}

TEST(NetworkUsageHTTPClientTest, TransportFailuresAreThrownAndNonHTTPAnswersHaveStatusZero) {
    NetworkUsageHTTPClient client;

    const HTTPOutcome data = run(client, {QUrl("data:text/plain,hello")});
    ASSERT_TRUE(data.response);
    EXPECT_EQ(*data.response, (HTTPResponse{0, "hello"}));

    const test::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    const HTTPOutcome refused =
        run(client, {QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed.port()))});
    EXPECT_EQ(refused.transportError, HTTPTransportError::Case::failed);

    // A connection dropped in the middle of an announced body is no answer, whatever the
    // status: Qt at times reports such an answer as finished without error, or as its error
    // status alone. Repeated, as it depends on how the close and the head interleave.
    for (const QByteArray status :
         {"200 OK", "400 Bad Request", "404 Not Found", "500 Internal Server Error"}) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            SCOPED_TRACE(status.toStdString());
            LoopbackServer cut;
            cut.respond = [&](QTcpSocket* s, const QByteArray&) {
                answerAndClose(s, "HTTP/1.1 " + status + "\r\nContent-Length: 100\r\n", "partial");
            };
            ASSERT_EQ(run(client, {cut.url()}).transportError, HTTPTransportError::Case::failed);
        }
    }
}

TEST(NetworkUsageHTTPClientTest, ErrorStatusesComeBackWithTheirBodies) {
    struct Row {
        int status;
        QByteArray head;
    };
    const Row rows[] = {
        {400, "HTTP/1.1 400 Bad Request\r\n"},
        {401, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Bearer realm=\"usage\"\r\n"},
        {401, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"usage\"\r\n"},
        {403, "HTTP/1.1 403 Forbidden\r\n"},
        {404, "HTTP/1.1 404 Not Found\r\n"},
        {407, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"},
        {409, "HTTP/1.1 409 Conflict\r\n"},
        {410, "HTTP/1.1 410 Gone\r\n"},
        {418, "HTTP/1.1 418 I'm a teapot\r\n"},
        {500, "HTTP/1.1 500 Internal Server Error\r\n"},
        {501, "HTTP/1.1 501 Not Implemented\r\n"},
        {503, "HTTP/1.1 503 Service Unavailable\r\n"},
        {599, "HTTP/1.1 599 Odd\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        LoopbackServer server;
        server.respond = [&](QTcpSocket* socket, const QByteArray&) {
            answerAndClose(socket, row.head + "Content-Length: 6\r\n", "denied");
        };
        NetworkUsageHTTPClient client(patient);
        const HTTPOutcome outcome = run(client, {server.url()});
        EXPECT_EQ(outcome.response, (HTTPResponse{row.status, "denied"}));
    }

    // A compressed error body is whole even though it is longer than its announced length.
    LoopbackServer gzipped;
    gzipped.respond = [](QTcpSocket* socket, const QByteArray&) {
        const QByteArray body(
            "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\x49\xcd\xcb\x4c\x4d\x01\x00\xee\x5e\xdf\xbd"
            "\x06\x00\x00\x00",
            26);
        answerAndClose(socket, "HTTP/1.1 404 Not Found\r\nContent-Encoding: gzip\r\nContent-Length: 26\r\n",
                       body);
    };
    NetworkUsageHTTPClient client;
    EXPECT_EQ(run(client, {gzipped.url()}).response, (HTTPResponse{404, "denied"}));
}

// A Content-Length that announces no body, or that a transfer coding overrides, leaves a
// whole answer whole.
TEST(NetworkUsageHTTPClientTest, LengthsThatTellNoBodyCutNothingShort) {
    struct Row {
        const char* name;
        QByteArray method;
        QByteArray answer;
        HTTPResponse response;
    };
    const Row rows[] = {
        {"no content", "DELETE", "HTTP/1.1 204 No Content\r\nContent-Length: 100\r\n\r\n", {204, ""}},
        {"not modified", "GET", "HTTP/1.1 304 Not Modified\r\nContent-Length: 100\r\n\r\n", {304, ""}},
        {"chunked",
         "GET",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 100\r\n\r\n" +
             test::chunk("partial") + test::chunk({}) + "\r\n",
         {200, "partial"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackServer server;
        server.respond = [&](QTcpSocket* socket, const QByteArray&) {
            socket->write(row.answer);
            socket->disconnectFromHost();
        };
        NetworkUsageHTTPClient client(patient);
        HTTPRequest request{server.url()};
        request.method = row.method;
        const HTTPOutcome outcome = run(client, request);
        EXPECT_EQ(outcome.response, row.response);
        EXPECT_EQ(outcome.transportError, std::nullopt);
    }
}

// The request time-out measures silence, not the whole exchange: a body that keeps
// coming for longer than it still completes.
TEST(NetworkUsageHTTPClientTest, TheRequestTimeOutOnlyEndsSilences) {
    static constexpr std::chrono::milliseconds silence = 2s;
    // Small pieces keep coming until the exchange has outlasted the time-out, on a fast
    // machine or a loaded one; each pause is a small part of the time-out.
    int sent = 0;
    LoopbackServer server;
    server.respond = [&sent](QTcpSocket* s, const QByteArray&) {
        s->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        auto* timer = new QTimer(s);
        auto* since = new QElapsedTimer;
        since->start();
        QObject::connect(timer, &QTimer::destroyed, [since] { delete since; });
        QObject::connect(timer, &QTimer::timeout, s, [s, timer, since, &sent] {
            if (since->elapsed() <= silence.count()) {
                s->write(chunk("a"));
                ++sent;
                return;
            }
            timer->stop();
            s->write(chunk({}) + "\r\n");
        });
        timer->start(25);
    };
    NetworkUsageHTTPClient client({.request = silence, .resource = 120s});
    const HTTPOutcome outcome = run(client, {server.url()});
    ASSERT_TRUE(outcome.response);
    EXPECT_GT(sent, 0);
    EXPECT_EQ(*outcome.response, (HTTPResponse{200, QByteArray(sent, 'a')}));
}

TEST(NetworkUsageHTTPClientTest, RedirectsAreFollowedOnlyWithinTheSameOrigin) {
    // Two servers on two ports are two origins.
    LoopbackServer elsewhere;
    elsewhere.respond = [](QTcpSocket* socket, const QByteArray&) {
        answerAndClose(socket, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", "taken");
    };
    LoopbackServer origin;
    origin.respond = [&](QTcpSocket* socket, const QByteArray& request) {
        if (request.startsWith("GET /moved ")) {
            answerAndClose(socket, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n", "here");
            return;
        }
        const QUrl target =
            request.startsWith("GET /local ") ? origin.url("/moved") : elsewhere.url("/steal");
        answerAndClose(socket,
                       "HTTP/1.1 302 Found\r\nLocation: " + target.toEncoded() + "\r\nContent-Length: 5\r\n",
                       "moved");
    };
    NetworkUsageHTTPClient client;

    HTTPRequest away{origin.url("/away")};
    away.headers = {{"Authorization", "Bearer s3cret"}, {"Cookie", "session=s3cret"}};
    const HTTPOutcome crossOrigin = run(client, away);
    ASSERT_TRUE(crossOrigin.response);
    EXPECT_EQ(crossOrigin.response->status, 302);
    // The credentials never left for the other origin.
    EXPECT_TRUE(elsewhere.requests.isEmpty());

    HTTPRequest local{origin.url("/local")};
    local.headers = away.headers;
    const HTTPOutcome sameOrigin = run(client, local);
    ASSERT_TRUE(sameOrigin.response);
    EXPECT_EQ(*sameOrigin.response, (HTTPResponse{200, "here"}));
}

TEST(NetworkUsageHTTPClientTest, CancellingTheTokenAbortsTheReply) {
    LoopbackServer server;
    server.respond = [](QTcpSocket*, const QByteArray&) {}; // never answers
    NetworkUsageHTTPClient client;
    CancelToken token;
    auto outcome = std::make_shared<std::optional<test::Awaited<HTTPResponse>>>();
    auto task = [](NetworkUsageHTTPClient& c, HTTPRequest r, CancelToken t,
                   std::shared_ptr<std::optional<test::Awaited<HTTPResponse>>> out) -> QCoro::Task<void> {
        test::Awaited<HTTPResponse> result;
        try {
            result.value = co_await c.send(std::move(r), std::move(t));
        } catch (...) {
            result.error = std::current_exception();
        }
        *out = std::move(result);
    }(client, HTTPRequest{server.url()}, token, outcome);
    ASSERT_TRUE(test::spinUntil([&] { return server.requests.size() == 1; }));
    EXPECT_FALSE(outcome->has_value());
    token.cancel();
    ASSERT_TRUE(test::spinUntil([&] { return outcome->has_value(); }));
    const auto cancelled = (*outcome)->errorAs<HTTPTransportError>();
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->errorCase(), HTTPTransportError::Case::cancelled);

    // A token cancelled before the send sends nothing.
    EXPECT_THROW(test::await(client.send(HTTPRequest{server.url()}, token)), HTTPTransportError);
    EXPECT_EQ(server.requests.size(), 1);
}
