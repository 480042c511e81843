// Fleet rows of the pirate ships from the lion-headed brig to the banner ship, each with the
// anchors of its own recipe.
#include "ships/FleetTableChecks.h"

#include "scene/GeometryBuilders.h"
#include "ships/pirate/PirateFigureParts.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tallix;
using namespace tallix::test;
using Part = PaperweightShipAnimation::Part;
using K = PaperweightShipKind;

namespace {

QList<const SceneNode*> taggedAs(const SceneNode& root, Part part) {
    QList<const SceneNode*> found;
    root.walk([&](const SceneNode& node) {
        if (PaperweightShipAnimation::taggedPart(node) == part)
            found.append(&node);
    });
    return found;
}

const SceneNode& onlyTagged(const SceneNode& root, Part part) {
    static const SceneNode none;
    const QList<const SceneNode*> found = taggedAs(root, part);
    EXPECT_EQ(found.size(), 1);
    return found.isEmpty() ? none : *found.front();
}

qsizetype indexIn(const SceneNode& parent, const SceneNode& child) {
    const auto& children = parent.children();
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i].get() == &child)
            return qsizetype(i);
    }
    return -1;
}

QString nameBeforeMarker(const SceneNode& node) {
    return node.name.section(PaperweightShipAnimation::marker(), 0, 0);
}

// A pivot made by the joint: unnamed but for its tag, at `at`, holding `count` parts and
// followed on the root by `after` more children.
void expectPivot(const SceneNode& root, Part part, const QVector3D& at, size_t count, size_t after) {
    const SceneNode& pivot = onlyTagged(root, part);
    EXPECT_EQ(pivot.parent(), &root);
    EXPECT_TRUE(nameBeforeMarker(pivot).isEmpty()) << pivot.name.toStdString();
    EXPECT_FALSE(pivot.geometry);
    EXPECT_EQ(pivot.position(), at);
    EXPECT_EQ(pivot.children().size(), count);
    EXPECT_EQ(root.children().size() - 1 - size_t(indexIn(root, pivot)), after);
}

const SceneNode* namedChild(const SceneNode& parent, const QString& name) {
    for (const auto& child : parent.children()) {
        if (child->name == name)
            return child.get();
    }
    return nullptr;
}

void expectEyeNodes(const SceneNode& holder, const QString& prefix, float z, int parts) {
    for (const float s : {-1.0f, 1.0f}) {
        const SceneNode* eye = namedChild(holder, prefix + (s < 0 ? "-left" : "-right"));
        ASSERT_TRUE(eye) << prefix.toStdString();
        EXPECT_FALSE(eye->geometry);
        EXPECT_FLOAT_EQ(eye->position().z(), z * s);
        EXPECT_EQ(eye->children().size(), size_t(parts));
    }
}

// Guns: six nodes each, both sides.
constexpr size_t gunNodes(int perSide) {
    return size_t(perSide) * 2 * 6;
}

