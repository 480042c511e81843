// A restore whose process is killed at each of its steps, git itself killed in the middle of
// its add included, then a new start: the user asked for that restore, so the start finishes
// it (the worktree back as it was cleared, unlocked, with no record left) or, where it cannot,
// Recently Deleted says why; a restore under way or unfinished offers nothing of it for
// clearing. Whatever its killed git left (a half-made worktree, a lock anywhere in the
// repository) is finished or taken back, and only that: a lock of the user's own git stays.
// And the records a clearing killed midway leaves when the user makes a branch of the same name
// again. A Restore pressed in a window whose list is out of date brings nothing back, and
// leaves another's unfinished restore as it was.
#include "clearing/RestoreScene.h"
#include "clearing/WorktreeOwnSettings.h"
#include "support/HangGuard.h"

#include "core/branches/BranchesPresentation.h"
#include "core/branches/DeletionLogFile.h"
#include "core/git/clearing/LeftLocks.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/clearing/WorkRestorer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix {
namespace {

using namespace test;

class InterruptedRestoreTest : public RestoreScene, public ::testing::WithParamInterface<RestoreStep> {};

TEST_P(InterruptedRestoreTest, TheNextStartFinishesIt) {
    const RestoreStep step = GetParam();
    const auto [refsBefore, worktreesBefore] = clearedWorktree();
    ASSERT_EQ(scene.logOnDisk()->size(), 1);

    const QString inner = scene.root + QStringLiteral("/inner");
    QDir().mkpath(inner);
    standIn(checkoutKillingGit(), QStringLiteral("inner/git"));
    runChildUntilKilled(standIn(restoreInterruptingGit(step, inner)), QStringLiteral("restore"));
    if (step.inCheckout)
        ASSERT_TRUE(scene.worktrees().contains(lockedByItsRestore()));

    // The next start: a window's scan finishes the restore before it lists anything.
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    expectBackAsBefore(scanner, refsBefore, worktreesBefore);
    EXPECT_TRUE(scanner.currentSnapshot().deletions.isEmpty());
}

using StartRestoreTest = RestoreScene;

// A login start opens no window, so nothing scans: the start's own settling finishes it, and
// leaves the cache as it was.
TEST_F(StartRestoreTest, AStartWithNoWindowFinishesIt) {
    const auto [refsBefore, worktreesBefore] = clearedWorktree();
    const auto cacheBytes = [&] {
        QFile cache(scene.cacheFile);
        return cache.open(QIODevice::ReadOnly) ? cache.readAll() : QByteArray();
    };
    runChildUntilKilled(
        standIn(restoreInterruptingGit({"AfterTheBranchIsBack", "*' update-ref --no-deref '*", true, false},
                                       scene.root)),
        QStringLiteral("restore"));
    ASSERT_TRUE(scene.hasBranch(QStringLiteral("done")));
    const QByteArray cacheBefore = cacheBytes();

    BranchesScanner scanner(scene.clearingEnvironment());
    await(scanner.settleRecords());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/done.txt")));
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    EXPECT_EQ(cacheBytes(), cacheBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InterruptedRestoreTest,
    ::testing::Values(RestoreStep{"BeforeTheBranchIsMadeAgain", "*' update-ref --no-deref '*", false, false},
                      RestoreStep{"AfterTheBranchIsBack", "*' update-ref --no-deref '*", true, false},
                      RestoreStep{"BeforeGitAddsTheWorktree", "*' worktree add '*", false, false},
                      RestoreStep{"WhileGitChecksTheWorktreeOut", "*' worktree add '*", false, true},
                      RestoreStep{"AfterGitAddedTheWorktree", "*' worktree add '*", true, false},
                      RestoreStep{"AfterTheWorktreeIsUnlocked", "*' worktree unlock '*", true, false},
                      RestoreStep{"AfterTheUpstreamIsSet", "*' --set-upstream-to='*", true, false}),
    [](const ::testing::TestParamInfo<RestoreStep>& info) { return std::string(info.param.name); });

class OwnSettingsRestoreTest : public RestoreScene, public ::testing::WithParamInterface<RestoreStep> {};

// The worktree had settings and sparse-checkout patterns of its own: whenever the restore ends,
// the next start brings it back with them, checked out as they say.
TEST_P(OwnSettingsRestoreTest, TheNextStartFinishesItWithThem) {
    OwnSettings settings;
    const auto [refsBefore, worktreesBefore] = clearedWorktree([&] {
        giveOwnSettings(folder);
        settings = ownSettings(folder);
    });
    ASSERT_EQ(settings.files, QStringList{QStringLiteral("done.txt")});
    runChildUntilKilled(standIn(restoreInterruptingGit(GetParam(), scene.root)), QStringLiteral("restore"));

    BranchesScanner scanner(scene.clearingEnvironment());
    await(scanner.settleRecords());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(ownSettings(folder), settings);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, OwnSettingsRestoreTest,
    ::testing::Values(RestoreStep{"AfterGitAddedTheWorktree", "*' worktree add '*", true, false},
                      RestoreStep{"BeforeTheCheckout", "*' reset --hard '*", false, false},
                      RestoreStep{"AfterTheCheckout", "*' reset --hard '*", true, false},
                      RestoreStep{"BeforeTheWorktreeIsUnlocked", "*' worktree unlock '*", false, false}),
    [](const ::testing::TestParamInfo<RestoreStep>& info) { return std::string(info.param.name); });

class CheckoutKilledTest : public RestoreScene, public ::testing::WithParamInterface<bool> {};

// A worktree of many files with settings of its own, its restore killed with the real git that
// checks it out, halfway (that git blocks on reading one file's object, a FIFO meanwhile): the
// next start finishes the restore, the same files back with its settings, unlocked, and the
// index.lock that git left in the worktree's git folder gone. Unless a live program holds that
// lock (the parameter): then it stays, the start says so, and a Restore once the program is
// gone finishes it. A lock in another git folder stays as it is.
TEST_P(CheckoutKilledTest, TheNextStartFinishesItWhateverLockItsGitLeft) {
    constexpr int files = 400;
    const auto name = [](int i) { return QStringLiteral("many/f%1").arg(i, 3, 10, QLatin1Char('0')); };
    OwnSettings settings;
    QString object; // the loose object of the file the checkout stops at
    const auto [refsBefore, worktreesBefore] = clearedWorktree([&] {
        for (int i = 0; i < files; ++i)
            writeFile(folder + u'/' + name(i), "file " + QByteArray::number(i) + '\n');
        git(folder, args({"add", "many"}));
        git(folder, args({"commit", "-qm", "Many files"}));
        git(folder, args({"push", "-q"}));
        // Merged without its files, which the main worktree then never reads.
        git(scene.app, args({"merge", "-q", "--no-ff", "-s", "ours", "-m", "Merge many", "--", "done"}));
        scene.push(QStringLiteral("main"));
        giveOwnSettings(folder);
        git(folder, args({"sparse-checkout", "add", "/many/"}));
        settings = ownSettings(folder);
        const QString blob = QString::fromUtf8(
            git(folder, {QStringLiteral("rev-parse"), QStringLiteral("HEAD:") + name(files / 2)}).trimmed());
        object = scene.repository + QStringLiteral("/objects/") + blob.left(2) + u'/' + blob.mid(2);
    });
    ASSERT_EQ(settings.files.size(), files + 1);
    QFile objectFile(object);
    ASSERT_TRUE(objectFile.open(QIODevice::ReadOnly)) << object.toStdString();
    const QByteArray objectBytes = objectFile.readAll();
    objectFile.close();
    ASSERT_TRUE(QFile::remove(object));
    ASSERT_EQ(::mkfifo(QFile::encodeName(object).constData(), 0600), 0);

    QProcess child;
    child.setChildProcessModifier([] { ::setsid(); });
    child.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                {scene.app, scene.home, scene.cacheFile, scene.logFile, pendingFile,
                 QStringLiteral("/usr/bin/git"), QStringLiteral("restore")});
    const qint64 session = child.processId();
    ASSERT_GT(session, 0);
    const QString lastWritten = folder + u'/' + name(files / 2 - 1);
    ASSERT_TRUE(
        spinUntil([&] { return QFileInfo::exists(lastWritten) || child.state() == QProcess::NotRunning; },
                  test::hangGuardMs));
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(session), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(test::hangGuardMs));
    ASSERT_TRUE(spinUntil([session] { return sessionMembers(session).isEmpty(); }, test::hangGuardMs));
    ASSERT_TRUE(QFile::remove(object));
    writeFile(object, objectBytes);

