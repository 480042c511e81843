#pragma once
// A linked worktree's own settings as an agent leaves them (`git config --worktree`, a sparse
// checkout), and what git says of them, to compare a worktree before its clearing with the one
// a restore brings back.
#include "git/GitTestSupport.h"
#include "support/HangGuard.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

namespace tallix::test {

// The worktree at folder, of a branch with done.txt beside main's files: its sparse checkout
// keeps done.txt alone, and its own config sets core.fileMode and user.name (worktreeConfig
// on, as `git sparse-checkout` turns it on).
inline void giveOwnSettings(const QString& folder) {
    git(folder, args({"sparse-checkout", "set", "--no-cone", "/done.txt"}));
    git(folder, args({"config", "--worktree", "core.fileMode", "false"}));
    git(folder, args({"config", "--worktree", "user.name", "Agent Smith"}));
}

// What git answers in folder, its exit status included: a worktree without its own config
// fails where one with it lists it.
inline QString gitAnswer(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(test::hangGuardMs))
        return QStringLiteral("did not finish");
    return QString::number(process.exitCode()) + u' ' + QString::fromUtf8(process.readAllStandardOutput());
}

struct OwnSettings {
    QString config;          // git config --worktree --list
    QString patterns;        // git sparse-checkout list
    QByteArray patternsFile; // in its git folder, even where git reads none
    QStringList files;       // checked out, .git left out

    friend bool operator==(const OwnSettings&, const OwnSettings&) = default;
};

inline void PrintTo(const OwnSettings& settings, std::ostream* out) {
    *out << "config: " << settings.config.toStdString() << " patterns: " << settings.patterns.toStdString()
         << " patterns file: " << settings.patternsFile.toStdString()
         << " files: " << settings.files.join(u' ').toStdString();
}

inline OwnSettings ownSettings(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().mid(folder.size() + 1);
        if (path != QStringLiteral(".git"))
            files.append(path);
    }
    files.sort();
    QFile patternsFile(QString::fromUtf8(
        git(folder, args({"rev-parse", "--path-format=absolute", "--git-path", "info/sparse-checkout"}))
            .trimmed()));
    return {gitAnswer(folder, args({"config", "--worktree", "--list"})),
            gitAnswer(folder, args({"sparse-checkout", "list"})),
            patternsFile.open(QIODevice::ReadOnly) ? patternsFile.readAll() : QByteArray("none"), files};
}

} // namespace tallix::test
