// A clearing whose process is killed at each step after the worktree was moved aside, then a
// new start: every worktree is back in its place with every file, or cleared with a record
// that brings it back. Never hidden.
#include "clearing/ClearingScene.h"
#include "clearing/RestoreScene.h"
#include "clearing/WorktreeOwnSettings.h"
#include "support/HangGuard.h"

#include "core/branches/BranchesScanner.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <ostream>
#include <string>

namespace tallix {
namespace {

using namespace test;

struct InterruptedStep {
    const char* name;
    const char* command; // a shell case pattern over git's arguments
    bool afterGit;       // ended once that git run is over, else while it would run
    bool cleared;        // the next start finds the row cleared, not put back
    bool branchGone;
    // Or the real git killed with it once it removes the file whose path ends so.
    const char* removing = nullptr;
    // What becomes of the branch before the next start: it moves on (to main), or is made again
    // at main after its deletion. Either way its folder comes back.
    enum class Meanwhile { nothing, movesOn, madeAgain } meanwhile = Meanwhile::nothing;
};

void PrintTo(const InterruptedStep& step, std::ostream* out) {
    *out << step.name;
}

// Ends the clearing program (its parent) at one git run, before or after running it.
QByteArray interruptingGit(const InterruptedStep& step) {
    const QByteArray end = "kill -KILL \"$PPID\"; exit 1";
    return QByteArray("#!/bin/sh\ncase \" $* \" in\n  ") + step.command + ")\n    " +
           (step.afterGit ? "/usr/bin/git \"$@\"; " + end : end) +
           "\n    ;;\nesac\nexec /usr/bin/git \"$@\"\n";
}

class InterruptedClearingTest : public ::testing::TestWithParam<InterruptedStep> {
  protected:
    ClearingScene scene;
    QString folder = scene.root + QStringLiteral("/wt");
    QString pendingFile = scene.support + QStringLiteral("/pending-removals.json");

    QStringList asideFolders() const {
        return QDir(scene.root).entryList({FolderRemoval::asidePrefix + u'*'}, QDir::Dirs | QDir::Hidden);
    }
};

TEST_P(InterruptedClearingTest, TheNextStartPutsTheWorktreeBackOrKeepsItsRecord) {
    const InterruptedStep step = GetParam();
    scene.makeClone();
    commit(scene.app, {{QStringLiteral(".gitignore"), ".env\nbuild/\n"}}, QStringLiteral("Ignore"));
    const QString tip = scene.mergedBranch(QStringLiteral("done"));
    scene.push(QStringLiteral("main"));
    scene.pushWithUpstream(QStringLiteral("done"));
    scene.addWorktree(folder, QStringLiteral("done"));
    writeFile(folder + QStringLiteral("/.env"), "TOKEN=mine\n");
    writeFile(folder + QStringLiteral("/build/out.o"), "object\n");
    // Settings of its own, which git keeps in the folder git's removal deletes.
    git(scene.app, args({"config", "extensions.worktreeConfig", "true"}));
    git(folder, args({"config", "--worktree", "user.name", "Agent Smith"}));
    const QString ownConfig = gitAnswer(folder, args({"config", "--worktree", "--list"}));
    const QMap<QString, QByteArray> filesBefore = filesIn(folder);
    const QString refsBefore = scene.refs();
    const QString worktreesBefore = scene.worktrees();
    const QString rowID = item(scene.repository, "worktree", folder);

    const QString git = scene.root + QStringLiteral("/bin/git");
    writeFile(git,
              step.removing ? gitKilledAt(step.command, step.removing, "removed") : interruptingGit(step));
    QFile::setPermissions(git, QFile::ReadOwner | QFile::ExeOwner);
    QProcess child;
    child.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                {scene.app, scene.home, scene.cacheFile, scene.logFile, pendingFile, git});
    ASSERT_TRUE(child.waitForFinished(test::hangGuardMs)) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitCode(), SIGKILL);
    ASSERT_FALSE(QFileInfo::exists(folder));
    // Once git let go of it, the folder aside is deleted in the background while the branch's step
    // goes on: a kill then may find it gone already, with its note.
    if (QByteArray(step.command).contains("update-ref"))
        ASSERT_LE(asideFolders().size(), 1);
    else
        ASSERT_EQ(asideFolders().size(), 1);
    using Meanwhile = InterruptedStep::Meanwhile;
    const QString main = headOf(scene.app, QStringLiteral("main"));
    if (step.meanwhile == Meanwhile::movesOn)
        test::git(scene.app, args({"update-ref", "refs/heads/done", "main"}));
    if (step.meanwhile == Meanwhile::madeAgain)
        test::git(scene.app, args({"branch", "done", "main"}));
    const QString refsMeanwhile = scene.refs();

