#pragma once
// The app-server's greeting on one connection: start the child, "initialize" with who is
// asking, then "initialized". Done once per connection start; callers that overlap it join
// the run under way. Each connection owner keeps one and forgets it when the connection stops.
#include "core/async/SharedTask.h"
#include "core/codex/RPCRequesting.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace tallix {

class CodexHandshake {
  public:
    // The client's name and title as the server's logs show them.
    CodexHandshake(QString clientName, QString clientTitle);

    // Greets rpc unless it has been greeted since the last forget(). Throws what the
    // connection throws, and JSONRPCError::disconnected once owner has gone (nothing more is
    // sent then). The connection is not kept alive by the handshake: it goes with its owners.
    QCoro::Task<void> ensure(const std::shared_ptr<RPCRequesting>& rpc, QPointer<QObject> owner);
    // The connection stopped: the next ensure() starts and greets it afresh.
    void forget() { *m_done = false; }

  private:
    static QCoro::Task<void> run(std::weak_ptr<RPCRequesting> connection, QPointer<QObject> owner,
                                 QString name, QString title, std::shared_ptr<bool> done);

    QString m_clientName;
    QString m_clientTitle;
    // Shared with a run under way, which may outlive its owner.
    std::shared_ptr<bool> m_done = std::make_shared<bool>(false);
    JoinableTask<void> m_running;
};

} // namespace tallix
