#pragma once
// Scenes for merge detection and clearing: commits in one call, and a git that notes
// each run so a test can see which ran.
#include "core/git/GitClient.h"

#include "git/GitTestSupport.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace tallix::test {

// Writes the files (path, content) and commits them; returns the new commit.
inline QString commitFiles(const QString& folder, const QList<std::pair<QString, QByteArray>>& files,
                           const QString& message) {
    for (const auto& [path, content] : files) {
        writeFile(folder + u'/' + path, content);
        git(folder, {QStringLiteral("add"), QStringLiteral("--"), path});
    }
    git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
    return headOf(folder);
}

inline QString commitFile(const QString& folder, const QString& path, const QByteArray& content,
                          const QString& message) {
    return commitFiles(folder, {{path, content}}, message);
}

struct CountingGit {
    explicit CountingGit(const QString& folder) : log(folder + QStringLiteral("/git-calls")) {
        const QString script = folder + QStringLiteral("/git");
        writeFile(script,
                  QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\nexec /usr/bin/git \"$@\"\n")
                      .arg(log)
                      .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        client = GitClient(script);
    }
    // Each run's arguments after the fixed "-C folder -c ..." part.
    QStringList calls() const {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList runs;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
            runs.append(line.section(QStringLiteral("log.showSignature=false "), 1));
        return runs;
    }
    void reset() const { QFile::remove(log); }

    QString log;
    GitClient client{QString()};
};

} // namespace tallix::test
