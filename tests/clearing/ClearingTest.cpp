// Clearing through the scanner on real repositories: every refusal of the fresh re-check,
// work that stays untouched, a full round trip through restoring (and what the restored card
// shows), and stopping.
#include "clearing/ClearingScene.h"
#include "support/HangGuard.h"

#include "branches/HangingGit.h"
#include "branches/StoppableShare.h"

#include "core/async/RunAside.h"
#include "core/async/SharedTask.h"
#include "core/branches/BranchesPresentation.h"
#include "core/branches/BranchesScanner.h"
#include "core/git/WorkRules.h"
#include "core/git/reading/RepositoryReader.h"
#include "core/git/reading/WorktreeRecords.h"
#include "support/GitReadsAgain.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>

#include <unistd.h>

namespace tallix {
namespace {

using namespace test;

class ClearingTest : public ::testing::Test {
  protected:
    ClearingScene scene;
    QString id(const char* kind, const QString& name) const { return item(scene.repository, kind, name); }

    static QStringList reasons(const BranchesScanner::Clearing& clearing) {
        QStringList list;
        for (const DeletionOutcome& outcome : clearing.outcomes)
            list.append(outcome.reason());
        return list;
    }
};

TEST_F(ClearingTest, ABranchThatMovedAfterTheReviewIsRefused) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.push(QStringLiteral("main"));
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, {id("branch", QStringLiteral("done"))});
    ASSERT_EQ(reviewed.first().status(), WorkStatus::merged);

    scene.checkout(QStringLiteral("done"));
    const QString moved = commit(scene.app, {{QStringLiteral("more.txt"), "more\n"}}, QStringLiteral("More"));
    scene.checkout(QStringLiteral("main"));
    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 1);
    EXPECT_EQ(clearing.outcomes.first(),
              DeletionOutcome::refused(
                  QStringLiteral("done"),
                  QStringLiteral("It has new commits since you reviewed it. Check it again.")));
    EXPECT_EQ(headOf(scene.app, QStringLiteral("done")), moved);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    EXPECT_TRUE(scanner.currentSnapshot().deletions.isEmpty());
}

TEST_F(ClearingTest, AProgramWorkingInTheFolderKeepsIt) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("served"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/served");
    scene.addWorktree(folder, QStringLiteral("served"));
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.processes = &BranchesScanner::Environment::liveProcesses;
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, {id("worktree", folder)});
    ASSERT_EQ(reviewed.first().eligibility(), DeleteEligibility::eligible());

    // Started through a shell that exits at once, so it is no child of ours.
    QProcess starter;
    starter.start(QStringLiteral("setsid"),
                  {QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("cd \"$1\" || exit 1; sleep 600 </dev/null >/dev/null 2>&1 & echo $!"),
                   QStringLiteral("sh"), folder});
    ASSERT_TRUE(starter.waitForFinished(test::hangGuardMs));
    const pid_t sleeper = pid_t(starter.readAllStandardOutput().trimmed().toLongLong());
    ASSERT_GT(sleeper, 0);
    const auto stopSleeper = qScopeGuard([&] { ::kill(sleeper, SIGKILL); });

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    EXPECT_EQ(reasons(clearing),
              QStringList{QStringLiteral("Something is running here or used it in the last few minutes.")});
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/served.txt")));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("served")));
}

TEST_F(ClearingTest, ProcessesThatCannotBeListedRefuseRatherThanCountAsNone) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.push(QStringLiteral("main"));
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    // Asked on the pool.
    std::atomic<bool> listable = true;
    environment.processes = [&listable]() -> std::optional<QList<WorkProcess>> {
        if (!listable)
            return std::nullopt;
        return QList<WorkProcess>();
    };
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, {id("branch", QStringLiteral("done"))});
    listable = false;
    EXPECT_EQ(reasons(scene.clear(scanner, reviewed)), QStringList{BranchesScanner::cannotListProcesses});
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("done")));
}

