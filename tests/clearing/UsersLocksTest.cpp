// Locks in a repository after a Restore or a clearing cut short, which the next start removes
// only where the killed step's note proves them its git's: every lock a real git killed holding
// it goes, and so the repository works again; a live git's transaction of the user's, a lock the
// user made after the kill inside the step's window, and a link to a user's file stay byte for
// byte, and the Restore says which lock is in its way and what to do.
#include "clearing/RestoreScene.h"
#include "clearing/WorktreeOwnSettings.h"

#include "core/git/clearing/LeftLocks.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include <unistd.h>

namespace tallix {
namespace {

using namespace test;

// The user's git holding a ref transaction open: `git update-ref --stdin` in a session of its
// own, working in the main worktree, prepared (its locks taken) and waiting for its commit or
// abort.
class OpenTransaction {
  public:
    OpenTransaction(const QString& folder, const QByteArray& updates) {
        m_git.setWorkingDirectory(folder);
        m_git.setChildProcessModifier([] { ::setsid(); });
        m_git.start(QStringLiteral("git"), {QStringLiteral("update-ref"), QStringLiteral("--stdin")});
        m_git.write("start\n" + updates + "prepare\n");
        m_prepared = spinUntil([this] {
                         m_said += m_git.readAllStandardOutput();
                         return m_said.contains("prepare: ok\n") || m_git.state() == QProcess::NotRunning;
                     }) &&
                     m_said.contains("prepare: ok\n");
    }
    ~OpenTransaction() {
        if (m_git.state() != QProcess::NotRunning) {
            m_git.kill();
            m_git.waitForFinished();
        }
    }
    bool prepared() const { return m_prepared; }
    // "commit" or "abort": whether git did it.
    bool end(const QByteArray& how) {
        m_git.write(how + '\n');
        m_git.closeWriteChannel();
        if (!m_git.waitForFinished(hangGuardMs))
            return false;
        m_said += m_git.readAllStandardOutput();
        return m_git.exitCode() == 0 && m_said.contains(how + ": ok\n");
    }

  private:
    QProcess m_git;
    QByteArray m_said;
    bool m_prepared = false;
};

// A stand-in git that ends the program running it right before a git run.
QByteArray killedBefore(const char* command) {
    return QByteArray("#!/bin/sh\ncase \" $* \" in\n  ") + command +
           ")\n    kill -KILL \"$PPID\"; exit 1\n    ;;\nesac\nexec /usr/bin/git \"$@\"\n";
}

// How the user's lock is made: holding these bytes, or a hard or symbolic link to a file of
// theirs holding them.
enum class Made { file, hardLink, symbolicLink };

void make(Made how, const QString& lock, const QString& theirs, const QByteArray& bytes) {
    if (how == Made::file) {
        writeFile(lock, bytes);
        return;
    }
    writeFile(theirs, bytes);
    const QByteArray to = QFile::encodeName(lock);
    ASSERT_EQ(how == Made::hardLink ? ::link(QFile::encodeName(theirs).constData(), to.constData())
                                    : ::symlink(QFile::encodeName(theirs).constData(), to.constData()),
              0);
}

class LocksScene : public RestoreScene {
  protected:
    QString theirs = scene.root + QStringLiteral("/notes.txt");

    // What the user's lock is, link and file: all of it stays as it is.
    QString lockState(const QString& lock) const {
        const QFileInfo info(lock);
        return QString::number(info.exists() || info.isSymLink()) + u'|' + info.symLinkTarget() + u'|' +
               QString::fromUtf8(fileBytes(lock)) + u'|' + QString::fromUtf8(fileBytes(theirs));
    }
};

// A Restore's step killed before its git ran; then the user's lock at a lock that step's git may
// take, made inside its window.
struct RestoreLock {
    const char* name;
    bool ownSettings;
    const char* killedAt; // the git run the restore is killed before
    const char* lock;     // in the repository's git folder
    Made made;
    bool tip;           // the lock holds the branch's tip, as that step's git would write it
    const char* before; // what the restore says before Tallix's words on the lock
};

void PrintTo(const RestoreLock& c, std::ostream* out) {
    *out << c.name;
}

class RestoreLockTest : public LocksScene, public ::testing::WithParamInterface<RestoreLock> {};

TEST_P(RestoreLockTest, TheUsersLockStaysAndIsSaid) {
    const RestoreLock c = GetParam();
    const auto [refsBefore, worktreesBefore] = clearedWorktree([&] {
        if (c.ownSettings)
            giveOwnSettings(folder);
    });
    const QString tip = scene.logOnDisk()->first().tip.value_or(QString());
    runChildUntilKilled(standIn(killedBefore(c.killedAt)), QStringLiteral("restore"));
    const QString lock = scene.repository + QLatin1String(c.lock);
    make(c.made, lock, theirs, c.tip ? tip.toLatin1() + '\n' : QByteArray("the user's\n"));
    const QString state = lockState(lock);

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(lockState(lock), state);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().unfinishedBecause, QLatin1String(c.before) + LeftLocks::busy(lock));

