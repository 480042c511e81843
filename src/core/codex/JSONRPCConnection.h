#pragma once
// The client side of the Codex app-server protocol: one JSON object per line, requests
// numbered and matched to their responses by id in any order, notifications passed to
// every subscriber. Main thread only.
#include "core/async/AsyncChannel.h"
#include "core/async/Clock.h"
#include "core/async/SharedTask.h"
#include "core/codex/JSONRPCError.h"
#include "core/codex/LineTransport.h"
#include "core/codex/RPCRequesting.h"

#include <QObject>

#include <chrono>
#include <coroutine>
#include <exception>
#include <map>
#include <memory>
#include <vector>

namespace tallix {

class JSONRPCConnection final : public QObject, public RPCRequesting {
    Q_OBJECT
  public:
    struct Options {
        std::shared_ptr<Clock> clock = Clock::live();
        // A request that gets no answer within this fails with timedOut, so a server that
        // hangs cannot hold its caller forever.
        std::chrono::milliseconds requestTimeout{30000};
    };

    explicit JSONRPCConnection(std::unique_ptr<LineTransport> transport, QObject* parent = nullptr);
    JSONRPCConnection(std::unique_ptr<LineTransport> transport, Options options, QObject* parent = nullptr);
    // Requests still waiting fail with disconnected, and subscriptions end, from the event
    // loop afterwards.
    ~JSONRPCConnection() override;

    QCoro::Task<void> start() override;
    QCoro::Task<JSONValue> request(QString method, JSONValue params) override;
    QCoro::Task<void> notify(QString method, JSONValue params) override;
    AsyncChannel<JSONRPCNotification>::Subscription notifications() override;
    QCoro::Task<void> stop() override;

    bool isStarted() const { return m_started; }
    LineTransport* transport() const { return m_transport.get(); }

  private:
    // What a waiting request is resumed with; shared with its awaiter.
    struct Outcome {
        bool settled = false;
        JSONValue value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        void settle(JSONValue result, std::exception_ptr failure);
    };
    struct Pending {
        std::shared_ptr<Outcome> outcome;
        std::unique_ptr<ClockTimer> timer;
    };
    struct Wait {
        std::shared_ptr<Outcome> outcome;
        bool await_ready() const noexcept { return outcome->settled; }
        void await_suspend(std::coroutine_handle<> h) noexcept { outcome->waiter = h; }
        JSONValue await_resume() const;
    };

    QCoro::Task<void> startTransport();
    void receive(const QString& line);
    QCoro::Task<void> answerUnknownMethod(JSONValue requestID);
    void onLinesEnded(LineTransport::EndReason reason);
    void onTimeout(qint64 id);
    void endLive(const JSONRPCError& error); // pending requests fail, subscriptions end
    static QByteArray encode(JSONValue::Object message);

    std::unique_ptr<LineTransport> m_transport;
    Options m_options;
    qint64 m_nextID = 1; // never reset, not even by stop()
    std::map<qint64, Pending> m_pending;
    std::shared_ptr<AsyncChannel<JSONRPCNotification>> m_notifications;
    bool m_started = false;
    // A start in progress, joined by concurrent callers.
    JoinableTask<void> m_starting;
    // Bumped by stop(), so a start that was under way when it came does not go live.
    quint64 m_stopCount = 0;
};

} // namespace tallix
