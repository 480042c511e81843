// Branch rows cleared together: one read of the repository for the batch, one ref transaction
// naming each branch's reviewed tip. What changes between the read and the transaction costs the
// row it touches alone, and a kill at any point leaves each row deleted with its record, or
// untouched.
#include "clearing/ClearingScene.h"
#include "support/HangGuard.h"

#include "core/branches/BranchesScanner.h"
#include "core/branches/DeletionLog.h"
#include "core/git/ChangeSinceReview.h"
#include "core/git/clearing/GitStepLocks.h"
#include "support/FileWrites.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ostream>
#include <string>

#include <sys/stat.h>

namespace tallix {
namespace {

using namespace test;

// Three merged branches: b0 by a merge commit, b1 squashed, b2 rebased onto main.
struct BatchScene : ClearingScene {
    QStringList ids;

    BatchScene() {
        makeClone();
        mergedBranch(QStringLiteral("b0"));
        checkout(QStringLiteral("b1"), true);
        commit(app, {{QStringLiteral("b1.txt"), "one\n"}}, QStringLiteral("b1 one"));
        commit(app, {{QStringLiteral("b1.txt"), "two\n"}}, QStringLiteral("b1 two"));
        checkout(QStringLiteral("main"));
        git(app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--squash"),
                  QStringLiteral("b1")});
        git(app, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("Squashed b1")});
        checkout(QStringLiteral("b2"), true);
        commit(app, {{QStringLiteral("b2.txt"), "work\n"}}, QStringLiteral("b2 work"));
        checkout(QStringLiteral("main"));
        commit(app, {{QStringLiteral("main.txt"), "later\n"}}, QStringLiteral("Later on main"));
        git(app, {QStringLiteral("cherry-pick"), QStringLiteral("b2")});
        push(QStringLiteral("main"));
        for (const char* branch : {"b0", "b1", "b2"})
            ids.append(item(repository, "branch", QString::fromLatin1(branch)));
    }

    QString armed = root + QStringLiteral("/armed");

    // The three rows cleared; their records by name.
    QList<DeletionRecord> clearAll(BranchesScanner& scanner) {
        EXPECT_EQ(clear(scanner, review(scanner, ids)).outcomes.size(), 3);
        QList<DeletionRecord> records = scanner.currentSnapshot().deletions;
        std::sort(records.begin(), records.end(), [](const DeletionRecord& a, const DeletionRecord& b) {
            return a.displayName < b.displayName;
        });
        return records;
    }

    // A git that does `action` (a shell line, in the repository) once, the first time it is asked
    // to run a command matching `when` (a shell case pattern) after `armed` is made, before that run.
    QString gitDoingOnce(const QString& when, const QString& action) {
        return gitDoing({{when, armed, QStringLiteral("(cd '%1' && %2)").arg(app, action)}});
    }

    QStringList loggedNames() const {
        QStringList names;
        for (const DeletionRecord& record : logOnDisk().value_or(QList<DeletionRecord>())) {
            EXPECT_FALSE(record.underWay) << record.displayName.toStdString();
            names.append(record.displayName);
        }
        names.sort();
        return names;
    }
};

TEST(BatchClearingTest, MergeSquashAndRebaseMatchesGoInOneTransactionWithTheirRecords) {
    BatchScene scene;
    BranchesScanner scanner(scene.clearingEnvironment(true));
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, scene.ids);
    for (const WorkItem& row : reviewed)
        ASSERT_EQ(row.status(), WorkStatus::merged) << row.id.toStdString();
    scene.counting.reset();

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 3);
    for (const DeletionOutcome& outcome : clearing.outcomes)
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    EXPECT_EQ(scene.loggedNames(), (QStringList{"b0", "b1", "b2"}));
    for (const char* branch : {"b0", "b1", "b2"})
        EXPECT_FALSE(scene.hasBranch(QString::fromLatin1(branch)));
    EXPECT_EQ(scene.runsOf(QStringLiteral("for-each-ref refs/heads")), 1);
    EXPECT_EQ(scene.runsOf(QStringLiteral("update-ref --stdin")), 1);
    // Content matches are found for the batch, not by one patch per row.
    EXPECT_EQ(scene.runsOf(QStringLiteral("merge-base")), 0);
    EXPECT_EQ(scene.runsOf(QStringLiteral("branch -D")), 0);
    // One publication for the batch, then the end.
    EXPECT_EQ(scene.activities(),
              (QList<BranchesActivity>{BranchesActivity::clearing(0, 3), BranchesActivity::idle()}));
}

