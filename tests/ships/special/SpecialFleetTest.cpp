#include "ships/FleetTableChecks.h"
#include "ships/ShipTreeChecks.h"
#include "ships/special/SpecialShipBuilders.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipToolkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>

using namespace tallix;
using namespace tallix::test;
using Part = PaperweightShipAnimation::Part;
namespace Factory = tallix::PaperweightShipFactory;

namespace {

const SceneNode& child(const SceneNode& node, qsizetype i) {
    return *node.children().at(size_t(i));
}

QList<const SceneNode*> named(const SceneNode& root, const QString& name) {
    QList<const SceneNode*> found;
    root.walk([&](const SceneNode& node) {
        if (node.name.section(PaperweightShipAnimation::marker(), 0, 0) == name)
            found.append(&node);
    });
    return found;
}

std::shared_ptr<Material> materialOf(const SceneNode& node) {
    return node.geometry ? node.geometry->firstMaterial() : nullptr;
}

void expectNear(const QVector3D& actual, const QVector3D& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-5) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), 1e-5) << "y";
    EXPECT_NEAR(actual.z(), expected.z(), 1e-5) << "z";
}

// The hull's 31 nodes and the six stair and capstan parts come first in every special hull.
constexpr qsizetype afterHull = 37;

void miniMerryAnchors(const SceneNode& root) {
    // Hull, two deck boxes, cabin, wheel, three spokes, head pivot, block, shaft, duct, screw.
    ASSERT_EQ(root.children().size(), size_t(afterHull + 12));
    const SceneNode& head = child(root, afterHull + 7);
    EXPECT_EQ(head.name.section(PaperweightShipAnimation::marker(), 0, 0),
              "bow-sheep-head-facing-positive-x");
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(head), Part::figurehead);
    EXPECT_EQ(head.position(), QVector3D(10, 4, 0));
    // Head, neck, then horn and eye of the −z side and of the +z side.
    ASSERT_EQ(head.children().size(), 6u);
    expectNear(child(head, 0).position(), QVector3D(1, 2, 0));
    EXPECT_EQ(child(head, 0).scale(), QVector3D(1.1f, 1, 0.9f));
    expectNear(child(head, 2).position(), QVector3D(0, 3, -2.5f));
    expectNear(child(head, 3).position(), QVector3D(3.3375f, 2.6875f, -2.0625f));
    expectNear(child(head, 4).position(), QVector3D(0, 3, 2.5f));
    EXPECT_EQ(materialOf(child(head, 2)), materialOf(child(head, 4)));
    EXPECT_NE(materialOf(child(head, 3)), materialOf(child(head, 5)));
    EXPECT_EQ(materialOf(child(head, 0)), materialOf(child(head, 1)));
    // Deck boxes and spokes each have their own material.
    EXPECT_NE(materialOf(child(root, afterHull)), materialOf(child(root, afterHull + 1)));
    EXPECT_NE(materialOf(child(root, afterHull + 4)), materialOf(child(root, afterHull + 5)));
    // The duct rings the screw's hub, across the shaft.
    const SceneNode& duct = child(root, afterHull + 10);
    const SceneNode& screw = child(root, afterHull + 11);
    EXPECT_EQ(duct.position(), screw.position());
    expectNear(duct.eulerAngles(), QVector3D(0, float(M_PI / 2), 0));
    EXPECT_EQ(screw.name.section(PaperweightShipAnimation::marker(), 0, 0), "aft-propeller-axis-x");
    EXPECT_EQ(screw.position(), QVector3D(-13.5f, -0.6f, 0));
}

