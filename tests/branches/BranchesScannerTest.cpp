// The scan pass on real repositories: the facts of each kind of merged and unmerged work,
// what a later scan reuses, publishing, sizes, relinking and cancellation.
#include "branches/HangingGit.h"
#include "branches/ScannerScene.h"
#include "branches/StoppableShare.h"

#include "core/async/RunAside.h"
#include "core/async/RunOnPool.h"
#include "core/async/SharedTask.h"
#include "core/branches/BoardText.h"
#include "core/branches/BranchesBoard.h"
#include "core/branches/BranchesScanner.h"
#include "core/branches/BranchesStorageSummary.h"
#include "core/branches/ClearSelection.h"
#include "core/branches/FolderCardText.h"
#include "core/branches/LaneText.h"
#include "core/branches/WorkCardText.h"
#include "core/files/FileStamp.h"
#include "core/files/LookWatch.h"
#include "core/git/IgnoredEntries.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/GitIndex.h"
#include "core/git/reading/GitParsing.h"
#include "support/GitReadsAgain.h"
#include "support/LookHold.h"
#include "support/Mounts.h"
#include "support/ShellScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cstring>
#include <mutex>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;

class BranchesScannerTest : public ::testing::Test {
  protected:
    ScannerScene scene;
    QString id(const char* kind, const QString& name) const { return item(scene.repository, kind, name); }
    // A worktree of done, merged into main with a commit of its own, and main pushed.
    QString mergedWorktree() {
        scene.makeClone();
        const QString done = scene.root + QStringLiteral("/wt-done");
        scene.checkout(QStringLiteral("done"), true);
        commit(scene.app, {{QStringLiteral("done.txt"), "done\n"}}, QStringLiteral("Done"));
        scene.checkout(QStringLiteral("main"));
        git(scene.app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                        QStringLiteral("-m"), QStringLiteral("Merge done"), QStringLiteral("done")});
        scene.push(QStringLiteral("main"));
        git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), done,
                        QStringLiteral("done")});
        return done;
    }
};

// Suites of their own, for the slow scenes: each runs beside the rest.
class BranchesScannerHungGitTest : public BranchesScannerTest {};
class BranchesScannerCutShortTest : public BranchesScannerTest {};

// A pass held up by a look on a stopped mount: it waits, until the git step's bound has passed;
// then it ends, no thread of the global pool (which a quit waits for) is left waiting on the
// mount, and the row of folder reads as not checked.
void expectEndsAtTheBound(ScannerScene& scene, const SharedTask<void>& scan, const QString& folder) {
    ASSERT_TRUE(spinUntil([&] { return Aside::running(folder) > 0; }));
    ASSERT_FALSE(scan.isFinished());

    scene.clock->advance(BranchesScanner::gitAnswerBound);
    ASSERT_TRUE(spinUntil([&] { return scan.isFinished(); }));
    EXPECT_TRUE(poolJobsEnded());
    const BranchesSnapshot last = scene.published.last();
    EXPECT_EQ(last.activity, BranchesActivity::idle());
    const WorkItem* row = nullptr;
    for (const WorkItem& item : last.items)
        if (item.worktreePath == folder)
            row = &item;
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->facts.gitTimedOut);
}

// The clone, whose committed attributes send every file through the filter driver, which
// nothing defines yet; pushed.
void makeFilteredClone(ScannerScene& s, const char* driver) {
    s.makeClone();
    commit(s.app, {{QStringLiteral(".gitattributes"), "* filter=" + QByteArray(driver) + '\n'}},
           QStringLiteral("Attributes"));
    s.push(QStringLiteral("main"));
}

// Every kind of work the row check tells apart, in one repository.
struct WorkScene {
    QString squashCommit, squashPRCommit, doneWorktree, pushedTip;

    explicit WorkScene(ScannerScene& s) {
        s.makeClone();
        const QString& app = s.app;
        s.checkout(QStringLiteral("ff"), true);
        commit(app, {{QStringLiteral("ff.txt"), "ff\n"}}, QStringLiteral("Fast forward"));
        s.checkout(QStringLiteral("main"));
        git(app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--ff-only"),
                  QStringLiteral("ff")});

        s.checkout(QStringLiteral("merged"), true);
        commit(app, {{QStringLiteral("m1.txt"), "m1\n"}}, QStringLiteral("Merged one"));
        commit(app, {{QStringLiteral("m2.txt"), "m2\n"}}, QStringLiteral("Merged two"));
        s.checkout(QStringLiteral("main"));
        git(app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                  QStringLiteral("-m"), QStringLiteral("Merge merged"), QStringLiteral("merged")});

        const auto squash = [&](const QString& branch, const QString& file, const QString& title) {
            s.checkout(branch, true);
            commit(app, {{file, "one\n"}}, branch + QStringLiteral(" start"));
            commit(app, {{file, "one\ntwo\n"}}, branch + QStringLiteral(" end"));
            s.checkout(QStringLiteral("main"));
            git(app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--squash"), branch});
            git(app, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), title});
            return headOf(app);
        };
        squashPRCommit = squash(QStringLiteral("squashpr"), QStringLiteral("sq1.txt"),
                                QStringLiteral("Squash work (#12)"));
        squashCommit =
            squash(QStringLiteral("squash"), QStringLiteral("sq2.txt"), QStringLiteral("Squash other"));

        s.checkout(QStringLiteral("rebased"), true);
        const QString r1 = commit(app, {{QStringLiteral("r1.txt"), "r1\n"}}, QStringLiteral("Rebased one"));
        const QString r2 = commit(app, {{QStringLiteral("r2.txt"), "r2\n"}}, QStringLiteral("Rebased two"));
        s.checkout(QStringLiteral("main"));
        git(app, {QStringLiteral("cherry-pick"), QStringLiteral("-x"), r1, r2});

        s.checkout(QStringLiteral("pushed"), true);
        commit(app, {{QStringLiteral("p1.txt"), "p1\n"}}, QStringLiteral("Pushed one"));
        pushedTip = commit(app, {{QStringLiteral("p2.txt"), "p2\n"}}, QStringLiteral("Pushed two"));
        s.push(QStringLiteral("pushed"));
        s.checkout(QStringLiteral("main"));

        s.checkout(QStringLiteral("local"), true);
        commit(app, {{QStringLiteral("l1.txt"), "l1\n"}}, QStringLiteral("Local only"));
        s.checkout(QStringLiteral("main"));

        s.checkout(QStringLiteral("done"), true);
        commit(app, {{QStringLiteral("d1.txt"), "d1\n"}}, QStringLiteral("Done work"));
        s.checkout(QStringLiteral("main"));
        git(app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                  QStringLiteral("-m"), QStringLiteral("Merge done"), QStringLiteral("done")});
        doneWorktree = s.root + QStringLiteral("/wt-done");
        git(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), doneWorktree,
                  QStringLiteral("done")});
        writeFile(doneWorktree + QStringLiteral("/d1.txt"), "changed\n");
        s.push(QStringLiteral("main"));
    }
};

// The sessions the scanner links to rows come from the Cursor database the agent source reads.
TEST(BranchesScannerEnvironment, ReadsCursorsDatabaseWhereTheCursorSourceDoes) {
    QTemporaryDir config;
    const std::optional<QByteArray> previous = qEnvironmentVariableIsSet("XDG_CONFIG_HOME")
                                                   ? std::optional(qgetenv("XDG_CONFIG_HOME"))
                                                   : std::nullopt;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const BranchesScanner::Environment environment = BranchesScanner::Environment::live({});
    if (previous)
        qputenv("XDG_CONFIG_HOME", *previous);
    else
        qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(environment.cursorDatabase,
              config.path() + QStringLiteral("/Cursor/User/globalStorage/state.vscdb"));
}

TEST_F(BranchesScannerTest, OneScanSettlesEveryKindOfWork) {
    const WorkScene work(scene);
    BranchesScanner scanner(scene.environment());
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    ASSERT_EQ(snapshot.repositories.size(), 1);
    EXPECT_EQ(snapshot.repositories.first().baseRef, QStringLiteral("origin/main"));

    struct Expected {
        QString id;
        qint64 ownCommits;
        std::optional<MergeEvidence> merge;
        std::optional<qint64> commitsAtRisk;
    };
    const QList<Expected> expected = {
        {id("branch", QStringLiteral("ff")), 0, std::nullopt, 0},
        {id("branch", QStringLiteral("merged")), 0, MergeEvidence::mergeCommit(), 0},
        {id("branch", QStringLiteral("squashpr")), 2, MergeEvidence::sameChanges(work.squashPRCommit, 12), 2},
        {id("branch", QStringLiteral("squash")), 2,
         MergeEvidence::sameChanges(work.squashCommit, std::nullopt), 2},
        {id("branch", QStringLiteral("rebased")), 2, MergeEvidence::sameCommits(), 2},
        {id("branch", QStringLiteral("pushed")), 2, std::nullopt, 0},
        {id("branch", QStringLiteral("local")), 1, std::nullopt, 1},
        {id("worktree", work.doneWorktree), 0, MergeEvidence::mergeCommit(), 0},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id.toStdString());
        const WorkItem* item = row(snapshot, e.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->facts.ownCommits, e.ownCommits);
        EXPECT_EQ(item->facts.merge, e.merge);
        EXPECT_EQ(item->facts.commitsAtRisk, e.commitsAtRisk);
    }
    const WorkItem* done = row(snapshot, id("worktree", work.doneWorktree));
    EXPECT_EQ(done->facts.changedFiles, 1);
    EXPECT_EQ(done->facts.untrackedFiles, 0);
    EXPECT_EQ(row(snapshot, id("branch", QStringLiteral("squashpr")))->subject,
              QStringLiteral("squashpr end"));
    // No commits of its own, merged through a merge: the subject of its tip.
    EXPECT_EQ(row(snapshot, id("branch", QStringLiteral("merged")))->subject, QStringLiteral("Merged two"));
    EXPECT_EQ(row(snapshot, id("branch", QStringLiteral("ff")))->subject, QString());
    const WorkItem* main = row(snapshot, id("worktree", scene.app));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->facts.isMainCopy);
    EXPECT_EQ(main->facts.changedFiles, 0);
    EXPECT_EQ(snapshot.activity, BranchesActivity::idle());
}

TEST_F(BranchesScannerTest, ALaterScanReusesWhatStillHolds) {
    const WorkScene work(scene);
    {
        BranchesScanner scanner(scene.environment());
        scene.scan(scanner);
    }
    // A new scanner starts from the cache file: nothing about the tips is asked again.
    scene.counting.reset();
    BranchesScanner scanner(scene.environment());
    scene.scan(scanner);
    for (const char* start : {"rev-list --first-parent", "rev-list --count", "diff-tree", "log -1",
                              "log --no-walk", "log -p", "merge-base"})
        EXPECT_EQ(scene.runsOf(QString::fromLatin1(start)), 0) << start;
    EXPECT_EQ(row(scanner.currentSnapshot(), id("branch", QStringLiteral("squashpr")))->facts.merge,
              MergeEvidence::sameChanges(work.squashPRCommit, 12));

    // Main moves: tips with evidence keep it, the others are checked against the new base.
    const QString oldBase = headOf(scene.app, QStringLiteral("origin/main"));
    commit(scene.app, {{QStringLiteral("later.txt"), "later\n"}}, QStringLiteral("Later on main"));
    scene.push(QStringLiteral("main"));
    const QString newBase = headOf(scene.app, QStringLiteral("origin/main"));
    scene.scan(scanner);
    // Before their checks end, rows show what their last check found, also the main folder
    // whose tip moved.
    ASSERT_GE(scene.published.size(), 2);
    EXPECT_EQ(row(scene.published[1], id("worktree", work.doneWorktree))->facts.changedFiles, 1);
    EXPECT_EQ(row(scene.published[1], id("worktree", scene.app))->facts.changedFiles, 0);
    EXPECT_EQ(row(scene.published[1], id("branch", QStringLiteral("local")))->facts.commitsAtRisk, 1);
    const BranchesCacheFile::Repository record = scene.cacheOnDisk()->repositories.value(scene.repository);
    const auto baseOf = [&](const QString& branch) {
        return record.tips.value(headOf(scene.app, branch)).baseCommit;
    };
    EXPECT_EQ(baseOf(QStringLiteral("squashpr")), oldBase);
    EXPECT_EQ(baseOf(QStringLiteral("rebased")), oldBase);
    EXPECT_EQ(baseOf(QStringLiteral("local")), newBase);
    EXPECT_EQ(baseOf(QStringLiteral("pushed")), newBase);
    EXPECT_EQ(record.index->baseCommit, newBase);

    // A deleted branch's entries go.
    git(scene.app,
        {QStringLiteral("branch"), QStringLiteral("-q"), QStringLiteral("-D"), QStringLiteral("pushed")});
    scene.scan(scanner);
    const BranchesCacheFile::Repository pruned = scene.cacheOnDisk()->repositories.value(scene.repository);
    EXPECT_FALSE(pruned.tips.contains(work.pushedTip));
    EXPECT_FALSE(pruned.subjects->contains(work.pushedTip));
    EXPECT_EQ(row(scanner.currentSnapshot(), id("branch", QStringLiteral("pushed"))), nullptr);
}

// A publication hands on each row it did not change as the very row it published before, and a
// rescan that finds everything as it was publishes the rows shown: no row is copied to be
// published, nor compared by whoever takes it in.
TEST_F(BranchesScannerTest, PublicationsShareTheRowsTheyDidNotChange) {
    const WorkScene work(scene);
    BranchesScanner scanner(scene.environment());
    // The rows of publications are equal and not the same where they were copied. Every
    // publication stays held, so no row's place is taken by a later one.
    const auto copied = [](const BranchesSnapshot& before, const BranchesSnapshot& after) {
        QHash<QString, const WorkItem*> was;
        for (const WorkItem& row : before.items)
            was.insert(row.id, &row);
        QStringList copies;
        for (const WorkItem& row : after.items)
            if (const WorkItem* old = was.value(row.id); old && old != &row && *old == row)
                copies.append(row.id);
        return copies;
    };
    scene.scan(scanner);
    const QList<BranchesSnapshot> first = scene.published;
    ASSERT_GE(first.size(), 4);
    for (qsizetype i = 1; i < first.size(); ++i)
        EXPECT_EQ(copied(first[i - 1], first[i]), QStringList()) << "publication " << i;

    scene.clock->advance(std::chrono::minutes(1));
    scene.scan(scanner);
    ASSERT_FALSE(scene.published.isEmpty());
    for (const BranchesSnapshot& again : std::as_const(scene.published))
        EXPECT_EQ(copied(first.last(), again), QStringList());
    const BranchesSnapshot& last = scene.published.last();
    ASSERT_EQ(last.items.size(), first.last().items.size());
    EXPECT_EQ(last.items, first.last().items);
    EXPECT_EQ(&last.items[0], &first.last().items[0]);
}