    const QString gitFolder = scene.repository + QStringLiteral("/worktrees/wt");
    const QString lock = gitFolder + QStringLiteral("/index.lock");
    ASSERT_TRUE(scene.worktrees().contains(lockedByItsRestore()));
    ASSERT_TRUE(QFileInfo::exists(lock));
    ASSERT_FALSE(QFileInfo::exists(folder + u'/' + name(files - 1)));
    const QString otherLock = scene.repository + QStringLiteral("/index.lock");
    writeFile(otherLock, "another git's\n");

    BranchesScanner start(scene.clearingEnvironment());
    if (GetParam()) {
        // A program of another session holds the lock, as a live git would.
        const QString gate = scene.root + QStringLiteral("/gate");
        ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        QProcess holder;
        holder.setChildProcessModifier([] { ::setsid(); });
        holder.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("exec 3>>\"$1\"; read line < \"$2\""),
                      QStringLiteral("sh"), lock, gate});
        ASSERT_TRUE(holder.waitForStarted());
        const QString held = QStringLiteral("/proc/%1/fd/3").arg(holder.processId());
        ASSERT_TRUE(spinUntil([&] { return QFileInfo(held).symLinkTarget() == lock; }));
        await(start.settleRecords());
        const std::optional<QList<DeletionRecord>> unfinished = scene.logOnDisk();
        ASSERT_TRUE(unfinished && unfinished->size() == 1);
        EXPECT_TRUE(unfinished->first().restoring);
        EXPECT_EQ(
            unfinished->first().unfinishedBecause,
            QStringLiteral("Something running (sh) holds Git's lock %1, so Tallix left it. Once that is "
                           "done, try again.")
                .arg(lock));
        EXPECT_TRUE(QFileInfo::exists(lock));
        EXPECT_TRUE(scene.worktrees().contains(lockedByItsRestore()));

        const int release = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(release, 0);
        ASSERT_EQ(::write(release, "go\n", 3), 3);
        ::close(release);
        ASSERT_TRUE(holder.waitForFinished(test::hangGuardMs));
        EXPECT_EQ(await(start.undo(unfinished->first())), RestoreOutcome::restored());
    } else {
        await(start.settleRecords());
    }
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(ownSettings(folder), settings);
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    QFile other(otherLock);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "another git's\n");
}

INSTANTIATE_TEST_SUITE_P(Locks, CheckoutKilledTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "HeldByALiveProgram" : "LeftByTheKilledGit");
                         });

using UnfinishedRestoreTest = RestoreScene;

// Killed once the branch is back; before the next start the user puts a folder of their own at
// the worktree's place. That start cannot finish it: Recently Deleted says what is unfinished
// and why, and the branch made again is in no lane until a Restore finishes it.
TEST_F(UnfinishedRestoreTest, ARestoreTheNextStartCannotFinishSaysWhy) {
    const auto [refsBefore, worktreesBefore] = clearedWorktree();
    runChildUntilKilled(
        standIn(restoreInterruptingGit({"AfterTheBranchIsBack", "*' update-ref --no-deref '*", true, false},
                                       scene.root)),
        QStringLiteral("restore"));
    ASSERT_TRUE(scene.hasBranch(QStringLiteral("done")));
    writeFile(folder + QStringLiteral("/mine.txt"), "mine\n");

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QString why = QStringLiteral("The branch is back. Something is at ") + folder +
                        QStringLiteral(" again, so its folder wasn't restored.");
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().unfinishedBecause, why);
    EXPECT_EQ(scene.logOnDisk(), offered);
    EXPECT_TRUE(laneRowsOf(scanner.currentSnapshot(), QStringLiteral("done")).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/mine.txt")));

    // Every later start says the same, and offers nothing of it either.
    BranchesScanner later(scene.clearingEnvironment());
    scene.scan(later);
    EXPECT_EQ(later.currentSnapshot().deletions, offered);
    EXPECT_TRUE(laneRowsOf(later.currentSnapshot(), QStringLiteral("done")).isEmpty());

    // The place free again, the Restore the row offers finishes it.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(await(later.undo(offered.first())), RestoreOutcome::restored());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    scene.scan(later);
    EXPECT_EQ(laneRowsOf(later.currentSnapshot(), QStringLiteral("done")),
              QStringList{item(scene.repository, "worktree", folder)});
}

