#pragma once
// Git repositories for benchmarks: git isolated from the user's and the system's
// configuration, commands run synchronously while a fixture is built, and a git that
// counts its runs so a benchmark can report the processes each step starts.
#include "core/git/reading/GitClient.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tallix::bench {

inline void isolateGit() {
    qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
    qputenv("GIT_CONFIG_NOSYSTEM", "1");
    qputenv("GIT_AUTHOR_NAME", "Bench");
    qputenv("GIT_AUTHOR_EMAIL", "bench@example.invalid");
    qputenv("GIT_COMMITTER_NAME", "Bench");
    qputenv("GIT_COMMITTER_EMAIL", "bench@example.invalid");
}

// Runs git in folder with input on its standard input; a failure ends the benchmark, whose
// figures would mean nothing without its fixture.
inline QByteArray runGit(const QString& folder, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        qFatal("git %s failed: %s", qPrintable(arguments.join(u' ')),
               process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// A history written as one fast-import stream: each commit by the same committer a second
// after the last, with the files it sets written inline.
struct FastImportStream {
    QByteArray stream;
    int mark = 0;
    qint64 time = 1600000000;

    // The new commit's mark; from: the parent's mark, none for a root commit; merged: a second
    // parent's mark, for a merge commit.
    int commit(const QByteArray& ref, std::optional<int> from, const QByteArray& message,
               const QList<std::pair<QByteArray, QByteArray>>& files, std::optional<int> merged = {}) {
        ++mark;
        ++time;
        stream += "commit " + ref + "\nmark :" + QByteArray::number(mark) +
                  "\ncommitter Bench <b@example.invalid> " + QByteArray::number(time) + " +0000\ndata " +
                  QByteArray::number(message.size()) + "\n" + message + "\n";
        if (from)
            stream += "from :" + QByteArray::number(*from) + "\n";
        if (merged)
            stream += "merge :" + QByteArray::number(*merged) + "\n";
        for (const auto& [path, content] : files)
            stream += "M 100644 inline " + path + "\ndata " + QByteArray::number(content.size()) + "\n" +
                      content + "\n";
        stream += "\n";
        return mark;
    }
    // Points ref at the commit of a mark.
    void reset(const QByteArray& ref, int at) {
        stream += "reset " + ref + "\nfrom :" + QByteArray::number(at) + "\n\n";
    }

    // Task n's work on ref from the commit first, taken into main (at mainTip) as agents' work is:
    // by a merge commit, a squash of two commits, or the same change again on main's own line, in
    // turn. Gives main's new tip.
    int mergedTask(const QByteArray& ref, int first, int mainTip, int n, const QByteArray& file) {
        const QByteArray number = QByteArray::number(n);
        const QByteArray message = "Work on task " + number + "\n";
        switch (n % 3) {
        case 0: {
            const int tip = commit(ref, first, message, {{file, "work " + number + "\n"}});
            return commit("refs/heads/main", mainTip, "Merge task " + number + "\n",
                          {{file, "work " + number + "\n"}}, tip);
        }
        case 1: {
            const int one = commit(ref, first, message, {{file, "one " + number + "\n"}});
            commit(ref, one, "More on task " + number + "\n", {{file, "two " + number + "\n"}});
            return commit("refs/heads/main", mainTip, "Task " + number + " (squashed)\n",
                          {{file, "two " + number + "\n"}});
        }
        default:
            commit(ref, first, message, {{file, "work " + number + "\n"}});
            return commit("refs/heads/main", mainTip, message, {{file, "work " + number + "\n"}});
        }
    }
};

// The history imported into the repository at app, main checked out, and pushed to a bare origin
// made at origin (main alone, or every branch with its remote-tracking refs fetched back), whose
// HEAD names main.
inline void importAndPush(const QString& app, const QByteArray& history, const QString& origin,
                          bool everyBranch) {
    runGit(app, {QStringLiteral("fast-import"), QStringLiteral("--quiet")}, history);
    runGit(app,
           {QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"), QStringLiteral("main")});
    runGit(app, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), origin});
    runGit(app, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), origin});
    runGit(app, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"),
                 everyBranch ? QStringLiteral("refs/heads/*:refs/heads/*") : QStringLiteral("main")});
    if (everyBranch)
        runGit(app, {QStringLiteral("fetch"), QStringLiteral("-q"), QStringLiteral("origin")});
    runGit(app, {QStringLiteral("remote"), QStringLiteral("set-head"), QStringLiteral("origin"),
                 QStringLiteral("main")});
}

// The git found on PATH, and a script in folder that notes each run before starting it.
struct CountingGit {
    GitClient plain{QString()};
    GitClient counting{QString()};
    QString log;

    explicit CountingGit(const QString& folder) : log(folder + QStringLiteral("/calls")) {
        plain = *GitClient::find();
        const QString script = folder + QStringLiteral("/counting-git");
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("#!/bin/sh\necho x >> '%1'\nexec '%2' \"$@\"\n")
                       .arg(log, plain.executable())
                       .toUtf8());
        file.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        counting = GitClient(script);
    }

    // The runs since the last call.
    qint64 runs() const {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const qint64 n = file.readAll().count('\n');
        QFile::remove(log);
        return n;
    }
};

} // namespace tallix::bench
