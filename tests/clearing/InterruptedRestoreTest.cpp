// A restore whose process is killed at each of its steps, git itself killed in the middle of
// its add included, then a new start: the worktree is back as it was cleared, unlocked, with
// no record left, and never a record that blocks for good. And the records a clearing killed
// midway leaves when the user makes a branch of the same name again.
#include "clearing/ClearingScene.h"

#include "core/branches/BranchesScanner.h"
#include "core/git/PendingRemovals.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

namespace tallix {
namespace {

using namespace test;

struct RestoreStep {
    const char* name;
    const char* command; // a shell case pattern over git's arguments
    bool afterGit;       // ended once that git run is over, else while it would run
    bool inCheckout;     // ended, with git, while git's add checks the worktree out
};

void PrintTo(const RestoreStep& step, std::ostream* out) {
    *out << step.name;
}

// Ends the restoring program (its parent) at one git run, before or after running it. In
// the checkout of git's add, the program and git's add both end (git dies with Tallix).
QByteArray restoreInterruptingGit(const RestoreStep& step, const QString& innerFolder) {
    const QByteArray end = "kill -KILL \"$PPID\"; exit 1";
    QByteArray run = step.afterGit ? "/usr/bin/git \"$@\"; " + end : end;
    if (step.inCheckout)
        run = "TALLIX_PID=$PPID GIT_EXEC_PATH='" + innerFolder.toUtf8() + "' exec /usr/bin/git \"$@\"";
    return QByteArray("#!/bin/sh\ncase \" $* \" in\n  ") + step.command + ")\n    " + run +
           "\n    ;;\nesac\nexec /usr/bin/git \"$@\"\n";
}

// The git that git's add runs for its checkout.
QByteArray checkoutKillingGit() {
    return "#!/bin/sh\ncase \" $* \" in\n  *' reset --hard '*)\n"
           "    kill -KILL \"$TALLIX_PID\"; kill -KILL \"$PPID\"; exit 1\n    ;;\nesac\n"
           "exec /usr/lib/git-core/git \"$@\"\n";
}

class RestoreScene : public ::testing::Test {
  protected:
    ClearingScene scene;
    QString folder = scene.root + QStringLiteral("/wt");
    QString pendingFile = scene.support + QStringLiteral("/pending-removals.json");

