#include "core/system/NetworkThreads.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A running app deletes these on its next turn; a test may end before one comes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tallix::NetworkThreads::waitUntilGone();
    return result;
}
