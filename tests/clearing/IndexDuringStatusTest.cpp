// A worktree's index changed while git's status runs there, as a concurrent `git update-index`
// or `git sparse-checkout` changes it: the files git is told to skip are read from the index,
// git's status from the one it finds, and an edit to a file skipped in the second alone would
// be seen by neither. A stand-in git sets the assume-unchanged bit of an edited file around
// the status of a linked worktree.
#include "clearing/ClearingScene.h"

#include "core/branches/BranchesBoard.h"

#include "support/ShellScript.h"

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;

const QString indexMoved =
    QStringLiteral("Git's index of this worktree changed while Tallix checked it, so it leaves it alone.");

// The stand-in: before each status of a linked worktree's changes it sets the bit; with
// clearAfter it clears it again once the status has answered, else it does so only once.
QByteArray flippingGit(const QString& root, bool clearAfter) {
    const QByteArray once = root.toUtf8() + "/flipped";
    return "case \" $* \" in\n"
           "  *' --work-tree='*' status --porcelain=v1 -z '*)\n" +
           (clearAfter ? QByteArray()
                       : "    [ -e '" + once + "' ] && exec /usr/bin/git \"$@\"\n    : > '" + once + "'\n") +
           "    /usr/bin/git -C \"$2\" update-index --assume-unchanged a.txt || exit 1\n"
           "    /usr/bin/git \"$@\"; answer=$?\n" +
           (clearAfter
                ? QByteArray(
                      "    /usr/bin/git -C \"$2\" update-index --no-assume-unchanged a.txt || exit 1\n")
                : QByteArray()) +
           "    exit $answer;;\n"
           "esac\n"
           "exec /usr/bin/git \"$@\"\n";
}

struct FlippedScene : ClearingScene {
    QString folder = root + QStringLiteral("/wt");
    GitClient flipping{root + QStringLiteral("/flipping-git")};

    explicit FlippedScene(bool clearAfter) {
        makeClone();
        git(app, args({"worktree", "add", "-q", "-b", "kept"}) << folder);
        writeFile(folder + QStringLiteral("/a.txt"), "a\nmine\n");
        EXPECT_TRUE(writeShellScript(flipping.executable(), flippingGit(root, clearAfter)));
    }
    BranchesScanner::Environment flippedEnvironment() {
        BranchesScanner::Environment environment = clearingEnvironment();
        environment.git = flipping;
        return environment;
    }
};

// Set during the scan's first status and kept: the index is read again with another status,
// which the edit shows in.
TEST(IndexDuringStatusTest, ABitSetDuringTheStatusIsReadAgain) {
    FlippedScene scene(false);
    BranchesScanner scanner(scene.flippedEnvironment());
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    const WorkItem* kept = row(snapshot, item(scene.repository, "worktree", scene.folder));
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(offered(BranchesBoard::make(snapshot, {}, {}, scene.clock->now()), kept->id));
    EXPECT_EQ(kept->statusExplanation(), QStringLiteral("1 file isn't committed."));
    EXPECT_EQ(kept->facts.changesUnread, std::nullopt);
}

// Set for every status and cleared after it: no read of the index goes with any status, so the
// scan can't tell, and neither the re-check nor the clearing's own checks let the worktree go.
TEST(IndexDuringStatusTest, AnIndexThatChangesAroundEveryStatusIsRefused) {
    FlippedScene scene(true);
    const QMap<QString, QByteArray> files = filesIn(scene.folder);
    BranchesScanner scanner(scene.flippedEnvironment());
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    const WorkItem* kept = row(snapshot, item(scene.repository, "worktree", scene.folder));
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(offered(BranchesBoard::make(snapshot, {}, {}, scene.clock->now()), kept->id));
    EXPECT_EQ(kept->facts.changesUnread, indexMoved);

    // Pressed as though it had been offered clean.
    WorkItem seenClean = *kept;
    seenClean.facts.changedFiles = 0;
    seenClean.facts.untrackedFiles = 0;
    seenClean.facts.changesUnread.reset();
    seenClean.facts.statusUnread = false;
    seenClean.facts.folderReadable = true;
    const BranchesScanner::Clearing cleared = scene.clear(scanner, {seenClean});
    ASSERT_EQ(cleared.outcomes.size(), 1);
    EXPECT_EQ(cleared.outcomes.first().kind(), DeletionOutcome::Kind::refused);
    const PendingRemovals pending(scene.support + QStringLiteral("/pending-removals.json"));
    const DeletionOutcome performed =
        await(WorkDeleter::perform(scene.flipping, seenClean, scene.repository, scene.clock->now(), pending));
    EXPECT_EQ(performed.kind(), DeletionOutcome::Kind::failed);
    EXPECT_EQ(performed.reason(), indexMoved);
    EXPECT_EQ(filesIn(scene.folder), files);
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("kept")));
}

} // namespace
} // namespace tallix
