#include "core/async/PoolExit.h"

#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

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

TEST(PoolExit, EndsTheProcessWithItsStatusWhileAPoolJobIsStuckInARead) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The open blocks for good: nobody ever opens the FIFO for writing.
    EXPECT_EXIT(
        {
            (void)QtConcurrent::run([fifo] {
                const int fd = ::open(fifo.constData(), O_RDONLY | O_CLOEXEC);
                char byte = 0;
                if (fd >= 0 && ::read(fd, &byte, 1) >= 0)
                    ::close(fd);
            });
            PoolExit::afterPoolJobs(0, 2s);
            std::fprintf(stderr, "returned with a job stuck\n");
            std::abort();
        },
        ::testing::ExitedWithCode(0), "");
}
