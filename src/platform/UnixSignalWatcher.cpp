#include "platform/UnixSignalWatcher.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace tallix {

namespace {

// [0] is written by the handler, [1] read by the notifier.
int signalSockets[2] = {-1, -1};

extern "C" void writeSignalNumber(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full socket drops the byte, and the one already queued wakes us anyway.
    [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(const QList<int>& watchedSignals, QObject* parent) : QObject(parent) {
    if (signalSockets[0] != -1)
        return; // another watcher owns the handlers
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        signalSockets[0] = signalSockets[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });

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
    if (m_notifier) {
        delete m_notifier;
        ::close(signalSockets[0]);
        ::close(signalSockets[1]);
        signalSockets[0] = signalSockets[1] = -1;
    }
}

void UnixSignalWatcher::drain() {
    unsigned char buffer[64];
    for (;;) {
        const ssize_t count = ::read(signalSockets[1], buffer, sizeof buffer);
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i)
            emit received(buffer[i]);
    }
}

} // namespace tallix
