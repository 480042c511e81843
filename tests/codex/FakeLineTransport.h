#pragma once
// An in-process line transport: the test feeds the peer's lines and reads what was written.
#include "core/codex/JSONRPCError.h"
#include "core/codex/LineTransport.h"
#include "core/json/JSONValue.h"

#include <QStringList>

namespace tallix::test {

class FakeLineTransport final : public LineTransport {
    Q_OBJECT
  public:
    QStringList written;
    int starts = 0;
    int stops = 0;
    bool failWrites = false;

    QCoro::Task<void> start() override {
        if (!m_running) {
            ++starts;
            m_running = true;
            m_reading = true;
        }
        co_return;
    }
    QCoro::Task<void> write(QString line) override {
        if (!m_running || failWrites)
            throw JSONRPCError::disconnected();
        written.append(line);
        co_return;
    }
    QCoro::Task<void> stop() override {
        ++stops;
        m_running = false;
        m_reading = false;
        co_return;
    }
    bool isReading() const override { return m_reading; }

    void feed(const QString& line) { emit lineReceived(line); }
    // The peer's output ends; the peer is still held, as after a child's exit.
    void end(EndReason reason = EndReason::closed) {
        m_reading = false;
        emit linesEnded(reason);
    }
    // The "id" of the n-th written line.
    qint64 writtenID(int n) const {
        const auto value = JSONValue::parse(written.at(n).toUtf8());
        const JSONValue* id = value ? value->member(QStringLiteral("id")) : nullptr;
        return id && id->asNumber() ? qint64(*id->asNumber()) : -1;
    }

  private:
    bool m_running = false;
    bool m_reading = false;
};

} // namespace tallix::test