// While another Tallix restores it (its git at the worktree's add, the branch back), a start
// offers nothing of it; once that one is done, the worktree is listed as any other.
TEST_F(UnfinishedRestoreTest, ARestoreUnderWayElsewhereOffersNothingOfIt) {
    const auto [refsBefore, worktreesBefore] = clearedWorktree();
    const QString gate = scene.root + QStringLiteral("/gate");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const QString waiting = standIn(QByteArray("#!/bin/sh\ncase \" $* \" in\n  *' worktree add '*)\n"
                                               "    read line < '") +
                                    QFile::encodeName(gate) + "'\n    ;;\nesac\nexec /usr/bin/git \"$@\"\n");
    QProcess other;
    other.start(QStringLiteral(TALLIX_CLEARING_CHILD), {scene.app, scene.home, scene.cacheFile, scene.logFile,
                                                        pendingFile, waiting, QStringLiteral("restore")});
    const auto restoring = [&] {
        const std::optional<QList<DeletionRecord>> log = scene.logOnDisk();
        return log && log->size() == 1 && log->first().restoring && scene.hasBranch(QStringLiteral("done"));
    };
    ASSERT_TRUE(
        spinUntil([&] { return restoring() || other.state() == QProcess::NotRunning; }, test::hangGuardMs));
    ASSERT_EQ(other.state(), QProcess::Running) << other.readAllStandardError().toStdString();

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_TRUE(restoring());
    EXPECT_TRUE(scanner.currentSnapshot().deletions.isEmpty());
    EXPECT_TRUE(laneRowsOf(scanner.currentSnapshot(), QStringLiteral("done")).isEmpty());

    const int release = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(release, 0);
    ASSERT_EQ(::write(release, "go\n", 3), 3);
    ::close(release);
    ASSERT_TRUE(other.waitForFinished(test::hangGuardMs));
    EXPECT_EQ(other.exitCode(), 3) << other.readAllStandardError().toStdString();
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    scene.scan(scanner);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    EXPECT_EQ(laneRowsOf(scanner.currentSnapshot(), QStringLiteral("done")),
              QStringList{item(scene.repository, "worktree", folder)});
}

// Two Tallix share a home. This one's window lists the record; another restores it (and the
// user may go on working in the worktree it brought back) before the Restore is pressed here.
struct OutOfDateCase {
    const char* name;
    bool committedSince; // the user committed in the restored worktree before the press
};

void PrintTo(const OutOfDateCase& c, std::ostream* out) {
    *out << c.name;
}

class OutOfDateRestoreTest : public RestoreScene, public ::testing::WithParamInterface<OutOfDateCase> {};

TEST_P(OutOfDateRestoreTest, ARecordRestoredElsewhereIsSaidAndOfferedNoMore) {
    clearedWorktree();
    BranchesScanner window(scene.clearingEnvironment());
    scene.scan(window);
    const QList<DeletionRecord> offered = window.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);

    QProcess other;
    other.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                {scene.app, scene.home, scene.cacheFile, scene.logFile, pendingFile,
                 QStringLiteral("/usr/bin/git"), QStringLiteral("restore")});
    ASSERT_TRUE(other.waitForFinished(test::hangGuardMs)) << other.readAllStandardError().toStdString();
    ASSERT_EQ(other.exitCode(), 3) << other.readAllStandardError().toStdString();
    ASSERT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/done.txt")));
    if (GetParam().committedSince)
        commit(folder, {{QStringLiteral("later.txt"), "later\n"}}, QStringLiteral("later work"));
    const QString refsBefore = scene.refs();
    const QString worktreesBefore = scene.worktrees();

    EXPECT_EQ(await(window.undo(offered.first())), RestoreOutcome::gone(BranchesScanner::restoredElsewhere));
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    // Read again: the window lists it no more.
    EXPECT_TRUE(window.currentSnapshot().deletions.isEmpty());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);

    // Nor does any later start.
    BranchesScanner later(scene.clearingEnvironment());
    scene.scan(later);
    EXPECT_TRUE(later.currentSnapshot().deletions.isEmpty());
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    EXPECT_EQ(laneRowsOf(later.currentSnapshot(), QStringLiteral("done")),
              QStringList{item(scene.repository, "worktree", folder)});
}

INSTANTIATE_TEST_SUITE_P(Presses, OutOfDateRestoreTest,
                         ::testing::Values(OutOfDateCase{"RightAfter", false},
                                           OutOfDateCase{"AfterWorkInTheWorktree", true}),
                         [](const ::testing::TestParamInfo<OutOfDateCase>& info) {
                             return std::string(info.param.name);
                         });

// This window lists the record as cleared; another Tallix's Restore then stops with the branch
// back and a folder of the user's at the worktree's place, settled as unfinished by a start or
// not yet. The Restore pressed here keeps that restore unfinished with its reason: the branch
// it made stays in no lane, and the record is offered whatever its age.
struct StalePressCase {
    const char* name;
    bool settledFirst; // a start settled the other's restore before the press
};

void PrintTo(const StalePressCase& c, std::ostream* out) {
    *out << c.name;
}

class StaleRestorePressTest : public RestoreScene, public ::testing::WithParamInterface<StalePressCase> {};

TEST_P(StaleRestorePressTest, KeepsAnotherTallixsUnfinishedRestore) {
    clearedWorktree();
    BranchesScanner window(scene.clearingEnvironment());
    scene.scan(window);
    const QList<DeletionRecord> offered = window.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    ASSERT_FALSE(offered.first().restoring);

    runChildUntilKilled(
        standIn(restoreInterruptingGit({"AfterTheBranchIsBack", "*' update-ref --no-deref '*", true, false},
                                       scene.root)),
        QStringLiteral("restore"));
    ASSERT_TRUE(scene.hasBranch(QStringLiteral("done")));
    writeFile(folder + QStringLiteral("/mine.txt"), "mine\n");
    const QString why = QStringLiteral("The branch is back. Something is at ") + folder +
                        QStringLiteral(" again, so its folder wasn't restored.");
    DeletionRecord unfinished = offered.first();
    unfinished.restoring = true;
    unfinished.unfinishedBecause = why;
    const auto logBytes = [&] {
        QFile log(scene.logFile);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    };
    if (GetParam().settledFirst) {
        BranchesScanner start(scene.clearingEnvironment());
        scene.scan(start);
        ASSERT_EQ(scene.logOnDisk(), QList<DeletionRecord>{unfinished});
    }
    const QByteArray logBefore = logBytes();
    const QString refsBefore = scene.refs();
    const QString worktreesBefore = scene.worktrees();

    EXPECT_EQ(await(window.undo(offered.first())), RestoreOutcome::unfinished(why));
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>{unfinished});
    if (GetParam().settledFirst)
        EXPECT_EQ(logBytes(), logBefore);
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/mine.txt")));

    scene.scan(window);
    EXPECT_EQ(window.currentSnapshot().deletions, QList<DeletionRecord>{unfinished});
    EXPECT_TRUE(laneRowsOf(window.currentSnapshot(), QStringLiteral("done")).isEmpty());
    BranchesScanner later(scene.clearingEnvironment());
    scene.scan(later);
    EXPECT_TRUE(laneRowsOf(later.currentSnapshot(), QStringLiteral("done")).isEmpty());
    EXPECT_EQ(
        BranchesPresentation::restorable(later.currentSnapshot().deletions, scene.clock->now().addDays(15)),
        QList<DeletionRecord>{unfinished});
}

INSTANTIATE_TEST_SUITE_P(Presses, StaleRestorePressTest,
                         ::testing::Values(StalePressCase{"AfterAStartSettledIt", true},
                                           StalePressCase{"BeforeAnyStartSettledIt", false}),
                         [](const ::testing::TestParamInfo<StalePressCase>& info) {
                             return std::string(info.param.name);
                         });

