#pragma once
// A git that notes each run in a log before starting the real one, so a test can see how
// many runs a step cost and which.
#include "core/git/reading/GitClient.h"

#include "git/GitTestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tallix::test {

struct CountingGit {
    // The script and its log go into folder.
    explicit CountingGit(const QString& folder) : log(folder + QStringLiteral("/git-calls")) {
        const QString script = folder + QStringLiteral("/git");
        writeFile(script,
                  QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\nexec /usr/bin/git \"$@\"\n")
                      .arg(log)
                      .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        client = GitClient(script);
    }

    // Each run's whole argument line.
    QStringList calls() const {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Each run's arguments after the options GitClient puts before every command, and after
    // the worktree a command on its files names (GitClient::worktreeOptions).
    QStringList commands() const {
        static const QRegularExpression worktree(QStringLiteral("^--git-dir=(.*)/\\.git --work-tree=\\1 "));
        QStringList runs;
        for (const QString& line : calls())
            runs.append(line.section(QStringLiteral("log.showSignature=false "), 1).remove(worktree));
        return runs;
    }
    void reset() const { QFile::remove(log); }

    QString log;
    GitClient client{QString()};
};

} // namespace tallix::test