const QList<FleetRow> sunnyRows{
    {K::thousandSunny,
     {{Part::flag, 2}, {Part::sail, 4}, {Part::figurehead, 1}},
     [](const SceneNode& root) {
         const SceneNode& lion = onlyTagged(root, Part::figurehead);
         EXPECT_EQ(nameBeforeMarker(lion), "sunny-lion-assembly");
         EXPECT_EQ(lion.parent(), &root);
         EXPECT_EQ(lion.position(), QVector3D(15.8f, 7.2f, 0));
         ASSERT_EQ(lion.children().size(), 10u);
         QStringList names;
         for (const auto& child : lion.children())
             names.append(child->name);
         EXPECT_EQ(names, (QStringList{"sunny-mane", "sunny-face", "sunny-muzzle", "", "", "sunny-nose",
                                       "sunny-eye-left", "sunny-eye-right", "sunny-mouth", ""}));
         expectEyeNodes(lion, "sunny-eye", 1.02f, 2);
         // The star's long points reach 3.65 from the middle, one of them straight up.
         const BoundingBox mane = lion.children().front()->geometry->boundingBox();
         EXPECT_NEAR(mane.max.x(), 3.65, 1e-4);
         EXPECT_NEAR(mane.max.y(), 3.65, 1e-4);
         // Three portholes a side on the medallion line, the foremost pulled in to 4.4.
         QList<QVector3D> glass;
         for (const auto& child : root.children()) {
             if (child->geometry && child->position().y() == 4 && std::abs(child->position().z()) >= 4.4f &&
                 fleet::isFlatDisc(*child->geometry) &&
                 std::abs(child->geometry->boundingBox().max.x() - 0.55f) < 1e-5f)
                 glass.append(child->position());
         }
         EXPECT_EQ(
             glass,
             (QList<QVector3D>{
                 {2, 4, -5.5f}, {6, 4, -5.5f}, {9, 4, -4.4f}, {2, 4, 5.5f}, {6, 4, 5.5f}, {9, 4, 4.4f}}));
     }},
    {K::oroJackson,
     {{Part::flag, 2}, {Part::sail, 4}, {Part::figurehead, 1}},
     [](const SceneNode& root) {
         expectPivot(root, Part::figurehead, {14, 5, 0}, 9, gunNodes(4));
         // The dome and its six spots come just before the pivot, outside it.
         const qsizetype pivot = indexIn(root, onlyTagged(root, Part::figurehead));
         EXPECT_EQ(root.children()[size_t(pivot - 7)]->position(), QVector3D(-9.5f, 13, 0));
         for (qsizetype i = pivot - 6; i < pivot; ++i)
             EXPECT_TRUE(fleet::isFlatDisc(*root.children()[size_t(i)]->geometry));
     }},
    {K::mobyDick,
     {{Part::flag, 3}, {Part::sail, 9}, {Part::figurehead, 1}},
     [](const SceneNode& root) {
         // Head, and per side an eye, ten grooves and the mouth line; the two cabins and the
         // guns follow the joint.
         expectPivot(root, Part::figurehead, {12, 3, 0}, 1 + 2 * 12, 2 * 35 + gunNodes(5));
         const SceneNode& pivot = onlyTagged(root, Part::figurehead);
         QList<float> grooveReach;
         for (size_t k = 2; k < 12; ++k)
             grooveReach.append(pivot.children()[k]->geometry->boundingBox().min.z());
         // Side −z: out farthest nearest x = 13.5, the ends coming in.
         EXPECT_LT(grooveReach[4], grooveReach[0]);
         EXPECT_LT(grooveReach[4], grooveReach[9]);
         // The cables are laid in the root's frame: the first groove stands at x = 10, the last at 17.65.
         const auto middleX = [&](size_t k) {
             const BoundingBox box = pivot.children()[k]->geometry->boundingBox();
             return (box.min.x() + box.max.x()) / 2;
         };
         EXPECT_NEAR(middleX(2), 10, 0.02);
         EXPECT_NEAR(middleX(11), 17.65, 0.02);
     }},
    {K::redForce,
     {{Part::flag, 3}, {Part::sail, 6}, {Part::figurehead, 1}},
     [](const SceneNode& root) { expectPivot(root, Part::figurehead, {14, 4, 0}, 17, gunNodes(4)); }},
    {K::saberOfXebec,
     {{Part::flag, 3}, {Part::sail, 6}, {Part::figurehead, 1}},
     [](const SceneNode& root) {
         expectPivot(root, Part::figurehead, {16, 5, 0}, 10, gunNodes(6));
         expectEyeNodes(onlyTagged(root, Part::figurehead), "xebec-skull-eye", 1.17f, 1);
     }},
    {K::bigTop,
     {{Part::flag, 1}, {Part::sail, 2}, {Part::figurehead, 1}},
     [](const SceneNode& root) { expectPivot(root, Part::figurehead, {13, 5, 0}, 6, 0); }},
    {K::bigTopBlaster,
     {{Part::flag, 1}, {Part::sail, 2}, {Part::figurehead, 1}},
     [](const SceneNode& root) {
         expectPivot(root, Part::figurehead, {13, 5, 0}, 11, 0);
         const SceneNode& pivot = onlyTagged(root, Part::figurehead);
         expectEyeNodes(pivot, "buggy-clown-eye", 1.35f, 2);
         // The mouth faces the bow: its breadth of 3.6 runs across the ship.
         const SceneNode& mouth = *pivot.children()[9];
         QVector3D low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
         for (const QVector3D& p : mouth.geometry->positions) {
             const QVector3D q = mouth.transform().map(p) + pivot.position();
             for (int axis = 0; axis < 3; ++axis) {
                 low[axis] = std::min(low[axis], q[axis]);
                 high[axis] = std::max(high[axis], q[axis]);
             }
         }
         EXPECT_NEAR(low.z(), -1.8, 1e-4);
         EXPECT_NEAR(high.z(), 1.8, 1e-4);
         EXPECT_NEAR(low.y(), 4.4, 1e-4);
         EXPECT_NEAR((low.x() + high.x()) / 2, 18.69, 1e-4);
         EXPECT_NEAR(high.x() - low.x(), 0.12, 1e-4);
     }},
    {K::victoriaPunk,
     {{Part::flag, 2}, {Part::sail, 4}, {Part::figurehead, 1}},
     [](const SceneNode& root) {
         expectPivot(root, Part::figurehead, {13, 5, 0}, 12, 12);
         // The spikes stay on the root, each leaning with its side's sign.
         for (size_t i = root.children().size() - 12; i < root.children().size(); ++i) {
             const SceneNode& spike = *root.children()[i];
             EXPECT_FLOAT_EQ(spike.eulerAngles().z(), spike.position().z() > 0 ? 0.6f : -0.6f);
             EXPECT_FLOAT_EQ(std::abs(spike.position().z()), 5.6f);
         }
     }},
    {K::jewelryMargherita,
     {{Part::flag, 1}, {Part::sail, 2}, {Part::figurehead, 1}},
     [](const SceneNode& root) {
         // The figurehead is the sphere itself, the root's last child; no pivot.
         const SceneNode& ball = onlyTagged(root, Part::figurehead);
         EXPECT_EQ(&ball, root.children().back().get());
         EXPECT_TRUE(ball.geometry);
         EXPECT_EQ(ball.position(), QVector3D(15, 4, 0));
         EXPECT_EQ(ball.scale(), QVector3D(1.3f, 0.7f, 1));
         for (const auto& child : root.children())
             EXPECT_TRUE(child->children().empty() || child->name.startsWith("pirate-square-rig-"));
     }},
    {K::grudgeDolph,
     {{Part::flag, 2}, {Part::sail, 4}, {Part::figurehead, 1}, {Part::pulse, 1}},
     [](const SceneNode& root) {
         expectPivot(root, Part::figurehead, {14, 4, 0}, 8, 0);
         // The flame is its own moving part on the root, just before the doll.
         const SceneNode& flame = onlyTagged(root, Part::pulse);
         EXPECT_EQ(flame.parent(), &root);
         EXPECT_TRUE(flame.geometry);
         EXPECT_EQ(flame.position(), QVector3D(-4, 25, 0));
         EXPECT_EQ(indexIn(root, flame), qsizetype(root.children().size()) - 2);
         // The four eye strokes keep the scene layer's chamfer segments, unlike the doll's
         // other boxes.
         const SceneNode& doll = onlyTagged(root, Part::figurehead);
         const int ownChamfer = GeometryBuilders::box(0.13, 0.9, 0.17, 0.03)->triangleCount();
         EXPECT_NE(ownChamfer, GeometryBuilders::box(0.13, 0.9, 0.17, 0.03, 2)->triangleCount());
         for (size_t i = 4; i < 8; ++i)
             EXPECT_EQ(doll.children()[i]->geometry->triangleCount(), ownChamfer);
         EXPECT_EQ(doll.children()[1]->geometry->triangleCount(),
                   GeometryBuilders::box(1.4, 5, 1.5, 0.168, 2)->triangleCount());
     }},
    {K::liberalHind,
     {{Part::flag, 3}, {Part::sail, 4}},
     [](const SceneNode& root) {
         // The banner, after the guns, swings about the main mast.
         const SceneNode& banner = *root.children().back();
         EXPECT_EQ(PaperweightShipAnimation::taggedPart(banner), Part::flag);
         EXPECT_TRUE(nameBeforeMarker(banner).isEmpty());
         EXPECT_EQ(banner.position(), QVector3D(3, 23, 0));
         ASSERT_EQ(banner.children().size(), 3u);
         EXPECT_NEAR(banner.children()[0]->position().x(), 2.2, 1e-5);
         for (size_t i = 1; i < 3; ++i) {
             EXPECT_NEAR(banner.children()[i]->position().x(), 2.2, 1e-5);
             EXPECT_NEAR(banner.children()[i]->position().z(), 0.2, 1e-6);
             EXPECT_FLOAT_EQ(banner.children()[i]->eulerAngles().z(), i == 1 ? -0.6f : 0.6f);
         }
     }},
};