using ClearingKilledTest = RestoreScene;

// Killed right after git deleted the branch; the user then makes a branch of that name again
// before the next start (the second clearing's start settles the first's record): it stays as
// the user made it, and a worktree's folder comes back without it, its branch's record staying.
TEST_F(ClearingKilledTest, ABranchMadeAgainKeepsTheDeletedTip) {
    scene.makeClone();
    const QString worktreeTip = scene.mergedBranch(QStringLiteral("done"));
    const QString branchTip = scene.mergedBranch(QStringLiteral("alone"));
    scene.push(QStringLiteral("main"));
    scene.addWorktree(folder, QStringLiteral("done"));
    const QString worktreesBefore = scene.worktrees();
    const QString main = headOf(scene.app, QStringLiteral("main"));
    const QByteArray killAfterBranchDeletion =
        "#!/bin/sh\ncase \" $* \" in\n  *' branch -D '*|*' update-ref --stdin '*)\n"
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
    QList<DeletionRecord> left;
    for (const DeletionRecord& record : offered) {
        SCOPED_TRACE(record.displayName.toStdString());
        EXPECT_TRUE(record.branchWasDeleted);
        EXPECT_EQ(record.tip, record.displayName == QStringLiteral("done") ? worktreeTip : branchTip);
        // Never onto the other branch: the name is taken, and the tip is named. A worktree's
        // folder comes back all the same, at that tip with no branch checked out, and its record
        // stays as the branch's.
        const RestoreOutcome restored = await(scanner.undo(record));
        if (record.worktreePath) {
            EXPECT_EQ(restored,
                      RestoreOutcome::restoredPartly(
                          QStringLiteral("Another branch named done exists now, so it was left alone, "
                                         "and the folder is back at %1, with no branch checked out. The "
                                         "cleared branch stays in Recently Deleted: restore it once the "
                                         "other done is deleted or renamed.")
                              .arg(worktreeTip)));
            left.append(branchPartOf(record));
            continue;
        }
        EXPECT_EQ(restored,
                  RestoreOutcome::failed(QStringLiteral("Another branch named ") + *record.branch +
                                         QStringLiteral(" exists now, so it was left alone. The cleared "
                                                        "branch was at ") +
                                         *record.tip + u'.'));
        left.append(record);
    }
    EXPECT_EQ(headOf(folder), worktreeTip);
    EXPECT_NE(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(headOf(scene.app, QStringLiteral("done")), main);
    EXPECT_EQ(headOf(scene.app, QStringLiteral("alone")), main);
    EXPECT_EQ(scanner.currentSnapshot().deletions, left);
    EXPECT_EQ(scene.logOnDisk(), left);
}

// A worktree row cleared with its branch's whole section (its upstream, a description, a key of two
// values, a key with no value), then a branch of that name made by someone else before its
// Restore. What the Restore can't bring back of the branch stays listed as the branch's record.
class TakenNameScene : public RestoreScene {
  protected:
    QString sectionBefore;
    QMap<QString, QByteArray> filesBefore;
    QString refsBefore;
    QString worktreesBefore;
    DeletionRecord cleared;

    QString section() const {
        QStringList lines =
            QString::fromUtf8(
                git(scene.app, args({"config", "--local", "--get-regexp", "^branch\\.done\\."})))
                .split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines.join(u'\n');
    }

    void clearWithItsSection() {
        std::tie(refsBefore, worktreesBefore) = clearedWorktree([&] {
            git(scene.app, args({"config", "branch.done.description", "What done was for"}));
            scene.keysOfItsOwn(QStringLiteral("done"));
            sectionBefore = section();
            filesBefore = filesIn(folder);
        });
        ASSERT_TRUE(sectionBefore.contains(QStringLiteral("branch.done.flag")));
        const std::optional<QList<DeletionRecord>> log = scene.logOnDisk();
        ASSERT_TRUE(log && log->size() == 1);
        cleared = log->first();
        ASSERT_TRUE(cleared.settings && cleared.settings->size() == 6);
        ASSERT_TRUE(cleared.tip && cleared.upstream);
    }

    // The folder at the recorded tip with every file, no branch checked out, unlocked; and the
    // record, once the branch's, listed alone with everything the clearing kept of the branch.
    void expectFolderBackAndTheBranchListed(const BranchesScanner& scanner) {
        EXPECT_EQ(headOf(folder), *cleared.tip);
        EXPECT_EQ(gitAnswer(folder, args({"symbolic-ref", "-q", "HEAD"})), QStringLiteral("1 "));
        EXPECT_EQ(filesIn(folder), filesBefore);
        EXPECT_EQ(scene.worktrees(),
                  QString(worktreesBefore)
                      .replace(QStringLiteral("branch refs/heads/done\n"), QStringLiteral("detached\n")));
        EXPECT_EQ(locksIn(scene.repository), QStringList());
        const DeletionRecord branch = branchPartOf(cleared);
        EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>{branch});
        EXPECT_EQ(scanner.currentSnapshot().deletions, QList<DeletionRecord>{branch});
    }

    // Restored again while the other branch has the name, the record stays as it is; once the user
    // deleted that one, the branch comes back at its tip with every key.
    void expectTheBranchBackOnceFree(BranchesScanner& scanner) {
        const QList<DeletionRecord> listed = scanner.currentSnapshot().deletions;
        ASSERT_EQ(listed.size(), 1);
        const QString refsMeanwhile = scene.refs();
        const RestoreOutcome refused = await(scanner.undo(listed.first()));
        EXPECT_EQ(refused.kind(), RestoreOutcome::Kind::failed) << refused.sentence().toStdString();
        EXPECT_EQ(scene.refs(), refsMeanwhile);
        EXPECT_EQ(scene.logOnDisk(), listed);
        git(scene.app, args({"branch", "-D", "done"}));
        EXPECT_EQ(await(scanner.undo(listed.first())), RestoreOutcome::restored());
        EXPECT_EQ(scene.refs(), refsBefore);
        EXPECT_EQ(section(), sectionBefore);
        EXPECT_EQ(headOf(folder), *cleared.tip);
        EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
        EXPECT_TRUE(scanner.currentSnapshot().deletions.isEmpty());
    }
};

// What has the name of the cleared branch when its worktree is restored: a commit to make a
// branch of that name at, given the recorded tip (none: nothing has it).
struct NameMeanwhile {
    const char* name;
    std::function<QString(const QString& app, const QString& tip)> commit;
    bool onTheBranch; // the folder comes back on it, the record gone
};

void PrintTo(const NameMeanwhile& c, std::ostream* out) {
    *out << c.name;
}

class TakenNameTest : public TakenNameScene, public ::testing::WithParamInterface<NameMeanwhile> {};

