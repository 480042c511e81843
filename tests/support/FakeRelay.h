#pragma once
// A relay service for tests: a real HTTPS server on 127.0.0.1 that answers each endpoint
// (method and path below the API's base) as the test scripts it, records every request and
// can hold an answer back until the test releases it. Hand baseURL() to the relay
// controller's Environment::relayURL; tests/relay/RelayRig.h shows a full set-up.
#include "support/AwaitTask.h"
#include "support/LoopbackHTTPServer.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace tallix::test {

struct FakeReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QByteArray extraHeaders; // "Name: value\r\n" lines

    static FakeReply json(const QJsonObject& object, int status = 200) {
        return FakeReply{status, QJsonDocument(object).toJson(QJsonDocument::Compact)};
    }
    static FakeReply error(int status, const QString& message, const std::optional<QString>& code = {}) {
        QJsonObject body{{QStringLiteral("error"), message}};
        if (code)
            body.insert(QStringLiteral("code"), *code);
        return json(body, status);
    }
    static FakeReply channelNotFound() {
        return error(404, QStringLiteral("Channel not found."), QStringLiteral("channel_not_found"));
    }
    static FakeReply noContent() { return FakeReply{204, {}, {}}; }
};

class FakeRelay {
  public:
    // Answers a request, or nothing to hold it back (see held()).
    using Handler = std::function<std::optional<FakeReply>(const LoopbackHTTPRequest&)>;

    struct Held {
        QPointer<QTcpSocket> socket;
        LoopbackHTTPRequest request;
    };

    static constexpr const char* basePath = "/project/tallix/api/v1/";

    explicit FakeRelay(const TestTLSIdentity& identity) : m_server(identity) {
        m_server.respond = [this](QTcpSocket* socket, const QByteArray& raw) { handle(socket, raw); };
    }

    QUrl baseURL() const { return m_server.url(QString::fromLatin1(basePath)); }
    quint16 port() const { return m_server.port(); }

    // The handler of "METHOD path", the path below the base ("channels/c1/tools").
    void on(const QByteArray& method, const QString& path, Handler handler) {
        m_handlers.insert(key(method, path), std::move(handler));
    }
    void reply(const QByteArray& method, const QString& path, FakeReply reply) {
        on(method, path, [reply](const LoopbackHTTPRequest&) { return reply; });
    }
    void hold(const QByteArray& method, const QString& path) {
        on(method, path, [](const LoopbackHTTPRequest&) { return std::nullopt; });
    }

    // Every request, in arrival order, and those of one endpoint.
    QList<LoopbackHTTPRequest> requests() const { return m_requests; }
    QList<LoopbackHTTPRequest> requests(const QByteArray& method, const QString& path) const {
        QList<LoopbackHTTPRequest> found;
        for (const LoopbackHTTPRequest& request : m_requests) {
            if (request.method == method && pathOf(request) == path)
                found.append(request);
        }
        return found;
    }
    qsizetype count(const QByteArray& method, const QString& path) const {
        return requests(method, path).size();
    }

    // Runs the event loop until the endpoint has seen `n` requests.
    bool waitForCount(const QByteArray& method, const QString& path, qsizetype n) const {
        return spinUntil([&] { return count(method, path) >= n; });
    }

    // Requests held back, oldest first; answering one removes it.
    QList<Held>& held() { return m_held; }
    bool waitForHeld(qsizetype n) {
        return spinUntil([&] { return m_held.size() >= n; });
    }
    void answerHeld(qsizetype index, const FakeReply& reply) {
        const Held held = m_held.takeAt(index);
        if (held.socket)
            send(held.socket, reply);
    }

    static QString pathOf(const LoopbackHTTPRequest& request) {
        const QString target = QString::fromLatin1(request.target);
        const QString base = QString::fromLatin1(basePath);
        return target.startsWith(base) ? target.mid(base.size()) : target;
    }

    static void send(QTcpSocket* socket, const FakeReply& reply) {
        QByteArray headers = reply.extraHeaders;
        if (!reply.contentType.isEmpty())
            headers += "Content-Type: " + reply.contentType + "\r\n";
        answerAndClose(socket, reply.status, reply.body, headers);
    }

  private:
    static QString key(const QByteArray& method, const QString& path) {
        return QString::fromLatin1(method) + QLatin1Char(' ') + path;
    }

    void handle(QTcpSocket* socket, const QByteArray& raw) {
        const LoopbackHTTPRequest request = LoopbackHTTPRequest::parse(raw);
        m_requests.append(request);
        const auto handler = m_handlers.constFind(key(request.method, pathOf(request)));
        if (handler == m_handlers.constEnd()) {
            send(socket, FakeReply{404, "<html>no such endpoint</html>", "text/html"});
            return;
        }
        if (const std::optional<FakeReply> reply = (*handler)(request))
            send(socket, *reply);
        else
            m_held.append(Held{socket, request});
    }

    LoopbackHTTPServer m_server;
    QHash<QString, Handler> m_handlers;
    QList<LoopbackHTTPRequest> m_requests;
    QList<Held> m_held;
};

} // namespace tallix::test