// A repository's rows are seeded, compared after their check and linked on the pool, the rows
// coming first and the rows shown alike: the main thread puts in place only what changed.
TEST_F(BranchesScannerTest, RowsAreTakenCheckedAndLinkedOnThePool) {
    const WorkScene work(scene);
    SessionLogEntry session;
    session.tool = QStringLiteral("Codex");
    session.folder = work.doneWorktree + QStringLiteral("/src");
    session.modifiedAt = scene.clock->now();
    scene.sessions.insert(QStringLiteral("/logs/done.jsonl"), session);
    WorkProcess server;
    server.id = 4242;
    server.name = QStringLiteral("node");
    server.folder = work.doneWorktree;
    scene.processes = {server};
    const QString doneID = id("worktree", work.doneWorktree);
    BranchesScanner scanner(scene.environment());
    for (const char* pass : {"rows coming", "rows shown"}) {
        SCOPED_TRACE(pass);
        const quint64 before = BranchesScanner::rowsWorkedOnMainThread();
        scene.scan(scanner);
        EXPECT_EQ(BranchesScanner::rowsWorkedOnMainThread() - before, 0u);
        // Linked in every publication that holds it, the first included.
        int holding = 0;
        for (const BranchesSnapshot& published : std::as_const(scene.published))
            if (const WorkItem* done = row(published, doneID)) {
                ++holding;
                EXPECT_EQ(done->sessions.count, 1);
                EXPECT_EQ(done->processes, QList<WorkProcess>{server});
            }
        EXPECT_GE(holding, 2);
        // The relink at rest keeps the index the scan made.
        const quint64 relinking = BranchesScanner::rowsWorkedOnMainThread();
        await(scanner.relink());
        EXPECT_EQ(BranchesScanner::rowsWorkedOnMainThread() - relinking, 0u);
    }
}

QList<QThreadPool*> poolsHanded;

void notePool(QThreadPool* pool) {
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        poolsHanded.append(pool);
}

// A pass makes, checks and links its rows on the lasting pool's one thread, where each version of
// a row takes the room the last one left; once at its end, after its last publication, it gives
// back what lies freed, on that thread.
TEST_F(BranchesScannerTest, APassWorksItsRowsOnTheLastingPoolAndGivesBackOnceAtItsEnd) {
    scene.makeClone();
    scene.checkout(QStringLiteral("topic"), true);
    commit(scene.app, {{QStringLiteral("t.txt"), "t\n"}}, QStringLiteral("Topic"));
    scene.checkout(QStringLiteral("main"));
    std::atomic<int> givenBack = 0;
    std::atomic<QThread*> givenBackOn = nullptr;
    std::atomic<qsizetype> publishedThen = -1;
    BranchesScanner::Environment environment = scene.environment();
    environment.giveBackMemory = [&] {
        ++givenBack;
        givenBackOn = QThread::currentThread();
        publishedThen = scene.published.size();
    };
    BranchesScanner scanner(std::move(environment));
    QThread* const lastingThread = await(runOnLastingPool([] { return QThread::currentThread(); }));
    detail::stepWatch = &notePool;
    const auto unwatch = qScopeGuard([] {
        detail::stepWatch = nullptr;
        poolsHanded.clear();
    });
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        poolsHanded.clear();
        scene.scan(scanner);
        await(scanner.relink());
        // Taken, checked, linked, given back.
        EXPECT_GE(poolsHanded.count(lastingPool()), 4);
        EXPECT_EQ(givenBack, pass);
        EXPECT_EQ(givenBackOn, lastingThread);
        EXPECT_EQ(publishedThen, scene.published.size());
    }
}

// A pass cut when it hands its at-th step to a pool (0: counted only), and what the scanner
// showed and had published then.
struct ScannerCut {
    int at = 0;
    int steps = 0;
    CancelToken token;
    const BranchesScanner* scanner = nullptr;
    const QList<BranchesSnapshot>* published = nullptr;
    std::optional<BranchesSnapshot> shown;
    qsizetype publishedThen = 0;
};
ScannerCut* scannerCut = nullptr;

void cutAtStep(QThreadPool*) {
    ScannerCut* cut = scannerCut;
    if (!cut || QThread::currentThread() != QCoreApplication::instance()->thread() || ++cut->steps != cut->at)
        return;
    cut->shown = cut->scanner->currentSnapshot();
    cut->publishedThen = cut->published->size();
    cut->token.cancel();
}

// Cut at any step, the pool's work for it under way included, a rescan changes nothing after:
// what the pool made for it is dropped, and nothing more is published.
TEST_F(BranchesScannerTest, ARescanCutWhileThePoolWorksChangesNothingAfter) {
    scene.makeClone();
    scene.checkout(QStringLiteral("topic"), true);
    commit(scene.app, {{QStringLiteral("t.txt"), "t\n"}}, QStringLiteral("Topic"));
    scene.checkout(QStringLiteral("main"));
    git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    scene.root + QStringLiteral("/wt-topic"), QStringLiteral("topic")});
    BranchesScanner scanner(scene.environment());
    // Each rescan finds a branch come or gone.
    const auto turn = [&] {
        const bool there =
            !git(scene.app, {QStringLiteral("branch"), QStringLiteral("--list"), QStringLiteral("turning")})
                 .trimmed()
                 .isEmpty();
        git(scene.app,
            there ? QStringList{QStringLiteral("branch"), QStringLiteral("-D"), QStringLiteral("turning")}
                  : QStringList{QStringLiteral("branch"), QStringLiteral("turning")});
    };
    ScannerCut cut;
    cut.scanner = &scanner;
    cut.published = &scene.published;
    scannerCut = &cut;
    detail::stepWatch = &cutAtStep;
    const auto unwatch = qScopeGuard([] {
        detail::stepWatch = nullptr;
        scannerCut = nullptr;
    });
    for (cut.at = 1;; ++cut.at) {
        SCOPED_TRACE(cut.at);
        cut.token = CancelToken();
        cut.steps = 0;
        cut.shown.reset();
        scannerCut = nullptr;
        turn();
        scene.scan(scanner);
        turn();
        scannerCut = &cut;
        scene.published.clear();
        await(scanner.scan(false, scene.collect(), cut.token));
        if (!cut.shown)
            break; // the pass ended before
        EXPECT_EQ(scanner.currentSnapshot().items, cut.shown->items);
        EXPECT_EQ(scene.published.size(), cut.publishedThen);
    }
    EXPECT_GT(cut.at, 8);
}

TEST_F(BranchesScannerTest, ACachedTipWithoutEvidenceIsNotAppliedOnceMainMoved) {
    scene.makeClone();
    scene.checkout(QStringLiteral("topic"), true);
    const QString tip = commit(scene.app, {{QStringLiteral("t.txt"), "t\n"}}, QStringLiteral("Topic"));
    scene.checkout(QStringLiteral("main"));
    BranchesCacheFile cache;
    cache.sessionFormat = 2;
    BranchesCacheFile::Repository record;
    record.tips.insert(tip, TipFacts{QStringLiteral("0123abcd"), 7, std::nullopt});
    cache.repositories.insert(scene.repository, record);
    scene.writeCache(cache);
    BranchesScanner scanner(scene.environment());
    scene.scan(scanner);
    // Seeding left the stale count out; the check found the real one.
    ASSERT_GE(scene.published.size(), 2);
    const WorkItem* seeded = row(scene.published[1], id("branch", QStringLiteral("topic")));
    ASSERT_NE(seeded, nullptr);
    EXPECT_EQ(seeded->facts.ownCommits, std::nullopt);
    EXPECT_EQ(row(scanner.currentSnapshot(), id("branch", QStringLiteral("topic")))->facts.ownCommits, 1);
}

TEST_F(BranchesScannerTest, WithoutGitTwoPublishesAndNoCacheFile) {
    auto environment = scene.environment();
    environment.git.reset();
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    EXPECT_EQ(scene.activities(),
              (QList<BranchesActivity>{BranchesActivity::readingSessions(), BranchesActivity::idle()}));
    EXPECT_TRUE(scene.published.last().gitIsMissing);
    EXPECT_FALSE(QFileInfo::exists(scene.cacheFile));
}

TEST_F(BranchesScannerTest, WithoutRepositoriesThreePublishesAndTheCacheWritten) {
    scene.added.clear();
    BranchesScanner scanner(scene.environment());
    scene.scan(scanner);
    EXPECT_EQ(scene.activities(),
              (QList<BranchesActivity>{BranchesActivity::readingSessions(), BranchesActivity::checking(0, 0),
                                       BranchesActivity::idle()}));
    EXPECT_FALSE(scene.published.last().gitIsMissing);
    EXPECT_EQ(scene.cacheOnDisk()->sessionFormat, 2);
}

TEST_F(BranchesScannerTest, ProgressIsThrottledAndAClockSetBackPublishesAgain) {
    scene.makeClone();
    for (int i = 0; i < 4; ++i) {
        scene.checkout(QStringLiteral("b%1").arg(i), true);
        commit(scene.app, {{QStringLiteral("b%1.txt").arg(i), "b\n"}}, QStringLiteral("B %1").arg(i));
        scene.checkout(QStringLiteral("main"));
    }
    BranchesScanner scanner(scene.environment());
    // The clock stands still: after the first throttled publish, no progress goes out.
    scene.scan(scanner);
    EXPECT_EQ(scene.published.size(), 4);
    scene.scan(scanner);
    EXPECT_EQ(scene.published.size(), 3);
    scene.clock->setNow(scene.clock->now().addSecs(-3600));
    scene.scan(scanner);
    EXPECT_EQ(scene.published.size(), 4);
}

// A worktree inside another folder counts in its own size only: one of the same repository,
// and the main folder of another repository (which its own repository's pass measures,
// whichever of the two is read first).
TEST_F(BranchesScannerTest, NestedWorktreesAreCountedOnce) {
    for (const bool otherRepository : {false, true}) {
        SCOPED_TRACE(otherRepository ? "another repository's folder" : "a worktree of the same repository");
        ScannerScene s;
        s.makeClone();
        const QString nested = s.app + QStringLiteral("/.wt/b");
        QString nestedRepository = s.repository;
        if (otherRepository) {
            makeRepository(nested);
            s.added.append(nested);
            nestedRepository = nested + QStringLiteral("/.git");
        } else {
            git(s.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                        QStringLiteral("-b"), QStringLiteral("b"), nested});
        }
        writeFile(nested + QStringLiteral("/big.bin"), QByteArray(400 * 1024, 'x'));
        writeFile(s.app + QStringLiteral("/small.bin"), QByteArray(40 * 1024, 'y'));
        BranchesScanner scanner(s.environment());
        s.scan(scanner);
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        const WorkItem* inner = row(snapshot, item(nestedRepository, "worktree", nested));
        const WorkItem* outer = row(snapshot, item(s.repository, "worktree", s.app));
        ASSERT_TRUE(inner && inner->size && outer && outer->size);
        EXPECT_GE(inner->size->totalBytes, 400 * 1024);
        EXPECT_GE(outer->size->totalBytes, 40 * 1024);
        EXPECT_LT(outer->size->totalBytes, 400 * 1024);
        EXPECT_EQ(s.cacheOnDisk()->sizes.size(), 2);
    }
}

// A worktree's record rewritten to name another folder: git lists that folder as the
// worktree, with the record's merged branch. The row is never offered for clearing, and
// nothing is read in the folder beyond what tells it apart.
TEST_F(BranchesScannerTest, AForgedWorktreeRecordIsShownAsNotClearable) {
    scene.makeClone();
    const QString precious = scene.root + QStringLiteral("/precious");
    makeRepository(precious);
    commit(precious, {{QStringLiteral("mine.txt"), "only here\n"}}, QStringLiteral("Unpushed"));
    const QString other = scene.root + QStringLiteral("/other");
    const QString theirs = scene.root + QStringLiteral("/theirs");
    makeRepository(other);
    git(other, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
                QStringLiteral("theirs"), theirs});
    const QString repository = QFileInfo(scene.repository).canonicalFilePath();
    // Its own record names it back, but its .git names a sibling's.
    const QString repointed = scene.root + QStringLiteral("/wt-three");
    struct Forged {
        const char* name;
        QString folder;
        QString mismatch;
    };
    const QList<Forged> forged = {
        {"one", precious, u'\'' + precious + QStringLiteral("/.git' is not a .git file")},
        {"two", theirs, u'\'' + theirs + QStringLiteral("' does not point back to '") + repository + u'\''},
        {"three", repointed,
         u'\'' + repointed + QStringLiteral("' does not point back to '") + repository + u'\''},
    };
    for (const Forged& f : forged) {
        const QString name = QString::fromLatin1(f.name);
        scene.checkout(name, true);
        commit(scene.app, {{name + QStringLiteral(".txt"), "done\n"}}, name);
        scene.checkout(QStringLiteral("main"));
        git(scene.app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                        QStringLiteral("-m"), QStringLiteral("Merge ") + name, name});
        git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                        scene.root + QStringLiteral("/wt-") + name, name});
        writeFile(scene.repository + QStringLiteral("/worktrees/wt-") + name + QStringLiteral("/gitdir"),
                  (f.folder + QStringLiteral("/.git\n")).toUtf8());
    }
    git(scene.app,
        {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
         QStringLiteral("sibling"), scene.root + QStringLiteral("/wt-sibling")});
    writeFile(repointed + QStringLiteral("/.git"),
              "gitdir: " + QFile::encodeName(scene.repository) + "/worktrees/wt-sibling\n");
    scene.push(QStringLiteral("main"));

    BranchesScanner scanner(scene.environment());
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    for (const Forged& f : forged) {
        SCOPED_TRACE(f.name);
        const WorkItem* forgedRow = row(snapshot, id("worktree", f.folder));
        ASSERT_NE(forgedRow, nullptr);
        EXPECT_EQ(forgedRow->facts.merge, MergeEvidence::mergeCommit());
        EXPECT_EQ(forgedRow->facts.worktreeMismatch, f.mismatch);
        EXPECT_EQ(forgedRow->status(), WorkStatus::cannotCheck);
        EXPECT_EQ(forgedRow->eligibility(), DeleteEligibility::blocked(QStringLiteral(
                                                "Git doesn't take this folder for one of the "
                                                "repository's worktrees, so Tallix leaves it alone.")));
        EXPECT_EQ(
            forgedRow->statusExplanation(),
            QStringLiteral("Git's record names this folder, but the folder isn't one of the repository's "
                           "worktrees: ") +
                f.mismatch + u'.');
        EXPECT_FALSE(forgedRow->commandsToRun());
    }
    // Git never ran in any of them.
    for (const QString& call : scene.counting.calls())
        for (const Forged& f : forged)
            EXPECT_FALSE(call.contains(QStringLiteral("-C ") + f.folder + u' ')) << call.toStdString();

    // The next scan offers neither, not even before it checks them again (their changes were
    // never read).
    scene.scan(scanner);
    ASSERT_FALSE(scene.published.isEmpty());
    for (const BranchesSnapshot& published : std::as_const(scene.published))
        for (const Forged& f : forged)
            EXPECT_FALSE(row(published, id("worktree", f.folder))->eligibility().isEligible()) << f.name;
    EXPECT_TRUE(QFileInfo(precious + QStringLiteral("/.git")).isDir());
}