TEST_P(TakenNameTest, TheFolderComesBackAndTheBranchStaysInRecentlyDeleted) {
    const NameMeanwhile& c = GetParam();
    clearWithItsSection();
    if (c.commit)
        git(scene.app, {QStringLiteral("branch"), QStringLiteral("done"), c.commit(scene.app, *cleared.tip)});
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    ASSERT_EQ(scanner.currentSnapshot().deletions, QList<DeletionRecord>{cleared});
    const QString refsMeanwhile = scene.refs();
    const RestoreOutcome restored = await(scanner.undo(cleared));
    if (c.onTheBranch) {
        EXPECT_EQ(restored, RestoreOutcome::restored());
        EXPECT_EQ(filesIn(folder), filesBefore);
        EXPECT_EQ(section(), sectionBefore);
        scene.scan(scanner);
        expectBackAsBefore(scanner, refsBefore, worktreesBefore);
        return;
    }
    EXPECT_EQ(restored,
              RestoreOutcome::restoredPartly(
                  QStringLiteral("Another branch named done exists now, so it was left alone, and the "
                                 "folder is back at %1, with no branch checked out. The cleared "
                                 "branch stays in Recently Deleted: restore it once the other done "
                                 "is deleted or renamed.")
                      .arg(*cleared.tip)));
    EXPECT_EQ(scene.refs(), refsMeanwhile);
    expectFolderBackAndTheBranchListed(scanner);
    expectTheBranchBackOnceFree(scanner);
}

INSTANTIATE_TEST_SUITE_P(
    Taken, TakenNameTest,
    ::testing::Values(
        NameMeanwhile{"AtAnotherTip", [](const QString&, const QString&) { return QStringLiteral("main"); },
                      false},
        NameMeanwhile{"ByAnOrphan",
                      [](const QString& app, const QString&) {
                          // On git's empty tree, which every repository has.
                          return QString::fromUtf8(
                                     git(app, args({"commit-tree", "-m", "orphan",
                                                    "4b825dc642cb6eb9a060e54bf8d69288fbee4904"})))
                              .trimmed();
                      },
                      false},
        NameMeanwhile{"MadeAgainAtAnOlderTip",
                      [](const QString&, const QString& tip) { return tip + QStringLiteral("~1"); }, false},
        // Its name at its tip carries the folder, and nothing has it: made again there.
        NameMeanwhile{"MadeAgainAtItsTip", [](const QString&, const QString& tip) { return tip; }, true},
        NameMeanwhile{"Free", {}, true}),
    [](const ::testing::TestParamInfo<NameMeanwhile>& info) { return std::string(info.param.name); });

// The Restore ended between the folder's return and the record's change: as git lifts its lock
// from the folder (the real git killed once it removed it), right after, right before the log
// takes the branch's record, or right after it did. And before the folder is back, once git added
// it: the decision noted with the add carries it.
struct RecordChangeEnd {
    const char* name;
    QByteArray (*git)(const QString& root);
    const char* fileCallEnd; // the child's own end at the log's n-th new name, else none
    bool recordChanged;      // the log holds the branch's record when it ended
    bool locked = false;     // the folder still locked with the Restore's mark when it ended
};

void PrintTo(const RecordChangeEnd& end, std::ostream* out) {
    *out << end.name;
}

// The rename onto the log the Restore's end makes: the claim, the add's note and the unlock's
// note come before it.
constexpr int recordChangeWrite = 4;

class RecordChangeEndTest : public TakenNameScene, public ::testing::WithParamInterface<RecordChangeEnd> {};

TEST_P(RecordChangeEndTest, TheNextStartListsTheBranchOnceWithNothingLost) {
    const RecordChangeEnd& end = GetParam();
    clearWithItsSection();
    git(scene.app, args({"branch", "done", "main"}));
    const QString refsMeanwhile = scene.refs();
    QStringList environment;
    if (end.fileCallEnd)
        environment = {QStringLiteral("LD_PRELOAD=") + QStringLiteral(TALLIX_FILE_CALL_TRACE),
                       QStringLiteral("FILE_CALL_END=") + QString::fromLatin1(end.fileCallEnd) + u'\t' +
                           scene.logFile + u'\t' + QString::number(recordChangeWrite)};
    runChildUntilKilled(standIn(end.git(scene.root)), QStringLiteral("restore-all"), environment);
    // Ended where it was meant to: the folder back, unlocked, and the log holding the claim or the
    // branch's record.
    ASSERT_EQ(headOf(folder), *cleared.tip);
    ASSERT_EQ(scene.worktrees().contains(lockedByItsRestore()), end.locked);
    const std::optional<QList<DeletionRecord>> killed = scene.logOnDisk();
    ASSERT_TRUE(killed && killed->size() == 1);
    ASSERT_EQ(killed->first().restoring, !end.recordChanged);
    ASSERT_EQ(killed->first().worktreePath.has_value(), !end.recordChanged);

    // The next start.
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(scene.refs(), refsMeanwhile);
    expectFolderBackAndTheBranchListed(scanner);
    expectTheBranchBackOnceFree(scanner);
}

INSTANTIATE_TEST_SUITE_P(
    Taken, RecordChangeEndTest,
    ::testing::Values(
        RecordChangeEnd{"AfterGitAddedTheFolder",
                        [](const QString& root) {
                            return restoreInterruptingGit({"", "*' worktree add '*", true, false}, root);
                        },
                        nullptr, false, true},
        RecordChangeEnd{
            "WhileGitUnlocksTheFolder",
            [](const QString&) { return gitKilledAt("*' worktree unlock '*", "/locked", "removed"); },
            nullptr, false},
        RecordChangeEnd{"AfterGitUnlockedTheFolder",
                        [](const QString& root) {
                            return restoreInterruptingGit({"", "*' worktree unlock '*", true, false}, root);
                        },
                        nullptr, false},
        RecordChangeEnd{"RightBeforeTheRecordChanges",
                        [](const QString&) { return QByteArray("#!/bin/sh\nexec /usr/bin/git \"$@\"\n"); },
                        "before\tKILL", false},
        RecordChangeEnd{"RightAfterTheRecordChanged",
                        [](const QString&) { return QByteArray("#!/bin/sh\nexec /usr/bin/git \"$@\"\n"); },
                        "after\tKILL", true}),
    [](const ::testing::TestParamInfo<RecordChangeEnd>& info) { return std::string(info.param.name); });

// Git's add killed at one of the files it writes: before it writes it, or while it does; or,
// its checkout failed, at one it removes as it takes back what it made.
struct AddKill {
    const char* name;
    const char* file; // the end of its path
    const char* when; // "before", "after" or "removed"
    bool checkoutFails = false;
    bool checkedOutFirst = false; // the failing checkout wrote the files and the index first
};

void PrintTo(const AddKill& kill, std::ostream* out) {
    *out << kill.name;
}

class AddKilledTest : public RestoreScene, public ::testing::WithParamInterface<AddKill> {};