// Worktree rows of a batch take git's list of the worktrees from the batch's read: one run of
// it for the batch, not one more per row; every record ends finished.
TEST(BatchClearingTest, WorktreeRowsTakeTheBatchsListOfWorktrees) {
    ClearingScene scene;
    scene.makeClone();
    const QStringList ids = scene.mergedWorktrees({"w0", "w1", "w2"});
    scene.push(QStringLiteral("main"));
    BranchesScanner scanner(scene.clearingEnvironment(true));
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, ids);
    scene.counting.reset();

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 3);
    for (const DeletionOutcome& outcome : clearing.outcomes)
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    await(scanner.removalsDone());
    EXPECT_EQ(scene.runsOf(QStringLiteral("worktree list")), 1);
    EXPECT_EQ(scene.runsOf(QStringLiteral("worktree remove")), 3);
    QStringList logged;
    for (const DeletionRecord& record : scene.logOnDisk().value_or(QList<DeletionRecord>())) {
        EXPECT_FALSE(record.underWay);
        logged.append(record.displayName);
    }
    logged.sort();
    EXPECT_EQ(logged, (QStringList{"w0", "w1", "w2"}));
    for (const char* name : {"w0", "w1", "w2"})
        EXPECT_FALSE(QFileInfo::exists(scene.root + u'/' + QString::fromLatin1(name)));
}

// What changes after the batch's read: the row it touches is refused alone, said on the row, and
// keeps no record; the rest are cleared.
struct Meanwhile {
    const char* name;
    const char* when;   // the git run it happens before
    const char* action; // in the repository
    const char* reason; // b1's
    bool stays;         // b1 is still there (not gone by the action itself)
};

void PrintTo(const Meanwhile& meanwhile, std::ostream* out) {
    *out << meanwhile.name;
}

class BatchMeanwhileTest : public ::testing::TestWithParam<Meanwhile> {};

TEST_P(BatchMeanwhileTest, TheRowItTouchesAloneStays) {
    const Meanwhile meanwhile = GetParam();
    BatchScene scene;
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    QString action = QString::fromLatin1(meanwhile.action);
    action.replace(QStringLiteral("$ROOT"), scene.root);
    environment.git = GitClient(scene.gitDoingOnce(QString::fromLatin1(meanwhile.when), action));
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, scene.ids);
    writeFile(scene.armed, "");

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 3);
    EXPECT_FALSE(QFileInfo::exists(scene.armed));
    EXPECT_EQ(clearing.outcomes[0].kind(), DeletionOutcome::Kind::deleted);
    EXPECT_EQ(clearing.outcomes[1].kind(), DeletionOutcome::Kind::failed);
    EXPECT_TRUE(clearing.outcomes[1].reason().startsWith(QString::fromLatin1(meanwhile.reason)))
        << clearing.outcomes[1].reason().toStdString();
    EXPECT_EQ(clearing.outcomes[2].kind(), DeletionOutcome::Kind::deleted);
    EXPECT_EQ(scene.hasBranch(QStringLiteral("b1")), meanwhile.stays);
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("b0")));
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("b2")));
    EXPECT_EQ(scene.loggedNames(), (QStringList{"b0", "b2"}));
    EXPECT_EQ(scanner.currentSnapshot().deletions.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, BatchMeanwhileTest,
    ::testing::Values(
        Meanwhile{"ATipMoves", "*' update-ref --stdin '*", "/usr/bin/git update-ref refs/heads/b1 main",
                  "The branch changed, so it was left alone.", true},
        Meanwhile{"ABranchGoes", "*' update-ref --stdin '*", "/usr/bin/git update-ref -d refs/heads/b1",
                  "The branch changed, so it was left alone.", false},
        Meanwhile{"ARefLockIsTaken", "*' update-ref --stdin '*", ": > .git/refs/heads/b1.lock",
                  "Git couldn't delete the branch: fatal: cannot lock ref 'refs/heads/b1'", true},
        Meanwhile{"AWorktreeChecksItOut", "*' rev-list --parents --stdin --not '*",
                  "/usr/bin/git worktree add -q $ROOT/other b1",
                  "It's checked out in a worktree now. Check it again.", true}),
    [](const ::testing::TestParamInfo<Meanwhile>& info) { return std::string(info.param.name); });

