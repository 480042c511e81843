// Work that may never come back: the awaiter goes on at the cancel, the work runs on, and
// nothing of it is left for the global pool's wait at exit. Each disk's looks run in a lane of
// its own: looks stuck on one disk hold back no other's.
#include "core/async/RunAside.h"
#include "core/async/ResumeOnce.h"
#include "core/async/UntilCancelled.h"

#include "AsyncTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tallix;

namespace {

struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A task that ends when the test says so, with what it is given; or throws then.
QCoro::Task<int> ended(std::shared_ptr<ResumeOnce<int>> gate) {
    co_return co_await gate->wait();
}
QCoro::Task<int> refusedOnce(std::shared_ptr<ResumeOnce<int>> gate) {
    co_await gate->wait();
    throw Refused("refused");
}

// A FIFO in a folder of the test's own: a look that opens it for reading waits in the kernel until
// the FIFO is opened for writing, as one on a disk that stopped answering waits.
class StuckDisk {
  public:
    StuckDisk() : fifo(dir.filePath(QStringLiteral("fifo"))) {
        EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }
    ~StuckDisk() {
        answer();
        test::spinUntil([] { return asidePool()->activeThreadCount() == 0; });
        if (m_writer >= 0)
            ::close(m_writer);
    }
    // Blocking: the look, counted as it starts.
    void look() {
        ++started;
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    // Every look waiting there goes on, and any later one at once.
    void answer() {
        if (m_writer < 0)
            m_writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }

    QTemporaryDir dir;
    const QString fifo;
    std::atomic<int> started = 0;

  private:
    int m_writer = -1;
};

using Look = SharedTask<UntilCancelled<void>>;

// A look on another disk than the test's folder's: procfs.
QCoro::Task<UntilCancelled<bool>> otherDisksLook() {
    const QString status = QStringLiteral("/proc/self/status");
    return runAside(status, [status] { return QFile(status).exists(); });
}

} // namespace

TEST(RunAside, DiskOfPathIsTheMountPointHoldingIt) {
    const QString procfs = QStringLiteral("/proc");
    EXPECT_EQ(Aside::diskOf(QStringLiteral("/proc/self/status")), procfs);
    EXPECT_EQ(Aside::diskOf(procfs), procfs);
    EXPECT_NE(Aside::diskOf(QStringLiteral("/processes/x")), procfs);
    EXPECT_EQ(Aside::diskOf(QStringLiteral("/")), QStringLiteral("/"));

    const QTemporaryDir dir;
    ASSERT_NE(Aside::diskOf(dir.path()), procfs);
    EXPECT_EQ(Aside::byDisk({QStringLiteral("/proc/1"), dir.path(), QStringLiteral("/proc/2")}),
              (QList<QStringList>{{QStringLiteral("/proc/1"), QStringLiteral("/proc/2")}, {dir.path()}}));
}

TEST(RunAside, GivesUpAtTheCancelWhileTheWorkRunsOnOffTheGlobalPool) {
    std::binary_semaphore release(0);
    std::atomic<bool> ended = false;
    const CancelToken token;
    bool resumed = false;
    std::optional<UntilCancelled<QThread*>> outcome;
    auto waiting = [](CancelToken token, std::binary_semaphore& release, std::atomic<bool>& ended,
                      bool& resumed, std::optional<UntilCancelled<QThread*>>& outcome) -> QCoro::Task<void> {
        outcome = co_await runAside(
            QStringLiteral("/"),
            [&release, &ended] {
                release.acquire();
                ended = true;
                return QThread::currentThread();
            },
            token);
        resumed = true;
    }(token, release, ended, resumed, outcome);
    ASSERT_TRUE(test::spinUntil([] { return asidePool()->activeThreadCount() == 1; }));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

    token.cancel();
    // Whoever cancels goes on first.
    EXPECT_FALSE(resumed);
    ASSERT_TRUE(test::spinUntil([&] { return resumed; }));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->has_value());
    EXPECT_FALSE(ended);

    release.release();
    EXPECT_TRUE(test::spinUntil([&] { return ended && asidePool()->activeThreadCount() == 0; }));
}

TEST(RunAside, HandsOverWhatTheWorkGivesOrThrows) {
    const QString root = QStringLiteral("/");
    const CancelToken token;
    const UntilCancelled<QThread*> ranOn =
        test::await(runAside(root, [] { return QThread::currentThread(); }, token));
    ASSERT_TRUE(ranOn.has_value());
    EXPECT_NE(*ranOn, QThread::currentThread());
    EXPECT_TRUE(test::await(runAside(root, [] {}, token)).has_value());
    EXPECT_THROW(test::await(runAside(root, []() -> int { throw Refused("no"); }, token)), Refused);
    EXPECT_EQ(test::await(runAside(root, [] { return 7; })), 7);

    // Nothing starts under a token already cancelled.
    token.cancel();
    std::atomic<bool> ran = false;
    EXPECT_FALSE(test::await(runAside(root, [&ran] { ran = true; }, token)).has_value());
    EXPECT_FALSE(ran);
}

