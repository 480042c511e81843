#pragma once
// What the Codex providers need of an app-server connection. Order of use: start(),
// then requests and notifications, then stop(); start() may follow a stop() again.
#include "core/async/AsyncChannel.h"
#include "core/codex/JSONRPCNotification.h"
#include "core/json/JSONValue.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace tallix {

class RPCRequesting {
  public:
    virtual ~RPCRequesting() = default;

    // Does nothing when already started. Throws JSONRPCError or a launch error.
    virtual QCoro::Task<void> start() = 0;
    // The response's "result"; throws JSONRPCError.
    virtual QCoro::Task<JSONValue> request(QString method, JSONValue params) = 0;
    // Returns once the line is written; throws JSONRPCError.
    virtual QCoro::Task<void> notify(QString method, JSONValue params) = 0;
    // Every notification received from now on. The subscription ends when the live
    // connection ends; one made while not started gets what follows the next start.
    virtual AsyncChannel<JSONRPCNotification>::Subscription notifications() = 0;
    // Stops the peer; outstanding requests fail with disconnected.
    virtual QCoro::Task<void> stop() = 0;
};

} // namespace tallix