// The clearing's process killed at the transaction: before git ran it (the records on disk, under
// way) or right after. The next start settles each record from what git shows.
struct BatchKill {
    const char* name;
    bool afterGit;
};

void PrintTo(const BatchKill& kill, std::ostream* out) {
    *out << kill.name;
}

class BatchKilledTest : public ::testing::TestWithParam<BatchKill> {};

TEST_P(BatchKilledTest, EachRowIsDeletedWithItsRecordOrUntouched) {
    const BatchKill kill = GetParam();
    BatchScene scene;
    const QString refsBefore = scene.refs();
    const QString end = QStringLiteral("kill -KILL \"$PPID\"; exit 1");
    const QString script = scene.root + QStringLiteral("/bin/git");
    writeFile(script, QStringLiteral("#!/bin/sh\ncase \" $* \" in\n  *' update-ref --stdin '*)\n    %1\n"
                                     "    ;;\nesac\nexec /usr/bin/git \"$@\"\n")
                          .arg(kill.afterGit ? QStringLiteral("/usr/bin/git \"$@\"; ") + end : end)
                          .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    QProcess child;
    child.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                {scene.app, scene.home, scene.cacheFile, scene.logFile,
                 scene.support + QStringLiteral("/pending-removals.json"), script,
                 QStringLiteral("clear-branches")});
    ASSERT_TRUE(child.waitForFinished(test::hangGuardMs)) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    const std::optional<QList<DeletionRecord>> left = scene.logOnDisk();
    ASSERT_TRUE(left && left->size() == 3);
    for (const DeletionRecord& record : *left)
        EXPECT_TRUE(record.underWay);

    // The next start.
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    EXPECT_EQ(scene.logOnDisk(), offered);
    if (!kill.afterGit) {
        EXPECT_TRUE(offered.isEmpty());
        EXPECT_EQ(scene.refs(), refsBefore);
        return;
    }
    EXPECT_EQ(scene.loggedNames(), (QStringList{"b0", "b1", "b2"}));
    for (const DeletionRecord& record : offered) {
        EXPECT_FALSE(scene.hasBranch(*record.branch));
        EXPECT_TRUE(record.branchWasDeleted);
        EXPECT_EQ(await(scanner.undo(record)), RestoreOutcome::restored());
    }
    EXPECT_EQ(scene.refs(), refsBefore);
}

INSTANTIATE_TEST_SUITE_P(Batches, BatchKilledTest,
                         ::testing::Values(BatchKill{"BeforeTheTransaction", false},
                                           BatchKill{"AfterTheTransaction", true}),
                         [](const ::testing::TestParamInfo<BatchKill>& info) {
                             return std::string(info.param.name);
                         });

// Two merged branches alone (b0, b1) and two merged branches each in a worktree of its own (w0,
// w1), taken in that order: one batch.
struct MixedScene : ClearingScene {
    QStringList ids;
    QString armed = root + QStringLiteral("/armed");

    MixedScene() {
        makeClone();
        for (const char* name : {"b0", "b1", "w0", "w1"}) {
            const QString branch = QString::fromLatin1(name);
            mergedBranch(branch);
            if (branch.startsWith(u'w')) {
                addWorktree(root + u'/' + branch, branch);
                ids.append(item(repository, "worktree", root + u'/' + branch));
            } else {
                ids.append(item(repository, "branch", branch));
            }
        }
        push(QStringLiteral("main"));
    }

    bool folderThere(const char* name) const {
        return QFileInfo::exists(root + u'/' + QString::fromLatin1(name));
    }
};

// Stop pressed while a git of the clearing runs, which waits for the press: the rows checked
// before it are cleared (the branch rows in the batch's transaction), the row whose checks it
// cut short and every row after it are left untouched and unsaid.
struct MidBatchStop {
    const char* name;
    const char* when; // the git run the press lands during (a shell case pattern)
    int nth;          // its how many-th run
    QStringList cleared;
};

