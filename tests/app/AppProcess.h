#pragma once
// Helpers for tests that start the real tallix executable.
#include "support/HangGuard.h"
#include "support/ProcessChecks.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTest>

#include <csignal>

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

// One tallix process, killed if a test leaves it running.
class Tallix {
  public:
    explicit Tallix(QProcessEnvironment environment) {
        m_process.setProcessEnvironment(std::move(environment));
    }
    ~Tallix() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QProcess& process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }

    bool start(const QStringList& arguments) {
        m_process.start(QStringLiteral(TALLIX_EXECUTABLE), arguments);
        return m_process.waitForStarted(tallix::test::hangGuardMs);
    }
    // True once it handles the quit signals: it is up, and a signal now is Tallix's to answer.
    bool waitUntilRunning() {
        return QTest::qWaitFor([&] { return catchesSignals(pid(), {SIGTERM, SIGINT}); }, hangGuardMs);
    }
    // True once it has exited after the signal (the bound only ends the wait of a quit that hangs).
    bool quitBy(int signal) {
        ::kill(pid_t(pid()), signal);
        return m_process.waitForFinished(hangGuardMs);
    }

  private:
    QProcess m_process;
};

} // namespace tallix::test
