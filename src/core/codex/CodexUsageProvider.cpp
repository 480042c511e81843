#include "core/codex/CodexUsageProvider.h"

#include "core/async/Detached.h"
#include "core/codex/CodexRateLimitDecoding.h"
#include "core/codex/JSONRPCError.h"

#include <QPointer>

namespace tallix {

namespace {

const QString kRateLimitsUpdated = QStringLiteral("account/rateLimits/updated");

void publish(const std::weak_ptr<CodexUsageProvider::SnapshotChannel>& out, QList<QuotaSnapshot> snapshots) {
    if (auto channel = out.lock())
        channel->send(std::move(snapshots));
}

} // namespace

CodexUsageProvider::CodexUsageProvider(std::shared_ptr<RPCRequesting> rpc, std::shared_ptr<Clock> clock,
                                       QObject* parent)
    : QObject(parent), m_rpc(std::move(rpc)), m_clock(clock ? std::move(clock) : Clock::live()) {}

CodexUsageProvider::~CodexUsageProvider() {
    // Ends the listening loops right here; they touch nothing of this object once they see it,
    // and leave their channels' closing to the event loop.
    m_lifetime.cancel();
}

QCoro::Task<AccountUsageResult> CodexUsageProvider::performRefresh() {
    QPointer<CodexUsageProvider> self(this);
    const quint64 stopCount = m_stopCount;
    co_await m_handshake.ensure(m_rpc, this);
    if (!self)
        throw JSONRPCError::disconnected();

    const JSONValue account = co_await m_rpc->request(
        QStringLiteral("account/read"), JSONValue::Object{{QStringLiteral("refreshToken"), false}});
    if (!self || stopCount != m_stopCount)
        throw JSONRPCError::disconnected();
    const JSONValue* signedIn = account.member(QStringLiteral("account"));
    if (!signedIn || signedIn->isNull()) {
        m_memory.forgetSnapshots();
        co_return AccountUsageResult::signedOut();
    }

    // A push merged after this point is newer than what the poll returns.
    const qint64 requestTimeCount = m_memory.mergeCount();
    const JSONValue limits =
        co_await m_rpc->request(QStringLiteral("account/rateLimits/read"), JSONValue::Object{});
    // An answer that outlived a stop() does not refill what the stop forgot.
    if (!self || stopCount != m_stopCount)
        throw JSONRPCError::disconnected();
    const QList<QuotaSnapshot> decoded = CodexRateLimitDecoding::decodeSnapshots(limits, m_clock->now());
    co_return AccountUsageResult::authenticated(m_memory.reconcilePoll(decoded, requestTimeCount));
}

QCoro::Task<AccountUsageResult> CodexUsageProvider::readResettingOnTimeout() {
    QPointer<CodexUsageProvider> self(this);
    const quint64 connection = m_connection;
    std::exception_ptr failure;
    try {
        co_return co_await performRefresh();
    } catch (const JSONRPCError& e) {
        if (e.kind() != JSONRPCError::Kind::timedOut && e.kind() != JSONRPCError::Kind::lineTooLong)
            throw;
        failure = std::current_exception();
    }
    // A server that hung (or flooded) is not asked again: the next read starts a new child.
    if (self)
        co_await resetConnection(connection);
    std::rethrow_exception(failure);
}

QCoro::Task<void> CodexUsageProvider::resetConnection(quint64 failedConnection) {
    // Overlapping reads fail together; the first to get here restarts, the others must not
    // stop the child it is starting.
    if (failedConnection != m_connection)
        co_return;
    ++m_connection;
    // Cleared first: reads resumed while the connection stops must initialize afresh.
    m_handshake.forget();
    QPointer<CodexUsageProvider> self(this);
    co_await m_rpc->stop();
    if (self)
        nextConnection();
}

void CodexUsageProvider::nextConnection() {
    std::exchange(m_connectionChanged, CancelToken()).cancel();
}

QCoro::Task<AccountUsageResult> CodexUsageProvider::refresh() {
    QPointer<CodexUsageProvider> self(this);
    const quint64 stopCount = m_stopCount;
    const quint64 connection = m_connection;
    std::exception_ptr failure;
    try {
        co_return co_await readResettingOnTimeout();
    } catch (const JSONRPCError& e) {
        if (e.kind() != JSONRPCError::Kind::disconnected)
            throw;
        failure = std::current_exception();
    }
    // A read cut short by stop() must not bring the child back.
    if (!self || stopCount != m_stopCount)
        std::rethrow_exception(failure);
    co_await resetConnection(connection);
    if (!self || stopCount != m_stopCount)
        std::rethrow_exception(failure);
    co_return co_await readResettingOnTimeout();
}

QCoro::Task<void> CodexUsageProvider::stop() {
    ++m_stopCount;
    ++m_connection;
    m_handshake.forget();
    QPointer<CodexUsageProvider> self(this);
    co_await m_rpc->stop();
    if (!self)
        co_return;
    m_memory.forgetSnapshots();
    nextConnection();
}

std::shared_ptr<CodexUsageProvider::SnapshotChannel> CodexUsageProvider::updates() {
    auto channel = SnapshotChannel::create();
    // Ends with the provider, or once nobody holds the channel or a subscription of it.
    const CancelToken ending = m_lifetime.child();
    channel->abandoned().onCancel(nullptr, [ending] { ending.cancel(); });
    runDetached(listen(channel, ending), "listening for Codex usage updates");
    return channel;
}

QCoro::Task<void> CodexUsageProvider::listen(std::weak_ptr<SnapshotChannel> out, CancelToken ending) {
    QPointer<CodexUsageProvider> self(this);
    const std::shared_ptr<Clock> clock = m_clock;
    while (self && !ending.isCancelled()) {
        // Woken when the loop ends or the connection is replaced: what the old one still
        // had buffered is left unread.
        const CancelToken wake = ending.child();
        QObject scope;
        m_connectionChanged.onCancel(&scope, [wake] { wake.cancel(); });
        const quint64 connection = m_connection;
        const auto subscription = m_rpc->notifications();
        bool endedByItself = false;
        while (true) {
            const std::optional<JSONRPCNotification> notification = co_await subscription.next(wake);
            if (!self || ending.isCancelled())
                break;
            if (!notification) {
                endedByItself = !wake.isCancelled();
                break;
            }
            if (notification->method == kRateLimitsUpdated)
                co_await handlePush(notification->params, out, connection);
            if (!self || ending.isCancelled())
                break;
        }
        if (!self || ending.isCancelled())
            break;
        // The connection ended; subscribe again once it may have been restarted.
        if (endedByItself)
            co_await clock->sleep(std::chrono::seconds(1), wake);
    }
    // Maybe inside the provider's destructor: its consumers hear of the end afterwards.
    if (auto channel = out.lock())
        channel->closeLater();
}

QCoro::Task<void> CodexUsageProvider::handlePush(JSONValue params, std::weak_ptr<SnapshotChannel> out,
                                                 quint64 connection) {
    // Left from a connection since stopped or replaced: newer readings stand.
    if (connection != m_connection)
        co_return;
    QPointer<CodexUsageProvider> self(this);
    const CodexRateLimitMemory::MergeResult merged = m_memory.mergeUpdate(params, m_clock->now());
    if (!merged.needsRefresh) {
        publish(out, merged.snapshots);
        co_return;
    }

    const quint64 stopCount = m_stopCount;
    std::optional<AccountUsageResult> read;
    try {
        read = co_await refresh();
    } catch (...) {
    }
    if (!self || stopCount != m_stopCount)
        co_return;
    // The stream never fails: without a fresh read the merged list stands.
    if (!read)
        publish(out, merged.snapshots);
    else
        publish(out, read->isAuthenticated() ? read->snapshots() : QList<QuotaSnapshot>{});
}

} // namespace tallix