void PrintTo(const MidBatchStop& stop, std::ostream* out) {
    *out << stop.name;
}

class MidBatchStopTest : public ::testing::TestWithParam<MidBatchStop> {};

TEST_P(MidBatchStopTest, TheRowsCheckedBeforeGoAndNoneAfter) {
    const MidBatchStop press = GetParam();
    MixedScene scene;
    const QString fifo = scene.root + QStringLiteral("/release");
    const QString blocked = scene.root + QStringLiteral("/blocked");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString script = scene.root + QStringLiteral("/bin/git");
    // Once armed, the nth run matching `when` says it waits, and waits for the press's release.
    writeFile(script,
              QStringLiteral("#!/bin/sh\ncase \" $* \" in\n  %1)\n    if [ -e '%2' ]; then\n"
                             "      n=$(($(cat '%2') + 1)); echo $n > '%2'\n"
                             "      if [ $n -eq %3 ]; then rm '%2'; : > '%4'; cat '%5' > /dev/null; fi\n"
                             "    fi;;\nesac\nexec /usr/bin/git \"$@\"\n")
                  .arg(QString::fromLatin1(press.when), scene.armed)
                  .arg(press.nth)
                  .arg(blocked, fifo)
                  .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git = GitClient(script);
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, scene.ids);
    writeFile(scene.armed, "0");

    // The press, once the git waits (held open until then, so the wait can't end before it).
    const CancelToken stop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (!QFileInfo::exists(blocked))
            return;
        watch.stop();
        QFile release(fifo);
        release.open(QIODevice::WriteOnly);
        stop.cancel();
    });
    watch.start(5);
    const BranchesScanner::Clearing clearing = await(scanner.deleteItems(reviewed, {}, stop));
    EXPECT_FALSE(watch.isActive()) << "the git never waited";

    QStringList outcomes;
    for (const DeletionOutcome& outcome : clearing.outcomes) {
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
        outcomes.append(outcome.name());
    }
    EXPECT_EQ(outcomes, press.cleared);
    await(scanner.removalsDone());
    for (const char* name : {"b0", "b1", "w0", "w1"}) {
        const bool cleared = press.cleared.contains(QString::fromLatin1(name));
        EXPECT_EQ(scene.hasBranch(QString::fromLatin1(name)), !cleared) << name;
        if (name[0] == 'w')
            EXPECT_EQ(scene.folderThere(name), !cleared) << name;
    }
    QStringList logged;
    for (const DeletionRecord& record : scene.logOnDisk().value_or(QList<DeletionRecord>())) {
        EXPECT_FALSE(record.underWay) << record.displayName.toStdString();
        logged.append(record.displayName);
    }
    logged.sort();
    EXPECT_EQ(logged, press.cleared);
    EXPECT_TRUE(
        PendingRemovals(scene.support + QStringLiteral("/pending-removals.json")).entries().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Batches, MidBatchStopTest,
    ::testing::Values(
        MidBatchStop{"DuringTheBatchsRead", "*' for-each-ref refs/heads'*", 1, {}},
        MidBatchStop{"DuringAWorktreesBranchReadAtItsTurn",
                     "*' for-each-ref '*' refs/heads/w1 '*",
                     1,
                     {"b0", "b1", "w0"}},
        MidBatchStop{"DuringAWorktreesCheckBeforeItsMove", "*'/w1 '*' status '*", 1, {"b0", "b1", "w0"}},
        // Moved aside, the row is finished.
        MidBatchStop{"DuringAWorktreesCheckOnceMoved", "*' status '*", 4, {"b0", "b1", "w0", "w1"}}),
    [](const ::testing::TestParamInfo<MidBatchStop>& info) { return std::string(info.param.name); });