// The next start finishes the restore from whatever git's add left (an empty folder at the
// place, git's folder of the worktree half made or half taken back), with nothing of it left
// over: no second folder of the worktree in git's, no lock.
TEST_P(AddKilledTest, TheNextStartFinishesItFromWhatTheAddLeft) {
    const AddKill kill = GetParam();
    const auto [refsBefore, worktreesBefore] = clearedWorktree();
    const QString inner = scene.root + QStringLiteral("/inner");
    if (kill.checkoutFails) {
        QDir().mkpath(inner);
        standIn(checkoutFailingGit(), QStringLiteral("inner/git"));
    }
    runChildUntilKilled(standIn(gitKilledAt("*' worktree add '*", kill.file, kill.when,
                                            kill.checkoutFails ? inner : QString())),
                        QStringLiteral("restore"));
    const std::optional<QList<DeletionRecord>> killed = scene.logOnDisk();
    ASSERT_TRUE(killed && killed->size() == 1 && killed->first().step);
    ASSERT_EQ(killed->first().step->name, QStringLiteral("add"));
    ASSERT_TRUE(QFileInfo::exists(scene.repository + QStringLiteral("/worktrees/wt")));
    ASSERT_FALSE(QFileInfo::exists(folder + QStringLiteral("/done.txt")));

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    expectBackAsBefore(scanner, refsBefore, worktreesBefore);
    EXPECT_EQ(QDir(scene.repository + QStringLiteral("/worktrees"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("wt")});
    EXPECT_EQ(locksIn(scene.repository), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AddKilledTest,
    ::testing::Values(AddKill{"BeforeItsFolderHoldsAnything", "/worktrees/wt/locked", "before"},
                      // Its lock made, its mark not yet in: an empty record git's prune keeps.
                      AddKill{"WhileItWritesItsMark", "/worktrees/wt/locked", "after"},
                      AddKill{"BeforeItRecordsTheWorktree", "/worktrees/wt/gitdir", "before"},
                      AddKill{"BeforeTheFoldersGitFile", "/wt/.git", "before"},
                      AddKill{"WhileItWritesTheFoldersGitFile", "/wt/.git", "after"},
                      AddKill{"BeforeTheWorktreesHead", "/worktrees/wt/HEAD", "before"},
                      AddKill{"BeforeItsCommondir", "/worktrees/wt/commondir", "before"}),
    [](const ::testing::TestParamInfo<AddKill>& info) { return std::string(info.param.name); });

using AddLockOfAnotherUserTest = RestoreScene;

// Where git's add, killed while it wrote its mark, would have left its empty lock, another user's
// is theirs (in a shared repository, their live git's): it stays, and so does the record holding
// it. Root alone can give the file to another user.
TEST_F(AddLockOfAnotherUserTest, StaysWithItsRecord) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a file to another user";
    clearedWorktree();
    runChildUntilKilled(standIn(gitKilledAt("*' worktree add '*", "/worktrees/wt/locked", "after")),
                        QStringLiteral("restore"));
    const QString locked = scene.repository + QStringLiteral("/worktrees/wt/locked");
    ASSERT_EQ(fileBytes(locked), QByteArray());
    ASSERT_EQ(::chown(QFile::encodeName(locked).constData(), 65534, 65534), 0);

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    struct stat info{};
    ASSERT_EQ(::lstat(QFile::encodeName(locked).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_size, 0);
}

class AddTakenBackTest : public RestoreScene, public ::testing::WithParamInterface<AddKill> {};

// Git's add whose checkout failed takes back what it made, its mark first: killed then, what it
// left is what the user's own add of the branch there without its files leaves, so nothing
// proves it the restore's. It stays as it is and the restore says the place is taken; once the
// user clears it, a Restore brings the worktree back.
TEST_P(AddTakenBackTest, WhatItLeftWithoutItsMarkStays) {
    const AddKill kill = GetParam();
    const auto [refsBefore, worktreesBefore] = clearedWorktree();
    const QString inner = scene.root + QStringLiteral("/inner");
    QDir().mkpath(inner);
    standIn(kill.checkedOutFirst ? checkoutFailingOnceDoneGit() : checkoutFailingGit(),
            QStringLiteral("inner/git"));
    runChildUntilKilled(standIn(gitKilledAt("*' worktree add '*", kill.file, kill.when, inner)),
                        QStringLiteral("restore"));
    const QString record = scene.repository + QStringLiteral("/worktrees/wt");
    ASSERT_FALSE(QFileInfo::exists(record + QStringLiteral("/locked")));
    const auto leftThere = [&] {
        QMap<QString, QByteArray> files = filesIn(record);
        files.insert(filesIn(folder));
        return files;
    };
    const QMap<QString, QByteArray> left = leftThere();
    ASSERT_FALSE(left.isEmpty());
    const QString listed = scene.worktrees();

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(leftThere(), left);
    EXPECT_EQ(scene.worktrees(), listed);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().unfinishedBecause,
              QStringLiteral("The branch is back. Something is at ") + folder +
                  QStringLiteral(" again, so its folder wasn't restored."));

    ASSERT_TRUE(QDir(folder).removeRecursively());
    git(scene.app, args({"worktree", "prune"}));
    EXPECT_EQ(await(scanner.undo(offered.first())), RestoreOutcome::restored());
    scene.scan(scanner);
    expectBackAsBefore(scanner, refsBefore, worktreesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AddTakenBackTest,
    // Git lists it unlocked, with none of its files; then no more.
    ::testing::Values(AddKill{"OnceItsLockIsRemoved", "/worktrees/wt/locked", "removed", true},
                      AddKill{"OnceItsRecordIsRemoved", "/worktrees/wt/gitdir", "removed", true},
                      // Then git lists it unlocked on the branch at its tip, checked out: no mark, so
                      // still nobody's restore.
                      AddKill{"OnceItsLockIsRemovedAfterItsCheckout", "/worktrees/wt/locked", "removed", true,
                              true}),
    [](const ::testing::TestParamInfo<AddKill>& info) { return std::string(info.param.name); });

using UsersOwnTest = RestoreScene;

// Git's add killed before it recorded the worktree, and the user's file put in the empty folder
// it made: the next start takes back git's half-made folder and leaves the file, saying why the
// folder isn't restored.
TEST_F(UsersOwnTest, AFileTheUserPutAtTheHalfMadePlaceStays) {
    clearedWorktree();
    runChildUntilKilled(standIn(gitKilledAt("*' worktree add '*", "/worktrees/wt/gitdir", "before")),
                        QStringLiteral("restore"));
    ASSERT_TRUE(QDir(folder).isEmpty());
    writeFile(folder + QStringLiteral("/mine.txt"), "mine\n");

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().unfinishedBecause,
              QStringLiteral("The branch is back. Something is at ") + folder +
                  QStringLiteral(" again, so its folder wasn't restored."));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("mine.txt")});
    EXPECT_FALSE(QFileInfo::exists(scene.repository + QStringLiteral("/worktrees/wt")));
}

