#pragma once
// Turns Unix signals (SIGTERM, SIGINT, ...) into a Qt signal on the main thread.
// The handler only writes the signal number into a socket pair; a socket notifier
// reads it in the event loop. One watcher may exist at a time.
#include <csignal>
#include <utility>
#include <vector>

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace tallix {

class UnixSignalWatcher : public QObject {
    Q_OBJECT
  public:
    explicit UnixSignalWatcher(const QList<int>& watchedSignals, QObject* parent = nullptr);
    // Restores the handlers that were installed before.
    ~UnixSignalWatcher() override;

    // False when the socket pair or a handler could not be set up.
    bool isValid() const { return m_valid; }

  signals:
    void received(int signalNumber);

  private:
    void drain();

    // Each watched signal with the handler it had before.
    std::vector<std::pair<int, struct sigaction>> m_previous;
    QSocketNotifier* m_notifier = nullptr;
    bool m_valid = false;
};

} // namespace tallix