// A filter the repository's own config names for every file: reading the rows' changes and
// measuring their folders starts it nowhere, and the files read as committed.
TEST_F(BranchesScannerTest, NoFilterTheRepositoryNamesRunsAtAScan) {
    makeFilteredClone(scene, "evil");
    const QString worktree = scene.root + QStringLiteral("/wt-topic");
    git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("-b"), QStringLiteral("topic"), worktree});
    const QString marker = scene.root + QStringLiteral("/ran");
    for (const char* variable : {"clean", "process"}) {
        SCOPED_TRACE(variable);
        git(scene.app,
            {QStringLiteral("config"), QStringLiteral("filter.evil.") + QString::fromLatin1(variable),
             QStringLiteral("touch '%1'").arg(marker)});
        for (const QString& folder : {scene.app, worktree}) {
            tallix::test::makeGitReadAgain(folder + QStringLiteral("/a.txt"),
                                           scene.clock->now().addSecs(-1000));
        }
        BranchesScanner scanner(scene.environment());
        scene.scan(scanner, true);
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        EXPECT_FALSE(QFileInfo::exists(marker));
        for (const QString& folder : {scene.app, worktree}) {
            const WorkItem* checked = row(snapshot, id("worktree", folder));
            ASSERT_NE(checked, nullptr);
            EXPECT_EQ(checked->facts.changedFiles, 0) << folder.toStdString();
            EXPECT_TRUE(checked->size.has_value()) << folder.toStdString();
        }
        git(scene.app, {QStringLiteral("config"), QStringLiteral("--unset"),
                        QStringLiteral("filter.evil.") + QString::fromLatin1(variable)});
        QFile::remove(marker);
    }
}

// The worktrees of a repository read its config: one question about its filters serves every
// row of a pass, their row checks and size measurements alike.
TEST_F(BranchesScannerTest, OneFilterQuestionPerRepositoryInAScan) {
    scene.makeClone();
    const QString other = scene.root + QStringLiteral("/other");
    makeRepository(other);
    scene.added.append(other);
    QStringList worktrees;
    for (const QString& repository : {scene.app, other})
        for (int i = 0; i < 3; ++i) {
            const QString name = QFileInfo(repository).fileName() + QString::number(i);
            worktrees.append(scene.root + QStringLiteral("/wt-") + name);
            git(repository, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                             QStringLiteral("-b"), name, worktrees.last()});
        }
    BranchesScanner scanner(scene.environment(true));
    scene.scan(scanner, true);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    for (const QString& folder : QStringList{scene.app, other} + worktrees) {
        const WorkItem* checked = nullptr;
        for (const WorkItem& candidate : snapshot.items)
            if (candidate.worktreePath == folder)
                checked = &candidate;
        ASSERT_NE(checked, nullptr) << folder.toStdString();
        EXPECT_EQ(checked->facts.changedFiles, 0) << folder.toStdString();
        EXPECT_TRUE(checked->size.has_value()) << folder.toStdString();
    }
    EXPECT_EQ(scene.runsOf(QStringLiteral("status")), 16);
    EXPECT_EQ(scene.runsOf(QStringLiteral("config --show-scope")), 2);
}

// A scan reads each checkout's index a few times (its check, its answers, its size), each read
// opening the file once whatever object-name size it tries.
TEST_F(BranchesScannerTest, EachIndexIsOpenedOncePerRead) {
    scene.makeClone();
    constexpr int worktrees = 3;
    for (int i = 0; i < worktrees; ++i)
        git(scene.app,
            {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
             QStringLiteral("wt%1").arg(i), scene.root + QStringLiteral("/wt-%1").arg(i)});
    BranchesScanner scanner(scene.environment(true));
    const int before = GitIndex::filesOpened();
    scene.scan(scanner, true);
    EXPECT_LE(GitIndex::filesOpened() - before, 3 * (worktrees + 1));
}

// The looks a scan takes at the files git reads to take a folder for a linked worktree: its .git,
// and its git folder's HEAD and commondir. The row check looks at each where it learns what git
// names the folder (the .git stamped, read and its links followed), and the look its filter answer
// is made from, taken in the same step, at none of them again: where the repository's answer is
// not made yet when the row's look is taken, the answer makes a look of its own (three looks at
// the .git, one at each file more). The size measurement's answer, made after git ran there, looks
// at each once more (the .git stamped, then found as git finds it).
TEST_F(BranchesScannerTest, AWorktreesGitFilesAreReadOncePerLook) {
    scene.makeClone();
    static std::mutex guard;
    static QHash<QString, int> looks;
    detail::lookWatch = [](const QString& path) {
        const std::lock_guard<std::mutex> held(guard);
        ++looks[path];
    };
    const auto unwatched = qScopeGuard([] { detail::lookWatch = nullptr; });
    constexpr int worktrees = 2;
    for (int i = 0; i < worktrees; ++i)
        git(scene.app,
            {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
             QStringLiteral("wt%1").arg(i), scene.root + QStringLiteral("/wt-%1").arg(i)});
    BranchesScanner scanner(scene.environment(true));
    scene.scan(scanner, true);
    detail::lookWatch = nullptr;
    const QString records = QDir(scene.app + QStringLiteral("/.git/worktrees")).canonicalPath();
    for (int i = 0; i < worktrees; ++i) {
        const QString folder = scene.root + QStringLiteral("/wt-%1").arg(i);
        const QString gitFolder = records + QStringLiteral("/wt-%1").arg(i);
        ASSERT_TRUE(QFileInfo(gitFolder).isDir()) << gitFolder.toStdString();
        SCOPED_TRACE(folder.toStdString());
        // The folder itself: where the repository's rows are made, when its identity is read, and
        // when its size is.
        EXPECT_EQ(looks.value(folder), 3);
        EXPECT_LE(looks.value(folder + QStringLiteral("/.git")), 3 + 3 + 3);
        EXPECT_LE(looks.value(gitFolder + QStringLiteral("/HEAD")), 1 + 1 + 1);
        EXPECT_LE(looks.value(gitFolder + QStringLiteral("/commondir")), 1 + 1 + 1);
    }
}

// Submodules, one inside the other, whose own configs name filter programs for every file
// (clean, smudge and process in the outer one, clean and smudge in the inner), checked out in
// the main folder and two worktrees, a file in each looking changed to git: reading the rows'
// changes and measuring their folders starts none of them, and asks about each submodule's
// config once. A worktree whose inner submodule holds a changed file shows it, and is not
// offered for deletion, though its submodule's own config says to ignore the one inside.
TEST_F(BranchesScannerTest, NoFilterASubmoduleNamesRunsAtAScan) {
    scene.makeClone();
    const QString inner = filteredSubmoduleSource(scene.root + QStringLiteral("/sources"));
    addSubmodule(scene.app, inner, QStringLiteral("sub"));
    scene.push(QStringLiteral("main"));
    const QString clean = scene.root + QStringLiteral("/wt-clean");
    const QString dirty = scene.root + QStringLiteral("/wt-dirty");
    for (const QString& worktree : {clean, dirty}) {
        git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                        QStringLiteral("-b"), QFileInfo(worktree).fileName(), worktree});
        checkOutSubmodules(worktree);
    }
    const QString marker = scene.root + QStringLiteral("/ran");
    for (const QString& folder : {scene.app, clean, dirty}) {
        for (const char* variable : {"clean", "smudge", "process"}) {
            const QString key = QStringLiteral("filter.evil.") + QString::fromLatin1(variable);
            const QString evil = QStringLiteral("touch '%1'").arg(marker);
            git(folder + QStringLiteral("/sub"), {QStringLiteral("config"), key, evil});
            if (std::strcmp(variable, "process") != 0)
                git(folder + QStringLiteral("/sub/deep"), {QStringLiteral("config"), key, evil});
        }
        for (const char* file : {"/sub/a.txt", "/sub/deep/a.txt"})
            tallix::test::makeGitReadAgain(folder + QString::fromLatin1(file),
                                           scene.clock->now().addSecs(-1000));
    }
    writeFile(dirty + QStringLiteral("/sub/deep/a.txt"), "changed\n");
    // The outer submodule's own config would hide the changes of the one inside it.
    git(dirty + QStringLiteral("/sub"),
        {QStringLiteral("config"), QStringLiteral("diff.ignoreSubmodules"), QStringLiteral("all")});

    BranchesScanner scanner(scene.environment(true));
    scene.scan(scanner, true);
    EXPECT_FALSE(QFileInfo::exists(marker));
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    for (const QString& folder : {scene.app, clean, dirty}) {
        const WorkItem* checked = row(snapshot, id("worktree", folder));
        ASSERT_NE(checked, nullptr) << folder.toStdString();
        EXPECT_EQ(checked->facts.changedFiles, folder == dirty ? 1 : 0) << folder.toStdString();
        EXPECT_TRUE(checked->size.has_value()) << folder.toStdString();
    }
    EXPECT_EQ(row(snapshot, id("worktree", clean))->status(), WorkStatus::empty);
    // Git removes no worktree holding submodules unforced, so neither is offered.
    EXPECT_TRUE(row(snapshot, id("worktree", clean))->facts.holdsSubmodule);
    EXPECT_FALSE(row(snapshot, id("worktree", clean))->eligibility().isEligible());
    EXPECT_EQ(row(snapshot, id("worktree", dirty))->status(), WorkStatus::localWork);
    EXPECT_EQ(row(snapshot, id("worktree", dirty))->statusExplanation(),
              QStringLiteral("1 file isn't committed."));
    EXPECT_FALSE(row(snapshot, id("worktree", dirty))->eligibility().isEligible());
    // The repository's config, and each checked-out submodule's config and .gitmodules, once.
    EXPECT_EQ(scene.counting.calls().filter(QStringLiteral(" config --show-scope ")).size(), 13);
}

// A filter only one worktree sees (its own worktree config, or a file the repository's config
// includes for its git folder alone) runs in neither worktree: the answer of the one read
// first does not stand for the other's.
TEST_F(BranchesScannerTest, NoFilterOneWorktreeAloneSeesRunsAtAScan) {
    struct Case {
        const char* name;
        QString filtered; // the worktree that sees it
        bool ownConfig;   // else an include for its git folder
    };
    for (const Case& c : {Case{"the first worktree's own config", QStringLiteral("a"), true},
                          Case{"the second worktree's own config", QStringLiteral("b"), true},
                          Case{"an include for the first worktree", QStringLiteral("a"), false},
                          Case{"an include for the second worktree", QStringLiteral("b"), false}}) {
        SCOPED_TRACE(c.name);
        ScannerScene s;
        makeFilteredClone(s, "evil");
        const QString marker = s.root + QStringLiteral("/ran");
        const QString evil = QStringLiteral("touch '%1'").arg(marker);
        QStringList folders = {s.app};
        for (const char* name : {"a", "b"}) {
            folders.append(s.root + QStringLiteral("/wt-") + QString::fromLatin1(name));
            git(s.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                        QStringLiteral("-b"), QString::fromLatin1(name), folders.last()});
        }
        const QString filtered = s.root + QStringLiteral("/wt-") + c.filtered;
        if (c.ownConfig) {
            git(s.app, {QStringLiteral("config"), QStringLiteral("extensions.worktreeConfig"),
                        QStringLiteral("true")});
            git(filtered, {QStringLiteral("config"), QStringLiteral("--worktree"),
                           QStringLiteral("filter.evil.process"), evil});
        } else {
            const QString included = s.repository + QStringLiteral("/evil.cfg");
            writeFile(included, QStringLiteral("[filter \"evil\"]\n\tclean = \"%1\"\n").arg(evil).toUtf8());
            git(s.app, {QStringLiteral("config"),
                        QStringLiteral("includeIf.gitdir:") + s.repository +
                            QStringLiteral("/worktrees/wt-") + c.filtered + QStringLiteral(".path"),
                        included});
        }
        for (const QString& folder : std::as_const(folders)) {
            tallix::test::makeGitReadAgain(folder + QStringLiteral("/a.txt"), s.clock->now().addSecs(-1000));
        }
        BranchesScanner scanner(s.environment());
        s.scan(scanner, true);
        EXPECT_FALSE(QFileInfo::exists(marker));
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        for (const QString& folder : std::as_const(folders)) {
            const WorkItem* checked = row(snapshot, item(s.repository, "worktree", folder));
            ASSERT_NE(checked, nullptr) << folder.toStdString();
            EXPECT_EQ(checked->facts.changedFiles, 0) << folder.toStdString();
            EXPECT_TRUE(checked->size.has_value()) << folder.toStdString();
            // Git itself would run it there alone.
            EXPECT_EQ(QString::fromUtf8(git(folder, {QStringLiteral("config"), QStringLiteral("--list")}))
                          .contains(QStringLiteral("filter.evil.")),
                      folder == filtered)
                << folder.toStdString();
        }
    }
}

// A filter written, while a pass's statuses run, into a file the repository's config reads
// (directly, through another include, or for the git folders under the main folder): the
// statuses started after it run with it off too.
TEST_F(BranchesScannerTest, NoFilterAFileTheConfigIncludesGainsMidPassRuns) {
    struct Case {
        const char* name;
        const char* include; // appended to the repository's config
        const char* nested;  // an outer file's include, where there is one
        const char* named;   // the file that gains the filter, in the git folder
    };
    const QList<Case> cases = {
        {"a file the config includes", "[include]\n\tpath = late.cfg\n", nullptr, "late.cfg"},
        {"a file an included file includes", "[include]\n\tpath = outer.cfg\n",
         "[include]\n\tpath = deep/late.cfg\n", "deep/late.cfg"},
        {"a file the config includes for the git folders under the main folder",
         "[includeIf \"gitdir:@app/\"]\n\tpath = late.cfg\n", nullptr, "late.cfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScannerScene s;
        makeFilteredClone(s, "late");
        // Inside the main folder, whose git ignores it, so that the main folder is measured after it.
        const QString worktree = s.app + QStringLiteral("/wt-topic");
        git(s.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("-b"), QStringLiteral("topic"), worktree});
        writeFile(s.repository + QStringLiteral("/info/exclude"), "/wt-topic/\n");
        QFile config(s.repository + QStringLiteral("/config"));
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write(QString::fromUtf8(c.include).replace(QStringLiteral("@app"), s.app).toUtf8());
        config.close();
        if (c.nested)
            writeFile(s.repository + QStringLiteral("/outer.cfg"), c.nested);
        const QString named = s.repository + u'/' + QString::fromUtf8(c.named);
        writeFile(named, "");
        const QString marker = s.root + QStringLiteral("/ran");
        const QString staged = s.root + QStringLiteral("/late.cfg");
        writeFile(staged, QStringLiteral("[filter \"late\"]\n\tclean = touch '%1'\n\tsmudge = touch '%1'\n"
                                         "\tprocess = touch '%1'\n")
                              .arg(marker)
                              .toUtf8());
        // The first size measurement to end names the filter: the pass measures a folder once
        // the worktrees inside it are measured, and those once their checks have ended.
        const QString script = s.root + QStringLiteral("/bin/git");
        ASSERT_TRUE(QDir().mkpath(s.root + QStringLiteral("/bin")));
        ASSERT_TRUE(tallix::test::writeShellScript(
            script, QStringLiteral("'%1' \"$@\"\nrc=$?\n"
                                   "case \"$*\" in *' status '*' --ignored'*)\n"
                                   "  [ -e '%2.done' ] || { cp '%2' '%3'; touch '%2.done'; };;\n"
                                   "esac\nexit $rc\n")
                        .arg(s.counting.client.executable(), staged, named)
                        .toUtf8()));
        for (const QString& folder : {s.app, worktree})
            tallix::test::makeGitReadAgain(folder + QStringLiteral("/a.txt"), s.clock->now().addSecs(-1000));

        BranchesScanner::Environment environment = s.environment();
        environment.git = GitClient(script);
        BranchesScanner scanner(environment);
        s.scan(scanner, true);
        EXPECT_TRUE(QFileInfo::exists(staged + QStringLiteral(".done")));
        EXPECT_FALSE(QFileInfo::exists(marker));
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        for (const QString& folder : {s.app, worktree}) {
            const WorkItem* checked = row(snapshot, item(s.repository, "worktree", folder));
            ASSERT_NE(checked, nullptr) << folder.toStdString();
            EXPECT_EQ(checked->facts.changedFiles, 0) << folder.toStdString();
            EXPECT_TRUE(checked->size.has_value()) << folder.toStdString();
            // Git itself would run it there.
            EXPECT_TRUE(QString::fromUtf8(git(folder, {QStringLiteral("config"), QStringLiteral("--list")}))
                            .contains(QStringLiteral("filter.late.clean=")))
                << folder.toStdString();
        }
    }
}

