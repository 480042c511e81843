#include "ui/drawing/WaterShape.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tallix;

TEST(WaterShape, FillsToTheLevelWithAWave) {
    const QRectF rect(0, 0, 100, 50);
    EXPECT_TRUE((WaterShape{0, 0, 3, 20}.path(rect).isEmpty()));
    EXPECT_TRUE((WaterShape{std::nan(""), 0, 3, 20}.path(rect).isEmpty()));
    EXPECT_TRUE((WaterShape{0.5, 0, 3, 20}.path(QRectF(0, 0, 0, 50)).isEmpty()));

    // Above full: the whole rectangle, flat on top.
    const QPainterPath full = WaterShape{1.2, 1, 3, 20}.path(rect);
    EXPECT_EQ(full.boundingRect(), rect);

    // Half full: the surface at y = 25 swings by the amplitude.
    const QRectF half = WaterShape{0.5, 0, 3, 16}.path(rect).boundingRect();
    EXPECT_NEAR(half.top(), 22, 1e-9);
    EXPECT_EQ(half.bottom(), 50);
    EXPECT_EQ(half.left(), 0);
    EXPECT_EQ(half.right(), 100);
}
