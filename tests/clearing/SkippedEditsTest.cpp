// Files git is told to skip, on real repositories: git's status never shows an edit to one,
// and users set these bits on purpose to keep local edits to tracked files. The row counts the
// edit, the board never offers the worktree, and neither the re-check nor the clearing's own
// checks let it go; a sparse checkout, whose skipped files are simply not there, still is.
#include "clearing/ClearingScene.h"

#include "core/branches/BranchesBoard.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tallix {
namespace {

using namespace test;

QByteArray gitStatusOf(const QString& folder) {
    return git(folder, args({"status", "--porcelain"}));
}

TEST(SkippedEditsTest, AnEditGitIsToldToSkipIsNeverClearedAsSafe) {
    struct Case {
        const char* name;
        std::function<void(const QString& app)> beforeAdd;
        std::function<void(const QString& worktree)> skip; // then a.txt is edited
    };
    const auto none = [](const QString&) {};
    const QList<Case> cases = {
        {"assume-unchanged", none,
         [](const QString& worktree) {
             git(worktree, args({"update-index", "--assume-unchanged", "a.txt"}));
         }},
        {"skip-worktree", none,
         [](const QString& worktree) { git(worktree, args({"update-index", "--skip-worktree", "a.txt"})); }},
        {"core.ignoreStat set before the worktree was made",
         [](const QString& app) { git(app, args({"config", "core.ignoreStat", "true"})); }, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearingScene scene;
        scene.makeClone();
        const QString folder = scene.root + QStringLiteral("/wt");
        c.beforeAdd(scene.app);
        git(scene.app, args({"worktree", "add", "-q", "-b", "kept"}) << folder);
        c.skip(folder);
        writeFile(folder + QStringLiteral("/a.txt"), "a\nmine\n");
        ASSERT_EQ(gitStatusOf(folder), QByteArray()); // git itself shows nothing
        const QMap<QString, QByteArray> files = filesIn(folder);

        BranchesScanner scanner(scene.clearingEnvironment());
        scene.scan(scanner);
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        const WorkItem* kept = row(snapshot, item(scene.repository, "worktree", folder));
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(offered(BranchesBoard::make(snapshot, {}, {}, scene.clock->now()), kept->id));
        EXPECT_EQ(kept->statusExplanation(), QStringLiteral("1 file isn't committed."));

        // Pressed as though it had been offered clean.
        WorkItem seenClean = *kept;
        seenClean.facts.changedFiles = 0;
        scene.expectFilesFoundChanged(scanner, seenClean);
        EXPECT_EQ(filesIn(folder), files);
        EXPECT_TRUE(scene.hasBranch(QStringLiteral("kept")));
    }
}

// Merged work checked out sparsely: its skipped files are not in the folder, and one it has,
// skipped and as committed, is no change either. A sparse index keeps whole folders as one
// entry, whose submodules only their trees hold: that one can't be told and stays.
TEST(SkippedEditsTest, ASparseCheckoutOfCleanMergedWorkIsStillOffered) {
    struct Case {
        const char* name;
        QStringList init;
        bool offered;
    };
    const QList<Case> cases = {
        {"cone", args({"sparse-checkout", "init", "--cone"}), true},
        {"sparse index", args({"sparse-checkout", "init", "--cone", "--sparse-index"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearingScene scene;
        scene.makeClone();
        commit(scene.app,
               {{QStringLiteral("docs/guide.txt"), "guide\n"}, {QStringLiteral("src/main.c"), "int x;\n"}},
               QStringLiteral("Sources"));
        scene.push(QStringLiteral("main"));
        const QString folder = scene.root + QStringLiteral("/wt");
        git(scene.app, args({"worktree", "add", "-q", "-b", "sparse"}) << folder);
        git(folder, c.init);
        git(folder, args({"sparse-checkout", "set", "src"}));
        git(folder, args({"update-index", "--assume-unchanged", "a.txt"}));
        ASSERT_FALSE(QFileInfo::exists(folder + QStringLiteral("/docs/guide.txt")));
        ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/a.txt")));

        BranchesScanner scanner(scene.clearingEnvironment());
        scene.scan(scanner);
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        const WorkItem* sparse = row(snapshot, item(scene.repository, "worktree", folder));
        ASSERT_NE(sparse, nullptr);
        EXPECT_EQ(offered(BranchesBoard::make(snapshot, {}, {}, scene.clock->now()), sparse->id), c.offered)
            << sparse->statusExplanation().toStdString();
        const BranchesScanner::Clearing cleared = scene.clear(scanner, {*sparse});
        ASSERT_EQ(cleared.outcomes.size(), 1);
        EXPECT_EQ(cleared.outcomes.first().kind(),
                  c.offered ? DeletionOutcome::Kind::deleted : DeletionOutcome::Kind::refused)
            << cleared.outcomes.first().reason().toStdString();
        EXPECT_EQ(QFileInfo::exists(folder), !c.offered);
        if (!c.offered)
            EXPECT_TRUE(cleared.outcomes.first().reason().contains(u"lists whole folders"));
    }
}

} // namespace
} // namespace tallix
