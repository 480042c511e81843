#pragma once
// Helpers for tests that start the real tallix executable.
#include <QDir>
#include <QProcessEnvironment>
#include <QString>

namespace tallix::test {

// Gives one tallix process a home, XDG folders and runtime folder of its own in folder,
// and no session bus, so the starts of tests running side by side are not second
// instances of each other (without a bus, the lock in the runtime folder decides).
inline void isolate(QProcessEnvironment& environment, const QString& folder) {
    environment.insert(QStringLiteral("HOME"), folder);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + folder + QStringLiteral("/no-bus"));
}

} // namespace tallix::test