void coffinAnchors(const SceneNode& root) {
    EXPECT_TRUE(named(root, QStringLiteral("aft-propeller-axis-x")).isEmpty());
    // Hull, lid, eight rail cables, mast, rig, then per side pole, post and lantern.
    ASSERT_EQ(root.children().size(), 18u);
    const SceneNode& hull = child(root, 0);
    const BoundingBox box = hull.geometry->boundingBox();
    EXPECT_NEAR(hull.position().y() + box.min.z(), -3.05, 1e-5);
    const SceneNode& lid = child(root, 1);
    EXPECT_EQ(lid.scale(), QVector3D(0.86f, 0.86f, 1));
    // The last rail cable closes the loop from the −z stern corner back to the +z one.
    const QList<QVector3D>& rail = child(root, 9).geometry->positions;
    QVector3D start, end;
    for (int k = 0; k < 5; ++k) {
        start += rail[k] / 5;
        end += rail[rail.size() - 6 + k] / 5;
    }
    expectNear(start, QVector3D(-11, 1 - 1.125f, -1.4f));
    expectNear(end, QVector3D(-11, 1 - 1.125f, 1.4f));
    const SceneNode& rig = child(root, 11);
    EXPECT_EQ(rig.name, "special-square-rig");
    ASSERT_EQ(rig.children().size(), 2u);
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(child(rig, 1)), Part::sail);

    // The poles made the gold double-sided, and the posts share it.
    const auto gold = materialOf(child(root, 12));
    EXPECT_TRUE(gold->doubleSided);
    EXPECT_EQ(gold->diffuseColor, Factory::color(u"#BC9B5A"));
    for (const qsizetype i : {13, 15, 16}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(materialOf(child(root, i)), gold);
    }
    for (const qsizetype i : {14, 17}) {
        const SceneNode& lantern = child(root, i);
        EXPECT_EQ(PaperweightShipAnimation::taggedPart(lantern), Part::pulse);
        EXPECT_EQ(lantern.parent(), &root);
        EXPECT_EQ(lantern.scale(), QVector3D(0.75f, 1.7f, 0.75f));
        EXPECT_EQ(materialOf(lantern)->emissionColor, Factory::color(u"#2D8E54"));
    }
    EXPECT_NE(materialOf(child(root, 14)), materialOf(child(root, 17)));
}

void dutchmanAnchors(const SceneNode& root) {
    EXPECT_TRUE(named(root, QStringLiteral("aft-propeller-axis-x")).isEmpty());
    const QList<const SceneNode*> rigs = named(root, QStringLiteral("special-square-rig"));
    ASSERT_EQ(rigs.size(), 3);
    const float xs[] = {-7, 2, 9};
    const float heights[] = {17, 21, 15};
    QList<std::shared_ptr<Material>> cloths;
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(m);
        const SceneNode& rig = *rigs[m];
        EXPECT_EQ(rig.position(), QVector3D(xs[m], 0, 0));
        ASSERT_EQ(rig.children().size(), 2u);
        const SceneNode& sail = child(rig, 0);
        EXPECT_EQ(PaperweightShipAnimation::taggedPart(sail), Part::sail);
        EXPECT_EQ(sail.position().y(), float(0.55 * heights[m] + 5));
        EXPECT_EQ(child(rig, 1).position().y(), float(0.8 * heights[m] + 5));
        // The cloth is the sail's mesh: the first child carrying a geometry.
        std::shared_ptr<Material> cloth;
        sail.walk([&](const SceneNode& node) {
            if (!cloth && node.geometry)
                cloth = node.geometry->firstMaterial();
        });
        ASSERT_TRUE(cloth);
        EXPECT_TRUE(cloth->doubleSided);
        EXPECT_EQ(cloth->transparentImage, Factory::tornSail());
        EXPECT_TRUE(cloth->isTranslucent());
        EXPECT_FALSE(cloths.contains(cloth));
        cloths.append(cloth);
    }
    EXPECT_EQ(rigs[0]->children().front()->position().y(), float(14.350000000000001));
    // Ribs: −z side from stern to bow, then +z, each at z ±5.6.
    for (qsizetype i = 0; i < 8; ++i) {
        const SceneNode& rib = child(root, afterHull + 3 * 2 + 8 + i);
        EXPECT_EQ(rib.position().z(), i < 4 ? -5.6f : 5.6f);
        EXPECT_NEAR(rib.geometry->boundingBox().max.y(), 7.5, 1e-5);
    }
}

