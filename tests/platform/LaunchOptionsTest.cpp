#include <gtest/gtest.h>

#include "platform/LaunchOptions.h"

using tallix::LaunchOptions;
using Window = tallix::LaunchOptions::Window;

TEST(LaunchOptionsTest, ParsesFlagsAnywhereAndIgnoresTheRest) {
    const auto options = LaunchOptions::parse({"/usr/bin/tallix", "--verbose", "--show-whats-new", "x",
                                               "--background", "--show-branches=1", "-show-main"});
    EXPECT_TRUE(options.showWhatsNew);
    EXPECT_TRUE(options.background);
    EXPECT_FALSE(options.showBranches); // only the exact flag counts
    EXPECT_FALSE(options.showMain);
    EXPECT_FALSE(options.showCleanup);
}

TEST(LaunchOptionsTest, ChoosesTheLaunchWindow) {
    struct Case {
        QStringList arguments;
        Window expected;
    };
    const Case cases[] = {
        {{"tallix"}, Window::main},
        {{"tallix", "--background"}, Window::none},
        {{"tallix", "--background", "--show-main"}, Window::main},
        {{"tallix", "--show-cleanup"}, Window::cleanup},
        {{"tallix", "--show-cleanup", "--show-branches"}, Window::worktrees},
        {{"tallix", "--background", "--show-branches"}, Window::worktrees},
        {{"tallix", "--show-whats-new"}, Window::main},
        {{"tallix", "--show-whats-new", "--background"}, Window::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LaunchOptions::parse(c.arguments).launchWindow(), c.expected)
            << c.arguments.join(' ').toStdString();
    }
}
