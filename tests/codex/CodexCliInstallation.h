#pragma once
// The real Codex command-line program for the tests that talk to it: installed from npm
// into the build folder once (pinned by codex-cli/package-lock.json), and run with a home
// folder of its own.
#include "support/HangGuard.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <csignal>
#include <optional>
#include <unistd.h>

namespace tallix::test {

// An install not done by the hang guard is given up, and the tests skip; the entries' time-out
// leaves room for the tests after it.
constexpr int kInstallBudgetMs = hangGuardMs;

struct Installation {
    std::optional<QString> binFolder;
    QString failure;
};

// Installs the pinned package once per build folder (later runs find it in place).
inline const Installation& installation() {
    static const Installation result = [] {
        Installation installed;
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        // A group of its own, so npm goes too when the install runs out of time.
        install.setChildProcessModifier([] { ::setpgid(0, 0); });
        install.start(QStringLiteral(TALLIX_CMAKE_COMMAND),
                      {QStringLiteral("-DDIR=" TALLIX_CODEX_CLI_DIR), QStringLiteral("-P"),
                       QStringLiteral(TALLIX_CODEX_CLI_INSTALLER)});
        const bool finished = install.waitForFinished(kInstallBudgetMs);
        if (!finished || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) {
            if (!finished && install.processId() > 0)
                ::killpg(pid_t(install.processId()), SIGKILL);
            install.waitForFinished();
            installed.failure =
                finished ? QString::fromUtf8(install.readAll()).trimmed() + install.errorString()
                         : QStringLiteral("the install took longer than %1 s").arg(kInstallBudgetMs / 1000);
            return installed;
        }
        installed.binFolder = QStringLiteral(TALLIX_CODEX_CLI_DIR "/node_modules/.bin");
        return installed;
    }();
    return result;
}

// Tallix's environment with a home folder of its own and no credentials of any kind.
inline QProcessEnvironment isolatedEnvironment(const QString& home, const QString& binFolder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"OPENAI_API_KEY", "CODEX_API_KEY", "CODEX_HOME", "XDG_CONFIG_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("PATH"), binFolder + u':' + environment.value(QStringLiteral("PATH")));
    return environment;
}

} // namespace tallix::test