class PirateSunnyToHindTest : public testing::TestWithParam<FleetRow> {};

TEST_P(PirateSunnyToHindTest, PassesTheFleetChecks) {
    checkFleetRow(GetParam(), PaperweightShipBuilders::onePiecePirateShip);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PirateSunnyToHindTest, testing::ValuesIn(sunnyRows), fleetRowName);

TEST(PirateCircusTest, TheTwoVariantsDifferOnlyInHullColourAndFigurehead) {
    const auto plain = PaperweightShipBuilders::onePiecePirateShip(K::bigTop);
    const auto blaster = PaperweightShipBuilders::onePiecePirateShip(K::bigTopBlaster);
    ASSERT_EQ(plain->children().size(), blaster->children().size());
    const size_t figurehead = plain->children().size() - 1;
    int differing = 0;
    for (size_t i = 0; i < figurehead; ++i) {
        const SceneNode& a = *plain->children()[i];
        const SceneNode& b = *blaster->children()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.transform(), b.transform());
        ASSERT_EQ(bool(a.geometry), bool(b.geometry));
        if (!a.geometry)
            continue;
        EXPECT_EQ(a.geometry->positions, b.geometry->positions);
        const Material& ma = *a.geometry->firstMaterial();
        const Material& mb = *b.geometry->firstMaterial();
        if (!fleet::sameMaterial(ma, mb)) {
            ++differing;
            // Only the plank hull's shell and end caps, painted in the hull colour.
            EXPECT_LT(i, 31u);
        }
    }
    EXPECT_GT(differing, 0);
    EXPECT_NE(plain->children().back()->children().size(), blaster->children().back()->children().size());
}