TEST_F(ClearingTest, ANewIgnoredFileRefusesAndIsMeasuredAgain) {
    scene.makeClone();
    commit(scene.app, {{QStringLiteral(".gitignore"), ".env\nnode_modules/\n"}}, QStringLiteral("Ignore"));
    scene.mergedBranch(QStringLiteral("env"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/env-wt");
    scene.addWorktree(folder, QStringLiteral("env"));
    // A cache folder does not count.
    writeFile(folder + QStringLiteral("/node_modules/x/index.js"), "x\n");
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, {id("worktree", folder)});
    ASSERT_EQ(reviewed.first().eligibility(), DeleteEligibility::eligible());
    ASSERT_TRUE(scene.cacheOnDisk()->sizes.contains(folder));

    writeFile(folder + QStringLiteral("/.env"), "TOKEN=secret\n");
    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    EXPECT_EQ(reasons(clearing),
              QStringList{QStringLiteral("It has new ignored files since you reviewed it. Check it again.")});
    EXPECT_EQ(filesIn(folder).value(folder + QStringLiteral("/.env")), "TOKEN=secret\n");
    await(scanner.saveAndStop());
    EXPECT_FALSE(scene.cacheOnDisk()->sizes.contains(folder));
}

TEST_F(ClearingTest, AStatusThatChangedSinceTheReviewRefusesAndDropsTheCachedFacts) {
    scene.makeClone();
    const QString base = headOf(scene.app);
    // Fast-forwarded onto main: nothing of its own, so empty.
    scene.checkout(QStringLiteral("topic"), true);
    const QString tip = commit(scene.app, {{QStringLiteral("t.txt"), "t\n"}}, QStringLiteral("Topic"));
    scene.checkout(QStringLiteral("main"));
    git(scene.app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--ff-only"),
                    QStringLiteral("topic")});
    scene.push(QStringLiteral("main"));
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, {id("branch", QStringLiteral("topic"))});
    ASSERT_EQ(reviewed.first().status(), WorkStatus::empty);
    ASSERT_TRUE(scene.cacheOnDisk()->repositories.value(scene.repository).tips.contains(tip));

    // Main is rewritten to take the same tip in through a merge commit: merged now.
    git(scene.app, {QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"), base});
    git(scene.app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                    QStringLiteral("-m"), QStringLiteral("Merge topic"), QStringLiteral("topic")});
    git(scene.app, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-f"),
                    QStringLiteral("origin"), QStringLiteral("main")});
    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    EXPECT_EQ(reasons(clearing),
              QStringList{QStringLiteral("How its commits stand against the main branch "
                                         "changed since you reviewed it. Check it again.")});
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("topic")));
    await(scanner.saveAndStop());
    EXPECT_FALSE(scene.cacheOnDisk()->repositories.value(scene.repository).tips.contains(tip));
}

// A repository that can't be read again after the review refuses its rows, each saying why: git
// couldn't read it, or it holds more than Tallix reads (branches kept as links, worktree records),
// which is no git's doing.
TEST_F(ClearingTest, ARepositoryThatCantBeReadAgainRefusesItsRows) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("a"));
    scene.mergedBranch(QStringLiteral("b"));
    scene.push(QStringLiteral("main"));
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> reviewed =
        scene.review(scanner, {id("branch", QStringLiteral("a")), id("branch", QStringLiteral("b"))});

    const QString head = scene.app + QStringLiteral("/.git/HEAD");
    const QByteArray kept = filesIn(scene.app + QStringLiteral("/.git")).value(head);
    const QString links = scene.repository + QStringLiteral("/refs/heads/old");
    const QString records = scene.repository + QStringLiteral("/worktrees");
    const struct {
        const char* name;
        std::function<void()> make; // after the review
        std::function<void()> undo;
        QString reason;
    } cases[] = {
        {"git can't read it", [&] { writeFile(head, "not a ref\n"); }, [&] { writeFile(head, kept); },
         BranchesScanner::cannotReread},
        {"more branches kept as links than Tallix reads",
         [&] {
             ASSERT_TRUE(QDir().mkpath(links));
             for (int i = 0; i <= 4096; ++i)
                 ASSERT_EQ(::symlink("refs/heads/main",
                                     QFile::encodeName(links + QStringLiteral("/%1").arg(i)).constData()),
                           0);
         },
         [&] { ASSERT_TRUE(QDir(links).removeRecursively()); }, RepositoryReader::tooManyBranchLinks},
        {"more worktree records than Tallix reads",
         [&] {
             for (int i = 0; i <= WorktreeRecords::maximumRecords; ++i)
                 ASSERT_TRUE(QDir().mkpath(records + QStringLiteral("/wt%1").arg(i)));
         },
         [&] {
             for (int i = 0; i <= WorktreeRecords::maximumRecords; ++i)
                 ASSERT_EQ(::rmdir(QFile::encodeName(records + QStringLiteral("/wt%1").arg(i)).constData()),
                           0);
         },
         QStringLiteral("Tallix can't tell this repository's worktrees: git keeps more records of them than "
                        "Tallix reads.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
        c.undo();
        EXPECT_EQ(reasons(clearing), (QStringList{c.reason, c.reason}));
        EXPECT_TRUE(scene.hasBranch(QStringLiteral("a")));
        EXPECT_TRUE(scene.hasBranch(QStringLiteral("b")));
    }
}

TEST_F(ClearingTest, WithoutGitNothingIsPublishedOrWritten) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("a"));
    scene.push(QStringLiteral("main"));
    QList<WorkItem> reviewed;
    {
        BranchesScanner scanner(scene.clearingEnvironment());
        scene.scan(scanner);
        reviewed = scene.review(scanner, {id("branch", QStringLiteral("a")), id("worktree", scene.app)});
    }
    QFile::remove(scene.cacheFile);
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git.reset();
    BranchesScanner scanner(environment);
    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    EXPECT_EQ(reasons(clearing), (QStringList{BranchesScanner::gitMissing, BranchesScanner::gitMissing}));
    EXPECT_EQ(clearing.outcomes.first().name(), QStringLiteral("a"));
    EXPECT_TRUE(scene.published.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(scene.logFile));
    EXPECT_FALSE(QFileInfo::exists(scene.cacheFile));
    EXPECT_EQ(scanner.activity(), BranchesActivity::idle());
    EXPECT_EQ(await(scanner.undo(DeletionRecord{})), RestoreOutcome::failed(BranchesScanner::gitMissing));
}

