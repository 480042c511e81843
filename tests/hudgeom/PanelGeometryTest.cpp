#include <gtest/gtest.h>

#include "ui/hud/MagnetGeometry.h"
#include "ui/hud/PanelPositioner.h"

namespace tallix {
namespace {

const QSize panel{292, 260};

TEST(PanelPositionerTest, OpensInTheBottomRightCornerOrAtTheSavedOriginKeptInside) {
    // Visible frame 1440 x 875 whose top is 25 pixels below the display's top (a top bar).
    const QRect v(0, 25, 1440, 875);
    struct Case {
        std::optional<QPoint> saved;
        QPoint expected;
    };
    const Case cases[] = {
        {std::nullopt, {1132, 25 + 875 - 260 - 16}},
        {QPoint(300, 200), {300, 200}},     // inside: unchanged
        {QPoint(-500, -40), {16, 25 + 16}}, // off the top left: 16 inside
        {QPoint(5000, 5000), {1132, 624}},  // off the bottom right
        {QPoint(16, 624), {16, 624}},       // exactly on the limits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PanelPositioner::frame(panel, v, c.saved), QRect(c.expected, panel))
            << (c.saved ? c.saved->x() : -1);
    }
}

TEST(PanelPositionerTest, APanelLargerThanTheDisplayKeepsItsLeftAndBottomInside) {
    const QRect v(100, 0, 200, 300);
    const QRect frame = PanelPositioner::frame({400, 500}, v, QPoint(0, 0));
    EXPECT_EQ(frame.x(), 116);
    EXPECT_EQ(frame.y() + frame.height(), 300 - 16);
}

TEST(PanelPositionerTest, AFreePanelLeftOnARemovedDisplayMovesToThePrimaryOne) {
    const QList<ScreenInfo> screens{{"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}}};
    // The panel was on a display to the right that is gone.
    const QRect stranded(2500, 300, 292, 260);
    EXPECT_EQ(PanelPositioner::frameForStrandedPanel(stranded, screens, std::nullopt),
              QRect(1920 - 292 - 16, 1040 - 260 - 16, 292, 260));
    EXPECT_EQ(PanelPositioner::frameForStrandedPanel(stranded, screens, QPoint(40, 50)),
              QRect(40, 50, 292, 260));
    // Partly off screen is the user's choice and stays.
    EXPECT_EQ(PanelPositioner::frameForStrandedPanel(QRect(1800, 300, 292, 260), screens, std::nullopt),
              std::nullopt);
    EXPECT_EQ(PanelPositioner::frameForStrandedPanel(stranded, {}, std::nullopt), std::nullopt);
}

// One 1440 x 900 display whose top 25 pixels are a bar.
const ScreenInfo single{"eDP-1", {0, 0, 1440, 900}, {0, 25, 1440, 875}};

TEST(MagnetGeometryTest, DocksWithin32PixelsOfAnEdgeAndNotAt33) {
    struct Case {
        int x;
        std::optional<MagnetEdge> expected;
    };
    const Case cases[] = {
        {20, MagnetEdge::left},
        {32, MagnetEdge::left},
        {33, std::nullopt},
        {-50, MagnetEdge::left}, // partly off screen counts as at the edge
        {1440 - 292 - 32, MagnetEdge::right},
        {1440 - 292 - 33, std::nullopt},
        {400, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MagnetGeometry::outerEdgeToDock(QRect(QPoint(c.x, 300), panel), single, {single}),
                  c.expected)
            << c.x;
    }
}

TEST(MagnetGeometryTest, OnANarrowDisplayTheNearerSideWinsAndLeftOnATie) {
    const ScreenInfo narrow{"x", {0, 0, 320, 600}, {0, 0, 320, 600}};
    EXPECT_EQ(MagnetGeometry::outerEdgeToDock(QRect(QPoint(14, 0), panel), narrow, {narrow}),
              MagnetEdge::left);
    EXPECT_EQ(MagnetGeometry::outerEdgeToDock(QRect(QPoint(16, 0), panel), narrow, {narrow}),
              MagnetEdge::right);
    EXPECT_EQ(MagnetGeometry::outerEdgeToDock(QRect(QPoint(15, 0), panel), narrow, {narrow}),
              MagnetEdge::right);
}

TEST(MagnetGeometryTest, DockedFrameIsFlushAndKeptInsideTheVisibleFrame) {
    const QRect v = single.availableGeometry;
    EXPECT_EQ(MagnetGeometry::dockedFrame(MagnetEdge::left, 300, panel, v), QRect(0, 300, 292, 260));
    EXPECT_EQ(MagnetGeometry::dockedFrame(MagnetEdge::right, 300, panel, v),
              QRect(1440 - 292, 300, 292, 260));
    // Above the top of the visible frame: at its top; below the bottom: at its bottom.
    EXPECT_EQ(MagnetGeometry::dockedFrame(MagnetEdge::left, -80, panel, v).y(), 25);
    EXPECT_EQ(MagnetGeometry::dockedFrame(MagnetEdge::left, 2000, panel, v).y(), 900 - 260);
    // Taller than the frame: the bottom stays inside.
    EXPECT_EQ(MagnetGeometry::dockedFrame(MagnetEdge::left, 0, {292, 1000}, v).y(), 900 - 1000);
}

TEST(MagnetGeometryTest, HiddenFrameLeavesATwoPixelSliverAndTheNearZoneIs24PixelsWide) {
    const QRect docked(0, 300, 292, 260);
    EXPECT_EQ(MagnetGeometry::hiddenFrame(MagnetEdge::left, docked, single.geometry),
              QRect(-290, 300, 292, 260));
    EXPECT_EQ(MagnetGeometry::hiddenFrame(MagnetEdge::right, QRect(1148, 300, 292, 260), single.geometry),
              QRect(1438, 300, 292, 260));
    EXPECT_EQ(MagnetGeometry::nearZone(docked), QRect(-24, 276, 340, 308));
}

struct EdgeZoneCase {
    const char* name;
    QPoint pointer;
    MagnetEdge edge;
    bool inZone;
};

void PrintTo(const EdgeZoneCase& c, std::ostream* os) {
    *os << c.name;
}

TEST(MagnetGeometryTest, TheEdgeZoneLiesOnThePanelsOwnDisplayOnly) {
    // The panel's display is 1440 x 900 at the origin. Neighbours: one to the left
    // and placed lower (from y = 600), one right below it.
    const QRect full = single.geometry;
    const EdgeZoneCase cases[] = {
        {"left edge", {0, 10}, MagnetEdge::left, true},
        {"one in from the left edge", {1, 10}, MagnetEdge::left, true},
        {"two in from the left edge", {2, 10}, MagnetEdge::left, false},
        {"bottom left pixel", {0, 899}, MagnetEdge::left, true},
        {"top left pixel", {0, 0}, MagnetEdge::left, true},
        {"on the lower display to the left", {-500, 700}, MagnetEdge::left, false},
        {"just left of the edge", {-1, 300}, MagnetEdge::left, false},
        {"first row of the display below", {0, 900}, MagnetEdge::left, false},
        {"inside the display below", {0, 950}, MagnetEdge::left, false},
        {"above the display", {0, -1}, MagnetEdge::left, false},
        {"right edge", {1439, 10}, MagnetEdge::right, true},
        {"one in from the right edge", {1438, 10}, MagnetEdge::right, false},
        {"bottom right pixel", {1439, 899}, MagnetEdge::right, true},
        {"just right of the edge", {1440, 10}, MagnetEdge::right, false},
        {"below the right edge", {1439, 900}, MagnetEdge::right, false},
    };
    for (const EdgeZoneCase& c : cases)
        EXPECT_EQ(MagnetGeometry::isInEdgeZone(c.pointer, c.edge, full), c.inZone)
            << ::testing::PrintToString(c);
}

TEST(MagnetGeometryTest, DocksOnlyAtOuterEdgesOfTheDesktop) {
    // Two displays side by side; the right one is shorter and sits at the top.
    const ScreenInfo left{"DP-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}};
    const ScreenInfo right{"DP-2", {1920, 0, 1280, 720}, {1920, 0, 1280, 720}};
    const QList<ScreenInfo> both{left, right};
    // The right edge of the left display is shared where the right display is beside it...
    EXPECT_EQ(MagnetGeometry::outerEdgeToDock(QRect(QPoint(1920 - 292 - 10, 100), panel), left, both),
              std::nullopt);
    // ...and free below it.
    EXPECT_EQ(MagnetGeometry::outerEdgeToDock(QRect(QPoint(1920 - 292 - 10, 800), panel), left, both),
              MagnetEdge::right);
    // The left edge of the right display is shared; its right edge is outer.
    EXPECT_EQ(MagnetGeometry::outerEdgeToDock(QRect(QPoint(1930, 100), panel), right, both), std::nullopt);
    EXPECT_EQ(MagnetGeometry::outerEdgeToDock(QRect(QPoint(3200 - 292 - 5, 100), panel), right, both),
              MagnetEdge::right);
    EXPECT_EQ(MagnetGeometry::outerEdgeToDock(QRect(QPoint(5, 100), panel), left, both), MagnetEdge::left);
    // A mirrored display with the same frame shares nothing.
    const ScreenInfo mirror{"HDMI-1", left.geometry, left.availableGeometry};
    EXPECT_EQ(MagnetGeometry::outerEdgeToDock(QRect(QPoint(1920 - 292, 500), panel), left, {left, mirror}),
              MagnetEdge::right);
}

} // namespace
} // namespace tallix