void submarineAnchors(const SceneNode& root, bool shark) {
    const QList<const SceneNode*> screws = named(root, QStringLiteral("aft-propeller-axis-x"));
    ASSERT_EQ(screws.size(), 1);
    expectNear(screws.first()->position(), QVector3D(shark ? -16.7f : -16.2f, 0.7f, 0));
    const auto hull = materialOf(child(root, 0));
    EXPECT_EQ(hull->diffuseColor, Factory::color(shark ? u"#427FAD" : u"#EAC52E"));
    EXPECT_EQ(materialOf(child(root, 1))->diffuseColor, Factory::color(shark ? u"#263D59" : u"#F2E8CC"));
    // Hull halves, four hoops, sixteen porthole discs, then per side a rail and four rims.
    const qsizetype shared = 2 + 4 + 16 + 10;
    const qsizetype ownStart = shared;
    if (shark) {
        const auto dark = materialOf(child(root, 1));
        EXPECT_EQ(materialOf(child(root, ownStart)), dark);     // dorsal fin
        EXPECT_EQ(materialOf(child(root, ownStart + 1)), hull); // tail fin
        EXPECT_EQ(materialOf(child(root, ownStart + 2)), dark); // dome collar
        // Per side: fin, eye, pupil, grin, five teeth.
        for (int v = 0; v < 2; ++v) {
            const qsizetype side = ownStart + 4 + 9 * v;
            EXPECT_EQ(materialOf(child(root, side)), hull);
            EXPECT_EQ(materialOf(child(root, side + 2)), dark);
            EXPECT_EQ(materialOf(child(root, side + 3)), dark);
            const float zs[] = {4.3f, 4.17f, 3.78f, 3.39f, 3.0f};
            for (int t = 0; t < 5; ++t)
                EXPECT_NEAR(child(root, side + 4 + t).position().z(), (v == 0 ? -1 : 1) * zs[t], 1e-5);
        }
        // The grins made the dark paint double-sided, for every part that wears it.
        EXPECT_TRUE(dark->doubleSided);
        return;
    }
    const QList<const SceneNode*> bridges = named(root, QStringLiteral("polar-tang-raised-bridge"));
    ASSERT_EQ(bridges.size(), 1);
    EXPECT_FALSE(PaperweightShipAnimation::taggedPart(*bridges.first()));
    EXPECT_EQ(bridges.first()->geometry->firstMaterial(), hull);
    // Tower, cap, eight windows, the lower deck, then its railing: rail and six posts a side.
    const qsizetype lowerDeck = ownStart + 10;
    const auto lowerPaint = materialOf(child(root, lowerDeck));
    int lowerPosts = 0, upperPosts = 0;
    std::shared_ptr<Material> upperPaint;
    for (const auto& node : root.children()) {
        if (!node->geometry || node->geometry->boundingBox().max.y() != 0.7f ||
            node->geometry->boundingBox().max.x() > 0.1f)
            continue;
        if (node->position().y() == float(9.600000000000001)) {
            ++lowerPosts;
            EXPECT_EQ(materialOf(*node), lowerPaint);
        } else if (node->position().y() == float(13.3)) {
            ++upperPosts;
            upperPaint = materialOf(*node);
        }
    }
    EXPECT_EQ(lowerPosts, 12);
    EXPECT_EQ(upperPosts, 10);
    ASSERT_TRUE(upperPaint);
    EXPECT_NE(upperPaint, lowerPaint);
    EXPECT_EQ(upperPaint->diffuseColor, lowerPaint->diffuseColor);
    // One hull paint and one dark paint run through the tower: after the two railings come the
    // bridge windows, upper deck and railing, hatch, periscopes, stern gear and cylinders.
    const auto dark = materialOf(child(root, ownStart + 1));
    EXPECT_EQ(dark->diffuseColor, Factory::color(u"#333A42"));
    for (const qsizetype i : {46, 49, 53, 54, 55, 56}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(materialOf(child(root, ownStart + i)), dark);
    }
    for (const qsizetype i : {0, 25, 45, 47, 48, 50, 51}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(materialOf(child(root, ownStart + i)), hull);
    }
    // The smiles made the hull paint double-sided, for the hull halves too.
    EXPECT_TRUE(hull->doubleSided);
    EXPECT_FALSE(dark->doubleSided);
}

const QList<FleetRow> rows{
    {PaperweightShipKind::miniMerry, {{Part::figurehead, 1}, {Part::propeller, 1}}, miniMerryAnchors},
    {PaperweightShipKind::hitsugibune, {{Part::sail, 1}, {Part::pulse, 2}}, coffinAnchors},
    {PaperweightShipKind::onePieceFlyingDutchman, {{Part::sail, 3}}, dutchmanAnchors},
    {PaperweightShipKind::sharkSubmerge,
     {{Part::propeller, 1}},
     [](const SceneNode& root) { submarineAnchors(root, true); }},
    {PaperweightShipKind::polarTang,
     {{Part::propeller, 1}},
     [](const SceneNode& root) { submarineAnchors(root, false); }},
};