TEST_F(ClearingTest, DirtyAndLockedWorktreesStayByteForByte) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("dirty"));
    scene.mergedBranch(QStringLiteral("locked"));
    scene.push(QStringLiteral("main"));
    const QString dirty = scene.root + QStringLiteral("/dirty");
    const QString locked = scene.root + QStringLiteral("/locked");
    scene.addWorktree(dirty, QStringLiteral("dirty"));
    scene.addWorktree(locked, QStringLiteral("locked"));
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, {id("worktree", dirty), id("worktree", locked)});
    for (const WorkItem& item : reviewed)
        ASSERT_EQ(item.eligibility(), DeleteEligibility::eligible()) << item.id.toStdString();

    // Changed after the review: an edit in one, a lock on the other.
    writeFile(dirty + QStringLiteral("/dirty.txt"), "edited\n");
    git(scene.app, {QStringLiteral("worktree"), QStringLiteral("lock"), QStringLiteral("--reason"),
                    QStringLiteral("on a stick"), QStringLiteral("--"), locked});
    const QMap<QString, QByteArray> before = filesIn(scene.root + QStringLiteral("/dirty"));
    const QMap<QString, QByteArray> lockedBefore = filesIn(locked);
    const QString worktreesBefore = scene.worktrees();
    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    EXPECT_EQ(reasons(clearing),
              (QStringList{QStringLiteral("Files in it changed since you reviewed it. Check it again."),
                           QStringLiteral("It's locked, so it stays until someone unlocks it in Git.")}));
    EXPECT_EQ(filesIn(dirty), before);
    EXPECT_EQ(filesIn(locked), lockedBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("dirty")));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("locked")));
}

TEST_F(ClearingTest, ClearedWorkComesBackAsItWas) {
    scene.makeClone();
    // Names git and the shell read in their own ways.
    const QString quoted = QStringLiteral("fix'\"q");
    const QString folder = scene.root + QStringLiteral("/-wt it's \"q\"");
    scene.mergedBranch(quoted);
    scene.mergedBranch(QStringLiteral("kept"));
    scene.mergedBranch(QStringLiteral("gone"));
    scene.push(QStringLiteral("main"));
    scene.pushWithUpstream(quoted);
    scene.pushWithUpstream(QStringLiteral("kept"));
    scene.addWorktree(folder, quoted);
    const QString goneFolder = scene.root + QStringLiteral("/gone");
    scene.addWorktree(goneFolder, QStringLiteral("gone"));
    QDir(goneFolder).removeRecursively();
    const QString refsBefore = scene.refs();
    QString worktreesBefore = scene.worktrees();

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(
        scanner, {id("worktree", folder), id("branch", QStringLiteral("kept")), id("worktree", goneFolder)});
    ASSERT_EQ(reviewed.size(), 3);
    EXPECT_EQ(reviewed[0].status(), WorkStatus::merged);
    EXPECT_EQ(reviewed[1].status(), WorkStatus::merged);
    EXPECT_EQ(reviewed[2].status(), WorkStatus::folderGone);

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 3);
    for (const DeletionOutcome& outcome : clearing.outcomes)
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    EXPECT_FALSE(clearing.logProblem);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(scene.hasBranch(quoted));
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("kept")));
    // Clearing a row whose folder is gone keeps its branch.
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("gone")));
    const BranchesSnapshot cleared = scanner.currentSnapshot();
    EXPECT_EQ(row(cleared, reviewed[0].id), nullptr);
    ASSERT_EQ(cleared.deletions.size(), 3);
    EXPECT_EQ(scene.logOnDisk(), cleared.deletions);
    // Newest first; the gone folder's record has nothing to bring back.
    EXPECT_EQ(cleared.deletions.first().worktreePath, std::nullopt);
    EXPECT_EQ(BranchesPresentation::restorable(cleared.deletions, scene.clock->now()).size(), 2);

    for (const DeletionRecord& record : cleared.deletions)
        EXPECT_EQ(await(scanner.undo(record)), RestoreOutcome::restored())
            << record.displayName.toStdString();
    EXPECT_EQ(scene.refs(), refsBefore);
    // The gone folder's record is the one thing git no longer lists.
    const qsizetype goneBlock = worktreesBefore.indexOf(QStringLiteral("worktree ") + goneFolder + u'\n');
    ASSERT_GE(goneBlock, 0);
    worktreesBefore.remove(goneBlock,
                           worktreesBefore.indexOf(QStringLiteral("\n\n"), goneBlock) + 2 - goneBlock);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/") + quoted + QStringLiteral(".txt")));
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    EXPECT_TRUE(scanner.currentSnapshot().deletions.isEmpty());
}

