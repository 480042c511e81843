#include "core/async/PoolExit.h"
#include "core/async/Detached.h"
#include "core/async/RunAside.h"
#include "core/async/RunOnPool.h"

#include "AsyncTestSupport.h"

#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tallix;
using namespace std::chrono_literals;

TEST(PoolExit, ReturnsWhenThePoolHasEnded) {
    QtConcurrent::run([] {}).waitForFinished();
    PoolExit::afterPoolJobs(3, 2s);
    SUCCEED();
}

// The jobs of the lasting pool, which make the rows the application holds, end before it is torn
// down around them.
TEST(PoolExit, WaitsForTheLastingPoolsJobs) {
    std::atomic<bool> started = false;
    std::atomic<bool> ended = false;
    lastingPool()->start([&] {
        started = true;
        std::this_thread::sleep_for(100ms);
        ended = true;
    });
    while (!started)
        std::this_thread::yield();
    PoolExit::afterPoolJobs(3, 60s);
    EXPECT_TRUE(ended);
}

namespace {

// Blocks for good: nobody ever opens the FIFO for writing.
void openNobodyWrites(const QByteArray& fifo) {
    const int fd = ::open(fifo.constData(), O_RDONLY | O_CLOEXEC);
    char byte = 0;
    if (fd >= 0 && ::read(fd, &byte, 1) >= 0)
        ::close(fd);
}

} // namespace

// A job of the pool stuck past the wait, or work aside stuck at all (nothing waits for it, and
// nothing is torn down around it).
TEST(PoolExit, EndsTheProcessWithItsStatusWhileAPoolJobIsStuckInARead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool aside : {false, true}) {
        SCOPED_TRACE(aside ? "aside" : "on the pool");
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
        EXPECT_EXIT(
            {
                if (aside) {
                    runDetached(
                        [](QByteArray fifo) -> QCoro::Task<void> {
                            co_await runAside(QFile::decodeName(fifo), [fifo] { openNobodyWrites(fifo); });
                        }(fifo),
                        "opening");
                    test::spinUntil([] { return asidePool()->activeThreadCount() == 1; });
                } else {
                    (void)QtConcurrent::run([fifo] { openNobodyWrites(fifo); });
                }
                PoolExit::afterPoolJobs(aside ? 5 : 0, aside ? 60s : 2s);
                std::fprintf(stderr, "returned with a job stuck\n");
                std::abort();
            },
            ::testing::ExitedWithCode(aside ? 5 : 0), "");
    }
}
