// The main of the programs built without Qt and without the sanitizers.
#include <gtest/gtest.h>

#include "TestRunEnd.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return tallix::test::endTestRun(RUN_ALL_TESTS());
}
