// Which programs in a folder are Tallix's own, on this machine's /proc, with the test standing
// for Tallix: what a program it runs starts is its own, and neither listed nor in the way of a
// clearing; the same program started by the user, or in a terminal opened for the user, is.
#include "DetachedProcess.h"

#include "core/async/ChildProcess.h"
#include "core/git/folderusers/FolderUsers.h"
#include "core/processes/ProcessScanner.h"
#include "platform/DesktopLauncher.h"
#include "platform/FolderActions.h"

#include "support/AwaitTask.h"
#include "support/ProcessChecks.h"
#include "support/ShellScript.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

enum class StartedBy {
    tallixRunner,   // runner (a child as Tallix starts them) -> sh -> sleeper
    outside,        // sh -> sleeper, the shell's parent gone
    openedTerminal, // a terminal opened for the user -> sleeper
};

struct OwnCase {
    const char* name;
    StartedBy startedBy;
    bool usersWork; // listed in the folder, and keeps it from being cleared
};

QString sleeperProgram() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    return found.isEmpty() ? QStringLiteral("/bin/sleep") : found;
}

QString folderOf(qint64 pid) {
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
}

QString programOf(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString();
}

} // namespace

TEST(OwnProcessesLive, WhatTallixRunsIsItsOwnAndWhatItOpensIsTheUsers) {
    const QList<OwnCase> cases = {
        {"a grandchild of a program Tallix runs", StartedBy::tallixRunner, false},
        {"the same program started outside", StartedBy::outside, true},
        {"a program in a terminal opened for the user", StartedBy::openedTerminal, true},
    };
    for (const OwnCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString worktree = QDir(dir.path()).canonicalPath() + QStringLiteral("/wt");
        const QString bin = dir.path() + QStringLiteral("/bin");
        ASSERT_TRUE(QDir().mkpath(worktree) && QDir().mkpath(bin));
        const QString pidFile = bin + QStringLiteral("/sleeper.pid");
        // A shell that waits for its sleeper, as git waits for a filter it started.
        const QString shell =
            QStringLiteral("'%1' 600 & echo $! > '%2'; wait; exit 0\n").arg(sleeperProgram(), pidFile);

        CancelToken token;
        std::optional<QCoro::Task<ProcessResult>> runner;
        std::optional<DetachedProcess> outside;
        switch (c.startedBy) {
        case StartedBy::tallixRunner: {
            ProcessRequest request;
            request.program = QStringLiteral("/bin/sh");
            request.arguments = {QStringLiteral("-c"), QStringLiteral("/bin/sh -c \"$1\"; :"),
                                 QStringLiteral("runner"), shell};
            request.workingDirectory = worktree;
            runner.emplace(runProcess(request, token));
            break;
        }
        case StartedBy::outside:
            outside.emplace(worktree, QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), shell});
            break;
        case StartedBy::openedTerminal: {
            ASSERT_TRUE(test::writeShellScript(bin + QStringLiteral("/x-terminal-emulator"), shell.toUtf8()));
            QProcessEnvironment environment;
            environment.insert(QStringLiteral("PATH"), bin);
            FolderActions::openInTerminal(worktree, {}, environment, 10min);
            break;
        }
        }
        qint64 sleeper = 0;
        ASSERT_TRUE(spinUntil(
            [&] {
                sleeper = pidInFile(pidFile);
                return sleeper > 0 && programOf(sleeper) == u"sleep" && folderOf(sleeper) == worktree;
            },
            60'000));

        const std::optional<QList<WorkProcess>> scanned =
            ProcessScanner::scan(false, [&](qint32, const QString& folder, const std::optional<QString>&) {
                return folder == worktree;
            });
        const FolderUsers::Finding found = FolderUsers::find(worktree);
        ::kill(pid_t(sleeper), SIGKILL);

        ASSERT_TRUE(scanned);
        ASSERT_TRUE(found.users) << found.uncheckedBecause.toStdString();
        const bool listed = std::any_of(scanned->cbegin(), scanned->cend(),
                                        [&](const WorkProcess& p) { return p.id == sleeper; });
        const bool refuses = std::any_of(found.users->cbegin(), found.users->cend(),
                                         [&](const FolderUsers::User& u) { return u.id == sleeper; });
        EXPECT_EQ(listed, c.usersWork);
        EXPECT_EQ(refuses, c.usersWork);
        if (!c.usersWork) {
            // Nor the runner, nor the shell between.
            EXPECT_TRUE(scanned->isEmpty());
            EXPECT_TRUE(found.users->isEmpty());
        }

        if (runner)
            EXPECT_TRUE(awaitOutcome(std::move(*runner)).value);
        ASSERT_TRUE(spinUntil([] { return test::openersRunning() == 0; }, 60'000));
    }
}
