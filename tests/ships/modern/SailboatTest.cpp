#include "ships/HistoricShipChecks.h"

#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

TEST(SailboatTest, HasThreeSailsAndSpansItsHullAndMast) {
    const auto boat = PaperweightShipBuilders::sailboat();
    const test::historic::ShipSummary summary = test::historic::summarise(*boat);
    EXPECT_EQ(summary.tags, (QMap<QString, int>{{QStringLiteral("sail"), 3}}));
    const BoundingBox hull = boat->children().front()->geometry->boundingBox();
    EXPECT_FLOAT_EQ(hull.min.x(), -13.8f);
    EXPECT_FLOAT_EQ(hull.max.x(), 15);
    EXPECT_NEAR(summary.min.y(), -3.85, 1e-4);
    EXPECT_NEAR(summary.max.y(), 23.4, 1e-4);
    EXPECT_TRUE(boat->name.isEmpty());
    EXPECT_EQ(boat->position(), QVector3D());
    // Two builds are the same model.
    EXPECT_EQ(test::historic::summarise(*PaperweightShipBuilders::sailboat()), summary);
}

TEST(SailboatTest, BuildsTheWheelRailsAndChamferedBoxes) {
    const auto boat = PaperweightShipBuilders::sailboat();
    const auto& children = boat->children();
    // Stanchions: upright rods standing 0.95 high on the gunwale, at stations 0, 2, 4 and 6.
    struct Station {
        float x, top, halfBeam;
    };
    const Station stations[] = {{-13.8f, 2.65f, 2.6f}, {-12, 2.65f, 3.55f},   {-9, 2.7f, 4.05f},
                                {-5, 2.8f, 4.35f},     {0, 2.95f, 4.4f},      {5, 3.15f, 3.95f},
                                {9, 3.4f, 2.8f},       {12.3f, 3.65f, 1.25f}, {15, 3.9f, 0.06f}};
    QList<int> stanchionStations;
    for (const auto& child : children) {
        for (int i = 0; i < 9; ++i) {
            const QVector3D p = child->position();
            if (!child->castsShadow && std::abs(p.x() - stations[i].x) < 1e-4f &&
                std::abs(p.y() - (stations[i].top + 0.475f)) < 1e-4f &&
                std::abs(std::abs(p.z()) - stations[i].halfBeam) < 1e-4f)
                stanchionStations.append(i);
        }
    }
    EXPECT_EQ(stanchionStations, (QList<int>{0, 2, 4, 6, 0, 2, 4, 6}));
    const auto wheel = std::find_if(children.begin(), children.end(), [](const auto& child) {
        return child->position() == QVector3D(-9, 4.5f, 0.5f) && child->geometry->positions.size() == 175;
    });
    ASSERT_NE(wheel, children.end());
    EXPECT_EQ((*wheel)->geometry->triangleCount(), 288);
    EXPECT_TRUE((*wheel)->geometry->isValid());
    // The sole: chamfer 0.12 of its smallest side.
    const auto sole = std::find_if(children.begin(), children.end(), [](const auto& child) {
        return child->position() == QVector3D(-8.8f, 2.92f, 0);
    });
    ASSERT_NE(sole, children.end());
    EXPECT_EQ((*sole)->geometry->positions, GeometryBuilders::box(4.3, 0.12, 3.1, 0.0144, 2)->positions);
}

} // namespace