// Ignored files a clearing took never come back with the worktree: the restored card shows
// the folder as it is, at the next scan and after a restart, as a forced Rescan measures it.
TEST_F(ClearingTest, ARestoredWorktreeIsMeasuredAsItIsNow) {
    scene.makeClone();
    commit(scene.app, {{QStringLiteral(".gitignore"), ".env\n*.log\n"}}, QStringLiteral("Ignore"));
    scene.mergedBranch(QStringLiteral("kept"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/kept-wt");
    scene.addWorktree(folder, QStringLiteral("kept"));
    writeFile(folder + QStringLiteral("/.env"), "TOKEN=secret\n");
    constexpr qint64 logBytes = 512 * 1024;
    writeFile(folder + QStringLiteral("/debug.log"), QByteArray(logBytes, 'x'));
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, {id("worktree", folder)});
    ASSERT_EQ(reviewed.size(), 1);
    ASSERT_EQ(reviewed.first().irreplaceableIgnored(),
              (QStringList{QStringLiteral(".env"), QStringLiteral("debug.log")}));
    ASSERT_TRUE(reviewed.first().size);
    ASSERT_GT(reviewed.first().size->totalBytes, logBytes);

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 1);
    ASSERT_EQ(clearing.outcomes.first().kind(), DeletionOutcome::Kind::deleted);
    await(scanner.removalsDone());
    const QList<DeletionRecord> deletions = scanner.currentSnapshot().deletions;
    ASSERT_EQ(deletions.size(), 1);
    ASSERT_EQ(await(scanner.undo(deletions.first())), RestoreOutcome::restored());
    ASSERT_FALSE(QFileInfo::exists(folder + QStringLiteral("/debug.log")));

    const auto shown = [&](const BranchesScanner& from) -> std::pair<std::optional<QStringList>, qint64> {
        const BranchesSnapshot snapshot = from.currentSnapshot();
        const WorkItem* restored = row(snapshot, id("worktree", folder));
        if (!restored || !restored->size)
            return {std::nullopt, -1};
        return {restored->ignoredFiles, restored->size->totalBytes};
    };
    scene.scan(scanner);
    const auto [ignored, total] = shown(scanner);
    EXPECT_EQ(ignored, QStringList());
    EXPECT_GE(total, 0);
    EXPECT_LT(total, logBytes);
    await(scanner.saveAndStop());
    // Started again a minute later, well within the time a measured size is kept.
    scene.clock->advance(std::chrono::minutes(1));
    BranchesScanner restart(scene.clearingEnvironment());
    scene.scan(restart);
    EXPECT_EQ(shown(restart), std::pair(ignored, total));
    scene.scan(restart, true);
    EXPECT_EQ(shown(restart), std::pair(ignored, total));
}

TEST_F(ClearingTest, AStopAsTheFirstBatchBeginsTouchesNoRowAndAnEmptyRunStillWritesTheLog) {
    scene.makeClone();
    QStringList ids;
    for (int i = 0; i < 5; ++i) {
        scene.mergedBranch(QStringLiteral("b%1").arg(i));
        ids.append(id("branch", QStringLiteral("b%1").arg(i)));
    }
    scene.push(QStringLiteral("main"));
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);

    BranchesScanner::Clearing nothing = scene.clear(scanner, {});
    EXPECT_TRUE(nothing.outcomes.isEmpty());
    EXPECT_EQ(scene.activities(), QList<BranchesActivity>{BranchesActivity::idle()});
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());

    // Stopped as the first batch (four rows) begins: none of them is touched, nor said.
    const CancelToken stop;
    scene.published.clear();
    BranchesScanner::Publish publish = [&](BranchesSnapshot snapshot) -> QCoro::Task<void> {
        scene.published.append(snapshot);
        if (snapshot.activity == BranchesActivity::clearing(0, 5))
            stop.cancel();
        co_return;
    };
    const BranchesScanner::Clearing clearing =
        await(scanner.deleteItems(scene.review(scanner, ids), publish, stop));
    EXPECT_TRUE(clearing.outcomes.isEmpty());
    EXPECT_EQ(scene.activities(),
              (QList<BranchesActivity>{BranchesActivity::clearing(0, 5), BranchesActivity::idle()}));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(scene.hasBranch(QStringLiteral("b%1").arg(i)));
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    EXPECT_TRUE(scene.published.last().deletions.isEmpty());
}

TEST_F(ClearingTest, OneBatchReadsTheRepositoryOnceAndTakesTheScansMergeEvidence) {
    scene.makeClone();
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        scene.mergedBranch(QStringLiteral("r%1").arg(i));
        ids.append(id("branch", QStringLiteral("r%1").arg(i)));
    }
    scene.push(QStringLiteral("main"));
    BranchesScanner::Environment environment = scene.clearingEnvironment(true);
    int indexUpdates = 0;
    const auto live = environment.updateIndex;
    environment.updateIndex = [&](GitClient git, QString repository, QString base,
                                  std::optional<MainBranchIndex> previous, CancelToken token) {
        ++indexUpdates;
        return live(std::move(git), std::move(repository), std::move(base), std::move(previous),
                    std::move(token));
    };
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    scene.counting.reset();
    indexUpdates = 0;
    const BranchesScanner::Clearing clearing = scene.clear(scanner, scene.review(scanner, ids));
    ASSERT_EQ(clearing.outcomes.size(), 3);
    for (const DeletionOutcome& outcome : clearing.outcomes)
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    // The scan found each tip's merge evidence, which stays true: main's history is not read again.
    EXPECT_EQ(indexUpdates, 0);
    EXPECT_EQ(scene.runsOf(QStringLiteral("rev-list --first-parent")), 0);
    // The rows fit one batch: the repository is read once for all three, their commits at risk
    // are counted afresh in one walk, and the branches go in one transaction.
    EXPECT_EQ(scene.runsOf(QStringLiteral("worktree list")), 1);
    EXPECT_EQ(scene.runsOf(QStringLiteral("for-each-ref refs/heads")), 1);
    EXPECT_EQ(scene.runsOf(QStringLiteral("rev-list --parents")), 1);
    EXPECT_EQ(scene.runsOf(QStringLiteral("rev-list --count")), 0);
    EXPECT_EQ(scene.runsOf(QStringLiteral("update-ref --stdin")), 1);
    EXPECT_EQ(scene.runsOf(QStringLiteral("branch -D")), 0);
}

