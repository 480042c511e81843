#include "core/codex/CodexHandshake.h"

#include "core/codex/JSONRPCError.h"
#include "core/tools/TallixUserAgent.h"

namespace tallix {

namespace {

// The connection for the next step, released before that step is awaited.
std::shared_ptr<RPCRequesting> locked(const std::weak_ptr<RPCRequesting>& connection) {
    if (std::shared_ptr<RPCRequesting> rpc = connection.lock())
        return rpc;
    throw JSONRPCError::disconnected();
}

QCoro::Task<void> nothingToDo() {
    co_return;
}

} // namespace

CodexHandshake::CodexHandshake(QString clientName, QString clientTitle)
    : m_clientName(std::move(clientName)), m_clientTitle(std::move(clientTitle)) {}

QCoro::Task<void> CodexHandshake::ensure(const std::shared_ptr<RPCRequesting>& rpc, QPointer<QObject> owner) {
    if (*m_done)
        return nothingToDo();
    return m_running.join(
        [&] { return run(std::weak_ptr<RPCRequesting>(rpc), owner, m_clientName, m_clientTitle, m_done); });
}

QCoro::Task<void> CodexHandshake::run(std::weak_ptr<RPCRequesting> connection, QPointer<QObject> owner,
                                      QString name, QString title, std::shared_ptr<bool> done) {
    QCoro::Task<void> started = locked(connection)->start();
    co_await started;
    if (!owner)
        throw JSONRPCError::disconnected();
    const JSONValue::Object clientInfo{{QStringLiteral("name"), name},
                                       {QStringLiteral("title"), title},
                                       {QStringLiteral("version"), TallixUserAgent::shortVersion()}};
    const JSONValue params = JSONValue::Object{{QStringLiteral("clientInfo"), clientInfo}};
    QCoro::Task<JSONValue> answered = locked(connection)->request(QStringLiteral("initialize"), params);
    co_await answered;
    if (!owner)
        throw JSONRPCError::disconnected();
    QCoro::Task<void> notified =
        locked(connection)->notify(QStringLiteral("initialized"), JSONValue::Object{});
    co_await notified;
    if (!owner)
        throw JSONRPCError::disconnected();
    *done = true;
}

} // namespace tallix
