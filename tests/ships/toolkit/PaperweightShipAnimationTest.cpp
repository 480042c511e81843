#include "ships/toolkit/PaperweightShipAnimation.h"
#include "scene/GeometryBuilders.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tallix;

namespace {

using Part = PaperweightShipAnimation::Part;

const QString marker = QStringLiteral("|Tallix.motion=");

struct TagCase {
    const char* name;
    QString before;
    Part part;
    QString after;
};

void PrintTo(const TagCase& c, std::ostream* os) {
    *os << c.name;
}

class TagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(TagTest, LeavesOneMarkerAfterTheBaseName) {
    const TagCase& c = GetParam();
    SceneNode node;
    node.name = c.before;
    EXPECT_EQ(PaperweightShipAnimation::tag(&node, c.part), &node);
    EXPECT_EQ(node.name, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TagTest,
    ::testing::Values(TagCase{"Retagged", "hull" + marker + "sail", Part::flag, "hull" + marker + "flag"},
                      TagCase{"Unnamed", QString(), Part::oar, marker + "oar"},
                      TagCase{"TwoMarkers", "a" + marker + "sail" + marker + "flag", Part::radar,
                              "a" + marker + "radar"},
                      TagCase{"Plain", "mast-2", Part::sail, "mast-2" + marker + "sail"}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

struct Ship {
    std::unique_ptr<SceneNode> root = std::make_unique<SceneNode>();

    SceneNode* add(const QString& name, SceneNode* parent = nullptr) {
        SceneNode* node = (parent ? parent : root.get())->addChild(std::make_unique<SceneNode>());
        node->name = name;
        return node;
    }
};

TEST(PaperweightShipAnimationTest, FindsOnlyExactMarkersBelowTheRoot) {
    Ship ship;
    ship.root->name = marker + "sail";
    SceneNode* a = ship.add("a" + marker + "sail" + marker + "flag");
    ship.add("m" + marker + "mast");
    ship.add("s" + marker + "Sail");
    ship.add("plain");
    SceneNode* child = ship.add(marker + "smoke", a);
    PaperweightShipAnimation animation(*ship.root, PaperweightShipKind::sailboat);
    ASSERT_EQ(animation.parts().size(), 2);
    EXPECT_EQ(animation.parts()[0].node, a);
    EXPECT_EQ(animation.parts()[0].kind, Part::flag);
    EXPECT_EQ(animation.parts()[1].node, child);
    EXPECT_EQ(animation.parts()[1].kind, Part::smoke);
}

TEST(PaperweightShipAnimationTest, PhaseComesFromTheKindsName) {
    Ship ship;
    EXPECT_DOUBLE_EQ(PaperweightShipAnimation(*ship.root, PaperweightShipKind::sailboat).phase(),
                     10.0 / 31 * 2 * M_PI);
    EXPECT_DOUBLE_EQ(PaperweightShipAnimation(*ship.root, PaperweightShipKind::galleon).phase(),
                     25.0 / 31 * 2 * M_PI);
    // No joints: posing does nothing.
    PaperweightShipAnimation empty(*ship.root, PaperweightShipKind::tug);
    EXPECT_TRUE(empty.parts().isEmpty());
    empty.apply(1.3);
}

void expectSamePose(const SceneNode& a, const SceneNode& b) {
    const QMatrix4x4 ma = a.transform(), mb = b.transform();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(ma.constData()[i], mb.constData()[i], 1e-5);
    EXPECT_NEAR(a.opacity, b.opacity, 1e-9);
}

// One joint of each part, off its origin and turned, so every motion shows.
struct EveryPart {
    Ship ship;
    QList<SceneNode*> nodes;
    EveryPart() {
        for (int p = 0; p <= int(Part::serpent); ++p) {
            SceneNode* node = ship.add(QStringLiteral("part"));
            node->setPosition({float(p), 1, -1});
            node->setEulerAngles({0.1f, 0.2f, 0.3f});
            node->setScale({1, 2, 3});
            node->opacity = 0.8;
            PaperweightShipAnimation::tag(node, Part(p));
            nodes.append(node);
        }
    }
};

TEST(PaperweightShipAnimationTest, PosesDependOnlyOnTheTimeInTheLoop) {
    EveryPart first, second;
    PaperweightShipAnimation a(*first.ship.root, PaperweightShipKind::galleon);
    PaperweightShipAnimation b(*second.ship.root, PaperweightShipKind::galleon);
    for (const auto& [t, u] : {std::pair(0.0, 4.0), std::pair(0.2, 4.2), std::pair(1.7, 9.7)}) {
        a.apply(t);
        b.apply(3.1); // poses never accumulate
        b.apply(u);
        for (qsizetype i = 0; i < first.nodes.size(); ++i)
            expectSamePose(*first.nodes[i], *second.nodes[i]);
    }
}

TEST(PaperweightShipAnimationTest, AtTimeZeroSpinnersRestAndTheFirstPuffIsBornUnseen) {
    Ship ship;
    SceneNode* puff = ship.add(QStringLiteral("puff"));
    puff->setPosition({1, 2, 3});
    puff->opacity = 0.9;
    PaperweightShipAnimation::tag(puff, Part::smoke);
    QList<SceneNode*> spinners;
    for (const Part part : {Part::propeller, Part::rotor, Part::wheel, Part::radar}) {
        SceneNode* node = ship.add(QStringLiteral("spinner"));
        node->setEulerAngles({0.4f, -0.3f, 0.2f});
        spinners.append(PaperweightShipAnimation::tag(node, part));
    }
    PaperweightShipAnimation animation(*ship.root, PaperweightShipKind::steamer);
    const QQuaternion rest = spinners.first()->orientation();
    animation.apply(0);
    for (SceneNode* node : spinners) {
        EXPECT_NEAR(QQuaternion::dotProduct(node->orientation(), rest), 1, 1e-6);
    }
    EXPECT_NEAR(puff->position().x(), 1, 1e-6);
    EXPECT_NEAR(puff->position().y(), 2 - 2.4, 1e-6);
    EXPECT_NEAR(puff->scale().x(), 0.65, 1e-6);
    EXPECT_NEAR(puff->opacity, 0, 1e-12);
    // Half way round: 1.2 below its rest, drifted 0.325 aft, at its most opaque.
    animation.apply(2);
    EXPECT_NEAR(puff->position().y(), 2 - 1.2, 1e-5);
    EXPECT_NEAR(puff->position().x(), 1 - 0.325, 1e-5);
    EXPECT_NEAR(puff->opacity, 0.9, 1e-9);
    // A quarter loop turns a propeller half a turn about its own x axis.
    animation.apply(1);
    const QQuaternion expected = rest * QQuaternion::fromAxisAndAngle(1, 0, 0, 180);
    EXPECT_NEAR(std::abs(QQuaternion::dotProduct(spinners[0]->orientation(), expected)), 1, 1e-5);
}

TEST(PaperweightShipAnimationTest, SwayingPartsFollowTheirIndexAndPhase) {
    Ship ship;
    SceneNode* head = ship.add(QStringLiteral("head"));
    head->setPosition({0, 1, 0});
    PaperweightShipAnimation::tag(head, Part::figurehead);
    SceneNode* sail = PaperweightShipAnimation::tag(ship.add(QStringLiteral("sail")), Part::sail);
    PaperweightShipAnimation animation(*ship.root, PaperweightShipKind::sailboat);
    const double phase = animation.phase();
    const double t = 0.7;
    const double w = 2 * M_PI * t / 4;
    animation.apply(t);
    EXPECT_NEAR(head->position().y(), 1 + 0.16 * std::sin(w + phase), 1e-6);
    const double a1 = 0.73 + phase;
    EXPECT_NEAR(sail->scale().z(), 1 + 0.16 * std::sin(2 * w + a1), 1e-6);
    const QQuaternion sway =
        QQuaternion::fromAxisAndAngle(0, 1, 0, float(qRadiansToDegrees(0.12 * std::sin(w + a1))));
    EXPECT_NEAR(std::abs(QQuaternion::dotProduct(sail->orientation(), sway)), 1, 1e-6);
}

} // namespace
