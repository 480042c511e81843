#pragma once
// The Codex (ChatGPT account) usage limits, read from the Codex app-server over its own
// connection: initialize once per connection start, check the account, read the limits,
// and pass on the server's pushed rate-limit updates as complete lists.
#include "core/async/AsyncChannel.h"
#include "core/async/CancelToken.h"
#include "core/async/Clock.h"
#include "core/codex/CodexHandshake.h"
#include "core/codex/CodexRateLimitMemory.h"
#include "core/codex/RPCRequesting.h"
#include "core/domain/CodexUsageProviding.h"

#include <QObject>

#include <memory>

namespace tallix {

class CodexUsageProvider final : public QObject, public CodexUsageProviding {
    Q_OBJECT
  public:
    using SnapshotChannel = AsyncChannel<QList<QuotaSnapshot>>;

    // The clock stamps decoded snapshots and paces re-subscription after a disconnect.
    explicit CodexUsageProvider(std::shared_ptr<RPCRequesting> rpc,
                                std::shared_ptr<Clock> clock = Clock::live(), QObject* parent = nullptr);
    ~CodexUsageProvider() override;

    // A full read, tried once more over a restarted child when the connection was found
    // disconnected. A request that timed out stops the child, so the next refresh starts
    // a new one.
    QCoro::Task<AccountUsageResult> refresh() override;
    // A list after every rate-limit push. The listening behind it lasts, across restarts of
    // the connection, while the returned channel or a subscription of it is held; the
    // channel is closed when the provider goes.
    std::shared_ptr<SnapshotChannel> updates() override;
    // Stops the child and forgets the handshake and the snapshots.
    QCoro::Task<void> stop() override;

  private:
    QCoro::Task<AccountUsageResult> performRefresh();
    QCoro::Task<AccountUsageResult> readResettingOnTimeout();
    // Stops the connection a read failed on, unless another read has already replaced it.
    QCoro::Task<void> resetConnection(quint64 failedConnection);
    void nextConnection();
    QCoro::Task<void> listen(std::weak_ptr<SnapshotChannel> out, CancelToken ending);
    QCoro::Task<void> handlePush(JSONValue params, std::weak_ptr<SnapshotChannel> out, quint64 connection);

    std::shared_ptr<RPCRequesting> m_rpc;
    std::shared_ptr<Clock> m_clock;
    CodexHandshake m_handshake{QStringLiteral("tallix"), QStringLiteral("Tallix")};
    CodexRateLimitMemory m_memory;
    // Bumped by stop(): a read interrupted by it does not restart the child.
    quint64 m_stopCount = 0;
    // Which connection reads and pushes belong to: bumped when it is reset or stopped, so
    // a late failure does not reset its successor and a late push does not refill the memory.
    quint64 m_connection = 0;
    // Cancelled at each bump, so listening loops subscribe to the new connection.
    CancelToken m_connectionChanged;
    // Cancelled when the provider goes, ending its listening loops.
    CancelToken m_lifetime;
};

} // namespace tallix