    // Once the user's lock is gone, the Restore the row offers brings everything back.
    ASSERT_TRUE(QFile::remove(lock));
    EXPECT_EQ(await(scanner.undo(offered.first())), RestoreOutcome::restored());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, RestoreLockTest,
    ::testing::Values(RestoreLock{"TheirRefLock", false, "*' branch -- '*", "/refs/heads/done.lock",
                                  Made::file, false, ""},
                      RestoreLock{"AHardLinkAsTheRefLock", false, "*' branch -- '*", "/refs/heads/done.lock",
                                  Made::hardLink, true, ""},
                      RestoreLock{"ASymbolicLinkAsTheRefLock", false, "*' branch -- '*",
                                  "/refs/heads/done.lock", Made::symbolicLink, true, ""},
                      RestoreLock{"TheirConfigLock", false, "*' --set-upstream-to='*", "/config.lock",
                                  Made::file, false, "The branch and its folder are back. "},
                      RestoreLock{"TheirHeadLockInTheRestoredFolder", true, "*' symbolic-ref HEAD '*",
                                  "/worktrees/wt/HEAD.lock", Made::file, false, "The branch is back. "}),
    [](const ::testing::TestParamInfo<RestoreLock>& info) { return std::string(info.param.name); });

using LiveTransactionTest = LocksScene;

// Killed before its git made the branch again, the restore finds the user's git holding the
// branch's ref lock in a transaction, as that git would have written it: it stays, the user's
// transaction then commits, and a Restore once it is done finishes.
TEST_F(LiveTransactionTest, AUsersOpenTransactionKeepsItsLockAndCommits) {
    const auto [refsBefore, worktreesBefore] = clearedWorktree();
    const QString tip = scene.logOnDisk()->first().tip.value_or(QString());
    runChildUntilKilled(standIn(killedBefore("*' branch -- '*")), QStringLiteral("restore"));
    OpenTransaction theirs(scene.app,
                           "update refs/heads/done " + tip.toLatin1() + ' ' + QByteArray(40, '0') + '\n');
    ASSERT_TRUE(theirs.prepared());
    const QString lock = scene.repository + QStringLiteral("/refs/heads/done.lock");
    ASSERT_EQ(fileBytes(lock), tip.toLatin1() + '\n');

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(fileBytes(lock), tip.toLatin1() + '\n');
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(
        offered.first().unfinishedBecause,
        QStringLiteral("Git is at work in this repository (git), so Tallix left %1 as it is. Once Git is "
                       "done, try again.")
            .arg(lock));
    ASSERT_TRUE(theirs.end("commit"));
    EXPECT_EQ(headOf(scene.app, QStringLiteral("done")), tip);

    EXPECT_EQ(await(scanner.undo(offered.first())), RestoreOutcome::restored());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
}

// A merged branch with its upstream's settings, packed as a repository's refs often are,
// whose clearing the child runs.
class ClearingLocksScene : public LocksScene {
  protected:
    QString tip;
    void mergedPackedBranch() {
        scene.makeClone();
        tip = scene.mergedBranch(QStringLiteral("alone"));
        scene.push(QStringLiteral("main"));
        scene.pushWithUpstream(QStringLiteral("alone"));
        git(scene.app, args({"pack-refs", "--all"}));
    }
    // What the log keeps of the clearing: the record under way with its step noted, until the
    // next start settles it.
    std::optional<DeletionRecord> logged() const {
        const std::optional<QList<DeletionRecord>> log = scene.logOnDisk();
        return log && log->size() == 1 ? std::optional(log->first()) : std::nullopt;
    }
    // git works again where a lock of its was in the way.
    void expectGitWorks() {
        git(scene.app, args({"config", "tallix.test", "works"}));
        git(scene.app, args({"branch", "again", "main"}));
        git(scene.app, args({"pack-refs", "--all"}));
        git(scene.app, args({"branch", "-D", "again"}));
    }
};

// Git's deletion of the branch killed holding each lock it takes: the next start removes it,
// git works again there, and the branch, when gone, comes back from its record.
struct KilledDeletion {
    const char* name;
    const char* lock; // the end of its path
};

void PrintTo(const KilledDeletion& c, std::ostream* out) {
    *out << c.name;
}

class KilledDeletionTest : public ClearingLocksScene, public ::testing::WithParamInterface<KilledDeletion> {};

TEST_P(KilledDeletionTest, TheNextStartRemovesTheLockItsGitLeft) {
    const KilledDeletion c = GetParam();
    mergedPackedBranch();
    const QString refsBefore = scene.refs();
    runChildUntilKilled(standIn(gitKilledAt("*' branch -D '*", c.lock, "after")),
                        QStringLiteral("clear-branches"));
    ASSERT_TRUE(QFileInfo::exists(scene.repository + QLatin1String(c.lock)));
    ASSERT_TRUE(logged() && logged()->underWay && logged()->step);

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(locksIn(scene.repository), QStringList());
    expectGitWorks();
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_LE(offered.size(), 1);
    if (!offered.isEmpty()) {
        EXPECT_FALSE(offered.first().underWay);
        EXPECT_EQ(offered.first().step, std::nullopt);
        EXPECT_EQ(await(scanner.undo(offered.first())), RestoreOutcome::restored());
    }
    EXPECT_EQ(headOf(scene.app, QStringLiteral("alone")), tip);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
}

INSTANTIATE_TEST_SUITE_P(
    Locks, KilledDeletionTest,
    ::testing::Values(KilledDeletion{"HoldingThePackedRefsLock", "/packed-refs.lock"},
                      KilledDeletion{"HoldingTheBranchsRefLock", "/refs/heads/alone.lock"},
                      KilledDeletion{"HoldingTheConfigLock", "/config.lock"}),
    [](const ::testing::TestParamInfo<KilledDeletion>& info) { return std::string(info.param.name); });

// The clearing killed right before git deletes the branch; then the user's lock at a lock that
// git may take, made inside the step's window: it stays as it is, and the clearing, which
// removed nothing, leaves no record.
struct ClearingLock {
    const char* name;
    const char* lock;
    Made made;
    QByteArray bytes; // the links' empty, as git makes a deletion's locks
};

void PrintTo(const ClearingLock& c, std::ostream* out) {
    *out << c.name;
}

class ClearingLockTest : public ClearingLocksScene, public ::testing::WithParamInterface<ClearingLock> {};

TEST_P(ClearingLockTest, TheUsersLockStays) {
    const ClearingLock c = GetParam();
    mergedPackedBranch();
    runChildUntilKilled(standIn(killedBefore("*' branch -D '*")), QStringLiteral("clear-branches"));
    ASSERT_TRUE(logged() && logged()->step);
    const QString lock = scene.repository + QLatin1String(c.lock);
    make(c.made, lock, theirs, c.bytes);
    const QString state = lockState(lock);

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(lockState(lock), state);
    EXPECT_EQ(headOf(scene.app, QStringLiteral("alone")), tip);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
}

INSTANTIATE_TEST_SUITE_P(
    Locks, ClearingLockTest,
    ::testing::Values(ClearingLock{"TheirConfigLock", "/config.lock", Made::file, "the user's\n"},
                      ClearingLock{"AHardLinkAsThePackedRefsLock", "/packed-refs.lock", Made::hardLink, {}},
                      ClearingLock{
                          "ASymbolicLinkAsTheRefLock", "/refs/heads/alone.lock", Made::symbolicLink, {}}),
    [](const ::testing::TestParamInfo<ClearingLock>& info) { return std::string(info.param.name); });

using ClearingTransactionTest = ClearingLocksScene;

// The user's git holds the branch's ref lock in a transaction that deletes it, as the killed
// clearing's git would have: the lock stays, and the record waits under way until the user's
// git is done; then the branch, still there, has no record.
TEST_F(ClearingTransactionTest, AUsersOpenTransactionKeepsItsLock) {
    mergedPackedBranch();
    runChildUntilKilled(standIn(killedBefore("*' branch -D '*")), QStringLiteral("clear-branches"));
    OpenTransaction theirs(scene.app, "delete refs/heads/alone " + tip.toLatin1() + '\n');
    ASSERT_TRUE(theirs.prepared());
    const QString lock = scene.repository + QStringLiteral("/refs/heads/alone.lock");
    ASSERT_TRUE(QFileInfo::exists(lock));

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_TRUE(QFileInfo::exists(lock));
    ASSERT_TRUE(logged());
    EXPECT_TRUE(logged()->underWay);
    EXPECT_TRUE(logged()->step);
    ASSERT_TRUE(theirs.end("abort"));

    BranchesScanner next(scene.clearingEnvironment());
    scene.scan(next);
    EXPECT_EQ(headOf(scene.app, QStringLiteral("alone")), tip);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    expectGitWorks();
}

} // namespace
} // namespace tallix
