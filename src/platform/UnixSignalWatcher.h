#pragma once
// Turns Unix signals (SIGTERM, SIGINT, ...) into a Qt signal on the main thread.
// The handler only writes the signal number into a socket pair; a thread of the watcher's own
// reads it, so a signal is heard even while the main thread is busy: it is handed to the
// arrival function there and then, and to the main thread's event loop. One watcher may exist
// at a time.
#include <csignal>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include <QList>
#include <QObject>

namespace tallix {

class UnixSignalWatcher : public QObject {
    Q_OBJECT
  public:
    // arrival runs on the watcher's thread as each signal comes, before received is sent.
    explicit UnixSignalWatcher(const QList<int>& watchedSignals, std::function<void(int)> arrival = {},
                               QObject* parent = nullptr);
    // Restores the handlers that were installed before.
    ~UnixSignalWatcher() override;

    // False when the socket pair or a handler could not be set up.
    bool isValid() const { return m_valid; }

  signals:
    void received(int signalNumber);

  private:
    void listen();

    // Each watched signal with the handler it had before.
    std::vector<std::pair<int, struct sigaction>> m_previous;
    std::function<void(int)> m_arrival;
    std::thread m_listener;
    bool m_owner = false;
    bool m_valid = false;
};

} // namespace tallix
