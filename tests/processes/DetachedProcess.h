#pragma once
// A program started through a shell that exits at once, so the program is no child of the
// test (the scanner never lists those). Descriptors the test holds without close-on-exec
// are handed down to it. Killed when the object goes.
#include "support/HangGuard.h"
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/types.h>

namespace tallix::test {

class DetachedProcess {
  public:
    DetachedProcess(const QString& folder, const QString& program, const QStringList& arguments) {
        QProcess shell;
        shell.start(
            QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"),
                        QStringLiteral("cd -- \"$1\" || exit 1; shift; \"$@\" </dev/null >/dev/null 2>&1 & "
                                       "echo $!"),
                        QStringLiteral("sh"), folder, program} +
                arguments);
        if (!shell.waitForFinished(test::hangGuardMs) || shell.exitCode() != 0) {
            ADD_FAILURE() << "could not start " << program.toStdString();
            return;
        }
        bool ok = false;
        m_id = shell.readAllStandardOutput().trimmed().toInt(&ok);
        if (!ok)
            m_id = 0;
    }
    DetachedProcess(const DetachedProcess&) = delete;
    DetachedProcess& operator=(const DetachedProcess&) = delete;
    ~DetachedProcess() {
        if (m_id > 0)
            ::kill(m_id, SIGKILL);
    }

    qint32 id() const { return m_id; }

  private:
    qint32 m_id = 0;
};

} // namespace tallix::test