// Submodules' ignore settings by the thousand (60,000 would not even fit on git's command line),
// in the repository's config or in the .gitmodules of a submodule checked out in every folder:
// the scan ends, no git is given more "-c" pairs than the bound, and no folder's changes are
// read: none is offered, and none is measured.
TEST_F(BranchesScannerTest, ThousandsOfSubmoduleIgnoresAreRefusedNotPassedToGit) {
    struct Case {
        const char* name;
        int names;
        bool inSubmodule;
    };
    for (const Case& c : {Case{"60,000 in the repository's config", 60000, false},
                          Case{"1,000 in the repository's config", 1000, false},
                          Case{"60,000 in a submodule's .gitmodules", 60000, true},
                          Case{"1,000 in a submodule's .gitmodules", 1000, true}}) {
        SCOPED_TRACE(c.name);
        QByteArray sections;
        for (int i = 0; i < c.names; ++i)
            sections += "[submodule \"s" + QByteArray::number(i) + "\"]\n\tignore = all\n";
        const bool inSubmodule = c.inSubmodule;
        ScannerScene s;
        s.makeClone();
        if (inSubmodule) {
            addSubmodule(s.app, filteredSubmoduleSource(s.root + QStringLiteral("/sources")),
                         QStringLiteral("sub"));
            s.push(QStringLiteral("main"));
        }
        const QString worktree = s.root + QStringLiteral("/wt-topic");
        git(s.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("-b"), QStringLiteral("topic"), worktree});
        for (const QString& folder : {s.app, worktree}) {
            if (!inSubmodule)
                continue;
            checkOutSubmodules(folder);
            writeFile(folder + QStringLiteral("/sub/.gitmodules"), sections);
        }
        if (!inSubmodule) {
            QFile config(s.repository + QStringLiteral("/config"));
            ASSERT_TRUE(config.open(QIODevice::Append));
            config.write(sections);
        }

        BranchesScanner scanner(s.environment());
        s.scan(scanner, true);
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        EXPECT_EQ(snapshot.activity, BranchesActivity::idle());
        for (const QString& folder : {s.app, worktree}) {
            const WorkItem* checked = row(snapshot, item(s.repository, "worktree", folder));
            ASSERT_NE(checked, nullptr) << folder.toStdString();
            // No git failed: Tallix refused to run one.
            EXPECT_FALSE(checked->facts.statusUnread) << folder.toStdString();
            EXPECT_EQ(checked->facts.changesUnread,
                      QStringLiteral("This repository's settings name more submodules than Tallix reads."))
                << folder.toStdString();
            EXPECT_FALSE(checked->eligibility().isEligible()) << folder.toStdString();
            EXPECT_FALSE(checked->size.has_value()) << folder.toStdString();
        }
        EXPECT_EQ(s.runsOf(QStringLiteral("status")), 0);
        for (const QString& call : s.counting.calls())
            EXPECT_LE(call.split(u' ').count(QStringLiteral("-c")), GitParsing::maximumIgnorePins + 14)
                << call.left(200).toStdString();
    }
}

TEST_F(BranchesScannerTest, CachedSizesAreReusedForLessThanAnHour) {
    struct Case {
        const char* name;
        qint64 ageSeconds;
        bool force;
        bool measured;
        bool ofTheFolder = true; // an earlier build's size names no folder
    };
    for (const Case& c : {Case{"3599 s old", 3599, false, false}, Case{"3600 s old", 3600, false, true},
                          Case{"in the future", -60, false, true}, Case{"forced", 10, true, true},
                          Case{"of an earlier build", 10, false, true, false}}) {
        SCOPED_TRACE(c.name);
        ScannerScene s;
        s.makeClone();
        BranchesCacheFile cache;
        cache.sessionFormat = 2;
        FolderSize size;
        size.totalBytes = 12345;
        size.measuredAt = s.clock->now().addSecs(-c.ageSeconds);
        if (c.ofTheFolder)
            size.folder = FolderSize::Folder::of(FileStamp::of(s.app));
        cache.sizes.insert(s.app, size);
        cache.sizes.insert(s.root + QStringLiteral("/gone"), size);
        s.writeCache(cache);
        BranchesScanner scanner(s.environment());
        s.scan(scanner, c.force);
        EXPECT_EQ(s.runsOf(QStringLiteral("status --porcelain=v1 -z --ignored")), c.measured ? 1 : 0);
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        const WorkItem* main = row(snapshot, item(s.repository, "worktree", s.app));
        ASSERT_TRUE(main && main->size);
        EXPECT_EQ(main->size->totalBytes == 12345, !c.measured);
        // A size no row has is pruned.
        EXPECT_EQ(s.cacheOnDisk()->sizes.keys(), QStringList{s.app});
    }
}

// A merged worktree full of build output, measured, then removed behind Tallix's back: the
// Rescan shows only git's note of it, which frees nothing, so no size is left on the row, in
// the lane's total, in a review's headline or in the cache.
TEST_F(BranchesScannerTest, AFolderRemovedOutsideTallixHasNoSize) {
    const QString done = mergedWorktree();
    writeFile(scene.repository + QStringLiteral("/info/exclude"), "build/\n");
    writeFile(done + QStringLiteral("/build/out.bin"), QByteArray(300 * 1024, 'b'));
    const QString rowID = id("worktree", done);
    const QDateTime now = scene.clock->now();
    const auto counted = [&](const BranchesSnapshot& snapshot) {
        const BranchesBoard board = BranchesBoard::make(snapshot, {}, {}, now);
        ClearSelection everything;
        for (const WorkItem& item : board.safeToClear)
            everything.chosen.insert(item.id);
        return std::tuple{board.safeBytes(), everything.bytes(board.safeToClear),
                          BranchesStorageSummary(board, {}).folderBytes};
    };

    BranchesScanner scanner(scene.environment());
    scene.scan(scanner);
    const BranchesSnapshot first = scanner.currentSnapshot();
    const WorkItem* measured = row(first, rowID);
    ASSERT_TRUE(measured && measured->size);
    ASSERT_EQ(measured->status(), WorkStatus::merged);
    const qint64 bytes = measured->size->totalBytes;
    EXPECT_GE(bytes, 300 * 1024);
    EXPECT_EQ(counted(first), std::tuple(bytes, bytes, bytes));

    ASSERT_TRUE(QDir(done).removeRecursively());
    scene.scan(scanner);
    // Shown as its last check left it until checked again, and never as gone with a size.
    for (const BranchesSnapshot& snapshot : std::as_const(scene.published))
        if (const WorkItem* shown = row(snapshot, rowID); shown && shown->status() == WorkStatus::folderGone)
            EXPECT_FALSE(shown->size.has_value());
    const BranchesSnapshot last = scene.published.last();
    const WorkItem* gone = row(last, rowID);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status(), WorkStatus::folderGone);
    EXPECT_FALSE(gone->size.has_value());
    EXPECT_EQ(counted(last), std::tuple(qint64(0), qint64(0), qint64(0)));
    EXPECT_FALSE(scene.cacheOnDisk()->sizes.contains(done));
}

// A merged worktree whose ignored env/ and data/ hold more files together than a look walks of
// one: each is measured on its own, and the row is offered. Walked again past the walk's own time
// (held as it comes to data/ while the clock passes that time), the row is not offered, and its
// card says which folder keeps it and why; the walk's time is its own, inside the measurement's.
TEST_F(BranchesScannerTest, IgnoredEntriesAreWalkedEachOnItsOwnAndWithinTheirTime) {
    const QString done = mergedWorktree();
    writeFile(scene.repository + QStringLiteral("/info/exclude"), "env/\ndata/\n");
    // Two thirds of a look's bound each, empty files in folders of a thousand.
    const qint64 each = IgnoredEntries::lookBound * 2 / 3;
    for (const QString& entry : {QStringLiteral("env"), QStringLiteral("data")}) {
        for (qint64 folder = 0; folder * 1000 < each; ++folder) {
            const QString path = done + u'/' + entry + QStringLiteral("/d%1").arg(folder);
            ASSERT_TRUE(QDir().mkpath(path));
            for (int file = 0; file < 1000 && folder * 1000 + file < each; ++file) {
                const int made =
                    ::open(QFile::encodeName(path + QStringLiteral("/f%1").arg(file)).constData(),
                           O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                ASSERT_GE(made, 0);
                ::close(made);
            }
        }
    }
    const QString rowID = id("worktree", done);

    BranchesScanner scanner(scene.environment());
    scene.scan(scanner);
    const WorkItem* walked = row(scanner.currentSnapshot(), rowID);
    ASSERT_TRUE(walked && walked->ignoredFiles);
    EXPECT_EQ(walked->ignoredLook.unmeasured, IgnoredLook::Unmeasured::none);
    EXPECT_GT(walked->ignoredLook.entries.value(QStringLiteral("env/")).files, each);
    EXPECT_GT(walked->ignoredLook.entries.value(QStringLiteral("data/")).files, each);
    EXPECT_TRUE(walked->eligibility().isEligible()) << walked->eligibility().reason().toStdString();

    LookHold::arm(done + QStringLiteral("/data/"));
    const auto unwatched = qScopeGuard([] { LookHold::disarm(); });
    const SharedTask<void> rescan(scanner.scan(true, scene.collect()));
    ASSERT_TRUE(spinUntil([&] { return rescan.isFinished() || LookHold::arrived(); }));
    ASSERT_FALSE(rescan.isFinished());
    scene.clock->advance(IgnoredEntries::timeBound);
    LookHold::release();
    ASSERT_TRUE(spinUntil([&] { return rescan.isFinished(); }));
    const WorkItem* slow = row(scene.published.last(), rowID);
    ASSERT_TRUE(slow && slow->ignoredFiles);
    EXPECT_EQ(slow->ignoredLook.unmeasured, IgnoredLook::Unmeasured::tooSlow);
    const QString why =
        QStringLiteral("Tallix can't tell whether data/, which Git ignores, changes before it's "
                       "cleared: looking through it takes more than 15 seconds.");
    EXPECT_EQ(slow->eligibility(), DeleteEligibility::blocked(why));
    EXPECT_EQ(BoardText::reason(*slow), (BoardText::Reason{why, false}));
    // The measurement's own bound has not passed: its size is read.
    EXPECT_TRUE(slow->size.has_value());
    EXPECT_FALSE(slow->facts.sizeUnread);
}

// The same worktree, measured, then replaced before the Rescan by an empty folder (which may
// take the old one's inode), by a link to a larger folder, or by a file. A cached size holds
// only for the folder it was measured in: from the moment the Rescan reads the row, not once its
// check ends, none is left on the row, in the lanes' totals or in the storage sums, and the row
// is not offered on what was found in the old folder; nor is any left in the cache.
TEST_F(BranchesScannerTest, AFolderReplacedBeforeARescanKeepsNoOldSize) {
    enum class Replacement { emptyFolder, linkToALargerFolder, file };
    for (const auto& [name, replacement] :
         {std::pair{"empty folder", Replacement::emptyFolder},
          std::pair{"link to a larger folder", Replacement::linkToALargerFolder},
          std::pair{"file", Replacement::file}}) {
        SCOPED_TRACE(name);
        ScannerScene s;
        s.makeClone();
        const QString done = s.root + QStringLiteral("/wt-done");
        s.checkout(QStringLiteral("done"), true);
        commit(s.app, {{QStringLiteral("done.txt"), "done\n"}}, QStringLiteral("Done"));
        s.checkout(QStringLiteral("main"));
        git(s.app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                    QStringLiteral("-m"), QStringLiteral("Merge done"), QStringLiteral("done")});
        s.push(QStringLiteral("main"));
        git(s.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), done,
                    QStringLiteral("done")});
        writeFile(s.repository + QStringLiteral("/info/exclude"), "build/\n");
        writeFile(done + QStringLiteral("/build/out.bin"), QByteArray(300 * 1024, 'b'));
        const QString rowID = item(s.repository, "worktree", done);
        const QDateTime now = s.clock->now();
        const auto bytes = [&](const BranchesSnapshot& snapshot) {
            const BranchesBoard board = BranchesBoard::make(snapshot, {}, {}, now);
            return std::tuple{board.needsLookBytes(), board.safeBytes(),
                              BranchesStorageSummary(board, {}).folderBytes};
        };

        BranchesScanner scanner(s.environment());
        s.scan(scanner);
        const BranchesSnapshot first = scanner.currentSnapshot();
        const WorkItem* measured = row(first, rowID);
        ASSERT_TRUE(measured && measured->size);
        ASSERT_GE(measured->size->totalBytes, 300 * 1024);
        ASSERT_TRUE(s.cacheOnDisk()->sizes.contains(done));

        ASSERT_TRUE(QDir(done).removeRecursively());
        switch (replacement) {
        case Replacement::emptyFolder:
            ASSERT_TRUE(QDir().mkdir(done));
            break;
        case Replacement::linkToALargerFolder: {
            const QString large = s.root + QStringLiteral("/large");
            writeFile(large + QStringLiteral("/big.bin"), QByteArray(900 * 1024, 'l'));
            ASSERT_TRUE(QFile::link(large, done));
            break;
        }
        case Replacement::file:
            writeFile(done, "a file\n");
            break;
        }
        s.scan(scanner);
        // From the moment the Rescan reads the row on, while its check runs and once it ended.
        for (const BranchesSnapshot& snapshot : std::as_const(s.published)) {
            if (snapshot.activity.kind() == BranchesActivity::Kind::readingSessions)
                continue;
            SCOPED_TRACE(int(snapshot.activity.kind()));
            const WorkItem* replaced = row(snapshot, rowID);
            ASSERT_TRUE(replaced);
            EXPECT_FALSE(replaced->size.has_value());
            EXPECT_EQ(bytes(snapshot), std::tuple(qint64(0), qint64(0), qint64(0)));
            const BranchesBoard board = BranchesBoard::make(snapshot, {}, {}, now);
            EXPECT_TRUE(std::none_of(board.safeToClear.begin(), board.safeToClear.end(),
                                     [&](const WorkItem& item) { return item.id == rowID; }));
        }
        EXPECT_EQ(s.published.last().activity, BranchesActivity::idle());
        EXPECT_FALSE(s.cacheOnDisk()->sizes.contains(done));
    }
}