class SpecialFleetTest : public testing::TestWithParam<FleetRow> {};

TEST_P(SpecialFleetTest, PassesTheFleetChecks) {
    checkFleetRow(GetParam(), PaperweightShipBuilders::onePieceSpecialShip);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFleetTest, testing::ValuesIn(rows), fleetRowName);

TEST(SpecialSubmarineTest, BothVariantsShareTheBodyNodeForNode) {
    const auto shark = PaperweightShipBuilders::specialSubmarine(true);
    const auto polar = PaperweightShipBuilders::specialSubmarine(false);
    for (qsizetype i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        const SceneNode& a = child(*shark, i);
        const SceneNode& b = child(*polar, i);
        EXPECT_EQ(a.transform(), b.transform());
        EXPECT_EQ(a.geometry->positions, b.geometry->positions);
        EXPECT_EQ(a.geometry->elements.first().indices, b.geometry->elements.first().indices);
    }
    // The hoops and rims have the mesh sizes of their rings.
    EXPECT_EQ(child(*shark, 2).geometry->positions.size(), 33 * 7);
    EXPECT_EQ(child(*shark, 2).geometry->triangleCount(), 384);
    EXPECT_EQ(child(*shark, 23).geometry->positions.size(), 21 * 7);
    EXPECT_EQ(child(*shark, 23).geometry->triangleCount(), 240);
}

TEST(SpecialSubmarineTest, EveryEmblemDiscFacesOutward) {
    // The emblem's eye discs turn with the emblem on the −z side, or its paint would hide them.
    const auto polar = PaperweightShipBuilders::specialSubmarine(false);
    int eyes = 0;
    for (const auto& node : polar->children()) {
        if (!node->geometry || !fleet::isFlatDisc(*node->geometry) || node->geometry->positions.size() != 12)
            continue;
        ++eyes;
        const QVector3D facing = node->transform().mapVector(QVector3D(0, 0, 1));
        EXPECT_GT(facing.z() * node->position().z(), 0) << node->position().z();
    }
    EXPECT_EQ(eyes, 4);
}

TEST(SpecialCoffinTest, TheLidRestsOnTheHull) {
    const auto coffin = PaperweightShipBuilders::specialCoffin();
    auto extent = [&](qsizetype i) {
        const SceneNode& node = child(*coffin, i);
        float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
        for (const QVector3D& corner : fleet::corners(node, node.transform())) {
            low = std::min(low, corner.y());
            high = std::max(high, corner.y());
        }
        return std::pair(low, high);
    };
    const float hullTop = extent(0).second;
    const float lidUnderside = extent(1).first;
    EXPECT_NEAR(hullTop, -0.55, 1e-5);
    EXPECT_NEAR(lidUnderside, hullTop, 0.01);
}

TEST(SpecialFleetDispatchTest, ReachesEachKindsOwnBuilderAndBothSubmarinesShareOne) {
    const auto placeholder = PaperweightShipBuilders::placeholderShip();
    const QList<PaperweightShipKind> built{PaperweightShipKind::miniMerry, PaperweightShipKind::sharkSubmerge,
                                           PaperweightShipKind::polarTang, PaperweightShipKind::hitsugibune,
                                           PaperweightShipKind::onePieceFlyingDutchman};
    for (const PaperweightShipKind kind : built) {
        SCOPED_TRACE(PaperweightShipKindCoding::rawValue(kind).toStdString());
        EXPECT_NE(PaperweightShipBuilders::onePieceSpecialShip(kind)->children().size(),
                  placeholder->children().size());
    }
    // Both submarine kinds reach one builder, told apart only by its flag.
    expectSameTree(*PaperweightShipBuilders::onePieceSpecialShip(PaperweightShipKind::polarTang),
                   *PaperweightShipBuilders::specialSubmarine(false));
    expectSameTree(*PaperweightShipBuilders::onePieceSpecialShip(PaperweightShipKind::sharkSubmerge),
                   *PaperweightShipBuilders::specialSubmarine(true));
}

} // namespace