    if (!step.cleared) {
        // Before the launch's run settles the note, the row offers nothing to forget.
        BranchesScanner early(scene.clearingEnvironment());
        scene.scan(early);
        const BranchesSnapshot unsettled = early.currentSnapshot();
        const WorkItem* waiting = row(unsettled, rowID);
        ASSERT_NE(waiting, nullptr);
        EXPECT_NE(waiting->status(), WorkStatus::folderGone);
        EXPECT_FALSE(waiting->eligibility().isEligible());
        EXPECT_TRUE(unsettled.deletions.isEmpty());
    }

    // The next start: the launch's run, then a window's scan.
    const PendingRemovals pending(pendingFile);
    EXPECT_TRUE(
        await(pending.finishOnce({}, {}, GitClient(QStringLiteral("/usr/bin/git"))).result()).isEmpty());
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    EXPECT_TRUE(asideFolders().isEmpty());
    EXPECT_TRUE(pending.entries().isEmpty());
    EXPECT_TRUE(snapshot.stuckRemovals.isEmpty());

    if (!step.cleared) {
        EXPECT_EQ(filesIn(folder), filesBefore);
        EXPECT_EQ(gitAnswer(folder, args({"config", "--worktree", "--list"})), ownConfig);
        EXPECT_EQ(scene.worktrees(), worktreesBefore);
        EXPECT_EQ(scene.refs(), refsBefore);
        const WorkItem* back = row(snapshot, rowID);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->status(), WorkStatus::merged);
        EXPECT_TRUE(snapshot.deletions.isEmpty());
        EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
        return;
    }

    // Nothing of git's folder of the worktree is left, whatever its removal had removed of it.
    const auto records = [&] {
        return QDir(scene.repository + QStringLiteral("/worktrees"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    EXPECT_EQ(records(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(scene.hasBranch(QStringLiteral("done")),
              !step.branchGone || step.meanwhile == Meanwhile::madeAgain);
    EXPECT_EQ(row(snapshot, rowID), nullptr);
    ASSERT_EQ(snapshot.deletions.size(), 1);
    const DeletionRecord record = snapshot.deletions.first();
    EXPECT_EQ(record.displayName, QStringLiteral("done"));
    EXPECT_EQ(record.worktreePath, folder);
    EXPECT_EQ(record.tip, tip);
    EXPECT_EQ(record.branchWasDeleted, step.branchGone);
    EXPECT_FALSE(record.underWay);
    EXPECT_EQ(scene.logOnDisk(), snapshot.deletions);

    if (step.meanwhile != Meanwhile::nothing) {
        // Back on the branch as it is now; or, where another branch has its name, at the tip
        // recorded with no branch checked out, that branch left alone and the record staying as
        // the cleared branch's.
        const RestoreOutcome restored = await(scanner.undo(record));
        if (step.meanwhile == Meanwhile::movesOn) {
            EXPECT_EQ(restored, RestoreOutcome::restored());
            EXPECT_EQ(gitAnswer(folder, args({"symbolic-ref", "HEAD"})),
                      QStringLiteral("0 refs/heads/done\n"));
            EXPECT_EQ(headOf(folder), main);
        } else {
            EXPECT_EQ(restored,
                      RestoreOutcome::restoredPartly(
                          QStringLiteral("Another branch named done exists now, so it was left alone, "
                                         "and the folder is back at %1, with no branch checked out. The "
                                         "cleared branch stays in Recently Deleted: restore it once the "
                                         "other done is deleted or renamed.")
                              .arg(tip)));
            EXPECT_EQ(headOf(folder), tip);
            EXPECT_EQ(gitAnswer(folder, args({"symbolic-ref", "-q", "HEAD"})), QStringLiteral("1 "));
        }
        EXPECT_EQ(scene.refs(), refsMeanwhile);
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/done.txt")));
        EXPECT_EQ(gitAnswer(folder, args({"config", "--worktree", "--list"})), ownConfig);
        QList<DeletionRecord> stays;
        if (step.meanwhile == Meanwhile::madeAgain)
            stays.append(branchPartOf(record));
        EXPECT_EQ(scanner.currentSnapshot().deletions, stays);
        EXPECT_EQ(scene.logOnDisk(), stays);
        return;
    }
    EXPECT_EQ(await(scanner.undo(record)), RestoreOutcome::restored());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(records(), QStringList{QStringLiteral("wt")});
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/done.txt")));
    EXPECT_EQ(gitAnswer(folder, args({"config", "--worktree", "--list"})), ownConfig);
    EXPECT_TRUE(scanner.currentSnapshot().deletions.isEmpty());
}

// A power cut keeps only what was made durable, in the order it was: the note's data, then its
// name in the folder, and only then may the worktree move. Read from the order of the clearing
// child's own calls, the child ended where git would forget the worktree.
TEST(InterruptedClearingOrder, TheNoteAndItsNameAreOnDiskBeforeTheWorktreeMoves) {
    ClearingScene scene;
    const QString folder = scene.root + QStringLiteral("/wt");
    const QString pendingFile = scene.support + QStringLiteral("/pending-removals.json");
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.push(QStringLiteral("main"));
    scene.pushWithUpstream(QStringLiteral("done"));
    scene.addWorktree(folder, QStringLiteral("done"));
    const QString git = scene.root + QStringLiteral("/bin/git");
    writeFile(git, interruptingGit({"", "*' worktree remove '*", false, false, false}));
    QFile::setPermissions(git, QFile::ReadOwner | QFile::ExeOwner);
    const QString traceFile = scene.root + QStringLiteral("/calls");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TALLIX_FILE_CALL_TRACE));
    environment.insert(QStringLiteral("FILE_CALL_TRACE"), traceFile);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                {scene.app, scene.home, scene.cacheFile, scene.logFile, pendingFile, git});
    ASSERT_TRUE(child.waitForFinished(test::hangGuardMs)) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    ASSERT_FALSE(QFileInfo::exists(folder));

    QFile trace(traceFile);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(trace.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const auto moved = std::find_if(calls.begin(), calls.end(), [&](const QString& call) {
        return call.startsWith(QStringLiteral("name\t") + folder + u'\t');
    });
    ASSERT_NE(moved, calls.end()) << calls.join(u'\n').toStdString();
    const auto noted =
        std::find_if(std::make_reverse_iterator(moved), calls.rend(), [&](const QString& call) {
            return call.startsWith(QStringLiteral("name\t")) && call.endsWith(u'\t' + pendingFile);
        });
    ASSERT_NE(noted, calls.rend()) << "the note was not written before the move";
    const QString folderSync = QStringLiteral("sync\t") + QFileInfo(scene.support).canonicalFilePath();
    EXPECT_TRUE(std::find(noted.base(), moved, folderSync) != moved)
        << "the notes' folder was not synced between the note taking its name and the move:\n"
        << calls.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InterruptedClearingTest,
    ::testing::Values(
        InterruptedStep{"WhileTheMovedFoldersStatusRuns", "*/.tallix-removing-*' status '*", false, false,
                        false},
        InterruptedStep{"AfterTheMovedFoldersStatus", "*/.tallix-removing-*' status '*", true, false, false},
        InterruptedStep{"AfterTheSecondInUseCheck", "*' worktree remove '*", false, false, false},
        InterruptedStep{"AfterGitLetGo", "*' worktree remove '*", true, true, false},
        // Git's removal of its folder of the worktree cut short once that lists it no more.
        InterruptedStep{"WhileGitRemovesItsRecord", "*' worktree remove '*", false, true, false,
                        "/worktrees/wt/gitdir"},
        InterruptedStep{"WhileTheBranchIsDeleted", "*' update-ref --stdin '*", false, true, false},
        InterruptedStep{"AfterTheBranchWasDeleted", "*' update-ref --stdin '*", true, true, true},
        // Its ref's log tells what became of the branch since: it moved on, never deleted; or it
        // was made again, and its name is another branch's.
        InterruptedStep{"WhileTheBranchIsDeletedThenItMovesOn", "*' update-ref --stdin '*", false, true,
                        false, nullptr, InterruptedStep::Meanwhile::movesOn},
        InterruptedStep{"AfterTheBranchWasDeletedThenItIsMadeAgain", "*' update-ref --stdin '*", true, true,
                        true, nullptr, InterruptedStep::Meanwhile::madeAgain}),
    [](const ::testing::TestParamInfo<InterruptedStep>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tallix
