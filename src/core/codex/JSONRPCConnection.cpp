#include "core/codex/JSONRPCConnection.h"

#include "core/async/Detached.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>

namespace tallix {

namespace {

// A number with an integral value that fits a signed 64-bit integer.
std::optional<qint64> integral(const JSONValue* value) {
    if (!value)
        return std::nullopt;
    const auto n = value->asNumber();
    if (!n || !std::isfinite(*n) || *n != std::round(*n))
        return std::nullopt;
    // 2^63 itself is out of range; every double below it converts exactly.
    if (*n >= 9223372036854775808.0 || *n < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(*n);
}

// The app-server numbers its own requests with strings or integers.
bool isRequestID(const JSONValue* value) {
    return value && (value->asString() || integral(value));
}

} // namespace

void JSONRPCConnection::Outcome::settle(JSONValue result, std::exception_ptr failure) {
    if (settled)
        return;
    settled = true;
    value = std::move(result);
    error = std::move(failure);
    if (waiter)
        std::exchange(waiter, {}).resume();
}

JSONValue JSONRPCConnection::Wait::await_resume() const {
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return outcome->value;
}

JSONRPCConnection::JSONRPCConnection(std::unique_ptr<LineTransport> transport, QObject* parent)
    : JSONRPCConnection(std::move(transport), Options{}, parent) {}

JSONRPCConnection::JSONRPCConnection(std::unique_ptr<LineTransport> transport, Options options,
                                     QObject* parent)
    : QObject(parent), m_transport(std::move(transport)), m_options(std::move(options)),
      m_notifications(AsyncChannel<JSONRPCNotification>::create()) {
    if (!m_options.clock)
        m_options.clock = Clock::live();
    connect(m_transport.get(), &LineTransport::lineReceived, this, &JSONRPCConnection::receive);
    connect(m_transport.get(), &LineTransport::linesEnded, this, &JSONRPCConnection::onLinesEnded);
}

JSONRPCConnection::~JSONRPCConnection() {
    m_transport->disconnect(this);
    // Requests still waiting fail and subscriptions end too, but only once the event loop
    // runs again: resumed here, their callers could step into this object (or an owner)
    // while it is half destroyed.
    std::vector<std::shared_ptr<Outcome>> waiting;
    for (auto& [id, entry] : m_pending)
        waiting.push_back(entry.outcome);
    m_pending.clear();
    if (!waiting.empty() && QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [waiting] {
                for (const auto& outcome : waiting)
                    outcome->settle({}, std::make_exception_ptr(JSONRPCError::disconnected()));
            },
            Qt::QueuedConnection);
    }
    m_notifications->closeLater();
}

QCoro::Task<void> JSONRPCConnection::start() {
    if (m_started)
        co_return;
    co_await m_starting.join([this] { return startTransport(); });
}

QCoro::Task<void> JSONRPCConnection::startTransport() {
    QPointer<JSONRPCConnection> self(this);
    const quint64 stopCount = m_stopCount;
    co_await m_transport->start();
    if (!self || stopCount != m_stopCount)
        throw JSONRPCError::disconnected();
    if (m_started)
        co_return;
    m_started = true;
    // A child that exited while its transport still held it: the line stream is already
    // over, so the connection ends again at once.
    if (!m_transport->isReading())
        endLive(JSONRPCError::disconnected());
}

QByteArray JSONRPCConnection::encode(JSONValue::Object message) {
    const auto line = JSONValue(std::move(message)).serialized();
    if (!line)
        throw JSONRPCError::invalidResponse(); // a number JSON cannot hold
    return *line;
}

QCoro::Task<JSONValue> JSONRPCConnection::request(QString method, JSONValue params) {
    if (!m_started)
        throw JSONRPCError::disconnected();
    const qint64 id = m_nextID++;
    const QByteArray line = encode({{QStringLiteral("id"), id},
                                    {QStringLiteral("method"), std::move(method)},
                                    {QStringLiteral("params"), std::move(params)}});

    auto outcome = std::make_shared<Outcome>();
    Pending pending{outcome, m_options.clock->startTimer(m_options.requestTimeout, false, this,
                                                         [this, id] { onTimeout(id); })};
    // Registered before the line leaves, so no response can come before its request.
    m_pending.emplace(id, std::move(pending));

    QPointer<JSONRPCConnection> self(this);
    std::exception_ptr writeError;
    try {
        co_await m_transport->write(QString::fromUtf8(line));
    } catch (...) {
        writeError = std::current_exception();
    }
    if (writeError) {
        if (self) {
            const auto it = m_pending.find(id);
            if (it != m_pending.end() && it->second.outcome == outcome)
                m_pending.erase(it);
        }
        if (!outcome->settled)
            std::rethrow_exception(writeError);
    }
    co_return co_await Wait{outcome};
}

QCoro::Task<void> JSONRPCConnection::notify(QString method, JSONValue params) {
    if (!m_started)
        throw JSONRPCError::disconnected();
    const QByteArray line = encode(
        {{QStringLiteral("method"), std::move(method)}, {QStringLiteral("params"), std::move(params)}});
    co_await m_transport->write(QString::fromUtf8(line));
}

AsyncChannel<JSONRPCNotification>::Subscription JSONRPCConnection::notifications() {
    return m_notifications->subscribe();
}

QCoro::Task<void> JSONRPCConnection::stop() {
    ++m_stopCount;
    QPointer<JSONRPCConnection> self(this);
    co_await m_transport->stop();
    if (self)
        endLive(JSONRPCError::disconnected());
}

void JSONRPCConnection::receive(const QString& line) {
    if (!m_started)
        return;
    const auto message = JSONValue::parse(line.toUtf8());
    if (!message || !message->asObject() || message->asObject()->empty())
        return;

    const JSONValue* method = message->member(QStringLiteral("method"));
    if (method) {
        if (!method->asString())
            return;
        const JSONValue* params = message->member(QStringLiteral("params"));
        if (const JSONValue* requestID = message->member(QStringLiteral("id")); isRequestID(requestID)) {
            // A request from the server (an approval, a question): this client offers no methods.
            runDetached(answerUnknownMethod(*requestID), "answering the app-server");
            return;
        }
        // Held locally: a subscriber woken by send() may end this connection.
        const auto channel = m_notifications;
        channel->send(
            JSONRPCNotification{*method->asString(), params ? *params : JSONValue(JSONValue::Object{})});
        return;
    }

    if (const auto id = integral(message->member(QStringLiteral("id")))) {
        const auto it = m_pending.find(*id);
        if (it == m_pending.end())
            return; // an answer nobody waits for
        Pending pending = std::move(it->second);
        m_pending.erase(it);
        pending.timer.reset();

        const JSONValue* error = message->member(QStringLiteral("error"));
        if (error && error->asObject()) {
            const JSONValue* text = error->member(QStringLiteral("message"));
            const QString errorMessage =
                text && text->asString() ? *text->asString() : QStringLiteral("Unknown server error");
            pending.outcome->settle({}, std::make_exception_ptr(JSONRPCError::server(
                                            integral(error->member(QStringLiteral("code"))), errorMessage)));
        } else if (const JSONValue* result = message->member(QStringLiteral("result"))) {
            pending.outcome->settle(*result, nullptr);
        } else {
            pending.outcome->settle({}, std::make_exception_ptr(JSONRPCError::invalidResponse()));
        }
    }
}

QCoro::Task<void> JSONRPCConnection::answerUnknownMethod(JSONValue requestID) {
    const QByteArray line =
        encode({{QStringLiteral("id"), std::move(requestID)},
                {QStringLiteral("error"), JSONValue::Object{
                                              {QStringLiteral("code"), qint64(-32601)},
                                              {QStringLiteral("message"), QStringLiteral("Method not found")},
                                          }}});
    try {
        co_await m_transport->write(QString::fromUtf8(line));
    } catch (const JSONRPCError&) {
        // The child has gone; it asks nobody any more.
    }
}

void JSONRPCConnection::onLinesEnded(LineTransport::EndReason reason) {
    endLive(reason == LineTransport::EndReason::lineTooLong ? JSONRPCError::lineTooLong()
                                                            : JSONRPCError::disconnected());
}

void JSONRPCConnection::onTimeout(qint64 id) {
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    Pending pending = std::move(it->second);
    m_pending.erase(it);
    // This runs inside the timer's own callback, so the timer is released afterwards.
    std::shared_ptr<ClockTimer> spent(std::move(pending.timer));
    QMetaObject::invokeMethod(this, [spent] {}, Qt::QueuedConnection);
    pending.outcome->settle({}, std::make_exception_ptr(JSONRPCError::timedOut()));
}

void JSONRPCConnection::endLive(const JSONRPCError& error) {
    if (!m_started)
        return;
    m_started = false;
    // Everything is taken out first: the callers resumed below may start this connection
    // again, and their new requests and subscriptions belong to that start.
    std::map<qint64, Pending> pending = std::exchange(m_pending, {});
    const auto channel = std::exchange(m_notifications, AsyncChannel<JSONRPCNotification>::create());
    for (auto& [id, entry] : pending)
        entry.timer.reset();
    for (auto& [id, entry] : pending)
        entry.outcome->settle({}, std::make_exception_ptr(error));
    channel->close();
}

} // namespace tallix
