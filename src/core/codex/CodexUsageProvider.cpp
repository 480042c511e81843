#include "core/codex/CodexUsageProvider.h"

#include "core/codex/CodexRateLimitDecoding.h"
#include "core/codex/JSONRPCError.h"
#include "core/tools/TallixUserAgent.h"

#include <QPointer>

namespace tallix {

namespace {

const QString kRateLimitsUpdated = QStringLiteral("account/rateLimits/updated");

bool isKind(const std::exception_ptr& error, JSONRPCError::Kind kind) {
    try {
        std::rethrow_exception(error);
    } catch (const JSONRPCError& e) {
        return e.kind() == kind;
    } catch (...) {
        return false;
    }
}

void publish(const std::weak_ptr<CodexUsageProvider::SnapshotChannel>& out, QList<QuotaSnapshot> snapshots) {
    if (auto channel = out.lock())
        channel->send(std::move(snapshots));
}

bool isHeld(const std::weak_ptr<CodexUsageProvider::SnapshotChannel>& out) {
    const auto channel = out.lock();
    return channel && !channel->isClosed();
}

} // namespace

CodexUsageProvider::CodexUsageProvider(std::shared_ptr<RPCRequesting> rpc, std::shared_ptr<Clock> clock,
                                       QObject* parent)
    : QObject(parent), m_rpc(std::move(rpc)), m_clock(clock ? std::move(clock) : Clock::live()) {}

CodexUsageProvider::~CodexUsageProvider() {
    // Before the connection goes with the members: its closing wakes the listening loops,
    // which must then find themselves cancelled instead of touching this object.
    m_lifetime.cancel();
}

QCoro::Task<void> CodexUsageProvider::initializeIfNeeded() {
    if (m_initialized)
        co_return;
    if (!m_initializing.isValid() || m_initializing.isFinished())
        m_initializing = SharedTask<void>(initialize());
    const SharedTask<void> initializing = m_initializing;
    co_await initializing.result();
}

QCoro::Task<void> CodexUsageProvider::initialize() {
    QPointer<CodexUsageProvider> self(this);
    co_await m_rpc->start();
    if (!self)
        throw JSONRPCError::disconnected();
    const JSONValue::Object clientInfo{{QStringLiteral("name"), QStringLiteral("tallix")},
                                       {QStringLiteral("title"), QStringLiteral("Tallix")},
                                       {QStringLiteral("version"), TallixUserAgent::shortVersion()}};
    co_await m_rpc->request(QStringLiteral("initialize"),
                            JSONValue::Object{{QStringLiteral("clientInfo"), clientInfo}});
    if (!self)
        throw JSONRPCError::disconnected();
    co_await m_rpc->notify(QStringLiteral("initialized"), JSONValue::Object{});
    if (!self)
        throw JSONRPCError::disconnected();
    m_initialized = true;
}

QCoro::Task<AccountUsageResult> CodexUsageProvider::performRefresh() {
    QPointer<CodexUsageProvider> self(this);
    co_await initializeIfNeeded();
    if (!self)
        throw JSONRPCError::disconnected();

    const JSONValue account = co_await m_rpc->request(
        QStringLiteral("account/read"), JSONValue::Object{{QStringLiteral("refreshToken"), false}});
    if (!self)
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
    if (!self)
        throw JSONRPCError::disconnected();
    const QList<QuotaSnapshot> decoded = CodexRateLimitDecoding::decodeSnapshots(limits, m_clock->now());
    co_return AccountUsageResult::authenticated(m_memory.reconcilePoll(decoded, requestTimeCount));
}

QCoro::Task<AccountUsageResult> CodexUsageProvider::readResettingOnTimeout() {
    QPointer<CodexUsageProvider> self(this);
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
        co_await resetConnection();
    std::rethrow_exception(failure);
}

QCoro::Task<void> CodexUsageProvider::resetConnection() {
    // Cleared first: reads resumed while the connection stops must initialize afresh.
    m_initialized = false;
    co_await m_rpc->stop();
}

QCoro::Task<AccountUsageResult> CodexUsageProvider::refresh() {
    QPointer<CodexUsageProvider> self(this);
    const quint64 stopCount = m_stopCount;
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
    co_await resetConnection();
    if (!self)
        std::rethrow_exception(failure);
    co_return co_await readResettingOnTimeout();
}

QCoro::Task<void> CodexUsageProvider::stop() {
    ++m_stopCount;
    m_initialized = false;
    QPointer<CodexUsageProvider> self(this);
    co_await m_rpc->stop();
    if (!self)
        co_return;
    m_memory.forgetSnapshots();
}

std::shared_ptr<CodexUsageProvider::SnapshotChannel> CodexUsageProvider::updates() {
    auto channel = SnapshotChannel::create();
    listen(channel, m_lifetime);
    return channel;
}

QCoro::Task<void> CodexUsageProvider::listen(std::weak_ptr<SnapshotChannel> out, CancelToken lifetime) {
    QPointer<CodexUsageProvider> self(this);
    const std::shared_ptr<Clock> clock = m_clock;
    while (!lifetime.isCancelled() && self && isHeld(out)) {
        auto subscription = m_rpc->notifications();
        while (true) {
            const std::optional<JSONRPCNotification> notification = co_await subscription.next();
            if (lifetime.isCancelled() || !self)
                co_return; // the provider is going; its channel is the consumer's to drop
            if (!notification || !isHeld(out))
                break;
            if (notification->method != kRateLimitsUpdated)
                continue;
            co_await handlePush(notification->params, out);
            if (lifetime.isCancelled() || !self)
                co_return;
        }
        if (!isHeld(out))
            break;
        // The connection ended; subscribe again once it may have been restarted.
        co_await clock->sleep(std::chrono::seconds(1), lifetime);
    }
    if (auto channel = out.lock())
        channel->close();
}

QCoro::Task<void> CodexUsageProvider::handlePush(JSONValue params, std::weak_ptr<SnapshotChannel> out) {
    QPointer<CodexUsageProvider> self(this);
    const CodexRateLimitMemory::MergeResult merged = m_memory.mergeUpdate(params, m_clock->now());
    if (!merged.needsRefresh) {
        publish(out, merged.snapshots);
        co_return;
    }

    const quint64 stopCount = m_stopCount;
    std::optional<AccountUsageResult> read;
    std::exception_ptr failure;
    try {
        read = co_await readResettingOnTimeout();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!read && self && stopCount == m_stopCount && isKind(failure, JSONRPCError::Kind::disconnected)) {
        co_await resetConnection();
        if (self) {
            try {
                read = co_await readResettingOnTimeout();
            } catch (...) {
            }
        }
    }
    // The stream never fails: without a fresh read the merged list stands.
    if (!read)
        publish(out, merged.snapshots);
    else
        publish(out, read->isAuthenticated() ? read->snapshots() : QList<QuotaSnapshot>{});
}

} // namespace tallix