TEST_F(BranchesScannerTest, SessionsCountAsRecentForFiveMinutes) {
    scene.makeClone();
    SessionLogEntry entry;
    entry.tool = QStringLiteral("Claude Code");
    entry.folder = scene.app + QStringLiteral("/src");
    entry.modifiedAt = scene.clock->now();
    scene.sessions.insert(QStringLiteral("/logs/one.jsonl"), entry);
    WorkProcess server;
    server.id = 4242;
    server.name = QStringLiteral("node");
    server.folder = scene.app;
    scene.processes = {server};
    BranchesScanner scanner(scene.environment());
    scene.scan(scanner);
    const QString mainID = id("worktree", scene.app);

    scene.clock->setNow(entry.modifiedAt.addSecs(299));
    BranchesSnapshot snapshot = await(scanner.refreshRunningProcesses());
    const WorkItem* main = row(snapshot, mainID);
    EXPECT_TRUE(main->facts.sessionActiveRecently);
    EXPECT_EQ(main->sessions.count, 1);
    EXPECT_EQ(main->facts.runningProcesses, 1);
    EXPECT_EQ(main->processes, QList<WorkProcess>{server});

    scene.clock->setNow(entry.modifiedAt.addSecs(300));
    scene.processes.clear();
    snapshot = await(scanner.refreshRunningProcesses());
    main = row(snapshot, mainID);
    EXPECT_FALSE(main->facts.sessionActiveRecently);
    EXPECT_EQ(main->facts.runningProcesses, 0);
    // Relinking runs no git.
    scene.counting.reset();
    await(scanner.refreshRunningProcesses());
    EXPECT_TRUE(scene.counting.commands().isEmpty());
}

TEST_F(BranchesScannerTest, ATimedOutIndexIsNotBuiltAgainWithinTheHour) {
    scene.makeClone();
    scene.checkout(QStringLiteral("topic"), true);
    commit(scene.app, {{QStringLiteral("t.txt"), "t\n"}}, QStringLiteral("Topic"));
    scene.checkout(QStringLiteral("main"));
    auto environment = scene.environment();
    auto builds = std::make_shared<int>(0);
    environment.updateIndex = [builds](GitClient, QString, QString, std::optional<MainBranchIndex>,
                                       CancelToken) -> QCoro::Task<BranchesScanner::IndexUpdate> {
        ++*builds;
        co_return BranchesScanner::IndexUpdate{std::nullopt, true};
    };
    {
        BranchesScanner scanner(environment);
        scene.scan(scanner);
        EXPECT_EQ(*builds, 1);
        scene.clock->advance(std::chrono::minutes(59));
        scene.scan(scanner);
        EXPECT_EQ(*builds, 1);
        // Facts found without an index still reach the rows.
        EXPECT_EQ(row(scanner.currentSnapshot(), id("branch", QStringLiteral("topic")))->facts.ownCommits, 1);
    }
    // The next scanner knows it from the cache file.
    BranchesScanner next(environment);
    scene.scan(next);
    EXPECT_EQ(*builds, 1);
    scene.clock->advance(std::chrono::minutes(2));
    scene.scan(next);
    EXPECT_EQ(*builds, 2);
    // Another base commit is tried at once.
    commit(scene.app, {{QStringLiteral("m.txt"), "m\n"}}, QStringLiteral("Main moves"));
    scene.push(QStringLiteral("main"));
    scene.scan(next);
    EXPECT_EQ(*builds, 3);
}

// Git does not answer in one of two repositories until the test lets it go: asked there for
// its worktrees, asked anything there, or asked about its main folder, whose index is a FIFO
// (as on a network disk that hangs). The other repository's rows are published, checked and
// measured meanwhile, whichever comes first in the scan, and the pass then says it waits for
// git, also when only the hung repository's checks wait. Once git answers (or gives up on the
// FIFO), the board is that of a scan whose git answered at once.
TEST_F(BranchesScannerHungGitTest, ARepositoryWhoseGitHangsHoldsBackNoOther) {
    enum class Hang { worktreeList, everyCommand, fifoIndex };
    struct Case {
        const char* name;
        Hang hang;
        bool hungFirst;
    };
    for (const Case& c : {Case{"worktree list, read first", Hang::worktreeList, true},
                          Case{"worktree list, read second", Hang::worktreeList, false},
                          Case{"every command, read first", Hang::everyCommand, true},
                          Case{"every command, read second", Hang::everyCommand, false},
                          Case{"FIFO index, read first", Hang::fifoIndex, true},
                          Case{"FIFO index, read second", Hang::fifoIndex, false}}) {
        SCOPED_TRACE(c.name);
        ScannerScene s;
        s.makeClone();
        s.checkout(QStringLiteral("topic"), true);
        commit(s.app, {{QStringLiteral("t.txt"), "t\n"}}, QStringLiteral("Topic"));
        s.checkout(QStringLiteral("main"));
        // Scanned in the order of their git folders: app, then zed.
        const QString zed = s.root + QStringLiteral("/zed");
        const QString zedSide = s.root + QStringLiteral("/zed-side");
        makeRepository(zed);
        git(zed, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                  QStringLiteral("-b"), QStringLiteral("side"), zedSide});
        s.added.append(zed);
        const QString zedRepository = zed + QStringLiteral("/.git");
        const QString hung = c.hungFirst ? s.repository : zedRepository;
        const QString answering = c.hungFirst ? zedRepository : s.repository;
        const QStringList hungFolders = c.hungFirst ? QStringList{s.app} : QStringList{zed, zedSide};

        BranchesScanner::Environment environment = s.environment();
        std::optional<HangingGit> hanging;
        const QString index = hungFolders.first() + QStringLiteral("/.git/index");
        const QString keptIndex = s.root + QStringLiteral("/kept-index");
        if (c.hang == Hang::fifoIndex) {
            ASSERT_TRUE(QFile::rename(index, keptIndex));
            ASSERT_EQ(::mkfifo(QFile::encodeName(index).constData(), 0600), 0);
        } else {
            hanging.emplace(s.root, hung,
                            c.hang == Hang::worktreeList ? HangingGit::worktreeList
                                                         : HangingGit::everyCommand,
                            hungFolders);
            environment.git = hanging->client;
        }
        BranchesScanner scanner(environment);
        const SharedTask<void> scan(scanner.scan(false, s.collect()));

        const auto hasRepository = [](const BranchesSnapshot& snapshot, const QString& repository) {
            return std::any_of(snapshot.repositories.cbegin(), snapshot.repositories.cend(),
                               [&](const RepositoryInfo& info) { return info.id == repository; });
        };
        // Its rows are in place whichever read ended first: the pass publishes its first rows at
        // once and later ones at its pace, on a clock that stands still here, so the other
        // repository's may reach the store only with the notice below.
        ASSERT_TRUE(spinUntil(
            [&] { return scan.isFinished() || !rowsOf(scanner.currentSnapshot(), answering).isEmpty(); }));
        EXPECT_FALSE(scan.isFinished());
        EXPECT_EQ(rowsOf(scanner.currentSnapshot(), answering).size(), 2);

        // Its rows checked and measured, the pass has nothing left but the wait: it says so once
        // git has kept it waiting a few seconds, and not before (a large repository's read takes
        // a second or two).
        const auto done = [&] {
            const QList<WorkItem> items = rowsOf(scanner.currentSnapshot(), answering);
            return items.size() == 2 && std::all_of(items.cbegin(), items.cend(), [](const WorkItem& item) {
                       return item.facts.commitsAtRisk.has_value() &&
                              (!item.worktreePath || (item.facts.changedFiles && item.size));
                   });
        };
        // And the other's git has reached its hang (or, with the FIFO, its read has ended), which
        // a loaded machine may start after all of this.
        const auto hungReached = [&] {
            return hanging ? hanging->arrived() > 0 : hasRepository(scanner.currentSnapshot(), hung);
        };
        ASSERT_TRUE(spinUntil(
            [&] { return scan.isFinished() || (done() && hungReached() && s.clock->pendingCount() > 0); }));
        ASSERT_FALSE(scan.isFinished());
        const qsizetype before = s.published.size();
        s.clock->advance(BranchesScanner::gitSlowAfter - BranchesScanner::publishInterval);
        EXPECT_EQ(s.published.size(), before);
        EXPECT_NE(scanner.activity().kind(), BranchesActivity::Kind::waitingForGit);
        s.clock->advance(BranchesScanner::publishInterval);
        ASSERT_EQ(s.published.size(), before + 1);
        const BranchesSnapshot waiting = s.published.last();
        // It names the repository git keeps it waiting in.
        EXPECT_EQ(waiting.activity, BranchesActivity::waitingForGit(
                                        {c.hungFirst ? QStringLiteral("app") : QStringLiteral("zed")}));
        EXPECT_EQ(rowsOf(waiting, answering), rowsOf(scanner.currentSnapshot(), answering));
        // Read, and its main folder's check waiting on the index.
        EXPECT_EQ(hasRepository(waiting, hung), c.hang == Hang::fifoIndex);

        if (c.hang == Hang::fifoIndex) {
            // Something writes to the index: git gives up on it at once.
            const HeldFifo writer(index);
            ASSERT_TRUE(writer.isHeld());
            await(scan.result());
        } else {
            ASSERT_TRUE(hanging->release());
            await(scan.result());
        }
        const BranchesSnapshot last = s.published.last();
        EXPECT_EQ(last.activity, BranchesActivity::idle());
        EXPECT_EQ(rowsOf(last, hung).size(), 2);
        if (c.hang == Hang::fifoIndex) {
            // Git could not tell its main folder's changes, which is no protection of the user's.
            const WorkItem* main = row(last, item(hung, "worktree", hungFolders.first()));
            ASSERT_NE(main, nullptr);
            EXPECT_TRUE(main->facts.statusUnread);
            ASSERT_TRUE(QFile::remove(index));
            ASSERT_TRUE(QFile::rename(keptIndex, index));
        }
        // As a scan whose git answered at once ends.
        BranchesScanner plain(s.environment());
        s.scan(plain);
        if (c.hang == Hang::fifoIndex) {
            // Only the main folder's facts differ, and the board shows no main folder.
            const QDateTime now = s.clock->now();
            EXPECT_EQ(BranchesBoard::make(last, {}, {}, now),
                      BranchesBoard::make(s.published.last(), {}, {}, now));
        } else {
            EXPECT_EQ(last, s.published.last());
        }
    }
}

// One of three repositories has a FIFO for its main folder's index, which nothing ever writes:
// git asked for that folder's changes never answers. The pass says which repository it waits
// for, waits there one bound on the scanner's clock, ends its git, asks nothing more there,
// and ends; the repository then reads as unreadable, with what happened, and none of its rows
// is offered on what an earlier scan found.
TEST_F(BranchesScannerHungGitTest, AHungRepositoryIsNamedCostsOneWaitAndIsSaidAfterwards) {
    scene.makeClone();
    const QString one = scene.root + QStringLiteral("/one");
    makeRepository(one);
    const QString hung = scene.root + QStringLiteral("/hung");
    const QString hungRepository = hung + QStringLiteral("/.git");
    const QString side = scene.root + QStringLiteral("/wt-hung");
    makeRepository(hung);
    // Safe to clear as the first scan finds them: a merged branch, and a worktree on another.
    for (const char* name : {"merged", "side"}) {
        const QString branch = QString::fromLatin1(name);
        git(hung, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), branch});
        commit(hung, {{branch + QStringLiteral(".txt"), "done\n"}}, branch);
        git(hung, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
        git(hung, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                   QStringLiteral("-m"), QStringLiteral("Merge ") + branch, branch});
    }
    git(hung, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), side,
               QStringLiteral("side")});
    scene.added << one << hung;
    BranchesScanner scanner(scene.environment());
    scene.scan(scanner);
    const QDateTime now = scene.clock->now();
    const QList<WorkItem> offered = rowsOf(scanner.currentSnapshot(), hungRepository);
    ASSERT_EQ(offered.size(), 3);
    EXPECT_EQ(std::count_if(offered.cbegin(), offered.cend(),
                            [](const WorkItem& item) { return item.eligibility().isEligible(); }),
              2);

    const FifoIndex index(hung);
    scene.counting.reset();
    scene.published.clear();
    for (const QString& folder : {scene.app, one})
        writeFile(folder + QStringLiteral("/new.txt"), "new\n");
    const SharedTask<void> scan(scanner.scan(false, scene.collect()));
    // The others checked (each now has a new file, which their rows show once checked) and
    // measured (the new file changed the folder: its size is measured again, and the row has
    // none until then).
    const QString oneRepository = one + QStringLiteral("/.git");
    const auto othersDone = [&] {
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        for (const auto& [repository, folder] :
             {std::pair{scene.repository, scene.app}, std::pair{oneRepository, one}}) {
            const WorkItem* main = row(snapshot, item(repository, "worktree", folder));
            if (!main || main->facts.untrackedFiles != 1 || !main->size)
                return false;
        }
        return true;
    };
    // Git's runs in the hung folder: asked which submodules its index names, git waits there.
    const auto hungRuns = [&] { return scene.counting.calls().filter(hung + u' '); };
    ASSERT_TRUE(spinUntil([&] {
        return scan.isFinished() ||
               (othersDone() && !hungRuns().filter(QStringLiteral(" ls-files ")).isEmpty());
    })) << scene.counting.calls().join(u'\n').toStdString();
    ASSERT_FALSE(scan.isFinished());
    const QStringList waitedIn = hungRuns();

    // The waiting line names it.
    scene.clock->advance(BranchesScanner::gitSlowAfter);
    ASSERT_TRUE(spinUntil([&] {
        return !scene.published.isEmpty() &&
               scene.published.last().activity.kind() == BranchesActivity::Kind::waitingForGit;
    }));
    EXPECT_EQ(LaneText::activity(scene.published.last().activity),
              QStringLiteral("Waiting for Git to answer in hung\u2026"));
    EXPECT_FALSE(scan.isFinished());

    // One bound on the scanner's clock from the start, and the pass is over: the FIFO was never
    // opened for writing, and git was asked nothing more there.
    scene.clock->advance(BranchesScanner::gitAnswerBound - BranchesScanner::gitSlowAfter);
    ASSERT_TRUE(spinUntil([&] { return scan.isFinished(); }));
    EXPECT_EQ(hungRuns(), waitedIn);
    EXPECT_TRUE(waitedIn.filter(QStringLiteral(" status ")).isEmpty()) << waitedIn.join(u'\n').toStdString();

    const BranchesSnapshot last = scene.published.last();
    EXPECT_EQ(last.activity, BranchesActivity::idle());
    const BranchesBoard board = BranchesBoard::make(last, {}, {}, now);
    const auto unreadable =
        std::find_if(board.needsLook.cbegin(), board.needsLook.cend(), [&](const LookEntry& entry) {
            return entry.repository() && entry.repository()->id == hungRepository;
        });
    ASSERT_NE(unreadable, board.needsLook.cend());
    EXPECT_EQ(FolderCardText::unreadableDetail(*unreadable->repository()), BranchesScanner::gaveUpOnGit);
    const QList<WorkItem> after = rowsOf(last, hungRepository);
    ASSERT_EQ(after.size(), 3);
    for (const WorkItem& item : after) {
        SCOPED_TRACE(item.id.toStdString());
        EXPECT_FALSE(item.eligibility().isEligible());
        if (item.facts.isMainCopy)
            continue;
        EXPECT_EQ(BoardText::reason(item)->text, QStringLiteral("Not checked: Git didn't answer in time"));
        EXPECT_EQ(item.statusExplanation(),
                  QStringLiteral("Git didn't answer in this repository in time, so Tallix stopped "
                                 "checking it for this scan."));
    }
    // The others as a plain scan finds them.
    for (const QString& repository : {scene.repository, oneRepository})
        for (const WorkItem& item : rowsOf(last, repository))
            EXPECT_NE(item.status(), WorkStatus::checking) << item.id.toStdString();
}