// Far more looks stuck on one disk than any pool keeps threads for: that disk runs its share of
// them and queues the rest, and a look on another disk runs at once. The scan they belong to ends:
// each awaiter goes on, and the looks still queued never run, even once the disk answers.
TEST(RunAside, LooksStuckOnOneDiskHoldBackNoOtherDisksLooks) {
    StuckDisk disk;
    const CancelToken scan;
    QList<Look> stuck;
    for (int i = 0; i < 100; ++i)
        stuck.append(Look(runAside(disk.fifo, [&disk] { disk.look(); }, scan)));
    ASSERT_TRUE(test::spinUntil([&] { return disk.started >= Aside::threadsPerDisk; }));

    const SharedTask<UntilCancelled<bool>> other(otherDisksLook());
    ASSERT_TRUE(test::spinUntil([&] { return other.isFinished(); }));
    EXPECT_EQ(*other.finishedValue(), true);
    EXPECT_EQ(disk.started, Aside::threadsPerDisk);

    scan.cancel();
    ASSERT_TRUE(test::spinUntil([&] {
        return std::all_of(stuck.cbegin(), stuck.cend(), [](const Look& look) { return look.isFinished(); });
    }));
    for (const Look& look : std::as_const(stuck))
        EXPECT_FALSE(look.finishedValue()->has_value());
    disk.answer();
    ASSERT_TRUE(test::spinUntil([] { return asidePool()->activeThreadCount() == 0; }));
    EXPECT_EQ(disk.started, Aside::threadsPerDisk);
}

// A disk found hung: what waits in its queue and every look asked there gets nothing at once,
// unrun, while other disks' looks run. Once a look there comes back (or the disk answers a
// question about itself, which no look there holds back), its looks run again.
TEST(RunAside, ADiskFoundHungFailsItsLooksAtOnceUntilSomethingThereAnswers) {
    for (const bool byQuestion : {false, true}) {
        SCOPED_TRACE(byQuestion ? "the disk answers a question" : "a look comes back");
        StuckDisk disk;
        QList<Look> looks;
        for (int i = 0; i <= Aside::threadsPerDisk; ++i)
            looks.append(Look(runAside(disk.fifo, [&disk] { disk.look(); })));
        ASSERT_TRUE(test::spinUntil([&] { return disk.started == Aside::threadsPerDisk; }));

        Aside::foundHung(disk.fifo);
        EXPECT_TRUE(Aside::hangs(disk.fifo));
        ASSERT_TRUE(test::spinUntil([&] { return looks.last().isFinished(); }));
        EXPECT_FALSE(looks.last().finishedValue()->has_value());
        std::atomic<bool> ran = false;
        const Look asked(runAside(disk.dir.path(), [&ran] { ran = true; }));
        ASSERT_TRUE(asked.isFinished());
        EXPECT_FALSE(asked.finishedValue()->has_value());
        const SharedTask<UntilCancelled<bool>> other(otherDisksLook());
        ASSERT_TRUE(test::spinUntil([&] { return other.isFinished(); }));
        EXPECT_EQ(*other.finishedValue(), true);

        if (byQuestion) {
            test::await(Aside::ask(disk.dir.path()));
            EXPECT_FALSE(Aside::hangs(disk.fifo));
            disk.answer();
        } else {
            disk.answer();
            ASSERT_TRUE(test::spinUntil([&] { return looks.first().isFinished(); }));
            EXPECT_TRUE(looks.first().finishedValue()->has_value());
        }
        EXPECT_TRUE(test::await(runAside(disk.dir.path(), [&ran] { ran = true; })).has_value());
        EXPECT_TRUE(ran);
        EXPECT_FALSE(Aside::hangs(disk.fifo));
        EXPECT_EQ(disk.started, Aside::threadsPerDisk);
        // Every awaiter has its answer before the case ends.
        EXPECT_TRUE(test::spinUntil([&] {
            return std::all_of(looks.cbegin(), looks.cend(),
                               [](const Look& look) { return look.isFinished(); });
        }));
    }
}

TEST(UntilCancelled, TakesWhicheverComesFirst) {
    struct Case {
        const char* name;
        bool cancelledBefore;
        bool endedBefore;
        std::optional<int> expected;
    };
    for (const Case& c :
         {Case{"the task ends", false, false, 5}, Case{"the token is cancelled", false, false, {}},
          Case{"cancelled before, still running", true, false, {}},
          Case{"cancelled before, already ended", true, true, 5}}) {
        SCOPED_TRACE(c.name);
        const auto gate = ResumeOnce<int>::make();
        const SharedTask<int> task(ended(gate));
        const CancelToken token;
        if (c.endedBefore)
            gate->resume(5);
        if (c.cancelledBefore)
            token.cancel();
        const SharedTask<UntilCancelled<int>> outcome(untilCancelled(task, token));
        if (!c.cancelledBefore && c.expected)
            gate->resume(5);
        else if (!c.cancelledBefore)
            token.cancel();
        ASSERT_TRUE(test::spinUntil([&] { return outcome.isFinished(); }));
        EXPECT_EQ(*outcome.finishedValue(), c.expected);
        // The task itself runs on to its end.
        gate->resume(5);
        EXPECT_TRUE(task.isFinished());
    }
    const auto thrown = ResumeOnce<int>::make();
    const SharedTask<int> refused(refusedOnce(thrown));
    const SharedTask<UntilCancelled<int>> outcome(untilCancelled(refused, CancelToken()));
    thrown->resume(1);
    ASSERT_TRUE(outcome.isFinished());
    EXPECT_THROW(test::await(outcome.result()), Refused);
}
