// Fleet rows of twelve pirate ships (Stay Tune to Piece of Spadille): the shared model checks
// plus the moving parts, names and placements that make each ship what it is.
#include "ships/FleetTableChecks.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>
#include <numbers>

using namespace tallix;
using namespace tallix::test;

namespace {

using K = PaperweightShipKind;
using Motion = PaperweightShipAnimation::Part;

QVector3D world(const SceneNode& node, const QVector3D& point = {}) {
    return node.convertPosition(point, nullptr);
}

// Where the node's local +z points, in the model frame.
QVector3D facing(const SceneNode& node) {
    return world(node, {0, 0, 1}) - world(node);
}

void expectSpadilleNear(const QVector3D& actual, const QVector3D& expected, float tolerance = 1e-4f) {
    EXPECT_LT((actual - expected).length(), tolerance)
        << "(" << actual.x() << ", " << actual.y() << ", " << actual.z() << ")";
}

// Counted from the end when negative. A missing child fails the check and stands in as an
// empty node, so one wrong count reports instead of reading past the list.
const SceneNode& spadilleChild(const SceneNode& node, qsizetype index) {
    const auto& children = node.children();
    const qsizetype at = index < 0 ? qsizetype(children.size()) + index : index;
    if (at < 0 || at >= qsizetype(children.size())) {
        ADD_FAILURE() << "no child " << index << " among " << children.size();
        static const SceneNode missing(std::make_shared<Geometry>());
        return missing;
    }
    return *children[size_t(at)];
}

struct Pivot {
    Motion part;
    QVector3D at;
    size_t children;
};

// Every figurehead, pulse and oar pivot in build order (flags and sails are the rig's),
// each with its place and how many nodes it gathered.
void expectPivots(const SceneNode& root, const QList<Pivot>& expected) {
    QList<const SceneNode*> found;
    root.walk([&](const SceneNode& node) {
        const auto part = PaperweightShipAnimation::taggedPart(node);
        if (part && *part != Motion::flag && *part != Motion::sail)
            found.append(&node);
    });
    ASSERT_EQ(found.size(), expected.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PaperweightShipAnimation::taggedPart(*found[i]), expected[i].part);
        EXPECT_EQ(found[i]->parent(), &root);
        expectSpadilleNear(found[i]->position(), expected[i].at, 1e-6f);
        EXPECT_EQ(found[i]->children().size(), expected[i].children);
    }
}

const SceneNode* pivot(const SceneNode& root, Motion part, int skip = 0) {
    for (const auto& node : root.children()) {
        if (PaperweightShipAnimation::taggedPart(*node) == part && skip-- == 0)
            return node.get();
    }
    return nullptr;
}

// A named eye node holding its white (radius r) and its pupil (r/2, a quarter r forward, or
// aft for a head that looks aft).
void expectEyes(const SceneNode& parent, qsizetype first, const QString& prefix, const QVector3D& at, float r,
                bool looksAft = false) {
    for (int side = 0; side < 2; ++side) {
        const SceneNode& eye = spadilleChild(parent, first + side);
        SCOPED_TRACE(eye.name.toStdString());
        EXPECT_EQ(eye.name, prefix + (side == 0 ? QStringLiteral("-left") : QStringLiteral("-right")));
        EXPECT_FALSE(eye.geometry);
        expectSpadilleNear(world(eye), {at.x(), at.y(), side == 0 ? -at.z() : at.z()});
        ASSERT_EQ(eye.children().size(), 2u);
        // The poles of a sphere lie on y.
        EXPECT_NEAR(spadilleChild(eye, 0).geometry->boundingBox().max.y(), r, 1e-5);
        EXPECT_NEAR(spadilleChild(eye, 1).geometry->boundingBox().max.y(), r / 2, 1e-5);
        EXPECT_NEAR(spadilleChild(eye, 1).position().x(), looksAft ? -r / 4 : r / 4, 1e-6);
    }
}

