#include "core/format/Formatting.h"

#include <gtest/gtest.h>

using namespace tallix;

TEST(ListJoin, JoinsAsASentenceLists) {
    EXPECT_EQ(Formatting::list({}), QString());
    EXPECT_EQ(Formatting::list({QStringLiteral("the folder")}), QStringLiteral("the folder"));
    // Two phrases take "and" without a comma; three or more the serial comma.
    EXPECT_EQ(Formatting::list({QStringLiteral("the folder"), QStringLiteral("the local branch")}),
              QStringLiteral("the folder and the local branch"));
    EXPECT_EQ(Formatting::list({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
              QStringLiteral("a, b, and c"));
}
