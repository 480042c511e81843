#pragma once
// A small HTTP or HTTPS server on a loopback address for tests of web-reading code: every
// request is read up to the end of its head (plus a declared body) and handed to `respond`
// with its socket, which answers however the test needs (whole, cut off, slowly, never).
// An HTTPS server presents the test certificate (support/TestCertificate.h), which the
// process's default SSL configuration trusts.
#include "support/TestCertificate.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace tallix::test {

// One request as the server read it.
struct LoopbackHTTPRequest {
    QByteArray method;
    QByteArray target; // path and query, as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of the first header of that name (names compare without case).
    std::optional<QByteArray> header(const QByteArray& name) const {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return std::nullopt;
    }

    static LoopbackHTTPRequest parse(const QByteArray& raw) {
        LoopbackHTTPRequest request;
        const qsizetype headEnd = raw.indexOf("\r\n\r\n");
        const QList<QByteArray> lines = raw.left(headEnd).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
        }
        request.body = headEnd < 0 ? QByteArray() : raw.mid(headEnd + 4);
        return request;
    }
};

class LoopbackHTTPServer {
  public:
    std::function<void(QTcpSocket*, const QByteArray& request)> respond;
    // Every request, whole, in arrival order.
    QList<QByteArray> requests;

    explicit LoopbackHTTPServer(const QHostAddress& address = QHostAddress::LocalHost)
        : m_server(std::make_unique<QTcpServer>()) {
        listen(address);
    }

    // An HTTPS server presenting `identity`.
    explicit LoopbackHTTPServer(const TestTLSIdentity& identity,
                                const QHostAddress& address = QHostAddress::LocalHost) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(identity.certificate);
        configuration.setPrivateKey(identity.key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        m_server = std::move(server);
        m_https = true;
        listen(address);
    }

    quint16 port() const { return m_server->serverPort(); }

    QUrl url(const QString& path = "/usage", const QString& host = "127.0.0.1") const {
        return QUrl(QStringLiteral("%1://%2:%3%4")
                        .arg(m_https ? QStringLiteral("https") : QStringLiteral("http"), host)
                        .arg(port())
                        .arg(path));
    }

    LoopbackHTTPRequest request(qsizetype index) const {
        return LoopbackHTTPRequest::parse(requests.value(index));
    }

    // Connections taken and not closed yet, as the server sees them: a close by the client
    // counts once the server has read it.
    int openConnections() const { return m_open; }

  private:
    void listen(const QHostAddress& address) {
        EXPECT_TRUE(m_server->listen(address));
        // Announced once a connection is ready to read: for HTTPS, after its handshake.
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                socket->setParent(m_server.get());
                if (socket->state() == QAbstractSocket::ConnectedState) {
                    ++m_open;
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { --m_open; });
                }
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                if (socket->bytesAvailable() > 0)
                    read(socket);
            }
        });
    }

    void read(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        qsizetype bodyLength = 0;
        for (const QByteArray& line : buffer.left(headEnd).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                bodyLength = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < headEnd + 4 + bodyLength)
            return;
        requests.append(buffer);
        const QByteArray request = std::exchange(buffer, {});
        if (respond)
            respond(socket, request);
    }

    // Before the server: its sockets count themselves out as it deletes them.
    int m_open = 0;
    std::unique_ptr<QTcpServer> m_server;
    bool m_https = false;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

inline void answerAndClose(QTcpSocket* socket, const QByteArray& head, const QByteArray& body) {
    socket->write(head + "\r\n" + body);
    socket->disconnectFromHost();
}

// A whole answer with the status line, the length and any extra header lines ("Name: value\r\n").
inline void answerAndClose(QTcpSocket* socket, int status, const QByteArray& body,
                           const QByteArray& extraHeaders = {}) {
    answerAndClose(socket,
                   "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Length: " +
                       QByteArray::number(body.size()) + "\r\n" + extraHeaders,
                   body);
}

inline QByteArray chunk(const QByteArray& data) {
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// A chunked answer after `head` (its status line and header lines) that sends a byte every
// 20 ms for `length` (by default for as long as the connection lasts), then ends whole: no
// silence lasts long enough for a transfer time-out, so only a deadline ends the exchange sooner.
inline void answerInTrickles(QTcpSocket* socket, const QByteArray& head,
                             std::chrono::milliseconds length = std::chrono::milliseconds::max()) {
    socket->write(head + "Transfer-Encoding: chunked\r\n\r\n");
    auto* timer = new QTimer(socket);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, since, length] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        if (since->elapsed() < length.count()) {
            socket->write(chunk(" "));
            return;
        }
        timer->stop();
        socket->write(chunk({}) + "\r\n");
    });
    timer->start(20);
}

} // namespace tallix::test
