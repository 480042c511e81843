#include "scene/SceneNode.h"

#include <QtMath>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

void expectNear(const QVector3D& actual, const QVector3D& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
    EXPECT_NEAR(actual.z(), expected.z(), tolerance) << "z";
}

QMatrix4x4 axisRotation(float degrees, const QVector3D& axis) {
    QMatrix4x4 m;
    m.rotate(degrees, axis);
    return m;
}

struct EulerCase {
    const char* name;
    QVector3D angles;
    QVector3D point;
    QVector3D expected;
};

void PrintTo(const EulerCase& c, std::ostream* os) {
    *os << c.name;
}

class EulerTest : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerTest, TurnsYOutsideXOutsideZ) {
    const EulerCase& c = GetParam();
    SceneNode node;
    node.setEulerAngles(c.angles);
    expectNear(node.transform().map(c.point), c.expected);
    expectNear(node.orientation().rotatedVector(c.point), c.expected);
}

const float half = float(M_PI / 2);

INSTANTIATE_TEST_SUITE_P(Angles, EulerTest,
                         ::testing::Values(EulerCase{"YawAfterPitch", {half, half, 0}, {1, 0, 0}, {0, 0, -1}},
                                           EulerCase{"PitchAfterRoll", {half, 0, half}, {1, 0, 0}, {0, 0, 1}},
                                           // Rz outside Ry would leave (0, 0, −1).
                                           EulerCase{"RollInnermost", {0, half, half}, {1, 0, 0}, {0, 1, 0}},
                                           EulerCase{"NoTurn", {0, 0, 0}, {1, 2, 3}, {1, 2, 3}}),
                         [](const ::testing::TestParamInfo<EulerCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SceneNodeTest, QuaternionAndEulerAnglesAgree) {
    const QList<QVector3D> angles = {
        {0.3f, -1.1f, 0.7f}, {-0.7853982f, -0.6283185f, 0}, {-1.0471976f, 2.8274334f, 0}};
    for (const QVector3D& a : angles) {
        const QMatrix4x4 expected = axisRotation(qRadiansToDegrees(a.y()), {0, 1, 0}) *
                                    axisRotation(qRadiansToDegrees(a.x()), {1, 0, 0}) *
                                    axisRotation(qRadiansToDegrees(a.z()), {0, 0, 1});
        SceneNode byEuler;
        byEuler.setEulerAngles(a);
        SceneNode byQuaternion;
        byQuaternion.setOrientation(byEuler.orientation());
        SceneNode again;
        again.setEulerAngles(byQuaternion.eulerAngles());
        for (const QVector3D& v : {QVector3D(1, 0, 0), QVector3D(0, 1, 0), QVector3D(0.2f, -0.5f, 1)}) {
            expectNear(byEuler.transform().map(v), expected.map(v));
            expectNear(byQuaternion.transform().map(v), expected.map(v));
            expectNear(again.transform().map(v), expected.map(v));
        }
    }
}

TEST(SceneNodeTest, ConvertsPositionsThroughScaledNodes) {
    SceneNode root;
    root.setPosition({1, 0, 0});
    root.setScale({2, 2, 2});
    SceneNode* middle = root.addChild(std::make_unique<SceneNode>());
    middle->setPosition({0, 1, 0});
    middle->setEulerAngles({0, 0, half});
    middle->setScale({1, 3, 1});
    SceneNode* leaf = middle->addChild(std::make_unique<SceneNode>());
    leaf->setPosition({0, 0, 2});
    leaf->setScale({0.5f, 0.5f, 0.5f});
    // leaf (1, 1, 0) → middle (0.5, 0.5, 2) → scaled (0.5, 1.5, 2), turned (−1.5, 0.5, 2),
    // moved (−1.5, 1.5, 2) → root (−3, 3, 4) + (1, 0, 0).
    expectNear(leaf->convertPosition({1, 1, 0}, nullptr), {-2, 3, 4});
    expectNear(leaf->convertPosition({1, 1, 0}, &root), {-1.5f, 1.5f, 2});
    expectNear(root.convertPosition({-1.5f, 1.5f, 2}, leaf), {1, 1, 0});
    SceneNode* sibling = root.addChild(std::make_unique<SceneNode>());
    sibling->setPosition({-1.5f, 1.5f, 0});
    expectNear(leaf->convertPosition({1, 1, 0}, sibling), {0, 0, 2});
}

TEST(SceneNodeTest, NormalsFollowTheInverseTransposeOfAStretch) {
    SceneNode root;
    SceneNode* stretched = root.addChild(std::make_unique<SceneNode>());
    stretched->setScale({3, 1, 1});
    const QMatrix3x3 m = stretched->worldNormalMatrix();
    const QVector3D normal(1, 1, 0);
    QVector3D turned;
    for (int r = 0; r < 3; ++r)
        turned[r] = m(r, 0) * normal.x() + m(r, 1) * normal.y() + m(r, 2) * normal.z();
    expectNear(turned.normalized(), QVector3D(1, 3, 0).normalized());
}

TEST(SceneNodeTest, WalksParentsFirstAndMultipliesOpacityDown) {
    SceneNode root;
    root.name = QStringLiteral("root");
    root.opacity = 0.5;
    SceneNode* a = root.addChild(std::make_unique<SceneNode>());
    a->name = QStringLiteral("a");
    a->opacity = 0.5;
    SceneNode* a1 = a->addChild(std::make_unique<SceneNode>());
    a1->name = QStringLiteral("a1");
    SceneNode* b = root.addChild(std::make_unique<SceneNode>());
    b->name = QStringLiteral("b");
    QStringList order;
    root.walk([&](const SceneNode& node) { order.append(node.name); });
    EXPECT_EQ(order, QStringList({"root", "a", "a1", "b"}));
    EXPECT_DOUBLE_EQ(a1->worldOpacity(), 0.25);
    EXPECT_DOUBLE_EQ(b->worldOpacity(), 0.5);

    std::unique_ptr<SceneNode> detached = root.removeChild(a);
    ASSERT_TRUE(detached);
    EXPECT_EQ(detached->parent(), nullptr);
    EXPECT_DOUBLE_EQ(a1->worldOpacity(), 0.5);
    EXPECT_EQ(root.children().size(), 1u);
    b->addChild(std::move(detached));
    EXPECT_EQ(a->parent(), b);
}

TEST(SceneNodeTest, TransformRoundTripsThroughItsParts) {
    SceneNode node;
    node.setPosition({1, -2, 3});
    node.setEulerAngles({0.2f, -0.4f, 0.1f});
    node.setScale({2, 0.5f, 1.5f});
    SceneNode copy;
    copy.setTransform(node.transform());
    expectNear(copy.position(), node.position());
    expectNear(copy.scale(), node.scale());
    expectNear(copy.eulerAngles(), node.eulerAngles());
}

} // namespace
