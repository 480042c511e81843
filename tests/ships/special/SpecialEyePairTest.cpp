#include "ships/special/SpecialEyePair.h"
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/ShipToolkit.h"

#include <gtest/gtest.h>

using namespace tallix;
namespace Factory = tallix::PaperweightShipFactory;

namespace {

const SceneNode& eyePairChild(const SceneNode& node, size_t i) {
    return *node.children().at(i);
}

TEST(SpecialEyePairTest, LaysWhiteThenPupilOnEachSideMinusZFirst) {
    SceneNode root;
    root.addChild(std::make_unique<SceneNode>());
    Factory::specialEyePair(root, 16.5, 8.2, 2.3, 0.85, 20);
    ASSERT_EQ(root.children().size(), 5u);
    // The pupil's size and place are worked in double: 0.47 · 0.85 and 16.5 + 0.65 · 0.85.
    const double pupil = 0.39949999999999997;
    const float pupilX = float(17.0525);
    const struct {
        size_t index;
        QVector3D position;
        double radius;
        int segments;
        const char16_t* color;
    } expected[] = {
        {1, {16.5f, 8.2f, -2.3f}, 0.85, 20, u"#FDF9EA"},
        {2, {pupilX, 8.2f, -2.3f}, pupil, 12, u"#171920"},
        {3, {16.5f, 8.2f, 2.3f}, 0.85, 20, u"#FDF9EA"},
        {4, {pupilX, 8.2f, 2.3f}, pupil, 12, u"#171920"},
    };
    QList<std::shared_ptr<Material>> paints;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.index);
        const SceneNode& node = eyePairChild(root, e.index);
        EXPECT_EQ(node.position(), e.position);
        EXPECT_TRUE(node.eulerAngles().isNull());
        EXPECT_EQ(node.scale(), QVector3D(1, 1, 1));
        EXPECT_TRUE(node.castsShadow);
        ASSERT_TRUE(node.geometry);
        EXPECT_EQ(node.geometry->positions, GeometryBuilders::sphere(e.radius, e.segments)->positions);
        const auto material = node.geometry->firstMaterial();
        EXPECT_EQ(material->diffuseColor, Factory::color(e.color));
        EXPECT_EQ(material->roughness, 0.55);
        EXPECT_EQ(material->metalness, 0);
        EXPECT_FALSE(material->doubleSided);
        EXPECT_FALSE(paints.contains(material));
        paints.append(material);
    }
}

} // namespace
