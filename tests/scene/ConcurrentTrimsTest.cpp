#include "support/HangGuard.h"
#include <QProcess>

#include <gtest/gtest.h>

// Under the sanitizers the C library's own allocator is first set up by the trim itself: two
// threads doing that at once crashed about every other start, as the ship's and the weather's
// render threads did when a quit came soon after a start without OpenGL.
TEST(ConcurrentTrims, ThreadsTrimmingAtOnceInAFreshProcessAllComeBack) {
    for (int run = 0; run < 20; ++run) {
        QProcess trims;
        trims.start(QStringLiteral(TALLIX_CONCURRENT_TRIMS), {});
        ASSERT_TRUE(trims.waitForFinished(tallix::test::hangGuardMs)) << "run " << run;
        EXPECT_EQ(trims.exitStatus(), QProcess::NormalExit) << "run " << run;
        ASSERT_EQ(trims.exitCode(), 0) << "run " << run << ": " << trims.readAllStandardError().toStdString();
    }
}
