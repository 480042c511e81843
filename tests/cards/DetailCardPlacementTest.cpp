#include "ui/cards/DetailCardPlacement.h"

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::DetailCardPlacement;

namespace {

ScreenInfo screen(const char* key, QRect geometry, QRect available) {
    return ScreenInfo{QString::fromLatin1(key), geometry, available};
}

// A 1920 × 1080 display with a 32-point panel along its top.
const ScreenInfo left = screen("left", QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048));
// A second display to its right.
const ScreenInfo right = screen("right", QRect(1920, 0, 1920, 1080), QRect(1920, 0, 1920, 1080));

const QSize kCardSize(300, 200);

} // namespace

TEST(DetailCardPlacement, RightOfTheRailWhenItFits) {
    const QRect rail(100, 300, 96, 500);
    const QRectF row(108, 400, 76, 84); // middle at 442
    const Placement p = place(kCardSize, rail, row, left.availableGeometry);
    EXPECT_EQ(p.arrowEdge, ArrowEdge::leading);
    EXPECT_EQ(p.cardFrame, QRect(206, 342, 300, 200)) << "10 points right of the rail, level with the row";
    EXPECT_EQ(p.arrowOffset, 0);
    // From the rail's right edge across the gap to the kCardSize's right edge.
    EXPECT_EQ(p.keepOpenFrame, QRect(196, 342, 310, 200));
    EXPECT_EQ(p.panelFrame, QRect(178, 314, 356, 256));
}

TEST(DetailCardPlacement, LeftOfTheRailNearTheRightEdge) {
    const QRect rail(1820, 300, 96, 500);
    const QRectF row(1828, 400, 76, 84);
    const Placement p = place(kCardSize, rail, row, left.availableGeometry);
    EXPECT_EQ(p.arrowEdge, ArrowEdge::trailing);
    EXPECT_EQ(p.cardFrame, QRect(1510, 342, 300, 200));
    EXPECT_EQ(p.keepOpenFrame, QRect(1510, 342, 310, 200));
}

TEST(DetailCardPlacement, ARowNearTheBottomHoldsTheCardInsideAndMovesTheArrow) {
    const QRect rail(100, 500, 96, 580);
    const QRectF row(108, 990, 76, 84); // middle at 1032
    const Placement p = place(kCardSize, rail, row, left.availableGeometry);
    EXPECT_EQ(p.cardFrame.bottom() + 1, 1080);
    EXPECT_EQ(p.cardFrame.y(), 880);
    EXPECT_EQ(p.arrowOffset, 1032 - 980) << "the row's middle lies 52 points below the kCardSize's";

    // Near the top the kCardSize stays below the panel along the display's top.
    const Placement top =
        place(kCardSize, QRect(100, 32, 96, 400), QRectF(108, 40, 76, 84), left.availableGeometry);
    EXPECT_EQ(top.cardFrame.y(), 32);
    EXPECT_EQ(top.arrowOffset, 82 - 132);
}

TEST(DetailCardPlacement, CardsLargerThanTheDisplay) {
    const QRect small(0, 0, 400, 150);
    const Placement p = place(QSize(500, 300), QRect(0, 20, 50, 100), QRectF(0, 40, 50, 20), small);
    EXPECT_EQ(p.cardFrame.x(), -100) << "the right edge stays inside";
    EXPECT_EQ(p.cardFrame.y(), 0) << "the top edge stays inside";
}

TEST(DetailCardPlacement, TwoDisplaysSideBySide) {
    const QList<ScreenInfo> screens{left, right};
    // A rail at the right edge of the left display: there is room on the right display, but
    // the kCardSize stays on the rail's own display, to the left.
    const QRect rail(1820, 300, 96, 500);
    const QRect bounds = DetailCardPlacement::bounds(rail, screens);
    EXPECT_EQ(bounds, left.availableGeometry);
    const Placement p = place(kCardSize, rail, QRectF(1828, 400, 76, 84), bounds);
    EXPECT_EQ(p.arrowEdge, ArrowEdge::trailing);
    EXPECT_LT(p.cardFrame.right(), 1920);

    // A rail at the left edge of the right display opens to its right.
    const QRect onRight(1930, 100, 96, 500);
    EXPECT_EQ(DetailCardPlacement::bounds(onRight, screens), right.availableGeometry);
    EXPECT_EQ(place(kCardSize, onRight, QRectF(1938, 200, 76, 84), right.availableGeometry).cardFrame.x(),
              2036);

    // The display holding most of a rail that straddles both.
    EXPECT_EQ(DetailCardPlacement::bounds(QRect(1900, 0, 96, 500), screens), right.availableGeometry);
    // Off every display: the primary one; no display at all: the rail itself.
    EXPECT_EQ(DetailCardPlacement::bounds(QRect(5000, 0, 96, 500), screens), left.availableGeometry);
    EXPECT_EQ(DetailCardPlacement::bounds(QRect(5000, 0, 96, 500), {}), QRect(5000, 0, 96, 500));
}

TEST(DetailCardPlacement, HelpTextsStayClearOfTheCard) {
    const QSize help(280, 24);
    const QRect bounds = left.availableGeometry;
    const struct {
        const char* name;
        QRect rail;
        QRect element;
        bool cardShown;
        QRect expected;
    } cases[] = {
        // The card goes right: the help goes left, level with the element's middle (441).
        {"rail in the middle", QRect(600, 300, 96, 500), QRect(608, 400, 76, 84), true,
         QRect(310, 429, 280, 24)},
        // The card goes left and the right side is off the display: under the card, along the
        // rail's far edge.
        {"rail at the right edge", QRect(1820, 300, 96, 500), QRect(1828, 400, 76, 84), true,
         QRect(1636, 552, 280, 24)},
        {"rail at the left edge", QRect(0, 300, 96, 500), QRect(8, 400, 76, 84), true,
         QRect(0, 552, 280, 24)},
        // The card sits on the display's bottom: above it.
        {"rail in the bottom-left corner", QRect(0, 500, 96, 580), QRect(8, 990, 76, 84), true,
         QRect(0, 846, 280, 24)},
        {"no card", QRect(600, 300, 96, 500), QRect(608, 400, 76, 84), false, QRect(310, 429, 280, 24)},
        {"no card, rail at the left edge", QRect(0, 300, 96, 500), QRect(8, 400, 76, 84), false,
         QRect(106, 429, 280, 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QRect> card =
            c.cardShown ? std::optional<QRect>(place(kCardSize, c.rail, QRectF(c.element), bounds).cardFrame)
                        : std::nullopt;
        const QRect frame = helpFrame(help, c.rail, c.element, card, bounds);
        EXPECT_EQ(frame, c.expected);
        EXPECT_TRUE(bounds.contains(frame));
        if (card)
            EXPECT_FALSE(frame.intersects(*card));
    }
}
