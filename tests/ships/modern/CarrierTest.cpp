#include "scene/GeometryBuilders.h"
#include "ships/ShipTreeChecks.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

// Runs of exactly `colour` along image row y, over columns [0, end).
int runs(const QImage& image, int y, QColor colour, int end) {
    int count = 0;
    bool inside = false;
    for (int x = 0; x < end; ++x) {
        const bool match = image.pixelColor(x, y) == colour;
        count += match && !inside;
        inside = match;
    }
    return count;
}

TEST(CarrierTest, OnlyTheRadarMovesAndItHoldsItsAntennaAndBar) {
    const auto carrier = PaperweightShipBuilders::detailedCarrier();
    QList<const SceneNode*> tagged;
    carrier->walk([&](const SceneNode& node) {
        if (PaperweightShipAnimation::taggedPart(node))
            tagged.append(&node);
    });
    ASSERT_EQ(tagged.size(), 1);
    const SceneNode& radar = *tagged.front();
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(radar), PaperweightShipAnimation::Part::radar);
    EXPECT_EQ(radar.position(), QVector3D(4.7f, 14.7f, -4.7f));
    ASSERT_EQ(radar.children().size(), 2u);
    EXPECT_FALSE(radar.children()[0]->castsShadow); // the bar is a rod
    EXPECT_EQ(radar.children()[1]->position(), QVector3D());

    const Geometry& hull = *carrier->children().front()->geometry;
    EXPECT_EQ(hull.elements.size(), 1); // no bottom paint
    EXPECT_NEAR(hull.boundingBox().max.x(), 18.6, 1e-4);
    EXPECT_NEAR(hull.boundingBox().min.x(), -17, 1e-4);
}

TEST(CarrierTest, OnlyTheFlightDecksTopShowsTheMarkings) {
    const auto carrier = PaperweightShipBuilders::detailedCarrier();
    const SceneNode& deck = *carrier->children()[1];
    EXPECT_EQ(deck.position(), QVector3D(0.4f, 3.8f, 0));
    const QList<GeometryElement>& elements = deck.geometry->elements;
    ASSERT_EQ(elements.size(), 3);
    EXPECT_EQ(elements[0].material, elements[2].material);
    EXPECT_TRUE(elements[0].material->diffuseImage.isNull());
    EXPECT_EQ(elements[0].material->diffuseColor, QColor(0x46, 0x54, 0x61));
    const QImage image = elements[1].material->diffuseImage;
    ASSERT_EQ(image.size(), QSize(512, 256));
    EXPECT_DOUBLE_EQ(elements[1].material->roughness, 0.95);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0x46, 0x54, 0x61));
    // Twelve dashes clear of the bars; the thirteenth (x = 440) runs under them.
    const QColor dash(0xe7, 0xe9, 0xde);
    EXPECT_EQ(runs(image, 116, dash, 438), 12);
    EXPECT_EQ(image.pixelColor(444, 116), dash);
    EXPECT_NE(image.pixelColor(470, 116), dash);
    EXPECT_EQ(runs(image, 100, QColor(0xda, 0xdf, 0xd9), 512), 5);
    EXPECT_EQ(image.pixelColor(490, 100), QColor(0x46, 0x54, 0x61));
}

TEST(CarrierTest, FourJetsParkWithTheirYawsAndTheRailingRunsOnlyTheStarboardEdge) {
    const auto carrier = PaperweightShipBuilders::detailedCarrier();
    struct Jet {
        QVector3D position;
        float yaw;
    };
    QList<Jet> jets;
    int starboardRodsAtEdge = 0;
    int portRodsAtEdge = 0;
    for (const auto& child : carrier->children()) {
        if (!child->geometry && !PaperweightShipAnimation::taggedPart(*child)) {
            jets.append({child->position(), child->eulerAngles().y()});
            EXPECT_EQ(child->children().size(), 7u);
        }
        if (child->geometry && !child->castsShadow) {
            starboardRodsAtEdge += std::abs(child->position().z() - 7.15f) < 1e-4f;
            portRodsAtEdge += child->position().z() < -5.5f;
        }
    }
    ASSERT_EQ(jets.size(), 4);
    const QList<Jet> expected{{{-11.8f, 4.5f, -3.8f}, 0.08f},
                              {{-6.7f, 4.5f, -3.8f}, 0.08f},
                              {{9.7f, 4.5f, 3.4f}, -0.35f},
                              {{14.3f, 4.5f, 3.6f}, -0.35f}};
    for (qsizetype i = 0; i < 4; ++i) {
        EXPECT_EQ(jets[i].position, expected[i].position);
        EXPECT_FLOAT_EQ(jets[i].yaw, expected[i].yaw);
    }
    EXPECT_GT(starboardRodsAtEdge, 2);
    EXPECT_EQ(portRodsAtEdge, 0);
}

TEST(CarrierTest, RodsAndOnlyRodsCastNoShadow) {
    const auto carrier = PaperweightShipBuilders::detailedCarrier();
    const qsizetype rodVertices = GeometryBuilders::cylinder(1, 1, 8)->positions.size();
    carrier->walk([&](const SceneNode& node) {
        if (node.geometry)
            EXPECT_EQ(node.castsShadow, node.geometry->positions.size() != rodVertices);
    });
}

TEST(CarrierTest, TwoBuildsAreTheSame) {
    const auto a = PaperweightShipBuilders::detailedCarrier();
    const auto b = PaperweightShipBuilders::detailedCarrier();
    test::expectSameTree(*a, *b);
    EXPECT_EQ(a->children()[1]->geometry->elements[1].material->diffuseImage,
              b->children()[1]->geometry->elements[1].material->diffuseImage);
}

} // namespace
