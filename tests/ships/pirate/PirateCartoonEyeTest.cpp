#include "ships/pirate/PirateCartoonEye.h"

#include "scene/GeometryBuilders.h"

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::PaperweightShipFactory;

namespace {

TEST(PirateCartoonEyeTest, APairIsTwoNamedEmptyNodesEachHoldingWhiteThenPupil) {
    SceneNode root;
    root.addChild(std::make_unique<SceneNode>());
    pirateCartoonEyes(root, QStringLiteral("sunny-eye"), {2.21f, 0.86f, 1.02f}, 0.47);
    ASSERT_EQ(root.children().size(), 3u);
    const QList<std::pair<QString, float>> expected{{"sunny-eye-left", -1.02f}, {"sunny-eye-right", 1.02f}};
    for (int i = 0; i < 2; ++i) {
        const SceneNode& eye = *root.children()[i + 1];
        SCOPED_TRACE(eye.name.toStdString());
        EXPECT_EQ(eye.name, expected[i].first);
        EXPECT_FALSE(eye.geometry);
        EXPECT_EQ(eye.position(), QVector3D(2.21f, 0.86f, expected[i].second));
        ASSERT_EQ(eye.children().size(), 2u);
        const SceneNode& white = *eye.children()[0];
        const SceneNode& pupil = *eye.children()[1];
        EXPECT_EQ(white.position(), QVector3D());
        EXPECT_EQ(white.scale(), QVector3D(0.26f, 1.05f, 0.72f));
        EXPECT_NEAR(white.geometry->boundingBox().max.y(), 0.47, 1e-5);
        EXPECT_EQ(white.geometry->firstMaterial()->diffuseColor, QColor(0xff, 0xf8, 0xe2));
        EXPECT_NEAR(pupil.position().x(), 0.1175, 1e-6);
        EXPECT_EQ(pupil.position().y(), 0);
        EXPECT_EQ(pupil.scale(), QVector3D(0.35f, 1.1f, 0.72f));
        EXPECT_NEAR(pupil.geometry->boundingBox().max.y(), 0.235, 1e-5);
        EXPECT_EQ(pupil.geometry->firstMaterial()->diffuseColor, QColor(0x20, 0x27, 0x2b));
        EXPECT_NE(white.geometry->firstMaterial(), pupil.geometry->firstMaterial());
        EXPECT_EQ(white.geometry->positions, GeometryBuilders::sphere(0.47, 14)->positions);
        EXPECT_TRUE(white.castsShadow && pupil.castsShadow);
    }
}

TEST(PirateCartoonEyeTest, AnEyeLookingAftHasItsPupilOnTheSternSide) {
    SceneNode root;
    const SceneNode* eye =
        pirateCartoonEye(root, QStringLiteral("stern-eye"), {-16.8f, 8.45f, 0.74f}, 0.4, true);
    EXPECT_EQ(eye, root.children().front().get());
    EXPECT_NEAR(eye->children()[1]->position().x(), -0.1, 1e-6);
}

} // namespace
