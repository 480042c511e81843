#pragma once
// The agent source for Codex: lists the user's recent Codex threads over its own
// app-server connection and reads each thread's phase from its session file (on the
// thread pool, through a cache that skips unchanged files).
#include "core/agents/CodexAgentProviding.h"
#include "core/agents/CodexSessionPhaseCache.h"
#include "core/async/Clock.h"
#include "core/codex/CodexHandshake.h"
#include "core/codex/RPCRequesting.h"
#include "core/json/JSONValue.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tallix {

class CodexAgentProvider final : public QObject, public CodexAgentProviding {
    Q_OBJECT
  public:
    explicit CodexAgentProvider(std::shared_ptr<RPCRequesting> rpc,
                                std::shared_ptr<Clock> clock = Clock::live(), QObject* parent = nullptr);

    // The listed threads, most recent first, tried once more over a restarted child when
    // the connection was found disconnected. Throws when the list cannot be had, also
    // when the answer is not a list: an empty list would drop every task.
    QCoro::Task<QList<CodexAgentTask>> refresh() override;
    // Stops the child and forgets the handshake and the session cache.
    QCoro::Task<void> stop() override;

    // One element of a "thread/list" answer as a task (its phase still idle), or nullopt
    // when it lacks a text "id", a text "path" or a numeric "updatedAt".
    static std::optional<CodexAgentTask> decodeThread(const JSONValue& thread);

  private:
    QCoro::Task<QList<CodexAgentTask>> performRefresh();
    QCoro::Task<QList<CodexAgentTask>> listResettingOnTimeout();
    QCoro::Task<void> resetConnection();

    std::shared_ptr<RPCRequesting> m_rpc;
    std::shared_ptr<Clock> m_clock;
    CodexHandshake m_handshake{QStringLiteral("tallix-agent-monitor"),
                               QStringLiteral("Tallix Agent Monitor")};
    CodexSessionPhaseCache m_sessionCache;
    // Bumped by stop(): a refresh it interrupted neither restarts the child nor keeps
    // what it read.
    quint64 m_stopCount = 0;
};

} // namespace tallix