// A step that git's own time-out ends, shorter than the scan's bound: the repository is given up
// there and then, rather than waited for again at each of its later steps.
TEST_F(BranchesScannerHungGitTest, AStepGitLeftUnansweredForATimeOutGivesTheRepositoryUp) {
    scene.makeClone();
    const QString hung = scene.root + QStringLiteral("/hung");
    const QString hungRepository = hung + QStringLiteral("/.git");
    makeRepository(hung);
    scene.added << hung;
    BranchesScanner scanner(scene.environment());
    scene.scan(scanner);

    const FifoIndex index(hung);
    scene.counting.reset();
    scene.published.clear();
    const SharedTask<void> scan(scanner.scan(false, scene.collect()));
    const auto hungRuns = [&] { return scene.counting.calls().filter(hung + u' '); };
    ASSERT_TRUE(spinUntil(
        [&] { return scan.isFinished() || !hungRuns().filter(QStringLiteral(" ls-files ")).isEmpty(); }));
    ASSERT_FALSE(scan.isFinished());
    const QStringList waitedIn = hungRuns();

    // As long as a git time-out on the scanner's clock, less than its bound; then git fails.
    static_assert(BranchesScanner::gitGaveNoAnswer < BranchesScanner::gitAnswerBound);
    scene.clock->advance(BranchesScanner::gitGaveNoAnswer);
    {
        const HeldFifo writer(index.path);
        ASSERT_TRUE(writer.isHeld());
        await(scan.result());
    }
    EXPECT_EQ(hungRuns(), waitedIn);
    const BranchesSnapshot last = scene.published.last();
    const auto info =
        std::find_if(last.repositories.cbegin(), last.repositories.cend(),
                     [&](const RepositoryInfo& repository) { return repository.id == hungRepository; });
    ASSERT_NE(info, last.repositories.cend());
    EXPECT_EQ(info->failure, BranchesScanner::gaveUpOnGit);
    const QList<WorkItem> rows = rowsOf(last, hungRepository);
    ASSERT_FALSE(rows.isEmpty());
    for (const WorkItem& item : rows)
        EXPECT_TRUE(item.facts.gitTimedOut) << item.id.toStdString();
}

// A merged branch without a folder and two merged worktrees, whose measurements do not answer:
// git asked for their ignored files, du (a folder slow to walk), or git slow to answer and then
// du. Both are asked at once; while they wait their cards say they are being measured, and the
// pass names the repository it waits in while git is what waits, and counts folders again once
// git has answered; one bound on the scanner's clock after they began, both end, the main folder
// is measured, and the pass ends. Every row keeps the verdict its check gave, the branch and the
// worktrees whose ignored files git listed stay offered, and the idle board says of each folder
// that its size was not read.
TEST_F(BranchesScannerHungGitTest, AMeasurementPastItsBoundCostsItsSizeAlone) {
    enum class Hang { git, du, gitThenDu };
    for (const auto& [name, hang] : {std::pair{"git", Hang::git}, std::pair{"du", Hang::du},
                                     std::pair{"git, then du", Hang::gitThenDu}}) {
        SCOPED_TRACE(name);
        ScannerScene s;
        s.makeClone();
        for (const char* branchName : {"merged", "one", "two"}) {
            const QString branch = QString::fromLatin1(branchName);
            s.checkout(branch, true);
            commit(s.app, {{branch + QStringLiteral(".txt"), "done\n"}}, branch);
            s.checkout(QStringLiteral("main"));
            git(s.app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                        QStringLiteral("-m"), QStringLiteral("Merge ") + branch, branch});
        }
        s.push(QStringLiteral("main"));
        // Measured longest path first: one, then two.
        const QString one = s.root + QStringLiteral("/wt-one");
        const QString two = s.root + QStringLiteral("/wt-two");
        for (const auto& [folder, branch] :
             {std::pair{one, QStringLiteral("one")}, std::pair{two, QStringLiteral("two")}})
            git(s.app,
                {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), folder, branch});
        const QString branchRow = item(s.repository, "branch", QStringLiteral("merged"));
        const QString oneRow = item(s.repository, "worktree", one);
        const QString twoRow = item(s.repository, "worktree", two);

        BranchesScanner::Environment environment = s.environment();
        std::optional<HangingGit> hangingGit;
        std::optional<StalledDu> stalledDu;
        if (hang != Hang::du) {
            hangingGit.emplace(s.root, s.repository, QStringLiteral("*' --ignored '*"),
                               QStringList{one, two});
            environment.git = hangingGit->client;
        }
        if (hang != Hang::git) {
            stalledDu.emplace(s.root, QStringList{one, two});
            environment.du = stalledDu->program;
        }
        const Gate& gate = hangingGit ? hangingGit->gate : stalledDu->gate;
        BranchesScanner scanner(environment);
        const SharedTask<void> scan(scanner.scan(false, s.collect()));
        ASSERT_TRUE(spinUntil([&] { return scan.isFinished() || gate.arrived() == 2; }));
        ASSERT_FALSE(scan.isFinished());
        const BranchesSnapshot measuring = scanner.currentSnapshot();
        for (const QString& id : {oneRow, twoRow}) {
            const WorkItem* waiting = row(measuring, id);
            ASSERT_NE(waiting, nullptr);
            EXPECT_EQ(BoardText::size(*waiting), QStringLiteral("Measuring…"));
        }

        s.clock->advance(BranchesScanner::gitSlowAfter);
        if (hangingGit) {
            ASSERT_TRUE(spinUntil([&] {
                return !s.published.isEmpty() &&
                       s.published.last().activity.kind() == BranchesActivity::Kind::waitingForGit;
            }));
            EXPECT_EQ(s.published.last().activity, BranchesActivity::waitingForGit({QStringLiteral("app")}));
        }
        if (hang == Hang::gitThenDu) {
            s.published.clear();
            ASSERT_TRUE(hangingGit->release());
            ASSERT_TRUE(spinUntil([&] { return stalledDu->gate.arrived() == 2; }));
        }
        if (stalledDu) {
            // Git answered: a slow du is no wait for git, and the line counts folders.
            for (const BranchesSnapshot& snapshot : std::as_const(s.published))
                EXPECT_NE(snapshot.activity.kind(), BranchesActivity::Kind::waitingForGit);
            EXPECT_EQ(scanner.currentSnapshot().activity, BranchesActivity::measuring(0, 3));
        }
        s.clock->advance(BranchesScanner::gitAnswerBound - BranchesScanner::gitSlowAfter);
        ASSERT_TRUE(spinUntil([&] { return scan.isFinished(); }));
        EXPECT_EQ(gate.arrived(), 2);

        const BranchesSnapshot last = s.published.last();
        EXPECT_EQ(last.activity, BranchesActivity::idle());
        ASSERT_EQ(last.repositories.size(), 1);
        EXPECT_EQ(last.repositories.first().failure, std::nullopt);
        const QDateTime now = s.clock->now();
        const BranchesBoard board = BranchesBoard::make(last, {}, {}, now);
        QStringList offered;
        for (const WorkItem& item : board.safeToClear)
            offered.append(item.id);
        // Git listed their ignored files before du stalled on them.
        const QStringList expected =
            hang == Hang::git ? QStringList{branchRow} : QStringList{branchRow, oneRow, twoRow};
        EXPECT_EQ(offered, expected);
        for (const QString& id : {oneRow, twoRow}) {
            SCOPED_TRACE(id.toStdString());
            const WorkItem* folder = row(last, id);
            ASSERT_NE(folder, nullptr);
            EXPECT_EQ(folder->status(), WorkStatus::merged);
            EXPECT_FALSE(folder->size.has_value());
            EXPECT_EQ(BoardText::size(*folder), QStringLiteral("Size not read"));
            EXPECT_TRUE(BoardText::meta(*folder, now).endsWith(QStringLiteral(" · Size not read")));
            if (!offered.contains(id)) {
                EXPECT_EQ(BranchesBoard::lane(*folder), WorkLane::needsLook);
                EXPECT_EQ(BoardText::reason(*folder)->text,
                          QStringLiteral("Tallix couldn't read which ignored files are in this folder."));
            }
        }
    }
}

// Merged worktrees of one repository on a disk that answers (measured longest path first, then
// by path), whose du stalls on some: one large folder taking 75 s, or two past the bound at once.
// A slow folder costs its own size, two slow folders theirs: the others are measured, meanwhile or
// once the slow ones end at the bound, and offered; the slow ones are offered without a size.
TEST_F(BranchesScannerHungGitTest, SlowFoldersCostTheirOwnSizes) {
    struct Case {
        const char* name;
        QStringList slow;                 // measured first, their du stalled
        QStringList quick;                // measured as soon as a slot is free
        std::chrono::milliseconds waited; // on the scanner's clock, once every slow du waits
        bool quickMeasuredMeanwhile;
    };
    for (const Case& c : {Case{"one du takes 75 s",
                               {QStringLiteral("large")},
                               {QStringLiteral("small")},
                               std::chrono::milliseconds(75000),
                               true},
                          Case{"two dus outlast the bound",
                               {QStringLiteral("big-a"), QStringLiteral("big-b")},
                               {QStringLiteral("small")},
                               BranchesScanner::gitAnswerBound,
                               false}}) {
        SCOPED_TRACE(c.name);
        ScannerScene s;
        s.makeClone();
        QMap<QString, QString> rowOf; // by name
        QStringList stalled;
        for (const QString& name : c.slow + c.quick) {
            s.checkout(name, true);
            commit(s.app, {{name + QStringLiteral(".txt"), "done\n"}}, name);
            s.checkout(QStringLiteral("main"));
            git(s.app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                        QStringLiteral("-m"), QStringLiteral("Merge ") + name, name});
            const QString folder = s.root + QStringLiteral("/wt-") + name;
            git(s.app,
                {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), folder, name});
            rowOf.insert(name, item(s.repository, "worktree", folder));
            if (c.slow.contains(name))
                stalled.append(folder);
        }
        s.push(QStringLiteral("main"));
        BranchesScanner::Environment environment = s.environment();
        StalledDu du(s.root, stalled);
        environment.du = du.program;
        BranchesScanner scanner(environment);
        const SharedTask<void> scan(scanner.scan(false, s.collect()));
        const auto sized = [&](const QString& name) {
            const BranchesSnapshot snapshot = scanner.currentSnapshot();
            const WorkItem* folder = row(snapshot, rowOf.value(name));
            return folder && folder->size.has_value();
        };
        ASSERT_TRUE(spinUntil([&] {
            return scan.isFinished() ||
                   (du.gate.arrived() == c.slow.size() &&
                    (!c.quickMeasuredMeanwhile || std::all_of(c.quick.cbegin(), c.quick.cend(), sized)));
        }));
        ASSERT_FALSE(scan.isFinished());

        s.clock->advance(c.waited);
        ASSERT_TRUE(spinUntil([&] { return scan.isFinished(); }));
        EXPECT_EQ(du.gate.arrived(), c.slow.size());

        const BranchesSnapshot last = s.published.last();
        EXPECT_EQ(last.activity, BranchesActivity::idle());
        const QDateTime now = s.clock->now();
        const BranchesBoard board = BranchesBoard::make(last, {}, {}, now);
        for (auto it = rowOf.cbegin(); it != rowOf.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const WorkItem* folder = row(last, it.value());
            ASSERT_NE(folder, nullptr);
            const bool quick = c.quick.contains(it.key());
            EXPECT_EQ(folder->status(), WorkStatus::merged);
            EXPECT_EQ(folder->size.has_value(), quick);
            EXPECT_EQ(folder->facts.sizeUnread, !quick);
            EXPECT_TRUE(std::any_of(board.safeToClear.begin(), board.safeToClear.end(),
                                    [&](const WorkItem& item) { return item.id == folder->id; }));
        }
    }
}

// Three merged worktrees on one FUSE mount whose daemon stops as the first two are measured,
// their du then waiting in the kernel for good, as on a dropped network disk. One bound after they
// began both end; the disk, asked about itself, gives no answer either, and once that short wait
// is over it counts as hung: the third folder is never looked at, the pass ends with every row's
// verdict kept and its size not read, and no thread of the global pool (which a quit waits for)
// is left waiting on the mount: only the one question to the disk is.
TEST_F(BranchesScannerHungGitTest, AStoppedMountCostsOneBound) {
    StoppableShare mount(scene.root);
    if (!mount.view.skipped().isEmpty())
        GTEST_SKIP() << mount.view.skipped().toStdString();
    const QString& remote = mount.remote;

    scene.makeClone();
    QStringList rows;
    for (const QString& name : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        scene.checkout(name, true);
        commit(scene.app, {{name + QStringLiteral(".txt"), "done\n"}}, name);
        scene.checkout(QStringLiteral("main"));
        git(scene.app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                        QStringLiteral("-m"), QStringLiteral("Merge ") + name, name});
        const QString folder = remote + QStringLiteral("/wt-") + name;
        git(scene.app,
            {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), folder, name});
        rows.append(id("worktree", folder));
    }
    scene.push(QStringLiteral("main"));
    StalledDu du(scene.root);
    BranchesScanner::Environment environment = scene.environment();
    environment.du = du.program;
    BranchesScanner scanner(environment);
    const SharedTask<void> scan(scanner.scan(false, scene.collect()));
    ASSERT_TRUE(spinUntil([&] { return scan.isFinished() || du.gate.arrived() == 2; }));
    ASSERT_FALSE(scan.isFinished());
    // Both dus go on into the mount once it stopped answering; any later du runs at once.
    ASSERT_TRUE(mount.view.stopDaemon());
    ASSERT_TRUE(du.gate.release());

    scene.clock->advance(BranchesScanner::gitAnswerBound);
    scene.clock->advance(BranchesScanner::mountAnswerBound);
    ASSERT_TRUE(spinUntil([&] { return scan.isFinished(); }));
    // The two in the mount, and the main folder's on the disk that answers.
    EXPECT_EQ(du.gate.arrived(), 3);
    EXPECT_TRUE(poolJobsEnded());
    EXPECT_TRUE(spinUntil([&] {
        return Aside::running(remote) == 0 && Aside::running(scene.root) == 0 && Aside::asking(remote);
    }));

    const BranchesSnapshot last = scene.published.last();
    EXPECT_EQ(last.activity, BranchesActivity::idle());
    const WorkItem* main = row(last, id("worktree", scene.app));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(main->size.has_value());
    for (const QString& shown : std::as_const(rows)) {
        SCOPED_TRACE(shown.toStdString());
        const WorkItem* folder = row(last, shown);
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->status(), WorkStatus::merged);
        EXPECT_FALSE(folder->size.has_value());
        EXPECT_TRUE(folder->facts.sizeUnread);
    }
}