    QString standIn(const QByteArray& script, const QString& name = QStringLiteral("bin/git")) {
        const QString git = scene.root + u'/' + name;
        writeFile(git, script);
        QFile::setPermissions(git, QFile::ReadOwner | QFile::ExeOwner);
        return git;
    }
    // Runs the clearing child with a stand-in git and mode; it must end killed.
    void runChildUntilKilled(const QString& git, const QString& mode) {
        QProcess child;
        child.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                    {scene.app, scene.home, scene.cacheFile, scene.logFile, pendingFile, git, mode});
        ASSERT_TRUE(child.waitForFinished(100000)) << child.readAllStandardError().toStdString();
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
        ASSERT_EQ(child.exitCode(), SIGKILL);
    }
};

class InterruptedRestoreTest : public RestoreScene, public ::testing::WithParamInterface<RestoreStep> {};

TEST_P(InterruptedRestoreTest, TheNextStartOrRestoreFinishesIt) {
    const RestoreStep step = GetParam();
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.push(QStringLiteral("main"));
    scene.pushWithUpstream(QStringLiteral("done"));
    scene.addWorktree(folder, QStringLiteral("done"));
    const QString refsBefore = scene.refs();
    const QString worktreesBefore = scene.worktrees();
    const QString rowID = item(scene.repository, "worktree", folder);
    {
        BranchesScanner clearing(scene.clearingEnvironment());
        scene.scan(clearing);
        const BranchesScanner::Clearing cleared = scene.clear(clearing, scene.review(clearing, {rowID}));
        ASSERT_EQ(cleared.outcomes.size(), 1);
        ASSERT_EQ(cleared.outcomes.first().kind(), DeletionOutcome::Kind::deleted);
        await(clearing.removalsDone());
    }
    ASSERT_FALSE(QFileInfo::exists(folder));
    ASSERT_EQ(scene.logOnDisk()->size(), 1);

    const QString inner = scene.root + QStringLiteral("/inner");
    QDir().mkpath(inner);
    standIn(checkoutKillingGit(), QStringLiteral("inner/git"));
    runChildUntilKilled(standIn(restoreInterruptingGit(step, inner)), QStringLiteral("restore"));
    if (step.inCheckout)
        ASSERT_TRUE(scene.worktrees().contains(QStringLiteral("locked initializing")));

    // The next start: a window's scan settles the restore; what it offers still restores.
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    for (const DeletionRecord& record : scanner.currentSnapshot().deletions)
        EXPECT_EQ(await(scanner.undo(record)), RestoreOutcome::restored());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/done.txt")));
    EXPECT_EQ(git(folder, {QStringLiteral("status"), QStringLiteral("--porcelain")}), QByteArray());
    EXPECT_TRUE(scanner.currentSnapshot().deletions.isEmpty());
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InterruptedRestoreTest,
    ::testing::Values(RestoreStep{"BeforeTheBranchIsMadeAgain", "*' branch -- '*", false, false},
                      RestoreStep{"AfterTheBranchIsBack", "*' branch -- '*", true, false},
                      RestoreStep{"BeforeGitAddsTheWorktree", "*' worktree add '*", false, false},
                      RestoreStep{"WhileGitChecksTheWorktreeOut", "*' worktree add '*", false, true},
                      RestoreStep{"AfterGitAddedTheWorktree", "*' worktree add '*", true, false},
                      RestoreStep{"AfterTheUpstreamIsSet", "*' --set-upstream-to='*", true, false}),
    [](const ::testing::TestParamInfo<RestoreStep>& info) { return std::string(info.param.name); });

using ClearingKilledTest = RestoreScene;

// Killed right after git deleted the branch; the user then makes a branch of that name again
// before the next start (the second clearing's start settles the first's record).
TEST_F(ClearingKilledTest, ABranchMadeAgainKeepsTheDeletedTip) {
    scene.makeClone();
    const QString worktreeTip = scene.mergedBranch(QStringLiteral("done"));
    const QString branchTip = scene.mergedBranch(QStringLiteral("alone"));
    scene.push(QStringLiteral("main"));
    scene.addWorktree(folder, QStringLiteral("done"));
    const QString worktreesBefore = scene.worktrees();
    const QString main = headOf(scene.app, QStringLiteral("main"));
    const QByteArray killAfterBranchDeletion = "#!/bin/sh\ncase \" $* \" in\n  *' branch -D '*)\n"
                                               "    /usr/bin/git \"$@\"; kill -KILL \"$PPID\"; exit 1\n"
                                               "    ;;\nesac\nexec /usr/bin/git \"$@\"\n";
    runChildUntilKilled(standIn(killAfterBranchDeletion), QStringLiteral("clear-branches"));
    ASSERT_FALSE(scene.hasBranch(QStringLiteral("alone")));
    git(scene.app, {QStringLiteral("branch"), QStringLiteral("alone"), QStringLiteral("main")});
    runChildUntilKilled(standIn(killAfterBranchDeletion), QString());
    ASSERT_FALSE(scene.hasBranch(QStringLiteral("done")));
    git(scene.app, {QStringLiteral("branch"), QStringLiteral("done"), QStringLiteral("main")});

    const PendingRemovals pending(pendingFile);
    await(pending.finishOnce({}, {}, GitClient(QStringLiteral("/usr/bin/git"))).result());
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(scene.logOnDisk(), offered);
    for (const DeletionRecord& record : offered) {
        SCOPED_TRACE(record.displayName.toStdString());
        EXPECT_TRUE(record.branchWasDeleted);
        EXPECT_EQ(record.tip, record.displayName == QStringLiteral("done") ? worktreeTip : branchTip);
        // Never onto the other branch: the name is taken, and the tip is named.
        EXPECT_EQ(
            await(scanner.undo(record)),
            RestoreOutcome::failed(QStringLiteral("Another branch named ") + *record.branch +
                                   QStringLiteral(" exists now, so it was left alone. The cleared branch "
                                                  "was at ") +
                                   *record.tip + u'.'));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_NE(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(headOf(scene.app, QStringLiteral("done")), main);
    EXPECT_EQ(scanner.currentSnapshot().deletions, offered);
    EXPECT_EQ(scene.logOnDisk(), offered);
}

} // namespace
} // namespace tallix
