#include "platform/LogindWakeSource.h"

namespace tallix {

LogindWakeSource::LogindWakeSource(QDBusConnection bus, QObject* parent) : WakeSource(parent) {
    // Naming the service makes the bus deliver only logind's own signal, not one
    // another client sends with the same interface. Without a system bus (a
    // container, a test run) the connect fails and the source stays quiet.
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                SLOT(onPrepareForSleep(bool)));
}

void LogindWakeSource::onPrepareForSleep(bool goingToSleep) {
    if (!goingToSleep)
        emit woke();
}

} // namespace tallix
