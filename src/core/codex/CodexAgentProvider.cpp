#include "core/codex/CodexAgentProvider.h"

#include "core/agents/AgentPaths.h"
#include "core/async/RunOnPool.h"
#include "core/codex/JSONRPCError.h"

#include <QPointer>
#include <QSet>

#include <cmath>

namespace tallix {

namespace {

const QString kThreadList = QStringLiteral("thread/list");

JSONValue threadListParams() {
    return JSONValue::Object{
        {QStringLiteral("archived"), false},
        {QStringLiteral("limit"), 100},
        {QStringLiteral("sortDirection"), QStringLiteral("desc")},
        {QStringLiteral("sortKey"), QStringLiteral("recency_at")},
        {QStringLiteral("useStateDbOnly"), true},
    };
}

const QString* text(const JSONValue& object, const char* key) {
    const JSONValue* member = object.member(QString::fromLatin1(key));
    return member ? member->asString() : nullptr;
}

// One listed thread on its way to the pool, where its phase is read.
struct Listed {
    CodexAgentTask task;
    QString path;
};

struct Read {
    QList<CodexAgentPhase> phases;
    CodexSessionPhaseCache cache;
};

} // namespace

CodexAgentProvider::CodexAgentProvider(std::shared_ptr<RPCRequesting> rpc, std::shared_ptr<Clock> clock,
                                       QObject* parent)
    : QObject(parent), m_rpc(std::move(rpc)), m_clock(clock ? std::move(clock) : Clock::live()) {}

std::optional<CodexAgentTask> CodexAgentProvider::decodeThread(const JSONValue& thread) {
    const QString* id = text(thread, "id");
    const QString* path = text(thread, "path");
    const JSONValue* updatedAtValue = thread.member(QStringLiteral("updatedAt"));
    const std::optional<double> updatedAt = updatedAtValue ? updatedAtValue->asNumber() : std::nullopt;
    // Seconds since 1970; a value past any real date is no time at all.
    if (!id || !path || !updatedAt || !std::isfinite(*updatedAt) || std::abs(*updatedAt) > 1e12)
        return std::nullopt;

    CodexAgentTask task;
    task.id = *id;
    if (const QString* name = text(thread, "name"))
        task.title = *name;
    else if (const QString* preview = text(thread, "preview"))
        task.title = *preview;
    else
        task.title = QStringLiteral("Codex task");
    const QString* cwd = text(thread, "cwd");
    const QString workspace = cwd ? AgentPaths::lastComponent(*cwd) : QString();
    task.workspaceName = workspace.isEmpty() ? QStringLiteral("Codex") : workspace;
    task.updatedAt = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*updatedAt * 1000)), Qt::UTC);
    task.toolID = AIToolID::chatGPT();
    if (cwd)
        task.folder = *cwd;
    if (const JSONValue* gitInfo = thread.member(QStringLiteral("gitInfo")); gitInfo && gitInfo->asObject()) {
        if (const QString* branch = text(*gitInfo, "branch"))
            task.branch = *branch;
    }
    return task;
}

QCoro::Task<QList<CodexAgentTask>> CodexAgentProvider::performRefresh() {
    QPointer<CodexAgentProvider> self(this);
    const std::shared_ptr<RPCRequesting> rpc = m_rpc;
    co_await m_handshake.ensure(rpc, this);
    if (!self)
        throw JSONRPCError::disconnected();
    const quint64 stopCount = m_stopCount;
    const JSONValue result = co_await rpc->request(kThreadList, threadListParams());
    if (!self)
        throw JSONRPCError::disconnected();

    const JSONValue* data = result.member(QStringLiteral("data"));
    if (!data || !data->asArray())
        throw JSONRPCError::invalidResponse();

    QSet<QString> listedPaths;
    QList<Listed> listed;
    for (const JSONValue& thread : *data->asArray()) {
        // A thread that cannot be shown still keeps its file's cache entry.
        if (const QString* path = text(thread, "path"))
            listedPaths.insert(*path);
        if (std::optional<CodexAgentTask> task = decodeThread(thread))
            listed.append(Listed{std::move(*task), *text(thread, "path")});
    }

    const QDateTime now = m_clock->now();
    // The pool works on a copy; the copy comes back as the new cache.
    Read read = co_await runOnPool([cache = m_sessionCache, listed, listedPaths, now]() mutable {
        Read out;
        out.phases.reserve(listed.size());
        for (const Listed& thread : std::as_const(listed))
            out.phases.append(cache.phase(thread.path, thread.task.updatedAt, now));
        cache.retainOnly(listedPaths);
        out.cache = std::move(cache);
        return out;
    });
    if (!self)
        throw JSONRPCError::disconnected();
    if (stopCount == m_stopCount)
        m_sessionCache = std::move(read.cache);

    QList<CodexAgentTask> tasks;
    tasks.reserve(listed.size());
    for (qsizetype i = 0; i < listed.size(); ++i) {
        CodexAgentTask task = std::move(listed[i].task);
        task.phase = read.phases.at(i);
        tasks.append(std::move(task));
    }
    co_return tasks;
}

QCoro::Task<QList<CodexAgentTask>> CodexAgentProvider::listResettingOnTimeout() {
    QPointer<CodexAgentProvider> self(this);
    std::exception_ptr failure;
    try {
        co_return co_await performRefresh();
    } catch (const JSONRPCError& e) {
        if (e.kind() != JSONRPCError::Kind::timedOut && e.kind() != JSONRPCError::Kind::lineTooLong)
            throw;
        failure = std::current_exception();
    }
    // A server that hung (or flooded) is not asked again: the next refresh starts a new child.
    if (self)
        co_await resetConnection();
    std::rethrow_exception(failure);
}

QCoro::Task<void> CodexAgentProvider::resetConnection() {
    // Cleared first: refreshes resumed while the connection stops must initialize afresh.
    m_handshake.forget();
    const std::shared_ptr<RPCRequesting> rpc = m_rpc;
    co_await rpc->stop();
}

QCoro::Task<QList<CodexAgentTask>> CodexAgentProvider::refresh() {
    QPointer<CodexAgentProvider> self(this);
    const quint64 stopCount = m_stopCount;
    std::exception_ptr failure;
    try {
        co_return co_await listResettingOnTimeout();
    } catch (const JSONRPCError& e) {
        if (e.kind() != JSONRPCError::Kind::disconnected)
            throw;
        failure = std::current_exception();
    }
    // The child has gone; one more try over a new one, unless stop() cut the refresh short.
    if (!self || stopCount != m_stopCount)
        std::rethrow_exception(failure);
    co_await resetConnection();
    // A stop() during the reset wins: no new child after it.
    if (!self || stopCount != m_stopCount)
        std::rethrow_exception(failure);
    co_return co_await listResettingOnTimeout();
}

QCoro::Task<void> CodexAgentProvider::stop() {
    ++m_stopCount;
    m_handshake.forget();
    m_sessionCache.clear();
    const std::shared_ptr<RPCRequesting> rpc = m_rpc;
    co_await rpc->stop();
}

} // namespace tallix
