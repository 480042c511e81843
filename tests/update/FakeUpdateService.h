#pragma once
// An update service for tests: an HTTPS server on 127.0.0.1 that answers each path as the test
// scripts it and records every request.
#include "support/LoopbackHTTPServer.h"

#include <QHash>
#include <QTcpSocket>

#include <functional>

namespace tallix::test {

class FakeUpdateService {
  public:
    using Answer = std::function<void(QTcpSocket*)>;

    explicit FakeUpdateService(const TestTLSIdentity& identity) : m_server(identity) {
        m_server.respond = [this](QTcpSocket* socket, const QByteArray& raw) {
            const LoopbackHTTPRequest request = LoopbackHTTPRequest::parse(raw);
            paths.append(QString::fromLatin1(request.target));
            const auto answer = m_answers.find(QString::fromLatin1(request.target));
            if (answer == m_answers.end())
                answerAndClose(socket, 404, "not found");
            else
                answer.value()(socket);
        };
    }

    QUrl url(const QString& path) const { return m_server.url(path); }
    LoopbackHTTPRequest request(qsizetype index) const { return m_server.request(index); }
    int openConnections() const { return m_server.openConnections(); }

    void on(const QString& path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    void serve(const QString& path, int status, QByteArray body, QByteArray extraHeaders = {}) {
        on(path, [=](QTcpSocket* socket) { answerAndClose(socket, status, body, extraHeaders); });
    }
    void redirect(const QString& path, const QUrl& to) {
        serve(path, 302, {}, "Location: " + to.toEncoded() + "\r\n");
    }

    // The paths asked for, in order.
    QStringList paths;

  private:
    LoopbackHTTPServer m_server;
    QHash<QString, Answer> m_answers;
};

} // namespace tallix::test
