// A worktree's disk that stops answering at each point of its clearing (the batch's re-check of
// the row, then its removal): the clearing ends within the row's bound on the scanner's clock (and
// the disk's question after it), the row refused before its folder moves, or left for the next
// start from the move on (its record under way, the folder in place or aside with its note),
// nothing said as done.
#include "clearing/ClearingScene.h"
#include "clearing/RestoreScene.h"

#include "branches/HangingGit.h"
#include "branches/StoppableShare.h"

#include "core/async/RunAside.h"
#include "core/async/SharedTask.h"
#include "core/files/LookWatch.h"
#include "core/git/clearing/WorkRestorer.h"

#include <QScopeGuard>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ostream>

#include <signal.h>
#include <unistd.h>

namespace tallix {
namespace {

using namespace test;

// A git whose status runs on the folder, once armed, wait at a gate after the real git has
// answered, each until the test lets it go: the daemon can then be stopped right after one of them.
struct StatusGate {
    StatusGate(const QString& root, const QString& folder)
        : fifo(root + QStringLiteral("/status-gate")), arrivals(root + QStringLiteral("/status-arrivals")),
          armed(root + QStringLiteral("/status-armed")) {
        EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString script = root + QStringLiteral("/gated-git");
        writeFile(script, QStringLiteral("#!/bin/sh\n"
                                         "/usr/bin/git \"$@\"\nstatus=$?\n"
                                         "[ -e '%4' ] && case \"$*\" in *'--work-tree=%1'*' status '*)\n"
                                         "  echo >> '%2'\n  read line < '%3' ;;\n"
                                         "esac\nexit $status\n")
                              .arg(QFileInfo(folder).path(), arrivals, fifo, armed)
                              .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        client = GitClient(script);
    }
    int arrived() const {
        QFile file(arrivals);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    // Waits for the run, and lets it go.
    bool release(int run) {
        bool released = false;
        return spinUntil([&] { return arrived() >= run && (released || (released = openGate(fifo))); });
    }

    void arm() const { writeFile(armed, ""); }

    QString fifo;
    QString arrivals;
    QString armed;
    GitClient client{QString()};
};

// Stops the daemon from the thread that is about to look at a path, so that the look itself waits:
// the path of the last of the given looks, once the others were taken in their order.
struct LookStop {
    static inline std::atomic<qint64> daemon{0};
    static inline std::mutex guard;
    static inline QStringList looks; // each a path looked at exactly, or a prefix ending in "*"
    static inline std::atomic<bool> stopped{false};

    static void arm(qint64 pid, const QStringList& paths) {
        const std::lock_guard<std::mutex> held(guard);
        looks = paths;
        stopped = false;
        daemon = pid;
        detail::lookWatch = &watch;
    }
    static void disarm() { detail::lookWatch = nullptr; }

    static void watch(const QString& path) {
        {
            const std::lock_guard<std::mutex> held(guard);
            if (looks.isEmpty())
                return;
            const QString& next = looks.first();
            if (!(next.endsWith(u'*') ? path.startsWith(next.chopped(1)) : path == next))
                return;
            looks.removeFirst();
            if (!looks.isEmpty())
                return;
        }
        // Said once the daemon is stopped: the look goes on only then.
        stop(pid_t(daemon.load()));
        stopped = true;
    }
    // SIGSTOP, then until the kernel says so.
    static void stop(pid_t pid) {
        ::kill(pid, SIGSTOP);
        for (int waited = 0; waited < hangGuardMs; waited += 10) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return;
            const QByteArray fields = stat.readAll();
            const qsizetype end = fields.lastIndexOf(')');
            if (end >= 0 && fields.mid(end + 2, 1) == "T")
                return;
            ::usleep(10'000);
        }
    }
};

// Where the disk stops: right after one of git's statuses on the folder (1: the clean check before
// the move, 2: the moved folder's), or with that one let go (0: from the clearing's start), at the
// next look at a path ("folder", "folder/.git", "config": the repository's, "aside": the folder
// moved aside; "a>b": at b once a was looked at).
struct Point {
    const char* name;
    int afterStatus;
    const char* atLook; // none: right after the status
    bool moved;         // the folder is aside, noted, by then
    bool left;          // left for the next start (else refused, untouched)
};

void PrintTo(const Point& point, std::ostream* out) {
    *out << point.name;
}

class StoppedDiskTest : public ::testing::TestWithParam<Point> {};

TEST_P(StoppedDiskTest, ItsClearingEndsWithinOneBound) {
    const Point point = GetParam();
    ClearingScene fresh;
    StoppableShare mount(fresh.root);
    if (!mount.view.skipped().isEmpty())
        GTEST_SKIP() << mount.view.skipped().toStdString();
    fresh.makeClone();
    const QString tip = fresh.mergedBranch(QStringLiteral("done"));
    fresh.push(QStringLiteral("main"));
    const QString folder = mount.remote + QStringLiteral("/wt-done");
    fresh.addWorktree(folder, QStringLiteral("done"));
    // A file git is told to skip, which each check after git's status reads itself.
    git(folder,
        {QStringLiteral("update-index"), QStringLiteral("--skip-worktree"), QStringLiteral("done.txt")});
    StatusGate gate(fresh.root, folder);
    BranchesScanner::Environment environment = fresh.clearingEnvironment();
    environment.git = gate.client;
    BranchesScanner scanner(environment);
    fresh.scan(scanner);
    const QList<WorkItem> reviewed = fresh.review(scanner, {item(fresh.repository, "worktree", folder)});
    ASSERT_EQ(reviewed.size(), 1);
    ASSERT_TRUE(reviewed.first().eligibility().isEligible())
        << reviewed.first().eligibility().reason().toStdString();

    gate.arm();
    const auto disarmed = qScopeGuard([] { LookStop::disarm(); });
    QStringList paths;
    if (point.atLook)
        for (const QString& look : QString::fromLatin1(point.atLook).split(u'>'))
            paths.append(look == u"folder"        ? folder
                         : look == u"folder/.git" ? folder + QStringLiteral("/.git")
                         : look == u"config"      ? fresh.repository + QStringLiteral("/config")
                                                  : mount.remote + QStringLiteral("/.tallix-removing-*"));
    if (point.afterStatus == 0)
        LookStop::arm(mount.view.processId(), paths);
    const SharedTask<BranchesScanner::Clearing> run(scanner.deleteItems(reviewed, fresh.collect()));
    for (int status = 1; status < point.afterStatus; ++status)
        ASSERT_TRUE(gate.release(status));
    if (point.atLook) {
        if (point.afterStatus > 0) {
            // Armed while that status waits at the gate: nothing else of the clearing runs meanwhile.
            ASSERT_TRUE(spinUntil([&] { return run.isFinished() || gate.arrived() >= point.afterStatus; }));
            LookStop::arm(mount.view.processId(), paths);
            ASSERT_TRUE(gate.release(point.afterStatus));
        }
        ASSERT_TRUE(spinUntil([&] { return run.isFinished() || LookStop::stopped; }));
    } else {
        ASSERT_TRUE(spinUntil([&] { return run.isFinished() || gate.arrived() >= point.afterStatus; }));
        ASSERT_TRUE(mount.view.stopDaemon());
        ASSERT_TRUE(gate.release(point.afterStatus));
    }
    // The row's look waits on the disk until its bound, then the disk's question until its own.
    ASSERT_TRUE(spinUntil([&] { return run.isFinished() || Aside::running(folder) == 1; }));
    ASSERT_FALSE(run.isFinished());
    fresh.clock->advance(BranchesScanner::gitAnswerBound);
    ASSERT_TRUE(disksQuestionAsked(*fresh.clock, folder));
    ASSERT_FALSE(run.isFinished());
    fresh.clock->advance(BranchesScanner::mountAnswerBound);
    ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
    EXPECT_TRUE(Aside::hangs(folder));
    EXPECT_TRUE(poolJobsEnded());

    const QList<DeletionOutcome>& outcomes = run.finishedValue()->outcomes;
    ASSERT_EQ(outcomes.size(), 1);
    const DeletionOutcome& outcome = outcomes.first();
    const QString unanswered =
        QStringLiteral("Its disk didn't answer Tallix in time, so Tallix leaves it alone.");
    EXPECT_EQ(outcome.reason(), unanswered);
    EXPECT_EQ(outcome.record(), std::nullopt);
    EXPECT_EQ(outcome.isLeftForNextStart(), point.left);
    EXPECT_EQ(outcome.kind(), point.left ? DeletionOutcome::Kind::failed : DeletionOutcome::Kind::refused);
    // Nothing of git's changed; the record stays under way where the folder may have moved.
    EXPECT_EQ(headOf(fresh.app, QStringLiteral("done")), tip);
    const QList<DeletionRecord> log = fresh.logOnDisk().value_or(QList<DeletionRecord>());
    ASSERT_EQ(log.size(), point.left ? 1 : 0);
    if (point.left)
        EXPECT_TRUE(log.first().underWay);
    // The folder in its place, or aside with its note.
    ASSERT_TRUE(mount.view.killDaemon());
    EXPECT_TRUE(fresh.worktrees().contains(folder));
    const QList<PendingRemovals::Entry> notes =
        PendingRemovals(fresh.support + QStringLiteral("/pending-removals.json")).entries();
    if (point.moved) {
        ASSERT_EQ(notes.size(), 1);
        EXPECT_EQ(notes.first().worktree, folder);
        EXPECT_TRUE(notes.first().path.startsWith(mount.remote + QStringLiteral("/.tallix-removing-")));
        EXPECT_TRUE(QFileInfo(mount.share + notes.first().path.mid(mount.remote.size())).isDir());
    } else {
        EXPECT_TRUE(notes.isEmpty());
        EXPECT_TRUE(QFileInfo(mount.share + QStringLiteral("/wt-done/done.txt")).isFile());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, StoppedDiskTest,
    ::testing::Values(Point{"atTheRechecksIdentityLook", 0, "folder/.git", false, false},
                      Point{"atItsFirstLook", 0, "folder/.git>folder", false, false},
                      Point{"atTheIdentityLook", 0, "folder/.git>folder>folder/.git", false, false},
                      Point{"atTheLookGitsAnswerIsMadeFrom", 0, "folder/.git>folder>config", false, false},
                      Point{"afterTheCleanCheckStatus", 1, nullptr, false, false},
                      Point{"atTheMove", 1, "folder", false, true},
                      Point{"atTheMovedFoldersAnswer", 1, "aside", true, true},
                      Point{"afterTheMovedFoldersStatus", 2, nullptr, true, true},
                      Point{"atTheLastLookBeforeGitsRemoval", 2, "folder", true, true},
                      Point{"atTheAnswerGitsRemovalRunsWith", 2, "aside", true, true}),
    [](const ::testing::TestParamInfo<Point>& info) { return std::string(info.param.name); });

// A Restore whose worktree's disk stops answering at the place's first look, right after git's
// add, or, with its repository on that disk too, right before it sets a key of the branch's with
// no value (Tallix's own change of the config): pressed, it ends within that look's bound (and the
// disk's question) on the scanner's clock, saying so, its record left restoring for the next
// start. A start on the disk stopped, after a Restore an ended Tallix left there, waits that one
// bound too and leaves the record for a later start.
struct RestorePoint {
    const char* name;
    const char* gate;         // the git run (a shell case pattern) right after which the disk stops; none:
                              // at the place's first look
    const char* back;         // what the pressed Restore says is back, before the disk's sentence
    bool lockedAdd;           // the worktree is left locked by its Restore
    RestoreStep endedAt;      // where an ended Tallix's Restore stopped, before that same look
    const char* stepLeft;     // the step the record notes then
    bool repositoryOnTheDisk; // and the branch has a key with no value
    bool gatedAtTheStart;     // the start's Restore reaches the gate before the disk stops (else
                              // it is stopped from the start on)
};

void PrintTo(const RestorePoint& point, std::ostream* out) {
    *out << point.name;
}

class StoppedRestoreTest : public RestoreScene, public ::testing::WithParamInterface<RestorePoint> {
  protected:
    void SetUp() override {
        if (!mount.view.skipped().isEmpty())
            GTEST_SKIP() << mount.view.skipped().toStdString();
        folder = mount.remote + QStringLiteral("/wt");
    }

    // The worktree cleared, with its repository on the disk where asked and a key with no value.
    void cleared(const RestorePoint& point) {
        if (!point.repositoryOnTheDisk) {
            clearedWorktree();
            return;
        }
        scene.app = mount.remote + QStringLiteral("/app");
        scene.repository = scene.app + QStringLiteral("/.git");
        scene.added = {scene.app};
        clearedWorktree([&] {
            QFile config(scene.repository + QStringLiteral("/config"));
            ASSERT_TRUE(config.open(QIODevice::Append));
            config.write("[branch \"done\"]\n\tflag\n");
        });
    }

    // A git that, once past the gate's pattern, waits there until the test has stopped the disk.
    GitClient gatedGit(const RestorePoint& point) {
        return GitClient(standIn(QStringLiteral("#!/bin/sh\n/usr/bin/git \"$@\"\nstatus=$?\n"
                                                "case \" $* \" in %1)\n"
                                                "  echo >> '%2'\n  read line < '%3' ;;\nesac\n"
                                                "exit $status\n")
                                     .arg(QString::fromLatin1(point.gate), arrived, gate)
                                     .toUtf8(),
                                 QStringLiteral("bin/gated-git")));
    }
    // Once the gated git has arrived, the disk stops, and it goes on.
    void stopAtTheGate(const std::function<bool()>& ended) {
        ASSERT_TRUE(spinUntil([&] { return ended() || QFileInfo::exists(arrived); }));
        ASSERT_FALSE(ended());
        ASSERT_TRUE(mount.view.stopDaemon());
        ASSERT_TRUE(spinUntil([&] { return openGate(gate); }));
    }

    // The scanner's look and the disk's question wait, each until its bound on the scanner's clock;
    // then run ends.
    void expectOneBound(const std::function<bool()>& ended) {
        ASSERT_TRUE(spinUntil([&] { return ended() || Aside::running(folder) == 1; }));
        ASSERT_FALSE(ended());
        scene.clock->advance(BranchesScanner::gitAnswerBound);
        ASSERT_TRUE(disksQuestionAsked(*scene.clock, folder));
        ASSERT_FALSE(ended());
        scene.clock->advance(BranchesScanner::mountAnswerBound);
        ASSERT_TRUE(spinUntil(ended));
        EXPECT_TRUE(Aside::hangs(folder));
    }

    // The log's one record, restoring for the next start, noting step.
    void expectLeftForTheNextStart(const char* step) {
        const QList<DeletionRecord> log = scene.logOnDisk().value_or(QList<DeletionRecord>());
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log.first().restoring);
        EXPECT_EQ(log.first().unfinishedBecause, std::nullopt);
        ASSERT_TRUE(log.first().step);
        EXPECT_EQ(log.first().step->name, QLatin1String(step));
    }

    StoppableShare mount{scene.root};
    QString gate = scene.root + QStringLiteral("/gate");
    QString arrived = scene.root + QStringLiteral("/arrived");
};

TEST_P(StoppedRestoreTest, ThePressedRestoreEndsWithinOneBound) {
    const RestorePoint point = GetParam();
    ASSERT_NO_FATAL_FAILURE(cleared(point));
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    if (point.gate)
        environment.git = gatedGit(point);
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);

    const auto disarmed = qScopeGuard([] { LookStop::disarm(); });
    if (!point.gate)
        LookStop::arm(mount.view.processId(), {folder});
    const SharedTask<RestoreOutcome> restoring(scanner.undo(offered.first()));
    if (point.gate)
        ASSERT_NO_FATAL_FAILURE(stopAtTheGate([&] { return restoring.isFinished(); }));
    ASSERT_NO_FATAL_FAILURE(expectOneBound([&] { return restoring.isFinished(); }));
    EXPECT_TRUE(poolJobsEnded());

    const RestoreOutcome outcome = *restoring.finishedValue();
    EXPECT_EQ(outcome.kind(), point.gate ? RestoreOutcome::Kind::unfinished : RestoreOutcome::Kind::failed);
    EXPECT_EQ(outcome.sentence(), QString::fromLatin1(point.back) + WorkRestorer::diskUnanswered());
    expectLeftForTheNextStart(point.stepLeft);
    // Nothing more of this Restore's goes on in this process.
    EXPECT_EQ(await(scanner.undo(offered.first())), RestoreOutcome::failed(BranchesScanner::beingRestored));
    ASSERT_TRUE(mount.view.killDaemon());
    // The repository as it is on the disk's own side.
    if (point.repositoryOnTheDisk)
        scene.app = mount.share + QStringLiteral("/app");
    EXPECT_EQ(scene.hasBranch(QStringLiteral("done")), point.gate != nullptr);
    EXPECT_EQ(scene.worktrees().contains(lockedByItsRestore()), point.lockedAdd);
}

TEST_P(StoppedRestoreTest, AStartOnTheStoppedDiskWaitsOneBound) {
    const RestorePoint point = GetParam();
    ASSERT_NO_FATAL_FAILURE(cleared(point));
    runChildUntilKilled(standIn(restoreInterruptingGit(point.endedAt, scene.root)),
                        QStringLiteral("restore"));
    expectLeftForTheNextStart(point.stepLeft);
    const DeletionRecord left = scene.logOnDisk()->first();

    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    if (point.gatedAtTheStart)
        environment.git = gatedGit(point);
    else
        ASSERT_TRUE(mount.view.stopDaemon());
    BranchesScanner start(environment);
    const SharedTask<void> settling(start.settleRecords());
    if (point.gatedAtTheStart)
        ASSERT_NO_FATAL_FAILURE(stopAtTheGate([&] { return settling.isFinished(); }));
    ASSERT_NO_FATAL_FAILURE(expectOneBound([&] { return settling.isFinished(); }));
    // As the ended Tallix left it, claimed by this one for as long as it runs.
    expectLeftForTheNextStart(point.stepLeft);
    EXPECT_EQ(scene.logOnDisk()->first().step, left.step);
}

INSTANTIATE_TEST_SUITE_P(
    Points, StoppedRestoreTest,
    ::testing::Values(RestorePoint{"AtThePlacesFirstLook",
                                   nullptr,
                                   "",
                                   false,
                                   {"BeforeTheBranchIsMadeAgain", "*' update-ref --no-deref '*", false,
                                    false},
                                   "branch",
                                   false,
                                   false},
                      RestorePoint{"RightAfterGitsAdd",
                                   "*' worktree add '*",
                                   "The branch is back. ",
                                   true,
                                   {"AfterGitAddedTheWorktree", "*' worktree add '*", true, false},
                                   "add",
                                   false,
                                   false},
                      RestorePoint{"AtTheConfigsReadForAKeyWithNoValue",
                                   "*' --get-regexp ^branch'*",
                                   "The branch and its folder are back. ",
                                   false,
                                   {"BeforeItsSettingsAreRead", "*' --get-regexp ^branch'*", false, false},
                                   "upstream",
                                   true,
                                   true}),
    [](const ::testing::TestParamInfo<RestorePoint>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tallix