void stayTune(const SceneNode& root) {
    expectPivots(root, {{Motion::pulse, {16, 7, 0}, 4}});
    // The horn, then the four note parts, which stay children of the root.
    const SceneNode& horn = spadilleChild(root, -5);
    ASSERT_EQ(PaperweightShipAnimation::taggedPart(horn), Motion::pulse);
    // The bell's wide end points forward to x = 19; mouth and rim face forward before it.
    const SceneNode& bell = spadilleChild(horn, 0);
    EXPECT_NEAR(bell.geometry->boundingBox().max.x(), 2.8, 1e-5);
    expectSpadilleNear(world(bell, {0, 3, 0}), {19, 7, 0});
    expectSpadilleNear(facing(spadilleChild(horn, 1)), {1, 0, 0});
    expectSpadilleNear(world(spadilleChild(horn, 1)), {19.05f, 7, 0});
    const SceneNode& rim = spadilleChild(horn, 2);
    expectSpadilleNear(facing(rim), {1, 0, 0});
    EXPECT_EQ(rim.geometry->positions.size(), 261);
    EXPECT_EQ(rim.geometry->triangleCount(), 448);
    // The mouthpiece's narrow end points aft.
    const SceneNode& mouthpiece = spadilleChild(horn, 3);
    EXPECT_NEAR(mouthpiece.geometry->boundingBox().max.x(), 0.75, 1e-5);
    expectSpadilleNear(world(mouthpiece, {0, 0.85f, 0}), {13.15f, 7, 0});
    for (int i = 0; i < 4; ++i) {
        const SceneNode& note = spadilleChild(root, -4 + i);
        SCOPED_TRACE(i);
        EXPECT_FALSE(PaperweightShipAnimation::taggedPart(note));
        EXPECT_EQ(note.position().z(), (i < 2 ? -5.7f : 5.7f));
        if (i % 2 == 0) {
            EXPECT_EQ(note.position(), QVector3D(-8, 4, note.position().z()));
            EXPECT_EQ(note.geometry->positions.size(), 119);
            EXPECT_EQ(note.geometry->triangleCount(), 192);
        } else {
            EXPECT_EQ(note.position(), QVector3D(-6.5f, 6, note.position().z()));
        }
    }
}

void hanjomaru(const SceneNode& root) {
    // Mask face, two eye nodes, then per side a horn, four knobs and a cheek plate.
    expectPivots(root, {{Motion::figurehead, {13, 5, 0}, 15}});
    const SceneNode& mask = spadilleChild(root, -1);
    expectEyes(mask, 1, QStringLiteral("hannya-mask-eye"), {17.15f, 8.1f, 1.15f}, 0.55f);
    for (int side = 0; side < 2; ++side) {
        const float s = side == 0 ? -1 : 1;
        const int first = 3 + 6 * side;
        const SceneNode& horn = spadilleChild(mask, first);
        expectSpadilleNear(world(horn), {15, 11, 1.8f * s});
        EXPECT_FLOAT_EQ(horn.eulerAngles().z(), 0.25f * s);
        for (int i = 0; i < 4; ++i)
            expectSpadilleNear(world(spadilleChild(mask, first + 1 + i)), {12, 6.0f + float(i), 3.7f * s});
        // Outside the horns and knobs.
        const SceneNode& cheek = spadilleChild(mask, first + 5);
        EXPECT_NEAR(world(cheek).z(), 4.2f * s, 1e-5);
        EXPECT_NEAR(cheek.geometry->boundingBox().max.y(), 9, 1e-4);
    }
}

void numanciaFlamingo(const SceneNode& root) {
    // Body, 18 neck segments, head, beak and the four eye discs.
    expectPivots(root, {{Motion::figurehead, {14, 5, 0}, 25}});
    const SceneNode& bird = spadilleChild(root, -1);
    QList<const Material*> materials;
    for (int i = 1; i <= 18; ++i) {
        const SceneNode& segment = spadilleChild(bird, i);
        SCOPED_TRACE(i);
        // Two rings of six vertices, each ring's last repeating its first.
        ASSERT_EQ(segment.geometry->positions.size(), 12);
        const auto centre = [&](int ring) {
            QVector3D sum;
            for (int k = 0; k < 5; ++k)
                sum += segment.geometry->positions[6 * ring + k];
            return world(segment, sum / 5);
        };
        if (i == 1)
            expectSpadilleNear(centre(0), {14, 5.5f, 0});
        if (i == 18) {
            expectSpadilleNear(centre(1), {17.2f, 17, 0});
            EXPECT_NEAR((world(segment, segment.geometry->positions[6]) - centre(1)).length(), 0.55, 1e-4);
        }
        EXPECT_NEAR((world(segment, segment.geometry->positions[0]) - centre(0)).length(),
                    0.76 - 0.21 * i / 18, 1e-4);
        const Material* material = segment.geometry->firstMaterial().get();
        EXPECT_FALSE(materials.contains(material));
        materials.append(material);
    }
    expectSpadilleNear(world(spadilleChild(bird, 19)), {17.2f, 17, 0});
}

