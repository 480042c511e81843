#pragma once
// A worktree cleared and restored by the clearing child, which a stand-in git ends at a chosen
// step (before or after a git run, or a real git killed at a file it opens or removes), then the
// next start: what the restore tests share.
#include "clearing/ClearingScene.h"
#include "support/HangGuard.h"
#include "support/ProcessChecks.h"

#include "core/branches/BranchesBoard.h"
#include "core/branches/BranchesScanner.h"
#include "core/git/clearing/WorkRestorer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <ostream>
#include <utility>

#include <unistd.h>

namespace tallix::test {

struct RestoreStep {
    const char* name;
    const char* command; // a shell case pattern over git's arguments
    bool afterGit;       // ended once that git run is over, else while it would run
    bool inCheckout;     // ended, with git, while git's add checks the worktree out
};

inline void PrintTo(const RestoreStep& step, std::ostream* out) {
    *out << step.name;
}

// Ends the restoring program (its parent) at one git run, before or after running it. In
// the checkout of git's add, the program and git's add both end (git dies with Tallix).
inline QByteArray restoreInterruptingGit(const RestoreStep& step, const QString& innerFolder) {
    const QByteArray end = "kill -KILL \"$PPID\"; exit 1";
    QByteArray run = step.afterGit ? "/usr/bin/git \"$@\"; " + end : end;
    if (step.inCheckout)
        run = "TALLIX_PID=$PPID GIT_EXEC_PATH='" + innerFolder.toUtf8() + "' exec /usr/bin/git \"$@\"";
    return QByteArray("#!/bin/sh\ncase \" $* \" in\n  ") + step.command + ")\n    " + run +
           "\n    ;;\nesac\nexec /usr/bin/git \"$@\"\n";
}

// The git that git's add runs for its checkout.
inline QByteArray checkoutKillingGit() {
    return "#!/bin/sh\ncase \" $* \" in\n  *' reset --hard '*)\n"
           "    kill -KILL \"$TALLIX_PID\"; kill -KILL \"$PPID\"; exit 1\n    ;;\nesac\n"
           "exec /usr/lib/git-core/git \"$@\"\n";
}

// The git that git's add runs for its checkout, failing it: the add then takes back what it made.
inline QByteArray checkoutFailingGit() {
    return "#!/bin/sh\ncase \" $* \" in\n  *' reset --hard '*)\n    exit 1\n    ;;\nesac\n"
           "exec /usr/lib/git-core/git \"$@\"\n";
}

// The git that git's add runs for its checkout, failing it once the files and the index are
// written: the add then takes back what it made.
inline QByteArray checkoutFailingOnceDoneGit() {
    return "#!/bin/sh\ncase \" $* \" in\n  *' reset --hard '*)\n    /usr/lib/git-core/git \"$@\"; exit 1\n   "
           " ;;\n"
           "esac\nexec /usr/lib/git-core/git \"$@\"\n";
}

// Runs the real git at one step with a kill preloaded: it ends at the first file whose path ends
// with file, when ("before" opening it, "after" it is open, or once it "removed" it), and the
// restoring program (its parent) with it. The gits it starts carry the kill too; gits: the
// folder they are found in, when not git's own.
inline QByteArray gitKilledAt(const char* command, const char* file, const char* when,
                              const QString& gits = {}) {
    const QByteArray execPath = gits.isEmpty() ? QByteArray() : "GIT_EXEC_PATH='" + gits.toUtf8() + "' ";
    return QByteArray("#!/bin/sh\ncase \" $* \" in\n  ") + command +
           ")\n    GIT_KILL_TOO=$PPID GIT_KILL_AT='" + file + "' GIT_KILL_WHEN=" + when + ' ' + execPath +
           "LD_PRELOAD='" TALLIX_GIT_KILL
           "' exec /usr/bin/git \"$@\"\n    ;;\nesac\nexec /usr/bin/git \"$@\"\n";
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every lock file in a git folder, Tallix's own names for one on its way out included.
inline QStringList locksIn(const QString& gitFolder) {
    QStringList locks;
    QDirIterator it(gitFolder, {QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        locks.append(it.next());
    return locks;
}

// The rows of a branch the board puts in a lane: a branch a restore made again, without its
// folder, is none of them.
inline QStringList laneRowsOf(const BranchesSnapshot& snapshot, const QString& branch) {
    QStringList ids;
    for (const WorkItem& item : snapshot.items)
        if (item.branch == branch && BranchesBoard::lane(item))
            ids.append(item.id);
    return ids;
}

// The record a worktree row's Restore leaves of the branch the clearing deleted where another
// branch has its name: the same record without the folder's part.
inline DeletionRecord branchPartOf(DeletionRecord record) {
    record.worktreePath.reset();
    record.worktreeFiles.reset();
    record.worktreeFilesNotKept.clear();
    record.worktreeRecord.reset();
    return record;
}

class RestoreScene : public ::testing::Test {
  protected:
    ClearingScene scene;
    QString folder = scene.root + QStringLiteral("/wt");
    QString pendingFile = scene.support + QStringLiteral("/pending-removals.json");

    // A merged branch with its upstream and a worktree, cleared; the refs and worktrees before.
    // prepare: what is done in the worktree before.
    std::pair<QString, QString> clearedWorktree(const std::function<void()>& prepare = {}) {
        scene.makeClone();
        scene.mergedBranch(QStringLiteral("done"));
        scene.push(QStringLiteral("main"));
        scene.pushWithUpstream(QStringLiteral("done"));
        scene.addWorktree(folder, QStringLiteral("done"));
        if (prepare)
            prepare();
        const std::pair before{scene.refs(), scene.worktrees()};
        const QString rowID = item(scene.repository, "worktree", folder);
        BranchesScanner clearing(scene.clearingEnvironment());
        scene.scan(clearing);
        const BranchesScanner::Clearing cleared = scene.clear(clearing, scene.review(clearing, {rowID}));
        EXPECT_EQ(cleared.outcomes.size(), 1);
        EXPECT_TRUE(cleared.outcomes.size() == 1 &&
                    cleared.outcomes.first().kind() == DeletionOutcome::Kind::deleted);
        await(clearing.removalsDone());
        EXPECT_FALSE(QFileInfo::exists(folder));
        return before;
    }

    // The next start left the worktree as it was before its clearing, checked out and listed,
    // and the log without its record.
    void expectBackAsBefore(const BranchesScanner& scanner, const QString& refsBefore,
                            const QString& worktreesBefore) {
        EXPECT_EQ(scene.refs(), refsBefore);
        EXPECT_EQ(scene.worktrees(), worktreesBefore);
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/done.txt")));
        EXPECT_EQ(git(folder, {QStringLiteral("status"), QStringLiteral("--porcelain")}), QByteArray());
        EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
        // The worktree's row, and no branch alone.
        EXPECT_EQ(laneRowsOf(scanner.currentSnapshot(), QStringLiteral("done")),
                  QStringList{item(scene.repository, "worktree", folder)});
    }

    // How git lists a worktree the restore of the log's one record added and has not finished.
    QString lockedByItsRestore() const {
        return QStringLiteral("locked ") + WorkRestorer::addMark(scene.logOnDisk().value().value(0));
    }

    QString standIn(const QByteArray& script, const QString& name = QStringLiteral("bin/git")) {
        const QString git = scene.root + u'/' + name;
        writeFile(git, script);
        QFile::setPermissions(git, QFile::ReadOwner | QFile::ExeOwner);
        return git;
    }
    // Starts the clearing child with a stand-in git and mode, leading a session of its own.
    // environment: variables set for it beside those of the test ("NAME=value").
    void startChild(QProcess& child, const QString& git, const QString& mode,
                    const QStringList& environment) {
        child.setChildProcessModifier([] { ::setsid(); });
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : environment)
            variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        child.setProcessEnvironment(variables);
        child.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                    {scene.app, scene.home, scene.cacheFile, scene.logFile, pendingFile, git, mode});
    }
    // Runs the clearing child with a stand-in git and mode; it must end killed. It leads a
    // session of its own, and this returns once nothing it started runs any more: a git it
    // left would be a program at work in the folders the next child clears.
    void runChildUntilKilled(const QString& git, const QString& mode, const QStringList& environment = {}) {
        QProcess child;
        startChild(child, git, mode, environment);
        const qint64 session = child.processId();
        ASSERT_TRUE(child.waitForFinished(test::hangGuardMs)) << child.readAllStandardError().toStdString();
        // What it said of the rows it cleared, when it lived to say it.
        const std::string said = child.readAllStandardError().toStdString();
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << said;
        ASSERT_EQ(child.exitCode(), SIGKILL);
        ASSERT_GT(session, 0);
        ASSERT_TRUE(spinUntil([session] { return sessionMembers(session).isEmpty(); }, test::hangGuardMs));
    }
    // Runs the clearing child with a stand-in git and mode to its own end, which must be exitCode;
    // what it said.
    QString runChildToItsEnd(const QString& git, const QString& mode, int exitCode,
                             const QStringList& environment = {}) {
        QProcess child;
        startChild(child, git, mode, environment);
        EXPECT_TRUE(child.waitForFinished(test::hangGuardMs));
        const QString said = QString::fromUtf8(child.readAllStandardError());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(child.exitCode(), exitCode) << said.toStdString();
        return said;
    }
};

} // namespace tallix::test
