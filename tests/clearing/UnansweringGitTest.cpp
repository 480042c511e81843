// A start whose git does not answer (a repository on a dead network mount): the launch run asks
// git once per repository for the worktrees the notes name, and a scan waiting for it says it is
// waiting for git, reads the other repositories meanwhile, and ends that wait when the scan is
// cancelled.
#include "clearing/ClearingScene.h"

#include "branches/HangingGit.h"

#include "core/async/SharedTask.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix {
namespace {

using namespace test;

class UnansweringGitTest : public ::testing::Test {
  protected:
    ClearingScene scene;
    PendingRemovals pending{scene.support + QStringLiteral("/pending-removals.json")};

    // A worktree of the scene's repository, moved aside with its note, as a clearing cut short
    // before git's remove leaves it.
    PendingRemovals::Entry notedWorktree(const QString& name, const QString& repository) {
        const QString folder = scene.root + u'/' + name;
        git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                        QStringLiteral("-b"), name, QStringLiteral("--"), folder});
        const FolderRemoval::MovedFolder moved = *FolderRemoval::moveAside(folder).moved;
        const PendingRemovals::Entry note{moved.path, moved.inode, folder, repository};
        EXPECT_EQ(pending.add(note), std::nullopt);
        return note;
    }
};

TEST_F(UnansweringGitTest, TheLaunchRunAsksGitOncePerRepository) {
    scene.makeClone();
    notedWorktree(QStringLiteral("one"), scene.repository);
    notedWorktree(QStringLiteral("two"), scene.repository);
    const PendingRemovals::Entry gone =
        notedWorktree(QStringLiteral("three"), scene.root + QStringLiteral("/gone/.git"));
    const PendingRemovals::Entry alsoGone =
        notedWorktree(QStringLiteral("four"), scene.root + QStringLiteral("/gone/.git"));

    await(pending.finishOnce({}, {}, scene.counting.client).result());
    EXPECT_EQ(scene.counting.commands().filter(QStringLiteral("worktree list")).size(), 2)
        << scene.counting.calls().join(u'\n').toStdString();
    // What git answered for is settled; what it could not is kept aside.
    EXPECT_TRUE(QFileInfo::exists(scene.root + QStringLiteral("/one")));
    EXPECT_TRUE(QFileInfo::exists(scene.root + QStringLiteral("/two")));
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{gone, alsoGone}));
}

TEST_F(UnansweringGitTest, AScanWaitingForItSaysSoAndItsCancelEndsTheWait) {
    scene.makeClone();
    const PendingRemovals::Entry note = notedWorktree(QStringLiteral("wt"), scene.repository);
    // The launch run's git hangs on the worktree list until the test lets it go.
    const QString gate = scene.root + QStringLiteral("/gate");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const QString hanging = scene.root + QStringLiteral("/bin/git");
    writeFile(hanging, QByteArray("#!/bin/sh\nread line < '") + QFile::encodeName(gate) + "'\nexit 1\n");
    QFile::setPermissions(hanging, QFile::ReadOwner | QFile::ExeOwner);
    const SharedTask<QList<PendingRemovals::Entry>> run = pending.finishOnce({}, {}, GitClient(hanging));

    BranchesScanner scanner(scene.clearingEnvironment());
    const CancelToken token;
    const SharedTask<void> scan(scanner.scan(false, scene.collect(), token));
    // Named: the scan waits for the launch run to settle the repository's notes.
    ASSERT_TRUE(spinUntil([&] {
        return scene.activities().contains(BranchesActivity::waitingForGit({QStringLiteral("app")}));
    }));
    EXPECT_FALSE(scan.isFinished());

    token.cancel();
    EXPECT_TRUE(spinUntil([&] { return scan.isFinished(); }));
    EXPECT_FALSE(run.isFinished()) << "git still hangs";
    EXPECT_EQ(scanner.activity(), BranchesActivity::idle());

    // Git gives up: the note stays, listed once the run has ended.
    // Once only: spinUntil asks again after the wait, and by then git may have read and gone.
    bool released = false;
    ASSERT_TRUE(spinUntil([&] { return released || (released = openGate(gate)); }));
    const QList<PendingRemovals::Entry> gaveUp = await(run.result());
    EXPECT_TRUE(gaveUp.isEmpty()) << gaveUp.size() << " "
                                  << (gaveUp.isEmpty() ? std::string() : gaveUp.first().path.toStdString());
    EXPECT_EQ(pending.stuck(), (QList<PendingRemovals::Entry>{note}));
}

// The launch run's git does not answer in the repository a note names: the scan reads and checks
// another repository meanwhile, and holds back only the noted repository's rows until the
// notes are settled, which then see the folder back in its place.
TEST_F(UnansweringGitTest, AnotherRepositoryIsShownWhileTheNotedOneWaits) {
    scene.makeClone();
    const QString worktree = scene.root + QStringLiteral("/wt");
    notedWorktree(QStringLiteral("wt"), scene.repository);
    const QString other = scene.root + QStringLiteral("/zed");
    makeRepository(other);
    scene.added.append(other);
    const QString otherRepository = other + QStringLiteral("/.git");
    HangingGit hanging(scene.root, scene.repository);
    const SharedTask<QList<PendingRemovals::Entry>> run = pending.finishOnce({}, {}, hanging.client);

    BranchesScanner scanner(scene.clearingEnvironment());
    const SharedTask<void> scan(scanner.scan(false, scene.collect()));
    const auto otherChecked = [&] {
        const QList<WorkItem> items = rowsOf(scanner.currentSnapshot(), otherRepository);
        return items.size() == 1 && items.first().facts.changedFiles.has_value() &&
               items.first().size.has_value();
    };
    // Checked and measured while the launch run still waits; a few seconds later the scan says
    // it waits, and where.
    ASSERT_TRUE(
        spinUntil([&] { return scan.isFinished() || (otherChecked() && scene.clock->pendingCount() > 0); }));
    EXPECT_FALSE(run.isFinished());
    EXPECT_FALSE(scan.isFinished());
    scene.clock->advance(BranchesScanner::gitSlowAfter);
    ASSERT_FALSE(scene.published.isEmpty());
    const BranchesSnapshot waiting = scene.published.last();
    EXPECT_EQ(waiting.activity, BranchesActivity::waitingForGit({QStringLiteral("app")}));
    EXPECT_EQ(rowsOf(waiting, otherRepository), rowsOf(scanner.currentSnapshot(), otherRepository));
    EXPECT_TRUE(rowsOf(waiting, scene.repository).isEmpty());

    ASSERT_TRUE(hanging.release());
    EXPECT_TRUE(await(run.result()).isEmpty());
    await(scan.result());
    // Git still listed the worktree: its folder is back, and its row reads it there.
    EXPECT_TRUE(QFileInfo(worktree).isDir());
    EXPECT_TRUE(pending.entries().isEmpty());
    const BranchesSnapshot last = scanner.currentSnapshot();
    const WorkItem* back = row(last, item(scene.repository, "worktree", worktree));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->facts.folderExists);
    EXPECT_EQ(back->facts.changedFiles, 0);
    EXPECT_EQ(scanner.activity(), BranchesActivity::idle());
}

} // namespace
} // namespace tallix
