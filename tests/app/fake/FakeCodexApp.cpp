// A stand-in for "codex app-server" as the whole application meets it: a signed-in account
// with rate limits, an empty thread list, and rate-limit pushes on demand.
//
// Environment:
//   FAKE_PID_FILE     file that gets this process's id, one line per launch
//   FAKE_IGNORE_TERM  "1" makes the process ignore SIGTERM
//   FAKE_ACCOUNT      "signedOut" makes "account/read" report no account
//   FAKE_RATE_LIMITS  JSON result of "account/rateLimits/read" (a default one otherwise)
//   FAKE_PUSH_FIFO    named pipe; once the limits were read, each line written to it is
//                     pushed as the params of "account/rateLimits/updated"
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::mutex outputLock;

void sendLine(const QByteArray& line) {
    const std::lock_guard<std::mutex> guard(outputLock);
    const QByteArray bytes = line + '\n';
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(1, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::_Exit(3);
        done += n;
    }
}

void send(const QJsonObject& object) {
    sendLine(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void answer(const QJsonValue& id, const QJsonValue& result) {
    send(QJsonObject{{"id", id}, {"result", result}});
}

const char* defaultRateLimits = R"({
  "rateLimits": {"limitId": "codex", "primary": {"usedPercent": 25, "windowDurationMins": 300}},
  "rateLimitsByLimitId": {
    "codex": {"limitId": "codex", "primary": {"usedPercent": 25, "windowDurationMins": 300},
              "secondary": {"usedPercent": 40, "windowDurationMins": 10080}}}})";

void pushFromFifo(QByteArray path) {
    FILE* fifo = std::fopen(path.constData(), "r");
    if (!fifo)
        return;
    char buffer[65536];
    while (std::fgets(buffer, sizeof buffer, fifo)) {
        const QByteArray params = QByteArray(buffer).trimmed();
        if (params.isEmpty())
            continue;
        sendLine("{\"method\":\"account/rateLimits/updated\",\"params\":" + params + "}");
    }
    std::fclose(fifo);
}

} // namespace

int main() {
    if (qgetenv("FAKE_IGNORE_TERM") == "1")
        std::signal(SIGTERM, SIG_IGN);
    if (const QByteArray pidFile = qgetenv("FAKE_PID_FILE"); !pidFile.isEmpty()) {
        QFile file(QString::fromLocal8Bit(pidFile));
        if (file.open(QIODevice::Append))
            file.write(QByteArray::number(::getpid()) + '\n');
    }
    bool pushing = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (!message.contains("id") || !message.contains("method"))
            continue; // a notification, or an answer of the client
        const QString method = message.value("method").toString();
        const QJsonValue id = message.value("id");
        if (method == "initialize") {
            answer(id, QJsonObject{{"userAgent", "fake"}});
        } else if (method == "account/read") {
            if (qgetenv("FAKE_ACCOUNT") == "signedOut")
                answer(id, QJsonObject{{"account", QJsonValue::Null}, {"requiresOpenaiAuth", true}});
            else
                answer(id,
                       QJsonObject{{"account", QJsonObject{{"type", "chatgpt"}, {"email", "a@example.com"}}},
                                   {"requiresOpenaiAuth", true}});
        } else if (method == "account/rateLimits/read") {
            const QByteArray limits = qEnvironmentVariableIsSet("FAKE_RATE_LIMITS")
                                          ? qgetenv("FAKE_RATE_LIMITS")
                                          : QByteArray(defaultRateLimits);
            answer(id, QJsonDocument::fromJson(limits).object());
            // Only the usage connection reads limits; it alone takes the pushes.
            if (!pushing && qEnvironmentVariableIsSet("FAKE_PUSH_FIFO")) {
                pushing = true;
                std::thread(pushFromFifo, qgetenv("FAKE_PUSH_FIFO")).detach();
            }
        } else if (method == "thread/list") {
            answer(id, QJsonObject{{"data", QJsonArray{}}});
        } else {
            send(QJsonObject{{"id", id},
                             {"error", QJsonObject{{"code", -32601}, {"message", "unknown method"}}}});
        }
    }
    std::fflush(nullptr);
    std::_Exit(0);
}