TEST(PirateCircusTest, TheTentIsTheStripedSailCanvasWithoutEmblemLyingLessRough) {
    const auto ship = PaperweightShipBuilders::onePiecePirateShip(K::bigTop);
    const SceneNode* tent = nullptr;
    for (const auto& child : ship->children()) {
        if (child->position() == QVector3D(-8, 11, 0))
            tent = child.get();
    }
    ASSERT_TRUE(tent);
    const Material& canvas = *tent->geometry->firstMaterial();
    const QImage expected = PaperweightShipFactory::pirateCanvas("#f5e8cf", "#d44450", std::nullopt);
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(canvas.diffuseImage.convertToFormat(expected.format()), expected);
    EXPECT_DOUBLE_EQ(canvas.roughness, 0.55);
    EXPECT_TRUE(canvas.doubleSided);
    // A cone with its picture wrapped round it.
    EXPECT_EQ(tent->geometry->uvs.size(), tent->geometry->positions.size());
    EXPECT_NEAR(tent->geometry->boundingBox().max.x(), 5, 1e-4);
}

TEST(PirateCircusTest, ATentCanvasThatCouldNotBePaintedIsThePlainClothAtTheTentsRoughness) {
    const auto tent = PaperweightShipFactory::pirateSailMaterial(QImage(), "#f5e8cf", 0.55);
    EXPECT_TRUE(tent->diffuseImage.isNull());
    EXPECT_EQ(tent->diffuseColor, QColor(0xf5, 0xe8, 0xcf));
    EXPECT_DOUBLE_EQ(tent->roughness, 0.55);
    EXPECT_TRUE(tent->doubleSided);
    EXPECT_DOUBLE_EQ(PaperweightShipFactory::pirateSailMaterial(QImage(), "#f5e8cf")->roughness, 0.82);
}

TEST(PirateFigurePartsTest, TheCurlWindsInToItsClampedTip) {
    using PaperweightShipFactory::pirateCurlOutline;
    for (const double scale : {1.0, 1.05}) {
        SCOPED_TRACE(scale);
        const QPointF centre(17.4, 12.5);
        const QPolygonF outline = pirateCurlOutline(centre, scale).toFillPolygon();
        // 37 outer and 37 inner points, closed back to the first.
        ASSERT_GE(outline.size(), 74);
        const auto radius = [&](int i) {
            return std::hypot(outline[i].x() - centre.x(), outline[i].y() - centre.y());
        };
        EXPECT_NEAR(radius(0), scale + 0.15, 1e-9);
        EXPECT_NEAR(radius(36), scale * 0.17 + 0.15, 1e-9);
        // At the tip the inner edge would cross the centre: it keeps 0.03 away.
        EXPECT_NEAR(radius(37), 0.03, 1e-9);
        EXPECT_NEAR(radius(38), scale * (1 - 0.83 * 35 / 36) - 0.15, 1e-9);
        EXPECT_NEAR(radius(73), scale - 0.15, 1e-9);
    }
}

} // namespace