// Every record a clearing run writes names that run, across its batches, its worktree rows and its
// branch rows alike; the next run names another: Recently Deleted lists each run apart.
TEST(BatchClearingTest, EveryRecordOfARunNamesTheRun) {
    ClearingScene scene;
    scene.makeClone();
    QStringList firstRun;
    QString secondRun;
    for (const char* name : {"w0", "w1", "b0", "b1", "b2", "b3"}) {
        const QString branch = QString::fromLatin1(name);
        scene.mergedBranch(branch);
        QString id = item(scene.repository, "branch", branch);
        if (branch.startsWith(u'w')) {
            scene.addWorktree(scene.root + u'/' + branch, branch);
            id = item(scene.repository, "worktree", scene.root + u'/' + branch);
        }
        if (branch == u"w1")
            secondRun = id;
        else
            firstRun.append(id);
    }
    scene.push(QStringLiteral("main"));
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    // Five rows: more than a run's first batch holds.
    const BranchesScanner::Clearing first = scene.clear(scanner, scene.review(scanner, firstRun));
    ASSERT_EQ(first.outcomes.size(), 5);
    const BranchesScanner::Clearing second = scene.clear(scanner, scene.review(scanner, {secondRun}));
    ASSERT_EQ(second.outcomes.size(), 1);
    for (const DeletionOutcome& outcome : first.outcomes + second.outcomes)
        ASSERT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    await(scanner.removalsDone());

    QMap<QString, std::optional<QUuid>> runs;
    for (const DeletionRecord& record : scene.logOnDisk().value_or(QList<DeletionRecord>()))
        runs.insert(record.displayName, record.clearing);
    ASSERT_EQ(runs.keys(), (QStringList{"b0", "b1", "b2", "b3", "w0", "w1"}));
    ASSERT_TRUE(runs.value(QStringLiteral("w0")).has_value());
    for (const char* name : {"b0", "b1", "b2", "b3"})
        EXPECT_EQ(runs.value(QString::fromLatin1(name)), runs.value(QStringLiteral("w0"))) << name;
    ASSERT_TRUE(runs.value(QStringLiteral("w1")).has_value());
    EXPECT_NE(runs.value(QStringLiteral("w1")), runs.value(QStringLiteral("w0")));
}

// A commit made in a worktree after the batch's read and before its row's turn keeps the row
// whole, its folder and its branch, though its files are clean: its branch is read again at its
// turn. The row before it goes.
TEST(BatchClearingTest, AWorktreesBranchThatMovedSinceTheBatchsReadStays) {
    MixedScene scene;
    const QString w1 = scene.root + QStringLiteral("/w1");
    const QString script = scene.root + QStringLiteral("/bin/git");
    // At the status of w0's folder moved aside: w1's turn waits for that folder's last check.
    writeFile(script, QStringLiteral("#!/bin/sh\ncase \" $* \" in\n  *' --work-tree=%3/.tallix-removing-'*' "
                                     "status '*)\n"
                                     "    if [ -e '%1' ]; then rm '%1'; /usr/bin/git -C '%2' commit -q "
                                     "--allow-empty -m more; fi;;\nesac\nexec /usr/bin/git \"$@\"\n")
                          .arg(scene.armed, w1, scene.root)
                          .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git = GitClient(script);
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, scene.ids.mid(2));
    writeFile(scene.armed, "");

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(scene.armed));
    EXPECT_EQ(clearing.outcomes[0].kind(), DeletionOutcome::Kind::deleted);
    EXPECT_EQ(clearing.outcomes[1].kind(), DeletionOutcome::Kind::refused);
    EXPECT_EQ(clearing.outcomes[1].reason(),
              (ChangeSinceReview{ChangeSinceReview::Kind::newCommits, w1}.message()));
    EXPECT_FALSE(clearing.outcomes[1].record());
    EXPECT_TRUE(scene.folderThere("w1"));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("w1")));
    EXPECT_FALSE(scene.folderThere("w0"));
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("w0")));
}