// Every row cleared in one run shares one question about its repository's filters: the
// deleter's statuses, before the move and after.
TEST_F(ClearingTest, OneRunAsksAboutARepositorysFiltersOnce) {
    scene.makeClone();
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        const QString branch = QStringLiteral("w%1").arg(i);
        scene.mergedBranch(branch);
        const QString folder = scene.root + QStringLiteral("/") + branch;
        scene.addWorktree(folder, branch);
        ids.append(id("worktree", folder));
    }
    scene.push(QStringLiteral("main"));
    BranchesScanner scanner(scene.clearingEnvironment(true));
    scene.scan(scanner);
    scene.counting.reset();
    const BranchesScanner::Clearing clearing = scene.clear(scanner, scene.review(scanner, ids));
    ASSERT_EQ(clearing.outcomes.size(), 3);
    for (const DeletionOutcome& outcome : clearing.outcomes)
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    // One status each before the move and after, each listing the ignored files too.
    EXPECT_EQ(scene.runsOf(QStringLiteral("status")), 6);
    EXPECT_EQ(scene.runsOf(QStringLiteral("config --show-scope")), 1);
}

// A filter for every file that only one worktree sees (its own worktree config, or a file
// the repository's config includes for its git folder alone), cleared after another worktree
// in one run, then brought back: it runs at none of the statuses, nor at Undo's checkout, and
// the files come back as committed.
TEST_F(ClearingTest, NoFilterOneWorktreeAloneSeesRunsAtAClearingOrItsUndo) {
    for (const bool ownConfig : {true, false}) {
        SCOPED_TRACE(ownConfig ? "its own config" : "an include for its git folder");
        ClearingScene s;
        s.makeClone();
        commit(s.app, {{QStringLiteral(".gitattributes"), "* filter=evil\n"}}, QStringLiteral("Attributes"));
        QStringList ids;
        for (const char* name : {"a", "b"}) {
            const QString branch = QString::fromLatin1(name);
            s.mergedBranch(branch);
            s.addWorktree(s.root + QStringLiteral("/") + branch, branch);
            ids.append(item(s.repository, "worktree", s.root + QStringLiteral("/") + branch));
        }
        s.push(QStringLiteral("main"));
        const QString filtered = s.root + QStringLiteral("/b");
        const QString marker = s.root + QStringLiteral("/ran");
        const QString evil = QStringLiteral("touch '%1'").arg(marker);
        if (ownConfig) {
            git(s.app, {QStringLiteral("config"), QStringLiteral("extensions.worktreeConfig"),
                        QStringLiteral("true")});
            git(filtered, {QStringLiteral("config"), QStringLiteral("--worktree"),
                           QStringLiteral("filter.evil.clean"), evil});
        } else {
            const QString included = s.repository + QStringLiteral("/evil.cfg");
            writeFile(included, QStringLiteral("[filter \"evil\"]\n\tclean = \"%1\"\n\tsmudge = \"%1\"\n")
                                    .arg(evil)
                                    .toUtf8());
            git(s.app,
                {QStringLiteral("config"),
                 QStringLiteral("includeIf.gitdir:") + s.repository + QStringLiteral("/worktrees/b.path"),
                 included});
        }
        // Git itself would run it there alone.
        for (const char* name : {"a", "b"})
            EXPECT_EQ(QString::fromUtf8(git(s.root + u'/' + QString::fromLatin1(name),
                                            {QStringLiteral("config"), QStringLiteral("--list")}))
                          .contains(QStringLiteral("filter.evil.")),
                      std::strcmp(name, "b") == 0);
        tallix::test::makeGitReadAgain(filtered + QStringLiteral("/b.txt"), s.clock->now().addSecs(-1000));
        BranchesScanner scanner(s.clearingEnvironment());
        s.scan(scanner);
        EXPECT_FALSE(QFileInfo::exists(marker));
        const BranchesScanner::Clearing clearing = s.clear(scanner, s.review(scanner, ids));
        ASSERT_EQ(clearing.outcomes.size(), 2);
        for (const DeletionOutcome& outcome : clearing.outcomes)
            EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker));
        EXPECT_FALSE(QFileInfo::exists(filtered));

        const QList<DeletionRecord> deletions = scanner.currentSnapshot().deletions;
        ASSERT_EQ(deletions.size(), 2);
        // Newest first: b's.
        EXPECT_EQ(await(scanner.undo(deletions.first())), RestoreOutcome::restored());
        EXPECT_FALSE(QFileInfo::exists(marker));
        QFile work(filtered + QStringLiteral("/b.txt"));
        ASSERT_TRUE(work.open(QIODevice::ReadOnly));
        EXPECT_EQ(work.readAll(), QByteArray("work\n"));
        EXPECT_EQ(headOf(filtered), headOf(s.app, QStringLiteral("b")));
        EXPECT_FALSE(s.worktrees().contains(QStringLiteral("locked")));
    }
}