void dreadnaughtSabre(const SceneNode& root) {
    expectPivots(root, {});
    // Side −z: band, blade; then side +z.
    const float z[] = {-6.1f, -1.8f, 6.1f, 1.8f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(spadilleChild(root, -4 + i).position().z(), z[i]);
    const SceneNode& blade = spadilleChild(root, -1);
    const BoundingBox box = blade.geometry->boundingBox();
    EXPECT_NEAR(box.min.z() + box.max.z(), 0, 1e-5);
    EXPECT_NEAR(box.max.x(), 18, 1e-4);
    EXPECT_NEAR(box.max.y(), 12, 1e-4);
}

void sharkSuperb(const SceneNode& root) {
    // Head, four eye discs, snout, eight upper teeth, two mouth lines, six lower teeth.
    expectPivots(root, {{Motion::figurehead, {13, 4.3f, 0}, 22}});
    // The head's pivot, the fin, then the deckhouse's 35 nodes, last of all.
    const SceneNode& head = spadilleChild(root, -37);
    ASSERT_EQ(PaperweightShipAnimation::taggedPart(head), Motion::figurehead);
    const SceneNode& fin = spadilleChild(root, -36);
    const BoundingBox finBox = fin.geometry->boundingBox();
    EXPECT_NEAR(fin.position().z() + (finBox.min.z() + finBox.max.z()) / 2, 0, 1e-5);
    EXPECT_NEAR(finBox.max.y(), 10, 1e-4);
    EXPECT_FLOAT_EQ(spadilleChild(root, -1).position().x(), float(-10 - 7 / 2.0 - 0.14));
    // Upper teeth point away from the keel line, ordered by x then side; lower teeth point down.
    for (int i = 0; i < 8; ++i) {
        const SceneNode& tooth = spadilleChild(head, 6 + i);
        const float s = i % 2 == 0 ? -1 : 1;
        expectSpadilleNear(world(tooth), {18.0f + 2 * float(i / 2), 5.1f, 1.1f * s});
        expectSpadilleNear(world(tooth, {0, 0.9f, 0}) - world(tooth), {0, 0, 0.9f * s});
    }
    for (int side = 0; side < 2; ++side) {
        const SceneNode& mouth = spadilleChild(head, 14 + 4 * side);
        EXPECT_NEAR(world(mouth).z(), side == 0 ? -3.5 : 3.5, 1e-5);
        for (int i = 0; i < 3; ++i) {
            const SceneNode& tooth = spadilleChild(head, 15 + 4 * side + i);
            expectSpadilleNear(world(tooth, {0, 0.65f, 0}) - world(tooth), {0, -0.65f, 0});
        }
    }
}

void longship(const SceneNode& root, bool naglfar) {
    QList<Pivot> expected;
    for (const float s : {-1.0f, 1.0f}) {
        for (const float x : {-11.0f, -7.0f, -3.0f, 1.0f, 5.0f, 9.0f})
            expected.append({Motion::oar, {x, 3, 4.5f * s}, 1});
    }
    // Naglfar: seven crest plates, the head, two horns and four eye discs; Great Eirik: the
    // head, four eye discs and the horn.
    expected.append(naglfar ? Pivot{Motion::figurehead, {16, 7, 0}, 14}
                            : Pivot{Motion::figurehead, {16, 11, 0}, 6});
    expectPivots(root, expected);

    QList<const SceneNode*> shields;
    for (const auto& node : root.children()) {
        if (node->geometry && node->geometry->positions.size() == 16)
            shields.append(node.get());
    }
    ASSERT_EQ(shields.size(), 12);
    for (qsizetype i = 0; i < shields.size(); ++i) {
        const SceneNode& shield = *shields[i];
        SCOPED_TRACE(i);
        // The rim closes on a repeated vertex, not on an index back to the first.
        EXPECT_EQ(shield.geometry->triangleCount(), 14);
        expectSpadilleNear(shield.geometry->positions[15], shield.geometry->positions[1], 1e-6f);
        EXPECT_EQ(shield.geometry->firstMaterial()->diffuseColor, QColor(i % 2 == 0 ? "#b7453d" : "#dcb95f"));
        EXPECT_GT(facing(shield).z() * shield.position().z(), 4.7f);
    }
    for (int i = 0; i < 12; ++i) {
        const SceneNode* oar = pivot(root, Motion::oar, i);
        ASSERT_TRUE(oar);
        const SceneNode& blade = spadilleChild(*oar, 0);
        EXPECT_EQ(blade.geometry->boundingBox().max.y(), 5);
        expectSpadilleNear(world(blade), {oar->position().x(), 0.5f, i < 6 ? -7.0f : 7.0f});
    }
    if (naglfar) {
        // The deckhouse comes before the figurehead's count and stays on the root: its last
        // node, an aft window at x = −9 − 4 − 0.14, sits right before the pivot.
        EXPECT_FLOAT_EQ(spadilleChild(root, -2).position().x(), float(-9 - 8 / 2.0 - 0.14));
        const SceneNode& head = spadilleChild(root, -1);
        for (int i = 0; i < 7; ++i) {
            const SceneNode& plate = spadilleChild(head, i);
            EXPECT_NEAR(world(plate).z(), 0.9 * (i - 3), 1e-5);
            EXPECT_FLOAT_EQ(plate.eulerAngles().x(), 0.16f * float(i - 3));
            EXPECT_EQ(plate.geometry->firstMaterial()->diffuseColor,
                      QColor(i % 2 == 0 ? "#e2bd79" : "#c9a060"));
        }
    } else {
        // No deckhouse: the last oar sits right before the figurehead.
        EXPECT_EQ(PaperweightShipAnimation::taggedPart(spadilleChild(root, -2)), Motion::oar);
    }
}

void goingLuffySenpai(const SceneNode& root) {
    // Bow: face, three hat parts, torso and two eye nodes. Stern: head, hat, four antler
    // cones, two cross bars, two eye nodes and the nose.
    expectPivots(root, {{Motion::figurehead, {14.6f, 5, 0}, 7}, {Motion::figurehead, {-15, 7, 0}, 11}});
    // The deckhouse stays on the root, before both.
    EXPECT_FALSE(PaperweightShipAnimation::taggedPart(spadilleChild(root, -3)));
    expectEyes(spadilleChild(root, -2), 5, QStringLiteral("luffy-bow-eye"), {17.85f, 8.5f, 0.88f}, 0.48f);
    expectEyes(spadilleChild(root, -1), 8, QStringLiteral("chopper-stern-eye"), {-16.8f, 8.45f, 0.74f}, 0.4f,
               true);
}

void sleepingWhiteHorse(const SceneNode& root) {
    // Neck, head, four eye discs, two ears, three mane balls.
    expectPivots(root, {{Motion::figurehead, {14.5f, 6, 0}, 11}});
    QList<const SceneNode*> offsets;
    for (const auto& node : root.children()) {
        if (!node->geometry && node->name.isEmpty() && !node->children().empty())
            offsets.append(node.get());
    }
    ASSERT_EQ(offsets.size(), 2);
    for (int k = 0; k < 2; ++k) {
        const SceneNode& offset = *offsets[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(offset.position(), QVector3D(0, 0, k == 0 ? -3.2f : 3.2f));
        // One mast with one row: mast, sail, nest, rail, ten cables, stay, forestay, flag.
        ASSERT_EQ(offset.children().size(), 17u);
        EXPECT_EQ(spadilleChild(offset, 0).position(), QVector3D(-7, 0.5f * 15 + 4.5f, 0));
        EXPECT_EQ(spadilleChild(offset, 1).name, QStringLiteral("pirate-square-rig-0-0"));
        EXPECT_EQ(PaperweightShipAnimation::taggedPart(spadilleChild(offset, -1)), Motion::flag);
    }
    // Both ears lean the same way.
    const SceneNode& horse = spadilleChild(root, -1);
    EXPECT_EQ(spadilleChild(horse, 6).eulerAngles(), QVector3D(0, 0, 0.3f));
    EXPECT_EQ(spadilleChild(horse, 7).eulerAngles(), QVector3D(0, 0, 0.3f));
    expectSpadilleNear(world(spadilleChild(horse, 7)), {15.7f, 13.5f, 0.9f});
}

void yontaMaria(const SceneNode& root) {
    expectPivots(root, {{Motion::figurehead, {16, 6, 0}, 4}});
    // Bands and bowsprit stay on the root.
    expectSpadilleNear(spadilleChild(root, -2).position(), {19, 8, 0});
    EXPECT_FLOAT_EQ(spadilleChild(root, -3).position().z(), 6.1f);
    EXPECT_FLOAT_EQ(spadilleChild(root, -4).position().z(), -6.1f);
    const SceneNode& figure = spadilleChild(root, -1);
    EXPECT_FLOAT_EQ(spadilleChild(figure, 2).eulerAngles().x(), -0.5f);
    EXPECT_FLOAT_EQ(spadilleChild(figure, 3).eulerAngles().x(), 0.5f);
    expectSpadilleNear(world(spadilleChild(figure, 2)), {0, 0, -2.4f});
    expectSpadilleNear(world(spadilleChild(figure, 3)), {0, 0, 2.4f});
}

void usoland(const SceneNode& root) {
    // Head, nose and two eye nodes.
    expectPivots(root, {{Motion::figurehead, {13, 5, 0}, 4}});
    QList<QVector3D> spikes;
    for (const auto& node : root.children()) {
        if (node->geometry && node->position().y() == 20.1f)
            spikes.append(node->position());
    }
    ASSERT_EQ(spikes.size(), 6);
    EXPECT_EQ(spikes[0], QVector3D(1.7f, 20.1f, 0));
    for (int k = 0; k < 6; ++k) {
        const double a = k * (std::numbers::pi / 3);
        expectSpadilleNear(spikes[k], {float(1.7 * std::cos(a)), 20.1f, float(1.7 * std::sin(a))}, 1e-6f);
    }
    const SceneNode& head = spadilleChild(root, -1);
    // The nose's thin end points forward.
    expectSpadilleNear(world(spadilleChild(head, 1), {0, 2.5f, 0}), {19.5f, 6.8f, 0});
    EXPECT_NEAR(spadilleChild(head, 1).geometry->boundingBox().max.x(), 0.65, 1e-5);
    expectEyes(head, 2, QStringLiteral("usopp-bow-eye"), {15.85f, 7.1f, 0.82f}, 0.6f);
}

void pieceOfSpadille(const SceneNode& root) {
    // Head, snout, and per side a patch and four rings; then the five flames.
    expectPivots(root, {{Motion::figurehead, {13, 5, 0}, 12}, {Motion::pulse, {14, 10, 0}, 5}});
    const SceneNode& head = spadilleChild(root, -2);
    for (const int i : {2, 7})
        EXPECT_GT(facing(spadilleChild(head, i)).z() * world(spadilleChild(head, i)).z(), 1.69f);
    expectSpadilleNear(world(spadilleChild(head, 6)), {14.2f, 5.5f, -2.4f});
    const SceneNode& flames = spadilleChild(root, -1);
    for (int i = 0; i < 5; ++i) {
        const SceneNode& flame = spadilleChild(flames, i);
        SCOPED_TRACE(i);
        const BoundingBox box = flame.geometry->boundingBox();
        // The odd flames' tips stand a unit higher.
        EXPECT_NEAR(world(flame, box.max).y(), i % 2 != 0 ? 13.5 : 12.5, 1e-4);
        EXPECT_NEAR(world(flame, (box.min + box.max) / 2).z(), 0, 1e-5);
        EXPECT_EQ(flame.geometry->firstMaterial()->diffuseColor, QColor(i % 2 == 0 ? "#ef7736" : "#f2ba49"));
    }
}

using Tags = std::map<Motion, int>;

const QList<FleetRow>& spadilleRows() {
    static const QList<FleetRow> table = {
        {K::stayTune, Tags{{Motion::flag, 2}, {Motion::sail, 4}, {Motion::pulse, 1}}, stayTune},
        {K::hanjomaru, Tags{{Motion::flag, 1}, {Motion::sail, 2}, {Motion::figurehead, 1}}, hanjomaru},
        {K::numanciaFlamingo, Tags{{Motion::flag, 2}, {Motion::sail, 4}, {Motion::figurehead, 1}},
         numanciaFlamingo},
        {K::dreadnaughtSabre, Tags{{Motion::flag, 3}, {Motion::sail, 6}}, dreadnaughtSabre},
        {K::sharkSuperb, Tags{{Motion::flag, 2}, {Motion::sail, 4}, {Motion::figurehead, 1}}, sharkSuperb},
        {K::naglfar, Tags{{Motion::flag, 2}, {Motion::sail, 2}, {Motion::figurehead, 1}, {Motion::oar, 12}},
         [](const SceneNode& root) { longship(root, true); }},
        {K::greatEirik,
         Tags{{Motion::flag, 1}, {Motion::sail, 1}, {Motion::figurehead, 1}, {Motion::oar, 12}},
         [](const SceneNode& root) { longship(root, false); }},
        {K::goingLuffySenpai, Tags{{Motion::flag, 2}, {Motion::sail, 4}, {Motion::figurehead, 2}},
         goingLuffySenpai},
        {K::sleepingWhiteHorse, Tags{{Motion::flag, 3}, {Motion::sail, 4}, {Motion::figurehead, 1}},
         sleepingWhiteHorse},
        {K::yontaMaria, Tags{{Motion::flag, 3}, {Motion::sail, 6}, {Motion::figurehead, 1}}, yontaMaria},
        {K::usoland, Tags{{Motion::flag, 1}, {Motion::sail, 1}, {Motion::figurehead, 1}}, usoland},
        {K::pieceOfSpadille,
         Tags{{Motion::flag, 1}, {Motion::sail, 1}, {Motion::figurehead, 1}, {Motion::pulse, 1}},
         pieceOfSpadille},
    };
    return table;
}

class PirateFleetTuneToSpadilleTest : public ::testing::TestWithParam<FleetRow> {};

TEST_P(PirateFleetTuneToSpadilleTest, PassesTheFleetChecks) {
    checkFleetRow(GetParam(), PaperweightShipBuilders::onePiecePirateShip);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PirateFleetTuneToSpadilleTest, ::testing::ValuesIn(spadilleRows()),
                         fleetRowName);

// Every pirate kind has a fleet row somewhere in this program (each fleet's rows run as
// "PassesTheFleetChecks" cases named after their kind), and none is still the stand-in.
TEST(PirateFleetCoverageTest, EveryPirateKindHasARowAndItsOwnModel) {
    const QSet<QString> rowKinds = test::fleetRowKinds();
    const QList<K> pirates = {K::goingMerry,
                              K::thousandSunny,
                              K::oroJackson,
                              K::mobyDick,
                              K::redForce,
                              K::saberOfXebec,
                              K::bigTop,
                              K::bigTopBlaster,
                              K::pieceOfSpadille,
                              K::victoriaPunk,
                              K::jewelryMargherita,
                              K::grudgeDolph,
                              K::liberalHind,
                              K::stayTune,
                              K::hanjomaru,
                              K::goingLuffySenpai,
                              K::sleepingWhiteHorse,
                              K::yontaMaria,
                              K::naglfar,
                              K::usoland,
                              K::dreadnaughtSabre,
                              K::sharkSuperb,
                              K::numanciaFlamingo,
                              K::greatEirik};
    ASSERT_EQ(QSet<K>(pirates.begin(), pirates.end()).size(), 24);
    const QStringList placeholderShape = test::treeShape(*PaperweightShipBuilders::placeholderShip());
    for (const K kind : pirates) {
        const QString raw = PaperweightShipKindCoding::rawValue(kind);
        EXPECT_TRUE(rowKinds.contains(raw)) << raw.toStdString() << " has no fleet row";
        EXPECT_TRUE(test::treeShape(*PaperweightShipBuilders::onePiecePirateShip(kind)) != placeholderShape)
            << raw.toStdString() << " is still the placeholder";
    }
}

} // namespace