// A change that lands in a worktree while the row before it goes, after that row's re-check may
// have been made (the next row of the batch; the next batch's first row, whose read is made then
// too): a commit keeps the row whole, as its branch is read at its turn; a new file keeps its folder
// and its branch. Every other row goes. It lands at the status of the row before's folder moved
// aside, which the next row's turn waits for.
TEST(BatchClearingTest, AChangeWhileTheRowBeforeGoesKeepsTheRow) {
    struct Case {
        const char* name;
        int before; // the row during whose removal the change lands
        bool commit;
    };
    const QList<Case> cases = {
        {"a commit, the next row of the batch", 0, true},
        {"a commit, the next batch's first row", 3, true},
        {"a new file, the next row of the batch", 0, false},
        {"a new file, the next batch's first row", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearingScene scene;
        scene.makeClone();
        const auto folder = [&scene](int k) { return scene.root + QStringLiteral("/w%1").arg(k); };
        QStringList ids;
        for (int k = 0; k < 6; ++k) {
            const QString branch = QStringLiteral("w%1").arg(k);
            scene.mergedBranch(branch);
            scene.addWorktree(folder(k), branch);
            ids.append(item(scene.repository, "worktree", folder(k)));
        }
        scene.push(QStringLiteral("main"));
        const int target = c.before + 1;
        const QString armed = scene.root + QStringLiteral("/armed");
        const QString change =
            c.commit
                ? QStringLiteral("/usr/bin/git -C '%1' commit -q --allow-empty -m more").arg(folder(target))
                : QStringLiteral("printf 'mine\\n' > '%1/notes.txt'").arg(folder(target));
        BranchesScanner::Environment environment = scene.clearingEnvironment();
        const QString moved = armed + QStringLiteral("-moved");
        environment.git = GitClient(scene.gitDoing(
            {{QStringLiteral("*' --work-tree=%1 status '*").arg(folder(c.before)), armed,
              QStringLiteral(": > '%1'").arg(moved)},
             {QStringLiteral("*' --work-tree=%1/.tallix-removing-'*' status '*").arg(scene.root), moved,
              change}}));
        BranchesScanner scanner(environment);
        scene.scan(scanner);
        const QList<WorkItem> reviewed = scene.review(scanner, ids);
        ASSERT_EQ(reviewed.size(), 6);
        writeFile(armed, "");

        const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
        await(scanner.removalsDone());
        ASSERT_EQ(clearing.outcomes.size(), 6);
        EXPECT_FALSE(QFileInfo::exists(armed));
        EXPECT_FALSE(QFileInfo::exists(moved));
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            const DeletionOutcome& outcome = clearing.outcomes[k];
            const QString branch = QStringLiteral("w%1").arg(k);
            if (k != target) {
                EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
                EXPECT_FALSE(QFileInfo::exists(folder(k)));
                EXPECT_FALSE(scene.hasBranch(branch));
                continue;
            }
            EXPECT_NE(outcome.kind(), DeletionOutcome::Kind::deleted);
            EXPECT_FALSE(outcome.record());
            EXPECT_TRUE(scene.hasBranch(branch));
            EXPECT_TRUE(QFileInfo::exists(folder(k) + QStringLiteral("/.git")));
            if (c.commit) {
                EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::refused);
                EXPECT_EQ(outcome.reason(),
                          (ChangeSinceReview{ChangeSinceReview::Kind::newCommits, folder(k)}.message()));
            } else {
                EXPECT_TRUE(QFileInfo::exists(folder(k) + QStringLiteral("/notes.txt")));
            }
        }
    }
}

// A batch of worktree and branch rows reads the repository once, asking git only what the
// clearing's checks need: the branches' names and tips (no upstream, ahead and behind counts or
// dates), the merge evidence the scan found taken as it is, and each worktree's files in two
// statuses, right before its move and once moved, each with its ignored entries.
TEST(BatchClearingTest, ABatchReadsOnlyWhatItsChecksNeedOnce) {
    MixedScene scene;
    for (const char* name : {"b0", "b1", "w0", "w1"})
        scene.pushWithUpstream(QString::fromLatin1(name));
    BranchesScanner scanner(scene.clearingEnvironment(true));
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, scene.ids);
    scene.counting.reset();

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 4);
    for (const DeletionOutcome& outcome : clearing.outcomes)
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    EXPECT_EQ(scene.runsOf(QStringLiteral("for-each-ref refs/heads")), 1);
    EXPECT_EQ(scene.runsOf(QStringLiteral("worktree list")), 1);
    for (const QString& command : scene.counting.commands())
        EXPECT_FALSE(command.contains(QStringLiteral("upstream")) ||
                     command.contains(QStringLiteral("committerdate")))
            << command.toStdString();
    EXPECT_EQ(scene.runsOf(QStringLiteral("rev-list --first-parent")), 0);
    EXPECT_EQ(scene.runsOf(QStringLiteral("patch-id")), 0);
    EXPECT_EQ(scene.runsOf(QStringLiteral("status")), 4);
    EXPECT_EQ(scene.runsOf(QStringLiteral("status --porcelain=v1 -z --ignored")), 4);
}