// Git killed while it holds a lock: the next start removes that lock (its own git's, made while
// the step ran) and finishes the restore; nothing in the repository stays locked.
struct LockKill {
    const char* name;
    const char* command; // a shell case pattern over git's arguments
    const char* lock;    // the end of its path
    bool ownSettings;    // the worktree had settings of its own, so Tallix checks it out itself
};

void PrintTo(const LockKill& kill, std::ostream* out) {
    *out << kill.name;
}

class LockKilledTest : public RestoreScene, public ::testing::WithParamInterface<LockKill> {};

TEST_P(LockKilledTest, TheNextStartRemovesItsLockAndFinishesIt) {
    const LockKill kill = GetParam();
    OwnSettings settings;
    const auto [refsBefore, worktreesBefore] = clearedWorktree([&] {
        if (kill.ownSettings) {
            giveOwnSettings(folder);
            settings = ownSettings(folder);
        }
    });
    runChildUntilKilled(standIn(gitKilledAt(kill.command, kill.lock, "after")), QStringLiteral("restore"));
    const QStringList left = locksIn(scene.repository);
    ASSERT_TRUE(std::any_of(left.cbegin(), left.cend(), [&](const QString& lock) {
        return lock.endsWith(QLatin1String(kill.lock));
    })) << left.join(u' ').toStdString();

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(locksIn(scene.repository), QStringList());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/done.txt")));
    if (kill.ownSettings)
        EXPECT_EQ(ownSettings(folder), settings);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    // The branch moves again, and its settings take a write.
    git(folder, args({"commit", "-q", "--allow-empty", "-m", "later work"}));
    git(scene.app, {QStringLiteral("config"), QStringLiteral("branch.done.note"), QStringLiteral("later")});
}

INSTANTIATE_TEST_SUITE_P(
    Locks, LockKilledTest,
    ::testing::Values(
        LockKill{"WhileGitMakesTheBranch", "*' update-ref --no-deref '*", "/refs/heads/done.lock", false},
        LockKill{"WhileTheAddsCheckoutMovesTheBranch", "*' worktree add '*", "/refs/heads/done.lock", false},
        LockKill{"WhileTheCheckoutMovesTheBranch", "*' reset --hard '*", "/refs/heads/done.lock", true},
        LockKill{"WhileGitSetsTheRestoredFoldersHead", "*' symbolic-ref HEAD '*", "/worktrees/wt/HEAD.lock",
                 true},
        LockKill{"WhileTheUpstreamIsSet", "*' --set-upstream-to='*", "/config.lock", false}),
    [](const ::testing::TestParamInfo<LockKill>& info) { return std::string(info.param.name); });

// A lock of the user's own git in a step's way: never touched, and said in Tallix's words. At a
// start that finishes a restore, the record stays to say it; pressed, nothing is changed.
TEST_F(UsersOwnTest, AUsersLockInAStepsWayStaysAndIsSaid) {
    const auto [refsBefore, worktreesBefore] = clearedWorktree();
    runChildUntilKilled(
        standIn(restoreInterruptingGit({"AfterTheBranchIsBack", "*' update-ref --no-deref '*", true, false},
                                       scene.root)),
        QStringLiteral("restore"));
    const QString configLock = scene.repository + QStringLiteral("/config.lock");
    writeFile(configLock, "the user's\n");

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().unfinishedBecause,
              QStringLiteral("The branch and its folder are back. ") + LeftLocks::busy(configLock));
    EXPECT_EQ(scene.logOnDisk(), offered);
    EXPECT_EQ(fileBytes(configLock), QByteArray("the user's\n"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/done.txt")));

    // Once the user's git is done with it, the Restore the row offers sets the upstream.
    ASSERT_TRUE(QFile::remove(configLock));
    EXPECT_EQ(await(scanner.undo(offered.first())), RestoreOutcome::restored());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());

    // Pressed with the user's lock on the branch's ref: nothing changes, and Tallix says why.
    const QString rowID = item(scene.repository, "worktree", folder);
    scene.scan(scanner);
    ASSERT_EQ(scene.clear(scanner, scene.review(scanner, {rowID})).outcomes.size(), 1);
    await(scanner.removalsDone());
    const QList<DeletionRecord> cleared = scanner.currentSnapshot().deletions;
    ASSERT_EQ(cleared.size(), 1);
    const QString refLock = scene.repository + QStringLiteral("/refs/heads/done.lock");
    writeFile(refLock, "the user's\n");
    EXPECT_EQ(await(scanner.undo(cleared.first())), RestoreOutcome::failed(LeftLocks::busy(refLock)));
    EXPECT_EQ(fileBytes(refLock), QByteArray("the user's\n"));
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("done")));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(scene.logOnDisk(), cleared);
}

// A Restore pressed whose upstream can't be set for the moment (the user's git holds the config):
// the branch and its folder are back, the record stays unfinished saying why, and the Restore it
// then offers sets the upstream. Only an upstream that is gone ends a restore without it.
TEST_F(UsersOwnTest, APressedRestoreWhoseUpstreamWaitsStaysUnfinished) {
    const auto [refsBefore, worktreesBefore] = clearedWorktree();
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<DeletionRecord> cleared = scanner.currentSnapshot().deletions;
    ASSERT_EQ(cleared.size(), 1);
    const QString configLock = scene.repository + QStringLiteral("/config.lock");
    writeFile(configLock, "the user's\n");

    const QString why = QStringLiteral("The branch and its folder are back. ") + LeftLocks::busy(configLock);
    EXPECT_EQ(await(scanner.undo(cleared.first())), RestoreOutcome::unfinished(why));
    const std::optional<QList<DeletionRecord>> kept = scene.logOnDisk();
    ASSERT_TRUE(kept && kept->size() == 1);
    EXPECT_TRUE(kept->first().restoring);
    EXPECT_EQ(kept->first().unfinishedBecause, why);
    EXPECT_EQ(fileBytes(configLock), QByteArray("the user's\n"));

    ASSERT_TRUE(QFile::remove(configLock));
    EXPECT_EQ(await(scanner.undo(kept->first())), RestoreOutcome::restored());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
}

using UnreadableRecordsTest = RestoreScene;