// Submodules, one inside the other, whose own configs name clean, smudge and process filters
// for every file, checked out in the main folder and in one worktree, a file in each looking
// changed to git; another worktree never checked them out, and the repository's config asks
// git to look into submodules everywhere. The clearing's re-check of both, the clearing (git
// keeps a worktree that holds submodules) and the Undo of the other start none of them.
TEST_F(ClearingTest, NoFilterASubmoduleNamesRunsAtAClearingOrItsUndo) {
    scene.makeClone();
    addSubmodule(scene.app, filteredSubmoduleSource(scene.root + QStringLiteral("/sources")),
                 QStringLiteral("sub"));
    QStringList ids;
    for (const char* name : {"held", "plain"}) {
        const QString branch = QString::fromLatin1(name);
        scene.mergedBranch(branch);
        scene.addWorktree(scene.root + u'/' + branch, branch);
        ids.append(id("worktree", scene.root + u'/' + branch));
    }
    scene.push(QStringLiteral("main"));
    const QString held = scene.root + QStringLiteral("/held");
    const QString plain = scene.root + QStringLiteral("/plain");
    checkOutSubmodules(held);
    git(scene.app, {QStringLiteral("config"), QStringLiteral("submodule.recurse"), QStringLiteral("true")});
    const QString marker = scene.root + QStringLiteral("/ran");
    for (const QString& folder : {scene.app, held}) {
        for (const QString& submodule :
             {folder + QStringLiteral("/sub"), folder + QStringLiteral("/sub/deep")}) {
            for (const char* variable : {"clean", "smudge", "process"})
                git(submodule,
                    {QStringLiteral("config"), QStringLiteral("filter.evil.") + QString::fromLatin1(variable),
                     QStringLiteral("touch '%1'").arg(marker)});
            git(submodule,
                {QStringLiteral("config"), QStringLiteral("submodule.recurse"), QStringLiteral("true")});
            tallix::test::makeGitReadAgain(submodule + QStringLiteral("/a.txt"),
                                           scene.clock->now().addSecs(-1000));
        }
    }
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_FALSE(QFileInfo::exists(marker));
    QFile::remove(marker);

    const BranchesScanner::Clearing clearing = scene.clear(scanner, scene.review(scanner, ids));
    ASSERT_EQ(clearing.outcomes.size(), 2);
    EXPECT_NE(clearing.outcomes[0].kind(), DeletionOutcome::Kind::deleted);
    EXPECT_TRUE(clearing.outcomes[0].reason().contains(QStringLiteral("submodules")))
        << clearing.outcomes[0].reason().toStdString();
    EXPECT_EQ(clearing.outcomes[1].kind(), DeletionOutcome::Kind::deleted)
        << clearing.outcomes[1].reason().toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));
    QFile::remove(marker);
    EXPECT_TRUE(QFileInfo::exists(held + QStringLiteral("/sub/deep/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(plain));

    const QList<DeletionRecord> deletions = scanner.currentSnapshot().deletions;
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(await(scanner.undo(deletions.first())), RestoreOutcome::restored());
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(headOf(plain), headOf(scene.app, QStringLiteral("plain")));
    EXPECT_TRUE(QFileInfo(plain + QStringLiteral("/sub")).isDir());
    EXPECT_FALSE(QFileInfo::exists(plain + QStringLiteral("/sub/a.txt")));
}

// A repository whose own config asks git to show its submodules' changes inline (and gives
// its common folder a worktree, where the merge check reads), to recurse into them, to sum
// them up in a status and to look at all their files; its submodule's own config names a diff
// command, a textconv, an external diff, clean, smudge and process filters and a monitor for
// its files; a branch that moved the submodule is squash-merged. A scan, a row's details, a
// clearing and its Undo start none of them, and git starts no git inside a submodule but the
// status that looks for work there: a worktree whose submodule holds a changed file is not
// committed, also once the repository's config says to ignore its submodules.
TEST_F(ClearingTest, NoProgramASubmoduleNamesRunsWhateverTheRepositoryAsks) {
    scene.makeClone();
    const QString source = scene.root + QStringLiteral("/sources/sub");
    makeRepository(source);
    commit(source,
           {{QStringLiteral(".gitattributes"), "* filter=evil diff=evil\nconv.txt diff=conv\n"},
            {QStringLiteral("conv.txt"), "one\n"}},
           QStringLiteral("Attributes"));
    addSubmodule(scene.app, source, QStringLiteral("sub"));
    const QString sub = scene.app + QStringLiteral("/sub");
    commit(source, {{QStringLiteral("a.txt"), "moved\n"}, {QStringLiteral("conv.txt"), "moved\n"}},
           QStringLiteral("Moved"));
    scene.checkout(QStringLiteral("moved"), true);
    git(sub, {QStringLiteral("fetch"), QStringLiteral("-q"), QStringLiteral("origin")});
    git(sub, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("FETCH_HEAD")});
    git(scene.app, {QStringLiteral("commit"), QStringLiteral("-qam"), QStringLiteral("Move sub")});
    scene.checkout(QStringLiteral("main"));
    git(scene.app,
        {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--squash"), QStringLiteral("moved")});
    git(scene.app, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("Move sub (#1)")});
    scene.push(QStringLiteral("main"));
    const QString moved = scene.root + QStringLiteral("/moved");
    scene.addWorktree(moved, QStringLiteral("moved"));
    const QString dirty = scene.root + QStringLiteral("/dirty");
    git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("-b"), QStringLiteral("dirty"), dirty});
    checkOutSubmodules(dirty);
    writeFile(dirty + QStringLiteral("/sub/a.txt"), "changed\n");

    const QStringList programs = {
        QStringLiteral("diff.evil.command"),  QStringLiteral("diff.conv.textconv"),
        QStringLiteral("diff.external"),      QStringLiteral("filter.evil.clean"),
        QStringLiteral("filter.evil.smudge"), QStringLiteral("filter.evil.process"),
        QStringLiteral("core.fsmonitor"),
    };
    const auto marker = [&](const QString& key) { return scene.root + QStringLiteral("/ran-") + key; };
    for (const QString& submodule : {sub, dirty + QStringLiteral("/sub")}) {
        // The comment drops the arguments git adds.
        for (const QString& key : programs)
            git(submodule, {QStringLiteral("config"), key, QStringLiteral("touch '%1' #").arg(marker(key))});
        for (const char* file : {"/a.txt", "/conv.txt"})
            tallix::test::makeGitReadAgain(submodule + QString::fromLatin1(file),
                                           scene.clock->now().addSecs(-1000));
    }
    for (const auto& [key, value] : QList<std::pair<QString, QString>>{
             {QStringLiteral("diff.submodule"), QStringLiteral("diff")},
             {QStringLiteral("core.worktree"), scene.app},
             {QStringLiteral("submodule.recurse"), QStringLiteral("true")},
             {QStringLiteral("submodule.propagateBranches"), QStringLiteral("true")},
             {QStringLiteral("status.submoduleSummary"), QStringLiteral("true")},
             {QStringLiteral("diff.ignoreSubmodules"), QStringLiteral("none")}})
        git(scene.app, {QStringLiteral("config"), key, value});

    // Git notes each program and git it starts itself.
    const QString trace = scene.root + QStringLiteral("/trace");
    qputenv("GIT_TRACE", trace.toUtf8());
    const auto untraced = qScopeGuard([] { qunsetenv("GIT_TRACE"); });
    // The programs that ran, and what else git started besides the status that looks for work
    // in a submodule and the steps of a worktree add in the worktree it adds.
    const auto started = [&] {
        QStringList found;
        for (const QString& key : programs)
            if (QFile::remove(marker(key)))
                found.append(key);
        QFile file(trace);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QString command =
                    QString::fromUtf8(line).section(QStringLiteral("trace: run_command: "), 1);
                const QString added = QStringLiteral("GIT_DIR=%1/.git GIT_WORK_TREE=%1 git ").arg(moved);
                // (An exit handler's note follows a start already listed.)
                if (!command.isEmpty() && !command.contains(QStringLiteral(" git status --porcelain=2")) &&
                    !command.startsWith(added) && !command.startsWith(QStringLiteral("running exit handler")))
                    found.append(command);
            }
        QFile::remove(trace);
        return found;
    };

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(started(), QStringList());
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    const WorkItem* movedRow = row(snapshot, id("worktree", moved));
    const WorkItem* dirtyRow = row(snapshot, id("worktree", dirty));
    ASSERT_NE(movedRow, nullptr);
    ASSERT_NE(dirtyRow, nullptr);
    EXPECT_EQ(movedRow->status(), WorkStatus::merged);
    EXPECT_EQ(dirtyRow->statusExplanation(), QStringLiteral("1 file isn't committed."));

    EXPECT_EQ(await(scanner.evidence(*dirtyRow)).files, QStringList{QStringLiteral("sub")});
    await(scanner.evidence(*movedRow));
    EXPECT_EQ(started(), QStringList());

    const BranchesScanner::Clearing clearing = scene.clear(scanner, {*movedRow});
    ASSERT_EQ(clearing.outcomes.size(), 1);
    EXPECT_EQ(clearing.outcomes.first().kind(), DeletionOutcome::Kind::deleted)
        << clearing.outcomes.first().reason().toStdString();
    EXPECT_FALSE(QFileInfo::exists(moved));
    EXPECT_EQ(started(), QStringList());

    const QList<DeletionRecord> deletions = scanner.currentSnapshot().deletions;
    ASSERT_EQ(deletions.size(), 1);
    EXPECT_EQ(await(scanner.undo(deletions.first())), RestoreOutcome::restored());
    EXPECT_EQ(headOf(moved), headOf(scene.app, QStringLiteral("moved")));
    EXPECT_EQ(started(), QStringList());

    git(scene.app,
        {QStringLiteral("config"), QStringLiteral("diff.ignoreSubmodules"), QStringLiteral("all")});
    git(scene.app, {QStringLiteral("config"), QStringLiteral("submodule.sub.ignore"), QStringLiteral("all")});
    scene.scan(scanner, true);
    const BranchesSnapshot again = scanner.currentSnapshot();
    ASSERT_NE(row(again, id("worktree", dirty)), nullptr);
    EXPECT_EQ(row(again, id("worktree", dirty))->statusExplanation(),
              QStringLiteral("1 file isn't committed."));
    EXPECT_EQ(started(), QStringList());
}