// Restores of one run: each but the last leaves its end to the next one's claim. Should Tallix
// end between two, the next start finds the record it claimed brought back and drops it.
TEST(BatchClearingTest, ARestoreRunWritesEachEndWithTheNextClaim) {
    BatchScene scene;
    const QString refsBefore = scene.refs();
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<DeletionRecord> records = scene.clearAll(scanner);
    ASSERT_EQ(records.size(), 3);

    EXPECT_EQ(await(scanner.undo(records[0], true)), RestoreOutcome::restored());
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
    EXPECT_EQ(scanner.currentSnapshot().deletions.size(), 2);
    const std::optional<QList<DeletionRecord>> between = scene.logOnDisk();
    ASSERT_TRUE(between && between->size() == 3);
    EXPECT_TRUE(std::any_of(between->cbegin(), between->cend(), [&](const DeletionRecord& record) {
        return record.id == records[0].id && record.restoring;
    }));
    {
        // A start meanwhile.
        BranchesScanner next(scene.clearingEnvironment());
        scene.scan(next);
        EXPECT_EQ(next.currentSnapshot().deletions.size(), 2);
        EXPECT_EQ(scene.logOnDisk()->size(), 2);
    }

    EXPECT_EQ(await(scanner.undo(records[1], true)), RestoreOutcome::restored());
    EXPECT_EQ(await(scanner.undo(records[2])), RestoreOutcome::restored());
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    EXPECT_EQ(scene.refs(), refsBefore);
}

// What waits for the next write (here a Restore's end, for the next one's claim) is written by
// saveAndStop, and at a quit at once, and from then on each as it is made.
TEST(BatchClearingTest, AQuitWritesWhatWaitsForTheNextWrite) {
    BatchScene scene;
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<DeletionRecord> records = scene.clearAll(scanner);
    ASSERT_EQ(records.size(), 3);
    const auto logged = [&scene] {
        QStringList names;
        for (const DeletionRecord& record : scene.logOnDisk().value_or(QList<DeletionRecord>()))
            names.append(record.displayName);
        names.sort();
        return names;
    };

    EXPECT_EQ(await(scanner.undo(records[0], true)), RestoreOutcome::restored());
    EXPECT_EQ(logged(), (QStringList{QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("b2")}));
    await(scanner.saveAndStop());
    EXPECT_EQ(logged(), (QStringList{QStringLiteral("b1"), QStringLiteral("b2")}));

    EXPECT_EQ(await(scanner.undo(records[1], true)), RestoreOutcome::restored());
    await(scanner.writeLogForQuit());
    EXPECT_EQ(logged(), QStringList{QStringLiteral("b2")});
    EXPECT_EQ(await(scanner.undo(records[2], true)), RestoreOutcome::restored());
    EXPECT_TRUE(spinUntil([&logged] { return logged().isEmpty(); }));
}

// A branch's Restore notes the git step that makes it again with its claim, in one write before
// that git runs; then its end is the other write. In a run, each end but the last goes with the
// next claim.
TEST(BatchClearingTest, ARestoreOfABranchNotesItsStepWithItsClaim) {
    BatchScene scene;
    const QString seen = scene.root + QStringLiteral("/seen.json");
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git =
        GitClient(scene.gitDoingOnce(QStringLiteral("*' update-ref --no-deref '*' refs/heads/b0 '*"),
                                     QStringLiteral("cp '%1' '%2'").arg(scene.logFile, seen)));
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<DeletionRecord> records = scene.clearAll(scanner);
    ASSERT_EQ(records.size(), 3);
    writeFile(scene.armed, "");
    FileWrites writes(scene.logFile);

    EXPECT_EQ(await(scanner.undo(records[0])), RestoreOutcome::restored());
    EXPECT_EQ(writes.take(), 2);
    QFile copy(seen);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const std::optional<QList<DeletionRecord>> before = DeletionLog::decoded(copy.readAll());
    ASSERT_TRUE(before);
    const auto claimed = std::find_if(before->cbegin(), before->cend(), [&](const DeletionRecord& record) {
        return record.id == records[0].id;
    });
    ASSERT_NE(claimed, before->cend());
    EXPECT_TRUE(claimed->restoring);
    ASSERT_TRUE(claimed->step);
    EXPECT_EQ(claimed->step->name, QStringLiteral("branch"));
    EXPECT_EQ(claimed->step->locks,
              (QList<StepNote::Lock>{GitStepLocks::branchRef(records[0].repositoryDirectory,
                                                             QStringLiteral("b0"), *records[0].tip)}));

    EXPECT_EQ(await(scanner.undo(records[1], true)), RestoreOutcome::restored());
    EXPECT_EQ(await(scanner.undo(records[2])), RestoreOutcome::restored());
    EXPECT_EQ(writes.take(), 3);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
}

