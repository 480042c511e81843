#include "platform/UnixSignalWatcher.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tallix {

namespace {

// [0] is written by the handler, [1] read by the listening thread.
int signalSockets[2] = {-1, -1};

extern "C" void writeSignalNumber(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full socket drops the byte, and the one already queued wakes us anyway.
    [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(const QList<int>& watchedSignals, std::function<void(int)> arrival,
                                     QObject* parent)
    : QObject(parent), m_arrival(std::move(arrival)) {
    if (signalSockets[0] != -1)
        return; // another watcher owns the handlers
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        signalSockets[0] = signalSockets[1] = -1;
        return;
    }
    // The handler never waits; the listener does.
    ::fcntl(signalSockets[0], F_SETFL, ::fcntl(signalSockets[0], F_GETFL) | O_NONBLOCK);
    m_owner = true;
    m_listener = std::thread([this] { listen(); });

    m_valid = true;
    for (int number : watchedSignals) {
        struct sigaction old{};
        struct sigaction action{};
        action.sa_handler = writeSignalNumber;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(number, &action, &old) != 0) {
            m_valid = false;
            continue;
        }
        m_previous.emplace_back(number, old);
    }
}

UnixSignalWatcher::~UnixSignalWatcher() {
    for (const auto& [number, old] : m_previous)
        ::sigaction(number, &old, nullptr);
    if (!m_owner)
        return;
    // The listener reads what is queued, then the end.
    ::shutdown(signalSockets[0], SHUT_WR);
    m_listener.join();
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void UnixSignalWatcher::listen() {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t count = ::read(signalSockets[1], &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        const int number = byte;
        if (m_arrival)
            m_arrival(number);
        // Queued to this object's thread; what is still queued when the watcher goes goes with it.
        QMetaObject::invokeMethod(this, [this, number] { emit received(number); }, Qt::QueuedConnection);
    }
}

} // namespace tallix