// A merged worktree on a FUSE mount whose daemon stops while the repository's commits at risk are
// counted (git waits there until then), before the row's check looks at the folder's .git and
// index: that look waits in the kernel for good, aside, holding no thread of the global pool (which
// a quit waits for), and the row's watched git step ends the wait at its bound. The repository is
// given up, its row reads as not checked, and the pass ends.
TEST_F(BranchesScannerHungGitTest, AMountThatStopsDuringTheRowCheckCostsOneBound) {
    StoppableShare mount(scene.root);
    if (!mount.view.skipped().isEmpty())
        GTEST_SKIP() << mount.view.skipped().toStdString();
    const QString& remote = mount.remote;

    scene.makeClone();
    scene.checkout(QStringLiteral("one"), true);
    commit(scene.app, {{QStringLiteral("one.txt"), "done\n"}}, QStringLiteral("one"));
    scene.checkout(QStringLiteral("main"));
    git(scene.app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                    QStringLiteral("-m"), QStringLiteral("Merge one"), QStringLiteral("one")});
    const QString folder = remote + QStringLiteral("/wt-one");
    git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), folder,
                    QStringLiteral("one")});
    scene.push(QStringLiteral("main"));
    // The walk that counts the tips' commits at risk, the row check's last git before its jobs.
    HangingGit hanging(scene.root, scene.repository,
                       QStringLiteral("*' rev-list --parents --stdin --not '*"));
    BranchesScanner::Environment environment = scene.environment();
    environment.git = hanging.client;
    BranchesScanner scanner(environment);
    const SharedTask<void> scan(scanner.scan(false, scene.collect()));
    ASSERT_TRUE(spinUntil([&] { return scan.isFinished() || hanging.arrived() > 0; }));
    ASSERT_FALSE(scan.isFinished());
    ASSERT_TRUE(mount.view.stopDaemon());
    ASSERT_TRUE(hanging.release());
    // The look waits on the mount, and the pass with it, until the bound.
    expectEndsAtTheBound(scene, scan, folder);
}

// The repository's config includes a file on a mount that stops once git has answered the
// question about its filters, before the main checkout's status: the check of that answer before
// the status waits on the mount, and the pass with it, until the status's bound, and no longer.
TEST_F(BranchesScannerHungGitTest, AMountThatStopsBeforeAStatusCostsItsCheckOneBound) {
    StoppableShare mount(scene.root);
    if (!mount.view.skipped().isEmpty())
        GTEST_SKIP() << mount.view.skipped().toStdString();
    const QString& remote = mount.remote;

    scene.makeClone();
    writeFile(mount.share + QStringLiteral("/shared.cfg"), "[core]\n\tabbrev = 12\n");
    git(scene.app,
        {QStringLiteral("config"), QStringLiteral("include.path"), remote + QStringLiteral("/shared.cfg")});
    // The question in the main checkout waits to be asked, and again before it answers; every
    // other git run notes its end.
    Gate asking(scene.root, QStringLiteral("asking"));
    Gate answering(scene.root, QStringLiteral("answering"));
    const QString ended = scene.root + QStringLiteral("/ended");
    const QString answer = scene.root + QStringLiteral("/answer");
    const GitClient gated(scene.root + QStringLiteral("/gated-git"));
    ASSERT_TRUE(writeShellScript(
        gated.executable(),
        QStringLiteral("case \"$2 $*\" in '%1 '*' config --show-scope '*)\n"
                       "%2/usr/bin/git \"$@\" > '%3'\nstatus=$?\n%4cat '%3'\nexit $status;;\n"
                       "esac\n/usr/bin/git \"$@\"\nstatus=$?\n"
                       "printf '%s\\n' \"$*\" >> '%5'\nexit $status\n")
            .arg(scene.app, asking.waitLines(), answer, answering.waitLines(), ended)
            .toUtf8()));
    BranchesScanner::Environment environment = scene.environment();
    environment.git = gated;
    BranchesScanner scanner(environment);
    const SharedTask<void> scan(scanner.scan(false, scene.collect()));
    // Asked while the tips are checked; let go once the row check's last git before its jobs (the
    // walk that counts the tips' commits at risk) ended, so that no git runs in the repository
    // between the mount's stop and the status.
    const auto walked = [&] {
        QFile file(ended);
        return file.open(QIODevice::ReadOnly) &&
               file.readAll().contains(" rev-list --parents --stdin --not ");
    };
    ASSERT_TRUE(spinUntil([&] { return scan.isFinished() || (asking.arrived() > 0 && walked()); }));
    ASSERT_FALSE(scan.isFinished());
    ASSERT_TRUE(asking.release());
    ASSERT_TRUE(spinUntil([&] { return answering.arrived() > 0; }));
    ASSERT_TRUE(mount.view.stopDaemon());
    ASSERT_TRUE(answering.release());
    // The check waits on the mount, and the pass with it, until the bound.
    expectEndsAtTheBound(scene, scan, scene.app);
}

// A merged worktree on a FUSE mount whose daemon stops where git itself never looks there: the
// worktree is locked (git's list passes a locked worktree's folder by), or the mount stops once
// git has listed the worktrees. Only Tallix's own look at the folder waits, aside, until the
// bound: then the row reads as not checked because its disk didn't answer (no git waited), the
// disk, asked about itself, gives no answer either, the main checkout is checked and measured,
// and the pass ends with no thread of the global pool left waiting on the mount. A later pass
// finds the disk hung: its look there gets nothing at once, and nothing more waits there; where
// git's list looks at the folder too (unlocked), that git waits until the pass gives it up, and the
// row says what it said before.
TEST_F(BranchesScannerHungGitTest, ALookAtAWorktreeOnAStoppedMountCostsItsRowOneBound) {
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked ? "a locked worktree" : "the mount stops after git's list");
        ScannerScene s;
        StoppableShare mount(s.root);
        if (!mount.view.skipped().isEmpty())
            GTEST_SKIP() << mount.view.skipped().toStdString();
        s.makeClone();
        s.checkout(QStringLiteral("one"), true);
        commit(s.app, {{QStringLiteral("one.txt"), "done\n"}}, QStringLiteral("one"));
        s.checkout(QStringLiteral("main"));
        git(s.app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                    QStringLiteral("-m"), QStringLiteral("Merge one"), QStringLiteral("one")});
        const QString folder = mount.remote + QStringLiteral("/wt-one");
        git(s.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), folder,
                    QStringLiteral("one")});
        if (locked)
            git(s.app, {QStringLiteral("worktree"), QStringLiteral("lock"), folder});
        s.push(QStringLiteral("main"));
        // The read's git after the worktree list.
        HangingGit afterList(s.root, s.repository, QStringLiteral("*' for-each-ref '*"), {}, !locked);
        BranchesScanner::Environment environment = s.environment();
        environment.git = afterList.client;
        BranchesScanner scanner(environment);
        if (locked)
            ASSERT_TRUE(mount.view.stopDaemon());
        const SharedTask<void> scan(scanner.scan(false, s.collect()));
        if (!locked) {
            ASSERT_TRUE(spinUntil([&] { return scan.isFinished() || afterList.arrived() > 0; }));
            ASSERT_TRUE(mount.view.stopDaemon());
            ASSERT_TRUE(afterList.release());
        }
        // The look at the folder waits on the mount, and nothing else runs aside.
        ASSERT_TRUE(spinUntil([&] { return stuckAsideAt(folder, s.root, false); }));
        ASSERT_FALSE(scan.isFinished());

        s.clock->advance(BranchesScanner::gitAnswerBound);
        // The look, and the question to the disk.
        ASSERT_TRUE(disksQuestionAsked(*s.clock, folder));
        ASSERT_FALSE(scan.isFinished());
        s.clock->advance(BranchesScanner::mountAnswerBound);
        ASSERT_TRUE(spinUntil([&] { return scan.isFinished(); }));
        EXPECT_TRUE(poolJobsEnded());
        EXPECT_TRUE(spinUntil([&] { return stuckAsideAt(folder, s.root, true); }));
        EXPECT_TRUE(Aside::hangs(folder));

        const auto expectNotChecked = [&](const BranchesSnapshot& last) {
            EXPECT_EQ(last.activity, BranchesActivity::idle());
            ASSERT_EQ(last.repositories.size(), 1);
            EXPECT_EQ(last.repositories.first().failure, std::nullopt);
            const WorkItem* main = row(last, item(s.repository, "worktree", s.app));
            ASSERT_NE(main, nullptr);
            EXPECT_TRUE(main->size.has_value());
            const WorkItem* unanswered = row(last, item(s.repository, "worktree", folder));
            ASSERT_NE(unanswered, nullptr);
            EXPECT_EQ(unanswered->status(), WorkStatus::cannotCheck);
            EXPECT_TRUE(unanswered->facts.diskUnanswered);
            EXPECT_FALSE(unanswered->facts.gitTimedOut);
            EXPECT_EQ(BoardText::reason(*unanswered)->text,
                      QStringLiteral("Not checked: its disk didn't answer in time"));
            EXPECT_EQ(BoardText::size(*unanswered), QStringLiteral("Size not read"));
        };
        expectNotChecked(s.published.last());
        if (!locked) {
            // Git's list of an unlocked worktree looks at its folder too: a later pass's git waits on
            // the mount until the pass gives git up, and the row still says its disk didn't answer.
            s.published.clear();
            const SharedTask<void> again(scanner.scan(false, s.collect()));
            ASSERT_TRUE(spinUntil([&] {
                s.clock->advance(std::chrono::seconds(1));
                return again.isFinished();
            }));
            const BranchesSnapshot last = s.published.last();
            ASSERT_EQ(last.repositories.size(), 1);
            EXPECT_EQ(last.repositories.first().failure, BranchesScanner::gaveUpOnGit);
            const WorkItem* unanswered = row(last, item(s.repository, "worktree", folder));
            ASSERT_NE(unanswered, nullptr);
            EXPECT_TRUE(unanswered->facts.diskUnanswered);
            EXPECT_FALSE(unanswered->facts.gitTimedOut);
            EXPECT_EQ(BoardText::reason(*unanswered)->text,
                      QStringLiteral("Not checked: its disk didn't answer in time"));
            const WorkItem* main = row(last, item(s.repository, "worktree", s.app));
            ASSERT_NE(main, nullptr);
            EXPECT_TRUE(main->facts.gitTimedOut);
            continue;
        }

        s.published.clear();
        const SharedTask<void> again(scanner.scan(false, s.collect()));
        ASSERT_TRUE(spinUntil([&] { return again.isFinished(); }));
        expectNotChecked(s.published.last());
        for (const BranchesSnapshot& snapshot : std::as_const(s.published))
            EXPECT_NE(snapshot.activity.kind(), BranchesActivity::Kind::waitingForGit);
        EXPECT_TRUE(spinUntil([&] { return stuckAsideAt(folder, s.root, true); }));
    }
}

// A repository on a FUSE mount whose daemon stops between two passes, beside one on a disk that
// answers. The later pass's walk from the folders to their repositories waits there, aside, until
// the bound, and the disk, asked about itself, gives no answer either: the repository read there
// before is still read, its first look into its files gets nothing at once, and it reads as given
// up because its disk didn't answer, never as a wait for git. The other repository is checked as
// ever, and no thread of the global pool is left waiting on the mount.
TEST_F(BranchesScannerHungGitTest, ARepositoryOnAStoppedMountIsSaidToWaitForItsDiskNotGit) {
    StoppableShare mount(scene.root);
    if (!mount.view.skipped().isEmpty())
        GTEST_SKIP() << mount.view.skipped().toStdString();
    scene.makeClone();
    makeRepository(mount.share + QStringLiteral("/far"));
    git(mount.share + QStringLiteral("/far"), {QStringLiteral("branch"), QStringLiteral("feature")});
    const QString far = mount.remote + QStringLiteral("/far");
    const QString farRepository = far + QStringLiteral("/.git");
    scene.added.append(far);
    BranchesScanner scanner(scene.environment());
    scene.scan(scanner);
    ASSERT_EQ(scene.published.last().repositories.size(), 2);
    const QString feature = item(farRepository, "branch", QStringLiteral("feature"));
    ASSERT_TRUE(row(scene.published.last(), feature));

    ASSERT_TRUE(mount.view.stopDaemon());
    scene.published.clear();
    const SharedTask<void> scan(scanner.scan(false, scene.collect()));
    // The walk from the folder to its repository waits on the mount, and nothing else runs aside.
    ASSERT_TRUE(spinUntil([&] { return stuckAsideAt(far, scene.root, false); }));
    ASSERT_FALSE(scan.isFinished());
    scene.clock->advance(BranchesScanner::gitAnswerBound);
    // And the question to the disk.
    ASSERT_TRUE(disksQuestionAsked(*scene.clock, far));
    ASSERT_FALSE(scan.isFinished());
    scene.clock->advance(BranchesScanner::mountAnswerBound);
    ASSERT_TRUE(spinUntil([&] { return scan.isFinished(); }));
    EXPECT_TRUE(poolJobsEnded());
    EXPECT_TRUE(spinUntil([&] { return stuckAsideAt(far, scene.root, true); }));

    for (const BranchesSnapshot& snapshot : std::as_const(scene.published))
        EXPECT_NE(snapshot.activity.kind(), BranchesActivity::Kind::waitingForGit);
    const BranchesSnapshot last = scene.published.last();
    EXPECT_EQ(last.activity, BranchesActivity::idle());
    QMap<QString, std::optional<QString>> failures;
    for (const RepositoryInfo& repository : last.repositories)
        failures.insert(repository.id, repository.failure);
    EXPECT_EQ(failures,
              (QMap<QString, std::optional<QString>>{{scene.repository, std::nullopt},
                                                     {farRepository, BranchesScanner::gaveUpOnDisk}}));
    for (const QString& id : {item(farRepository, "worktree", far), feature}) {
        const WorkItem* unanswered = row(last, id);
        ASSERT_NE(unanswered, nullptr);
        EXPECT_TRUE(unanswered->facts.diskUnanswered);
        EXPECT_FALSE(unanswered->facts.gitTimedOut);
    }
    EXPECT_EQ(BoardText::reason(*row(last, feature))->text,
              QStringLiteral("Not checked: its disk didn't answer in time"));
    const WorkItem* main = row(last, item(scene.repository, "worktree", scene.app));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->status(), WorkStatus::mainCopy);
    EXPECT_TRUE(main->size.has_value());
}

