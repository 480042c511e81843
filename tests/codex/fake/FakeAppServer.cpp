// A stand-in for "codex app-server" that the tests drive through the method names of
// their requests, to produce the misbehaviour a real server may show: answers out of
// order, pushes, garbage lines, early exit, silence, huge lines, noise on standard error.
//
// Environment:
//   FAKE_LOG        file that gets every received line, one per line
//   FAKE_LAUNCHES   file counting launches (one byte appended per launch)
//   FAKE_ACCOUNT    "signedIn" makes "account/read" report an account
//   FAKE_RATE_LIMITS  JSON result of "account/rateLimits/read"
//   FAKE_EXIT_ON    method on which the first launch exits without answering
//   FAKE_HANG_ON    method that the first launch never answers
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::_Exit(3);
        }
        done += n;
    }
}

void sendLine(const QByteArray& line) {
    writeAll(1, line + '\n');
}
void send(const QJsonObject& object) {
    sendLine(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
void answer(const QJsonValue& id, const QJsonValue& result) {
    send(QJsonObject{{"id", id}, {"result", result}});
}

QByteArray env(const char* name) {
    return qgetenv(name);
}

int launchNumber() {
    const QByteArray path = env("FAKE_LAUNCHES");
    if (path.isEmpty())
        return 1;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::Append))
        return 1;
    file.write("x");
    file.close();
    return static_cast<int>(file.size());
}

void logLine(const std::string& line) {
    const QByteArray path = env("FAKE_LOG");
    if (path.isEmpty())
        return;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::Append)) {
        file.write(line.data(), static_cast<qint64>(line.size()));
        file.write("\n");
    }
}

} // namespace

int main() {
    const int launch = launchNumber();
    std::vector<QJsonValue> held;
    std::string line;
    while (std::getline(std::cin, line)) {
        logLine(line);
        const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        const QString method = message.value("method").toString();
        const QJsonValue id = message.value("id");
        const QJsonValue params = message.value("params");
        if (!message.contains("id") || !message.contains("method"))
            continue; // a notification, or the client's answer to a request of ours

        if (launch == 1 && method == QString::fromUtf8(env("FAKE_HANG_ON")))
            continue;
        if (launch == 1 && method == QString::fromUtf8(env("FAKE_EXIT_ON")))
            return 0;

        if (method == "echo") {
            answer(id, params);
        } else if (method == "hold") {
            held.push_back(id);
        } else if (method == "release") {
            // Answer this request first, then the held ones newest first.
            answer(id, "released");
            for (auto it = held.rbegin(); it != held.rend(); ++it)
                answer(*it, QJsonObject{{"heldID", *it}});
            held.clear();
        } else if (method == "never") {
        } else if (method == "exit") {
            return params.toInt();
        } else if (method == "raw") {
            // Lines written exactly as given (Latin-1 code points become single bytes, so
            // invalid UTF-8 can be sent), then the answer.
            for (const QJsonValue& text : params.toArray())
                sendLine(text.toString().toLatin1());
            answer(id, "after raw");
        } else if (method == "push") {
            for (const QJsonValue& push : params.toArray())
                send(push.toObject());
            answer(id, "pushed");
        } else if (method == "error") {
            send(QJsonObject{{"id", id}, {"error", params}});
        } else if (method == "stderr") {
            const QByteArray noise(params.toInt(), 'e');
            writeAll(2, noise + '\n');
            answer(id, "after stderr");
        } else if (method == "big") {
            // One notification line of about the asked size, written in small pieces.
            const QJsonObject spec = params.toObject();
            const QByteArray head = "{\"method\":\"fake/big\",\"params\":\"";
            const qsizetype size = static_cast<qsizetype>(spec.value("size").toDouble());
            const QByteArray body(size, 'b');
            writeAll(1, head);
            for (qsizetype at = 0; at < body.size(); at += 100000)
                writeAll(1, body.mid(at, 100000));
            if (!spec.value("unterminated").toBool()) {
                writeAll(1, "\"}\n");
                answer(id, "after big");
            }
        } else if (method == "split") {
            // An answer whose text holds a two-byte character cut between two writes.
            const QByteArray bytes =
                QJsonDocument(QJsonObject{{"id", id}, {"result", QString::fromUtf8("caf\u00e9")}})
                    .toJson(QJsonDocument::Compact);
            const qsizetype cut = bytes.indexOf("\xc3") + 1;
            writeAll(1, bytes.left(cut));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            writeAll(1, bytes.mid(cut) + '\n');
        } else if (method == "ignoreTerm") {
            std::signal(SIGTERM, SIG_IGN);
            answer(id, "ignoring");
        } else if (method == "pid") {
            answer(id, static_cast<double>(::getpid()));
        } else if (method == "initialize") {
            answer(id, QJsonObject{{"userAgent", "fake"}});
        } else if (method == "account/read") {
            if (env("FAKE_ACCOUNT") == "signedIn")
                answer(id,
                       QJsonObject{{"account", QJsonObject{{"type", "chatgpt"}, {"email", "a@example.com"}}},
                                   {"requiresOpenaiAuth", true}});
            else
                answer(id, QJsonObject{{"account", QJsonValue::Null}, {"requiresOpenaiAuth", true}});
        } else if (method == "account/rateLimits/read") {
            answer(id, QJsonDocument::fromJson(env("FAKE_RATE_LIMITS")).object());
        } else {
            send(QJsonObject{{"id", id},
                             {"error", QJsonObject{{"code", -32601}, {"message", "unknown method"}}}});
        }
    }
    return 0;
}
