#include "core/system/NetworkThreads.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "TestRunEnd.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // A running app deletes these on its next turn; a test may end before one comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tallix::NetworkThreads::waitUntilGone();
    return tallix::test::endTestRun(result);
}