// Two reviewed merged worktrees, one on a FUSE mount whose daemon stops while the clearing reads
// their repository again: once git has listed the worktrees (the one on the mount unlocked, or
// locked, whose folder git's list then never looks at), or once the batch's read has looked at
// every folder and the clearing goes on to the rows' own checks. The clearing's look there waits,
// aside, until its bound on the scanner's clock; the disk, asked about itself, gives no answer
// either and is taken for hung, so no later look waits there. The row there is refused because its
// disk didn't answer, with nothing removed and no record kept; the other is cleared; the run ends
// and no thread of the global pool waits on the mount.
TEST_F(ClearingTest, AFolderWhoseDiskStopsAnsweringIsRefusedAtTheBound) {
    struct Case {
        const char* name;
        const char* stopsAt; // the git the daemon is stopped at
        bool locked;
    };
    for (const Case& c : {Case{"afterTheList", "*' for-each-ref '*", false},
                          Case{"lockedAfterTheList", "*' for-each-ref '*", true},
                          Case{"duringTheRowsChecks", "*' rev-list '*", false}}) {
        SCOPED_TRACE(c.name);
        ClearingScene fresh;
        StoppableShare mount(fresh.root);
        if (!mount.view.skipped().isEmpty())
            GTEST_SKIP() << mount.view.skipped().toStdString();
        fresh.makeClone();
        const QString tip = fresh.mergedBranch(QStringLiteral("done"));
        fresh.mergedBranch(QStringLiteral("also"));
        fresh.push(QStringLiteral("main"));
        const QString folder = mount.remote + QStringLiteral("/wt-done");
        const QString other = fresh.root + QStringLiteral("/wt-also");
        fresh.addWorktree(folder, QStringLiteral("done"));
        fresh.addWorktree(other, QStringLiteral("also"));
        // Armed once the scan is done.
        HangingGit stopping(fresh.root, fresh.repository, QString::fromLatin1(c.stopsAt), {}, false);
        BranchesScanner::Environment environment = fresh.clearingEnvironment();
        environment.git = stopping.client;
        BranchesScanner scanner(environment);
        fresh.scan(scanner);
        const QList<WorkItem> reviewed = fresh.review(
            scanner, {item(fresh.repository, "worktree", folder), item(fresh.repository, "worktree", other)});
        ASSERT_EQ(reviewed.size(), 2);
        for (const WorkItem& row : reviewed)
            ASSERT_TRUE(row.eligibility().isEligible()) << row.eligibility().reason().toStdString();
        if (c.locked)
            git(fresh.app, {QStringLiteral("worktree"), QStringLiteral("lock"), folder});

        stopping.arm();
        const SharedTask<BranchesScanner::Clearing> clearing(scanner.deleteItems(reviewed, fresh.collect()));
        ASSERT_TRUE(spinUntil([&] { return clearing.isFinished() || stopping.arrived() > 0; }));
        ASSERT_TRUE(mount.view.stopDaemon());
        ASSERT_TRUE(stopping.release());
        // The clearing's look waits there, then the disk's question.
        ASSERT_TRUE(spinUntil([&] { return stuckAsideAt(folder, fresh.root, false); }));
        ASSERT_FALSE(clearing.isFinished());
        fresh.clock->advance(BranchesScanner::gitAnswerBound);
        ASSERT_TRUE(disksQuestionAsked(*fresh.clock, folder));
        ASSERT_FALSE(clearing.isFinished());
        fresh.clock->advance(BranchesScanner::mountAnswerBound);
        ASSERT_TRUE(spinUntil([&] { return clearing.isFinished(); }));
        // The cleared folder's deletion, aside on its own disk.
        await(scanner.removalsDone());
        EXPECT_TRUE(Aside::hangs(folder));
        EXPECT_TRUE(poolJobsEnded());

        const QList<DeletionOutcome>& outcomes = clearing.finishedValue()->outcomes;
        ASSERT_EQ(outcomes.size(), 2);
        const auto refused =
            std::find_if(outcomes.cbegin(), outcomes.cend(), [](const DeletionOutcome& outcome) {
                return outcome.name() == QStringLiteral("done");
            });
        ASSERT_NE(refused, outcomes.cend());
        EXPECT_EQ(*refused,
                  DeletionOutcome::refused(QStringLiteral("done"),
                                           QStringLiteral("Its disk didn't answer Tallix in time, so "
                                                          "Tallix leaves it alone.")));
        EXPECT_EQ(headOf(fresh.app, QStringLiteral("done")), tip);
        const auto cleared =
            std::find_if(outcomes.cbegin(), outcomes.cend(), [](const DeletionOutcome& outcome) {
                return outcome.name() == QStringLiteral("also");
            });
        ASSERT_NE(cleared, outcomes.cend());
        EXPECT_EQ(cleared->kind(), DeletionOutcome::Kind::deleted) << cleared->reason().toStdString();
        EXPECT_FALSE(QFileInfo::exists(other));
        const QList<DeletionRecord> log = fresh.logOnDisk().value_or(QList<DeletionRecord>());
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log.first().branch, QStringLiteral("also"));
        EXPECT_FALSE(log.first().underWay);
    }
}

} // namespace
} // namespace tallix