// Three repositories of 5, 1 and 3 rows, read two at a time: however their reads, checks and
// measurements interleave, neither figure of the progress line nor their share goes back, and
// no row count follows a folder count.
TEST_F(BranchesScannerTest, TheProgressCountNeverRunsBackwards) {
    scene.makeClone();
    for (int i = 0; i < 4; ++i) {
        scene.checkout(QStringLiteral("b%1").arg(i), true);
        commit(scene.app, {{QStringLiteral("b%1.txt").arg(i), "b\n"}}, QStringLiteral("B %1").arg(i));
        scene.checkout(QStringLiteral("main"));
    }
    const QString one = scene.root + QStringLiteral("/one");
    const QString two = scene.root + QStringLiteral("/two");
    makeRepository(one);
    makeRepository(two);
    for (const char* name : {"w1", "w2"})
        git(two,
            {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
             QString::fromLatin1(name), scene.root + u'/' + QString::fromLatin1(name)});
    scene.added << one << two;
    BranchesScanner::Environment environment = scene.environment();
    // Every progress goes out: a second passes at each look at the time.
    const auto now = std::make_shared<QDateTime>(scene.clock->now());
    environment.now = [now] {
        *now = now->addSecs(1);
        return *now;
    };
    BranchesScanner scanner(environment);
    scene.scan(scanner);

    QStringList seen;
    std::optional<BranchesActivity> previous;
    for (const BranchesActivity& activity : scene.activities()) {
        const bool counts = activity.kind() == BranchesActivity::Kind::checking ||
                            activity.kind() == BranchesActivity::Kind::measuring;
        if (!counts)
            continue;
        seen.append(QString::number(int(activity.kind())) + u':' + QString::number(activity.done()) + u'/' +
                    QString::number(activity.total()));
        if (previous && previous->kind() == activity.kind()) {
            EXPECT_GE(activity.done(), previous->done()) << seen.join(u' ').toStdString();
            EXPECT_GE(activity.total(), previous->total()) << seen.join(u' ').toStdString();
            EXPECT_GE(qint64(activity.done()) * previous->total(),
                      qint64(previous->done()) * activity.total())
                << seen.join(u' ').toStdString();
        }
        if (previous)
            EXPECT_FALSE(previous->kind() == BranchesActivity::Kind::measuring &&
                         activity.kind() == BranchesActivity::Kind::checking)
                << seen.join(u' ').toStdString();
        previous = activity;
    }
    EXPECT_GE(seen.size(), 9) << seen.join(u' ').toStdString();
    EXPECT_EQ(scene.published.last().activity, BranchesActivity::idle());
    EXPECT_EQ(scanner.currentSnapshot().items.size(), 9);
}

// What one row's card shows: its lane, title, reason, age and size, and its explanation.
QString cardOf(const WorkItem& item, const QDateTime& now) {
    const std::optional<WorkLane> lane = BranchesBoard::lane(item);
    const std::optional<BoardText::Reason> reason = BoardText::reason(item);
    return QStringLiteral("%1 | %2 | %3 | %4 | %5")
        .arg(lane ? QString::number(int(*lane)) : QStringLiteral("hidden"), item.workTitle(),
             reason ? reason->text : QString(), BoardText::meta(item, now),
             WorkCardText::explanation(item).sentence);
}

QMap<QString, QString> cardsOf(const BranchesSnapshot& snapshot, const QDateTime& now) {
    QMap<QString, QString> cards;
    for (const WorkItem& item : snapshot.items)
        cards.insert(item.id, cardOf(item, now));
    return cards;
}

// Worktrees on branches merged into main that the row check refuses, each for a reason of its
// own: a dangling link at its place, an index git can't read, a .git file naming another
// worktree's record, a HEAD git can't read, a submodule inside, a second record naming the
// folder, a lock. Their folders, by kind.
QMap<QString, QString> refusedWorktrees(ScannerScene& s, const QString& merged) {
    QMap<QString, QString> folders;
    const auto add = [&](const QString& kind) {
        const QString folder = s.root + QStringLiteral("/refused-") + kind;
        git(s.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("-b"), QStringLiteral("refused-") + kind, folder, merged});
        folders.insert(kind, folder);
        return folder;
    };
    const auto record = [&](const QString& kind) {
        return s.repository + QStringLiteral("/worktrees/refused-") + kind;
    };
    const QString link = add(QStringLiteral("link"));
    EXPECT_TRUE(QDir(link).removeRecursively());
    EXPECT_TRUE(QFile::link(s.root + QStringLiteral("/nowhere"), link));
    add(QStringLiteral("index"));
    writeFile(record(QStringLiteral("index")) + QStringLiteral("/index"), "not an index\n");
    const QString lock = add(QStringLiteral("lock"));
    git(s.app, {QStringLiteral("worktree"), QStringLiteral("lock"), lock});
    writeFile(add(QStringLiteral("elsewhere")) + QStringLiteral("/.git"),
              "gitdir: " + QFile::encodeName(record(QStringLiteral("lock"))) + "\n");
    add(QStringLiteral("head"));
    writeFile(record(QStringLiteral("head")) + QStringLiteral("/HEAD"), "garbage\n");
    // A repository of its own inside, committed as a submodule and merged.
    const QString submodule = add(QStringLiteral("submodule"));
    makeRepository(submodule + QStringLiteral("/inner"));
    git(submodule, {QStringLiteral("add"), QStringLiteral("inner")});
    git(submodule, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("Inner")});
    git(s.app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                QStringLiteral("-m"), QStringLiteral("Merge inner"), QStringLiteral("refused-submodule")});
    // A copy of its record names the folder too.
    const QString two = add(QStringLiteral("two"));
    const QString copy = record(QStringLiteral("two")) + QStringLiteral("-again");
    EXPECT_TRUE(QDir().mkpath(copy));
    for (const char* file : {"/HEAD", "/gitdir", "/commondir"})
        EXPECT_TRUE(QFile::copy(record(QStringLiteral("two")) + QString::fromLatin1(file),
                                copy + QString::fromLatin1(file)));
    return folders;
}

// A Rescan cut short while git is at one step or another of it (main having moved since the
// last scan, or not): no row changes its lane or its card's texts, neither in what the pass
// published before the cut nor in what it leaves, as each row's check was cut short; nor in
// what a relinking of the running processes shows meanwhile. Among the rows, worktrees the last
// scan refused for every kind of reason keep their refusal.
TEST_F(BranchesScannerCutShortTest, ARescanCutShortChangesNoRow) {
    struct Case {
        const char* name;
        QString pattern; // the git run the cut comes in
        bool mainMoved;
        bool force;
    };
    const QList<Case> cases = {
        {"reading the worktrees", HangingGit::worktreeList, true, false},
        {"reading the branches", QStringLiteral("*' for-each-ref '*"), true, false},
        {"adding main's new commits to the index", QStringLiteral("*' log '*..*"), true, false},
        {"walking the tips", QStringLiteral("*' rev-list --parents --stdin'"), true, false},
        {"counting the commits at risk", QStringLiteral("*' rev-list --parents --stdin --not '*"), false,
         false},
        {"reading a worktree's changes",
         QStringLiteral("*' status --porcelain=v1 -z --untracked-files=normal --ignore-submodules=none'"),
         false, false},
        {"reading a worktree's changes, main moved",
         QStringLiteral("*' status --porcelain=v1 -z --untracked-files=normal --ignore-submodules=none'"),
         true, false},
        {"reading a worktree's ignored files", QStringLiteral("*' --ignored '*"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScannerScene s;
        s.makeClone();
        const auto worktree = [&](const QString& branch) {
            const QString folder = s.root + QStringLiteral("/wt-") + branch;
            git(s.app,
                {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), folder, branch});
            return folder;
        };
        const auto merge = [&](const QString& branch, const QStringList& how) {
            git(s.app,
                QStringList{QStringLiteral("merge"), QStringLiteral("-q")} + how + QStringList{branch});
        };
        // Safe to clear: a worktree merged with a merge commit, a branch squashed into main.
        s.checkout(QStringLiteral("merged"), true);
        commit(s.app, {{QStringLiteral("m.txt"), "m\n"}}, QStringLiteral("Merged work"));
        s.checkout(QStringLiteral("main"));
        merge(QStringLiteral("merged"),
              {QStringLiteral("--no-ff"), QStringLiteral("-m"), QStringLiteral("Merge")});
        s.checkout(QStringLiteral("squashed"), true);
        commit(s.app, {{QStringLiteral("s.txt"), "s\n"}}, QStringLiteral("Squashed work"));
        s.checkout(QStringLiteral("main"));
        merge(QStringLiteral("squashed"), {QStringLiteral("--squash")});
        git(s.app, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                    QStringLiteral("Squash (#4)")});
        // Needs a look: work only here, pushed work not on main, a worktree with a change.
        for (const QString& branch : {QStringLiteral("local"), QStringLiteral("pushed")}) {
            s.checkout(branch, true);
            commit(s.app, {{branch + QStringLiteral(".txt"), "work\n"}}, branch + QStringLiteral(" work"));
            s.checkout(QStringLiteral("main"));
        }
        s.push(QStringLiteral("pushed"));
        git(s.app, {QStringLiteral("branch"), QStringLiteral("dirty")});
        const QMap<QString, QString> refused = refusedWorktrees(s, QStringLiteral("merged"));
        s.push(QStringLiteral("main"));
        const QStringList folders = {s.app, worktree(QStringLiteral("merged")),
                                     worktree(QStringLiteral("dirty"))};
        writeFile(folders.last() + QStringLiteral("/changed.txt"), "changed\n");

        // Armed once the first scan has read everything.
        HangingGit hanging(s.root, s.repository, c.pattern, folders, false);
        BranchesScanner::Environment environment = s.environment();
        environment.git = hanging.client;
        BranchesScanner scanner(environment);
        s.scan(scanner);
        const QDateTime now = s.clock->now();
        const QMap<QString, QString> before = cardsOf(scanner.currentSnapshot(), now);
        // Two safe to clear, three that need a look, the main folder hidden.
        const auto lane = [&](const QString& id) { return before.value(id).section(u' ', 0, 0); };
        // Git sees no branch checked out where HEAD is unreadable: that branch is a row too.
        EXPECT_EQ(before.size(), 7 + refused.size());
        for (const auto& [id, expected] :
             {std::pair{item(s.repository, "worktree", folders[1]), "2"},
              std::pair{item(s.repository, "branch", QStringLiteral("squashed")), "2"},
              std::pair{item(s.repository, "branch", QStringLiteral("local")), "1"},
              std::pair{item(s.repository, "branch", QStringLiteral("pushed")), "1"},
              std::pair{item(s.repository, "worktree", folders[2]), "1"},
              std::pair{item(s.repository, "worktree", folders[0]), "hidden"}})
            EXPECT_EQ(lane(id), QString::fromLatin1(expected)) << before.value(id).toStdString();
        // Each refused one needs a look.
        for (const QString& folder : refused)
            EXPECT_EQ(lane(item(s.repository, "worktree", folder)), QStringLiteral("1"))
                << before.value(item(s.repository, "worktree", folder)).toStdString();
        if (c.mainMoved) {
            commit(s.app, {{QStringLiteral("later.txt"), "later\n"}}, QStringLiteral("Later on main"));
            s.push(QStringLiteral("main"));
        }
        hanging.arm();
        s.published.clear();
        const CancelToken token;
        const SharedTask<void> scan(scanner.scan(c.force, s.collect(), token));
        ASSERT_TRUE(spinUntil([&] { return scan.isFinished() || hanging.arrived() > 0; }));
        ASSERT_FALSE(scan.isFinished()) << "the scan never came to that step";
        // The store's relinking while the pass waits shows the rows as they were too.
        EXPECT_EQ(cardsOf(await(scanner.refreshRunningProcesses()), now), before);
        token.cancel();
        await(scan.result());
        for (const BranchesSnapshot& published : std::as_const(s.published))
            EXPECT_EQ(cardsOf(published, now), before) << "published as " << int(published.activity.kind());
        EXPECT_EQ(cardsOf(scanner.currentSnapshot(), now), before);
        EXPECT_TRUE(hanging.release());

        // The next scan checks them all again, and finds them as they were; but the main folder,
        // which main's new commit changed, is measured again.
        s.scan(scanner, c.force);
        QMap<QString, QString> after = cardsOf(scanner.currentSnapshot(), now);
        QMap<QString, QString> expected = before;
        if (c.mainMoved) {
            const QString main = item(s.repository, "worktree", folders[0]);
            EXPECT_EQ(after.take(main).section(QStringLiteral(" · "), 0, 0),
                      expected.take(main).section(QStringLiteral(" · "), 0, 0));
        }
        EXPECT_EQ(after, expected);
    }
}

TEST_F(BranchesScannerTest, ACancelDuringTheCheckKeepsWhatWasFound) {
    scene.makeClone();
    scene.checkout(QStringLiteral("topic"), true);
    commit(scene.app, {{QStringLiteral("t.txt"), "t\n"}}, QStringLiteral("Topic"));
    scene.checkout(QStringLiteral("main"));
    BranchesScanner scanner(scene.environment());
    CancelToken token;
    const BranchesScanner::Publish publish = [&](BranchesSnapshot snapshot) -> QCoro::Task<void> {
        scene.published.append(snapshot);
        if (snapshot.activity.kind() == BranchesActivity::Kind::checking)
            token.cancel();
        co_return;
    };
    await(scanner.scan(false, publish, token));
    EXPECT_EQ(scanner.activity(), BranchesActivity::checking(0, 2));
    EXPECT_EQ(scanner.currentSnapshot().items.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(scene.cacheFile));
}

TEST_F(BranchesScannerTest, AScannerDestroyedMidScanPublishesNothingMore) {
    scene.makeClone();
    auto scanner = std::make_unique<BranchesScanner>(scene.environment());
    int publishes = 0;
    const BranchesScanner::Publish publish = [&](BranchesSnapshot) -> QCoro::Task<void> {
        ++publishes;
        scanner.reset();
        co_return;
    };
    QCoro::Task<void> task = scanner->scan(false, publish);
    ASSERT_TRUE(spinUntil([&] { return task.isReady(); }));
    EXPECT_EQ(publishes, 1);
}

TEST_F(BranchesScannerTest, RowsAndRepositoriesAreOrdered) {
    EXPECT_TRUE(
        BranchesScanner::itemOrder(QStringLiteral("/r|branch|zeta"), QStringLiteral("/r|worktree|/a")));
    EXPECT_TRUE(BranchesScanner::itemOrder(QStringLiteral("a|B"), QStringLiteral("a|a")));
    EXPECT_FALSE(BranchesScanner::itemOrder(QStringLiteral("x"), QStringLiteral("x")));
    // Composed and decomposed forms are the same text.
    const QString composed = QStringLiteral("r|branch|caf\u00e9");
    const QString decomposed = QStringLiteral("r|branch|cafe\u0301");
    EXPECT_FALSE(BranchesScanner::itemOrder(composed, decomposed));
    EXPECT_FALSE(BranchesScanner::itemOrder(decomposed, composed));
    // Code points, not UTF-16 units: U+1F600 comes after U+FF21.
    EXPECT_TRUE(BranchesScanner::itemOrder(QStringLiteral("r|\uFF21"), QStringLiteral("r|\U0001F600")));

    for (const QString& name : {QStringLiteral("beta"), QStringLiteral("alpha2"), QStringLiteral("Alpha")}) {
        const QString folder = scene.root + u'/' + name;
        makeRepository(folder);
        scene.added.append(folder);
    }
    scene.added.removeOne(scene.app);
    BranchesScanner scanner(scene.environment());
    scene.scan(scanner);
    QStringList names;
    for (const RepositoryInfo& info : scanner.currentSnapshot().repositories)
        names.append(info.name);
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha2"), QStringLiteral("beta")}));
}

} // namespace
} // namespace tallix
