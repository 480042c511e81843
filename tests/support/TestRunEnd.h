#pragma once
// How every test program ends. One CTest entry runs a whole suite, so the counts of
// cases are added to the file named by TALLIX_TEST_TALLY (the test script sums them),
// and a run whose every case was skipped exits with 77, which CTest shows as skipped.
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tallix::test {

inline int endTestRun(int result) {
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (GTEST_FLAG_GET(list_tests))
        return result;
    if (const char* path = std::getenv("TALLIX_TEST_TALLY"); path && *path) {
        char line[96];
        const int length = std::snprintf(line, sizeof line, "%d %d %d\n", run.successful_test_count(),
                                         run.failed_test_count(), run.skipped_test_count());
        // One short write in append mode: lines from programs running side by side never mix.
        const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, line, static_cast<size_t>(length));
            ::close(fd);
        }
    }
    if (result == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0)
        return 77;
    return result;
}

} // namespace tallix::test
