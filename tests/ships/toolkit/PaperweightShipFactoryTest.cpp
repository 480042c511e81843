#include "ships/toolkit/PaperweightShipFactory.h"
#include "ships/toolkit/PaperweightShipAnimation.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

std::shared_ptr<Geometry> point(const QVector3D& p) {
    auto geometry = std::make_shared<Geometry>();
    geometry->positions = {p};
    geometry->normals = {QVector3D(0, 1, 0)};
    geometry->uvs = {QVector2D()};
    return geometry;
}

struct FitCase {
    const char* name;
    std::optional<QVector3D> point;
    double scale;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, ScalesASinglePointExactly) {
    const FitCase& c = GetParam();
    SceneNode root;
    // Measured in the root's space without its own transform or geometry.
    root.setScale({5, 5, 5});
    root.geometry = point({100, 100, 100});
    if (c.point)
        root.addChild(std::make_unique<SceneNode>())->addChild(point(*c.point));
    EXPECT_NEAR(PaperweightShipFactory::fittedFleetScale(root), c.scale, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Points, FitTest,
                         ::testing::Values(FitCase{"NothingBelowTheRoot", std::nullopt, 0.024544545454545454},
                                           // Every extent's term is above the cap.
                                           FitCase{"SmallModel", QVector3D(10, 1, 0), 0.024544545454545454},
                                           FitCase{"LongModel", QVector3D(40, 2, 0), 0.0128305627170614},
                                           FitCase{"DeepModel", QVector3D(0, -12, 0), 0.017632575757575757},
                                           FitCase{"BroadModel", QVector3D(1, 1, 20), 0.0196875}),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PaperweightShipFactoryTest, MeasuresChildrenInTheRootsSpace) {
    SceneNode root;
    SceneNode* holder = root.addChild(std::make_unique<SceneNode>());
    holder->setPosition({20, 0, 0});
    holder->setScale({2, 2, 2});
    holder->addChild(point({10, 1, 0}));
    // (40, 2, 0) in the root's space, as above.
    EXPECT_NEAR(PaperweightShipFactory::fittedFleetScale(root), 0.0128305627170614, 1e-9);
}

TEST(PaperweightShipFactoryTest, NamesAndFitsANewModelForEveryKind) {
    for (const PaperweightShipKind kind : PaperweightShipKindCoding::all()) {
        const std::unique_ptr<SceneNode> ship = PaperweightShipFactory::make(kind);
        const std::string name = PaperweightShipKindCoding::rawValue(kind).toStdString();
        ASSERT_TRUE(ship) << name;
        EXPECT_EQ(ship->name, PaperweightShipKindCoding::rawValue(kind));
        EXPECT_EQ(ship->parent(), nullptr);
        const QVector3D scale = ship->scale();
        EXPECT_EQ(scale.x(), scale.y());
        EXPECT_EQ(scale.y(), scale.z());
        EXPECT_GT(scale.x(), 0);
        EXPECT_LE(scale.x(), 0.0245446f);
        // The placeholder models still carry a tagged sail.
        PaperweightShipAnimation animation(*ship, kind);
        EXPECT_FALSE(animation.parts().isEmpty()) << name;
    }
}

TEST(PaperweightShipFactoryTest, EachCallBuildsItsOwnTree) {
    const std::unique_ptr<SceneNode> first = PaperweightShipFactory::make(PaperweightShipKind::galleon);
    const std::unique_ptr<SceneNode> second = PaperweightShipFactory::make(PaperweightShipKind::galleon);
    const std::unique_ptr<SceneNode> ghost = PaperweightShipFactory::make(PaperweightShipKind::ghost);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->scale(), second->scale());
    ASSERT_EQ(first->children().size(), second->children().size());
    for (size_t i = 0; i < first->children().size(); ++i) {
        EXPECT_NE(first->children()[i].get(), second->children()[i].get());
        EXPECT_EQ(first->children()[i]->name, second->children()[i]->name);
        EXPECT_EQ(first->children()[i]->transform(), second->children()[i]->transform());
    }
    EXPECT_EQ(ghost->name, QStringLiteral("ghost"));
    // Scaling the root afterwards changes nothing the fit measures.
    EXPECT_FLOAT_EQ(float(PaperweightShipFactory::fittedFleetScale(*first)), first->scale().x());
}

} // namespace
