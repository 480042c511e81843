#include "platform/TimerfdClockChangeSource.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace tallix {

namespace {
// Far enough ahead never to expire in practice; an expiry only re-arms.
constexpr time_t armAheadSeconds = time_t(10) * 365 * 24 * 3600;
} // namespace

TimerfdClockChangeSource::TimerfdClockChangeSource(QObject* parent) : ClockChangeSource(parent) {
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        return;
    if (!arm()) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
}

TimerfdClockChangeSource::~TimerfdClockChangeSource() {
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TimerfdClockChangeSource::arm() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    itimerspec spec{};
    spec.it_value.tv_sec = now.tv_sec + armAheadSeconds;
    return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void TimerfdClockChangeSource::onReadable() {
    uint64_t expirations = 0;
    const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
    if (n < 0 && errno == EAGAIN)
        return;
    const bool changed = n < 0 && errno == ECANCELED;
    // A cancelled timer stays cancelled (and readable) until it is set again.
    if (!arm()) {
        m_notifier->setEnabled(false);
        return;
    }
    if (changed)
        emit clockChanged();
}

} // namespace tallix
