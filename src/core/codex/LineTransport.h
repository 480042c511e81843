#pragma once
// A peer that exchanges lines of text with a connection. Incoming lines arrive as
// signals, in order, from the main thread's event loop; linesEnded() says the peer's
// output is over (emitted once per start, never after stop()).
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tallix {

class LineTransport : public QObject {
    Q_OBJECT
  public:
    enum class EndReason {
        closed,      // the peer's output ended
        lineTooLong, // the peer sent a line beyond the bound; it was stopped
    };

    using QObject::QObject;

    // Starts the peer; does nothing while one is held (even when it has exited).
    virtual QCoro::Task<void> start() = 0;
    // Sends one line; the transport adds the line end. Throws JSONRPCError::disconnected
    // when there is no running peer.
    virtual QCoro::Task<void> write(QString line) = 0;
    // Stops the peer and forgets it; nothing more is emitted for it.
    virtual QCoro::Task<void> stop() = 0;
    // Whether lines may still arrive from the current peer.
    virtual bool isReading() const = 0;

  signals:
    void lineReceived(const QString& line);
    void linesEnded(tallix::LineTransport::EndReason reason);
};

} // namespace tallix