// Rows that free space go first, the largest first; the rest keep the order they were given in.
TEST(ClearingOrderTest, FoldersGoFirstLargestFirst) {
    const auto row = [](const char* name, std::optional<qint64> bytes, bool folder = true) {
        WorkItem item;
        item.id = QString::fromLatin1(name);
        if (bytes || folder) {
            item.worktreePath = QStringLiteral("/w/") + QString::fromLatin1(name);
            item.facts.hasWorktree = true;
            item.facts.folderExists = folder;
        }
        if (bytes) {
            item.size = FolderSize{};
            item.size->totalBytes = *bytes;
        }
        return item;
    };
    const QList<WorkItem> given = {row("branch1", std::nullopt, false),
                                   row("small", 10),
                                   row("gone", 500, false),
                                   row("branch2", std::nullopt, false),
                                   row("large", 1000),
                                   row("unmeasured", std::nullopt),
                                   row("small2", 10)};
    QStringList order;
    for (const WorkItem& item : BranchesScanner::clearingOrder(given))
        order.append(item.id);
    EXPECT_EQ(order, (QStringList{"large", "small", "small2", "unmeasured", "branch1", "gone", "branch2"}));
}

// A batch's size follows its rows' cost beside what it costs whatever its size (its read, its
// records' write): the rows take at least eight times that cost, and at least the bound beside it,
// so a loaded machine, which slows both, keeps the size, and that cost alone passing the bound never
// brings a batch down to a row at a time.
TEST(BatchSizeTest, FollowsTheRowsCostBesideTheRead) {
    using std::chrono::milliseconds;
    ASSERT_EQ(BranchesScanner::batchBound, milliseconds(3000));
    struct Case {
        const char* name;
        qsizetype rows;
        milliseconds took, fixed;
        qsizetype next;
    };
    const QList<Case> cases = {
        {"grows at most fourfold", 4, milliseconds(100), milliseconds(60), 16},
        {"what fits beside the read", 256, milliseconds(3200), milliseconds(200), 238},
        {"slow rows halve it at most", 16, milliseconds(12000), milliseconds(200), 8},
        {"never past the maximum", 1024, milliseconds(600), milliseconds(100),
         BranchesScanner::maximumBatchRows},
        {"a read past the bound gives the rows as long", 256, milliseconds(4256), milliseconds(4000), 1024},
        {"slow rows beside a read past the bound share it", 4, milliseconds(16500), milliseconds(4500), 12},
        {"rows beside a read that serves more", 8, milliseconds(3000), milliseconds(600), 16},
        {"the same three times as slow", 8, milliseconds(9000), milliseconds(1800), 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BranchesScanner::nextBatchRows(c.rows, c.took, c.fixed), c.next) << c.name;

    // A repository whose read alone takes four seconds, each row a millisecond: the batches grow
    // to the maximum, the read shared by ever more rows.
    qsizetype rows = 4;
    QList<qsizetype> sizes;
    for (int batch = 0; batch < 5; ++batch) {
        rows = BranchesScanner::nextBatchRows(rows, milliseconds(4000) + rows * milliseconds(1),
                                              milliseconds(4000));
        sizes.append(rows);
    }
    EXPECT_EQ(sizes, (QList<qsizetype>{16, 64, 256, 1024, 1024}));
}

} // namespace
} // namespace tallix
