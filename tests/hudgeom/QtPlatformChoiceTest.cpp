#include <gtest/gtest.h>

#include "ui/hud/QtPlatformChoice.h"

namespace tallix {
namespace {

TEST(QtPlatformChoiceTest, X11WhenAnXServerAnswersAndTheUsersChoiceAlways) {
    EXPECT_EQ(QtPlatformChoice::choose("", true), QByteArray("xcb"));
    // No X server: Qt picks by itself (Wayland on a Wayland session).
    EXPECT_EQ(QtPlatformChoice::choose("", false), std::nullopt);
    EXPECT_EQ(QtPlatformChoice::choose("wayland", true), QByteArray("wayland"));
    EXPECT_EQ(QtPlatformChoice::choose("offscreen", false), QByteArray("offscreen"));
}

} // namespace
} // namespace tallix