// Another worktree's record in git's folder that git would read without end (a FIFO as its
// gitdir): a start that settles a restore cut short, or a clearing cut short, starts no git
// there, and the FIFO is never opened. The restore says why it isn't finished.
TEST_F(UnreadableRecordsTest, AStartSettlingRecordsStartsNoGitThere) {
    clearedWorktree();
    runChildUntilKilled(
        standIn(restoreInterruptingGit({"AfterTheBranchIsBack", "*' update-ref --no-deref '*", true, false},
                                       scene.root)),
        QStringLiteral("restore"));
    // And a branch's clearing cut short, as a killed one leaves it.
    DeletionRecord clearing;
    clearing.id = QUuid::createUuid();
    clearing.repositoryDirectory = scene.repository;
    clearing.repositoryName = QStringLiteral("app");
    clearing.displayName = QStringLiteral("main");
    clearing.branch = QStringLiteral("main");
    clearing.branchWasDeleted = true;
    clearing.tip = headOf(scene.app);
    clearing.deletedAt = scene.clock->now();
    clearing.underWay = true;
    ASSERT_FALSE(
        DeletionLogFile::change(scene.logFile, {DeletionLog::Change::begun(clearing)}, scene.clock->now())
            .failure);
    const std::optional<QList<DeletionRecord>> before = scene.logOnDisk();
    ASSERT_TRUE(before && before->size() == 2);
    const QString other = scene.repository + QStringLiteral("/worktrees/other");
    ASSERT_TRUE(QDir().mkpath(other));
    const QString fifo = other + QStringLiteral("/gitdir");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    BranchesScanner start(scene.clearingEnvironment(true));
    scene.counting.reset();
    await(start.settleRecords());
    EXPECT_EQ(scene.counting.calls(), QStringList());
    const std::optional<QList<DeletionRecord>> after = scene.logOnDisk();
    ASSERT_TRUE(after && after->size() == 2);
    for (const DeletionRecord& record : *after) {
        SCOPED_TRACE(record.displayName.toStdString());
        if (record.underWay) {
            EXPECT_TRUE(before->contains(record));
        } else {
            EXPECT_TRUE(record.restoring);
            EXPECT_EQ(
                record.unfinishedBecause,
                QStringLiteral("Tallix can't tell this repository's worktrees: git's record of one holds "
                               "something other than a file."));
        }
    }
    // No reader has it open, nor waits to.
    errno = 0;
    EXPECT_EQ(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC), -1);
    EXPECT_EQ(errno, ENXIO);
}

// A step whose note can't be saved (a full disk) does not run: the restore stops right before
// it, saying so, with what came before it back.
struct UnsavedStep {
    const char* name;
    const char* step; // whose note fails
    bool branchBack;
    bool folderBack;
};

void PrintTo(const UnsavedStep& c, std::ostream* out) {
    *out << c.name;
}

class UnsavedStepTest : public RestoreScene, public ::testing::WithParamInterface<UnsavedStep> {};

TEST_P(UnsavedStepTest, AStepWhoseNoteCannotBeSavedDoesNotRun) {
    const UnsavedStep c = GetParam();
    clearedWorktree();
    const std::optional<QList<DeletionRecord>> log = scene.logOnDisk();
    ASSERT_TRUE(log && log->size() == 1);
    QStringList noted;
    const WorkRestorer::NoteStep note = [&](StepNote step) -> QCoro::Task<std::optional<QString>> {
        noted.append(step.name);
        if (step.name == QLatin1String(c.step))
            co_return QStringLiteral("No space left on device");
        co_return std::nullopt;
    };
    const WorkRestorer::Restore restored =
        await(WorkRestorer::restore(GitClient(QStringLiteral("/usr/bin/git")), log->first(), note));
    const QString stopped = QStringLiteral("Tallix couldn't save its record before going on, so it stopped "
                                           "there. No space left on device.");
    ASSERT_FALSE(noted.isEmpty());
    EXPECT_EQ(noted.last(), QLatin1String(c.step));
    EXPECT_TRUE(restored.outcome.sentence().endsWith(stopped)) << restored.outcome.sentence().toStdString();
    EXPECT_EQ(scene.hasBranch(QStringLiteral("done")), c.branchBack);
    EXPECT_EQ(QFileInfo::exists(folder + QStringLiteral("/done.txt")), c.folderBack);
    if (c.branchBack)
        EXPECT_EQ(git(scene.app, args({"for-each-ref", "--format=%(upstream)", "refs/heads/done"})).trimmed(),
                  QByteArray());
}

INSTANTIATE_TEST_SUITE_P(Steps, UnsavedStepTest,
                         ::testing::Values(UnsavedStep{"TheBranch", "branch", false, false},
                                           UnsavedStep{"TheFolder", "add", true, false},
                                           UnsavedStep{"TheUpstream", "upstream", true, true}),
                         [](const ::testing::TestParamInfo<UnsavedStep>& info) {
                             return std::string(info.param.name);
                         });

// A power cut keeps only what was made durable, in the order it was: each step of a restore is
// in the log on disk (its new name taken, its folder synced) before that step's git starts.
using RestoreNoteOrder = RestoreScene;

TEST_F(RestoreNoteOrder, EachStepIsNotedOnDiskBeforeItsGitStarts) {
    clearedWorktree();
    const QString traceFile = scene.root + QStringLiteral("/calls");
    const QString git =
        standIn("#!/bin/sh\nprintf 'git\\t%s\\n' \"$*\" >> \"$FILE_CALL_TRACE\"\n"
                "case \" $* \" in\n  *' worktree add '*)\n    kill -KILL \"$PPID\"; exit 1\n    ;;\n"
                "esac\nexec /usr/bin/git \"$@\"\n");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TALLIX_FILE_CALL_TRACE));
    environment.insert(QStringLiteral("FILE_CALL_TRACE"), traceFile);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(TALLIX_CLEARING_CHILD), {scene.app, scene.home, scene.cacheFile, scene.logFile,
                                                        pendingFile, git, QStringLiteral("restore")});
    ASSERT_TRUE(child.waitForFinished(test::hangGuardMs)) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    const std::optional<QList<DeletionRecord>> killed = scene.logOnDisk();
    ASSERT_TRUE(killed && killed->size() == 1 && killed->first().step);
    EXPECT_EQ(killed->first().step->name, QStringLiteral("add"));

    QFile trace(traceFile);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QStringList calls = QString::fromUtf8(trace.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QString folderSync = QStringLiteral("sync\t") + QFileInfo(scene.support).canonicalFilePath();
    for (const char* step : {" update-ref --no-deref ", " worktree add "}) {
        SCOPED_TRACE(step);
        const auto started = std::find_if(calls.begin(), calls.end(), [&](const QString& call) {
            return call.startsWith(QStringLiteral("git\t")) && call.contains(QLatin1String(step));
        });
        ASSERT_NE(started, calls.end()) << calls.join(u'\n').toStdString();
        const auto noted =
            std::find_if(std::make_reverse_iterator(started), calls.rend(), [&](const QString& call) {
                return call.startsWith(QStringLiteral("name\t")) && call.endsWith(u'\t' + scene.logFile);
            });
        ASSERT_NE(noted, calls.rend()) << "the log was not written before the step";
        EXPECT_TRUE(std::find(noted.base(), started, folderSync) != started)
            << "the log's folder was not synced between its new name and the step:\n"
            << calls.join(u'\n').toStdString();
    }
}

} // namespace
} // namespace tallix
