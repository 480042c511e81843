// Fleet rows of the cake, castle, island fortress, flying, ark, catamaran, warship and raft
// vessels, their anchors, and the two painted cloths.
#include "ships/FleetTableChecks.h"
#include "ships/special/SpecialPictures.h"
#include "ships/special/SpecialShipBuilders.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipToolkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tallix;
using namespace tallix::test;
using Part = PaperweightShipAnimation::Part;
namespace Factory = tallix::PaperweightShipFactory;

namespace {

constexpr float quarter = std::numbers::pi_v<float> / 2;
// The hull's 31 nodes and the six stair and capstan parts come first in every special hull.
constexpr qsizetype vesselAfterHull = 37;

const SceneNode& vesselChild(const SceneNode& node, qsizetype i) {
    return *node.children().at(size_t(i));
}

QString plainName(const SceneNode& node) {
    return node.name.section(PaperweightShipAnimation::marker(), 0, 0);
}

QList<const SceneNode*> vesselNamed(const SceneNode& root, const QString& name) {
    QList<const SceneNode*> found;
    root.walk([&](const SceneNode& node) {
        if (plainName(node) == name)
            found.append(&node);
    });
    return found;
}

std::shared_ptr<Material> vesselMaterialOf(const SceneNode& node) {
    return node.geometry ? node.geometry->firstMaterial() : nullptr;
}

// Nodes anywhere below the root painted in the colour.
QList<const SceneNode*> painted(const SceneNode& root, const char16_t* hex) {
    QList<const SceneNode*> found;
    root.walk([&](const SceneNode& node) {
        const auto material = vesselMaterialOf(node);
        if (material && material->diffuseImage.isNull() && material->diffuseColor == Factory::color(hex))
            found.append(&node);
    });
    return found;
}

void expectVesselNear(const QVector3D& actual, const QVector3D& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
    EXPECT_NEAR(actual.z(), expected.z(), tolerance) << "z";
}

// The sail cloth is the sail's mesh: the first node below it carrying a geometry.
std::shared_ptr<Material> vesselClothOf(const SceneNode& sail) {
    std::shared_ptr<Material> cloth;
    sail.walk([&](const SceneNode& node) {
        if (!cloth && node.geometry)
            cloth = node.geometry->firstMaterial();
    });
    return cloth;
}

int posts(const SceneNode& root, const std::shared_ptr<Material>& paint, float y, float z) {
    int count = 0;
    for (const auto& node : root.children()) {
        if (vesselMaterialOf(*node) == paint && node->position().y() == y && node->position().z() == z)
            ++count;
    }
    return count;
}

void queenMamaAnchors(const SceneNode& root) {
    ASSERT_EQ(root.children().size(), size_t(vesselAfterHull + 84 + 3 + 30 + 16 + 5));
    // One dollop mesh, stretched, under all 48 dollops.
    const auto dollop = vesselChild(root, vesselAfterHull + 3).geometry;
    EXPECT_EQ(dollop->positions.size(), 91);
    EXPECT_EQ(dollop->triangleCount(), 144);
    int dollops = 0;
    root.walk([&](const SceneNode& node) {
        if (node.geometry == dollop) {
            ++dollops;
            EXPECT_EQ(node.scale(), QVector3D(0.7f, 1.5f, 0.7f));
        }
    });
    EXPECT_EQ(dollops, 48);
    const auto cherries = painted(root, u"#CF3558");
    EXPECT_EQ(cherries.size(), 24);
    EXPECT_NE(vesselMaterialOf(*cherries[0]), vesselMaterialOf(*cherries[1]));
    const auto rings = painted(root, u"#F7D680");
    ASSERT_EQ(rings.size(), 8);
    for (const SceneNode* ring : rings) {
        EXPECT_EQ(ring->geometry->positions.size(), 21 * 9);
        EXPECT_EQ(ring->geometry->triangleCount(), 320);
        EXPECT_EQ(std::abs(ring->position().z()), 6.6f);
    }
    const SceneNode& piping = vesselChild(root, vesselAfterHull + 2);
    EXPECT_EQ(piping.geometry->positions.size(), 33 * 9);
    EXPECT_EQ(piping.geometry->triangleCount(), 512);
    // The railing stride stops at 9.5: 14 posts a side.
    const auto deck = vesselMaterialOf(vesselChild(root, vesselAfterHull + 86));
    EXPECT_EQ(posts(root, deck, 6.9f, -6.6f), 14);
    EXPECT_EQ(posts(root, deck, 6.9f, 6.6f), 14);
    // The rig turns the sail and yard, not the mast.
    const QList<const SceneNode*> rigs = vesselNamed(root, QStringLiteral("special-square-rig"));
    ASSERT_EQ(rigs.size(), 1);
    ASSERT_EQ(rigs[0]->children().size(), 2u);
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(vesselChild(*rigs[0], 0)), Part::sail);
    // The face: 13 parts gathered under its pivot, nothing built before it.
    const SceneNode& face = *root.children().back();
    EXPECT_EQ(plainName(face), "bow-cake-face-facing-positive-x");
    EXPECT_EQ(face.position(), QVector3D(13, 5, 0));
    ASSERT_EQ(face.children().size(), 13u);
    expectVesselNear(vesselChild(face, 0).position(), QVector3D(1, 1.5f, 0));
    // White, then its pupil 0.65 of the white's radius forward, side −z first.
    expectVesselNear(vesselChild(face, 2).position(), QVector3D(3.3f, 3, -1.6f));
    expectVesselNear(vesselChild(face, 3).position(), QVector3D(3.755f, 3, -1.6f));
    EXPECT_NEAR(vesselChild(face, 3).geometry->boundingBox().max.y(), 0.47 * 0.7, 1e-5);
    expectVesselNear(vesselChild(face, 4).position(), QVector3D(3.3f, 3, 1.6f));
    EXPECT_EQ(vesselMaterialOf(vesselChild(face, 6)), vesselMaterialOf(vesselChild(root, vesselAfterHull)));
}

void castleAnchors(const SceneNode& root) {
    ASSERT_EQ(root.children().size(), size_t(vesselAfterHull + 1 + 32 + 3 + 26 + 18 + 1 + 5 + 20 + 2 + 1));
    const auto stone = vesselMaterialOf(vesselChild(root, vesselAfterHull));
    EXPECT_EQ(vesselMaterialOf(vesselChild(root, vesselAfterHull + 1)), stone); // the first tower's wall
    EXPECT_EQ(posts(root, stone, 12.5f, -5.8f), 12);
    EXPECT_EQ(posts(root, stone, 12.5f, 5.8f), 12);
    QList<float> stations;
    for (const auto& node : root.children()) {
        if (vesselMaterialOf(*node) == stone && node->position().y() == 12 &&
            node->geometry->boundingBox().max.x() == 0.5f) {
            if (!stations.contains(node->position().x()))
                stations.append(node->position().x());
        }
    }
    EXPECT_EQ(stations, (QList<float>{-10, -8, -6, -4, -2, 0, 2, 4, 6}));
    int shields[2] = {0, 0};
    for (const auto& node : root.children()) {
        if (node->geometry && fleet::isFlatDisc(*node->geometry))
            ++shields[node->position().z() > 0];
    }
    EXPECT_EQ(shields[0], 6);
    EXPECT_EQ(shields[1], 6);
    // The flag's own plane is tagged, straight on the root.
    const SceneNode& flag = vesselChild(root, root.children().size() - 2);
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(flag), Part::flag);
    EXPECT_EQ(flag.position(), QVector3D(-0.4f, 19.2f, 0));
    EXPECT_TRUE(vesselMaterialOf(flag)->doubleSided);
    EXPECT_EQ(plainName(*root.children().back()), "aft-propeller-axis-x");
}

void thrillerBarkAnchors(const SceneNode& root) {
    ASSERT_EQ(root.children().size(), 100u);
    const QList<const SceneNode*> chapel = vesselNamed(root, QStringLiteral("thriller-bark-gothic-chapel"));
    ASSERT_EQ(chapel.size(), 1);
    EXPECT_EQ(chapel[0], &vesselChild(root, 20));
    EXPECT_EQ(chapel[0]->position(), QVector3D(0, 0, 0));
    const QList<const SceneNode*> rigs = vesselNamed(root, QStringLiteral("special-square-rig"));
    ASSERT_EQ(rigs.size(), 1);
    ASSERT_EQ(rigs[0]->children().size(), 2u);
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(vesselChild(*rigs[0], 0)), Part::sail);
    EXPECT_EQ(vesselChild(*rigs[0], 0).position(), QVector3D(0, 18, 0));
    // The wall: a closed tube between radii 12.3 and 13.4.
    const SceneNode& wall = vesselChild(root, 2);
    EXPECT_EQ(wall.geometry->elements.size(), 4);
    EXPECT_NEAR(wall.geometry->boundingBox().max.x(), 13.4, 1e-5);
    // Merlons turn so their long side points away from the centre.
    for (qsizetype i = 0; i < 16; ++i) {
        const SceneNode& merlon = vesselChild(root, 3 + i);
        const QVector3D out = QVector3D(merlon.position().x(), 0, merlon.position().z()).normalized();
        EXPECT_NEAR(QVector3D::dotProduct(merlon.transform().mapVector(QVector3D(1, 0, 0)), out), 1, 1e-5)
            << i;
    }
    const auto hoops = painted(root, u"#B18E68");
    ASSERT_EQ(hoops.size(), 3);
    for (const SceneNode* hoop : hoops) {
        EXPECT_EQ(hoop->geometry->positions.size(), 343);
        EXPECT_EQ(hoop->geometry->triangleCount(), 576);
        EXPECT_EQ(hoop->eulerAngles(), QVector3D(quarter, 0, 0));
    }
    // Each side pass: nine window parts, the buttress, then five openings; −z first.
    for (const int side : {0, 1}) {
        const qsizetype first = 21 + 15 * side;
        const float s = side ? 1 : -1;
        EXPECT_EQ(vesselChild(root, first).position(), QVector3D(-3.5f, 8.3f, 3.6f * s));
        EXPECT_EQ(vesselChild(root, first + 9).position().z(), 4.5f * s);
        for (qsizetype k = 0; k < 5; ++k)
            EXPECT_EQ(vesselChild(root, first + 10 + k).position().z(), 12.1f * s);
    }
}

void arkMaximAnchors(const SceneNode& root) {
    const QList<const SceneNode*> rotors = vesselNamed(root, QStringLiteral("lifting-rotor-axis-y"));
    ASSERT_EQ(rotors.size(), 6);
    const float xs[] = {-10, 0, 10};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const SceneNode& rotor = *rotors[i];
        EXPECT_EQ(rotor.parent(), &root);
        EXPECT_EQ(PaperweightShipAnimation::taggedPart(rotor), Part::rotor);
        EXPECT_EQ(rotor.position(), QVector3D(xs[i % 3], 12.6f, i < 3 ? -5.5f : 5.5f));
        ASSERT_EQ(rotor.children().size(), 5u);
        EXPECT_EQ(vesselChild(rotor, 0).position(), QVector3D(0, 0.15f, 0));
        for (qsizetype j = 1; j < 5; ++j) {
            const SceneNode& holder = vesselChild(rotor, j);
            EXPECT_FALSE(holder.geometry);
            ASSERT_EQ(holder.children().size(), 1u);
            EXPECT_NEAR(holder.eulerAngles().y(), (j - 1) * quarter, 1e-6);
            EXPECT_EQ(vesselChild(holder, 0).eulerAngles(), QVector3D(-quarter, 0, 0));
        }
    }
    const auto ribs = painted(root, u"#F0D78F");
    ASSERT_EQ(ribs.size(), 4);
    for (const SceneNode* rib : ribs) {
        EXPECT_TRUE(vesselMaterialOf(*rib)->doubleSided);
        // Each rib's last ring is centred on the dome's top.
        const QList<QVector3D>& points = rib->geometry->positions;
        QVector3D end;
        for (qsizetype k = points.size() - 15; k < points.size() - 1; ++k)
            end += points[k] / 14;
        expectVesselNear(end, QVector3D(1, 17.2f, 0), 1e-4f);
    }
    EXPECT_EQ(painted(root, u"#DCBD6A").size(), 8);
}

void noahAnchors(const SceneNode& root) {
    const QList<const SceneNode*> chains = vesselNamed(root, QStringLiteral("bow-towing-chain"));
    ASSERT_EQ(chains.size(), 2);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const SceneNode& chain = *chains[c];
        EXPECT_EQ(chain.parent(), &root);
        EXPECT_EQ(PaperweightShipAnimation::taggedPart(chain), Part::serpent);
        EXPECT_EQ(chain.position(), QVector3D(15, 4, c ? 5 : -5));
        ASSERT_EQ(chain.children().size(), 5u);
        for (qsizetype k = 0; k < 5; ++k) {
            expectVesselNear(vesselChild(chain, k).position(),
                             QVector3D(1.1f * float(k), -0.5f * float(k), 0));
            EXPECT_EQ(vesselChild(chain, k).eulerAngles(), QVector3D(0, k % 2 ? quarter : 0, 0));
        }
    }
    EXPECT_EQ(painted(root, u"#2B302E").size(), 64);
    EXPECT_EQ(painted(root, u"#B18D5E").size(), 64 + 16);
    EXPECT_EQ(painted(root, u"#B28F5E").size(), 18 + 4);
}

void strikerAnchors(const SceneNode& root) {
    ASSERT_EQ(root.children().size(), 13u);
    // Both pontoons share the upper paint; each has its own lower paint.
    const SceneNode& first = vesselChild(root, 0);
    const SceneNode& second = vesselChild(root, 1);
    EXPECT_EQ(first.position(), QVector3D(0, 0, -3));
    EXPECT_EQ(vesselMaterialOf(vesselChild(first, 0)), vesselMaterialOf(vesselChild(second, 0)));
    EXPECT_NE(vesselMaterialOf(vesselChild(first, 1)), vesselMaterialOf(vesselChild(second, 1)));
    // The sail is a flat face at the origin, its outline carrying its place.
    const SceneNode& sail = vesselChild(root, 7);
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(sail), Part::sail);
    EXPECT_EQ(sail.position(), QVector3D(0, 0, 0));
    EXPECT_EQ(sail.geometry->boundingBox().min.z(), 0);
    EXPECT_EQ(sail.geometry->boundingBox().max.z(), 0);
    EXPECT_TRUE(vesselMaterialOf(sail)->doubleSided);
    // The nozzle's narrow end points aft.
    const SceneNode& nozzle = vesselChild(root, 11);
    EXPECT_LT(nozzle.transform().map(QVector3D(0, 1.5f, 0)).x(),
              nozzle.transform().map(QVector3D(0, -1.5f, 0)).x());
    const SceneNode& fireball = vesselChild(root, 12);
    EXPECT_EQ(plainName(fireball), "aft-fire-exhaust-facing-negative-x");
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(fireball), Part::pulse);
    EXPECT_EQ(fireball.scale(), QVector3D(2, 0.8f, 0.8f));
    for (const auto& node : root.children())
        EXPECT_TRUE(node->geometry || node->children().size() == 2) << "no pivot";
}

void marineAnchors(const SceneNode& root, bool garp) {
    const auto lids = painted(root, u"#293344");
    const auto cannons = painted(root, u"#4C5156");
    ASSERT_EQ(lids.size(), 24);
    ASSERT_EQ(cannons.size(), 24);
    expectVesselNear(lids[0]->position(), QVector3D(-10, 0.2974f, -4.3381f), 1e-4f);
    expectVesselNear(lids[1]->position(), QVector3D(-10, 3.044f, -4.9746f), 1e-3f);
    for (qsizetype i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        // The narrow end (local +y) lies farther from the keel plane than the wide one.
        const QMatrix4x4 m = cannons[i]->transform();
        EXPECT_GT(std::abs(m.map(QVector3D(0, 1.1f, 0)).z()),
                  std::abs(m.map(QVector3D(0, -1.1f, 0)).z()) + 2);
        EXPECT_EQ(cannons[i]->position(), lids[i]->position() + QVector3D(0, 0, i < 12 ? -0.8f : 0.8f));
    }
    // One emblem cloth for the three lower sails; the upper sails wear the cream paint.
    const QList<const SceneNode*> rigs = vesselNamed(root, QStringLiteral("special-square-rig"));
    ASSERT_EQ(rigs.size(), 3);
    const auto cream = vesselMaterialOf(vesselChild(root, vesselAfterHull));
    const auto emblem = vesselClothOf(vesselChild(*rigs[0], 0));
    ASSERT_TRUE(emblem);
    EXPECT_FALSE(emblem->diffuseImage.isNull());
    EXPECT_TRUE(emblem->doubleSided);
    for (const SceneNode* rig : rigs) {
        ASSERT_EQ(rig->children().size(), 4u);
        EXPECT_EQ(vesselClothOf(vesselChild(*rig, 0)), emblem);
        EXPECT_EQ(vesselClothOf(vesselChild(*rig, 1)), cream);
    }
    const QList<const SceneNode*> heads = vesselNamed(root, QStringLiteral("bow-dog-head-facing-positive-x"));
    if (!garp) {
        EXPECT_TRUE(heads.isEmpty());
        EXPECT_EQ(vesselMaterialOf(*root.children().back()), cream);
        return;
    }
    ASSERT_EQ(heads.size(), 1);
    EXPECT_EQ(heads[0], root.children().back().get());
    EXPECT_EQ(heads[0]->position(), QVector3D(13, 5, 0));
    ASSERT_EQ(heads[0]->children().size(), 11u);
    expectVesselNear(vesselChild(*heads[0], 0).position(), QVector3D(2, 2, 0));
}

void raftAnchors(const SceneNode& root) {
    ASSERT_EQ(root.children().size(), 38u);
    QList<float> ringXs;
    int caps = 0;
    for (qsizetype k = 0; k < 5; ++k) {
        const SceneNode& log = vesselChild(root, 5 * k);
        EXPECT_EQ(log.position(), QVector3D(0, 0, float(-6 + 3 * k)));
        EXPECT_EQ(log.children().size(), 2u);
        for (const qsizetype end : {1, 3}) {
            const SceneNode& cap = vesselChild(root, 5 * k + end);
            EXPECT_TRUE(fleet::isFlatDisc(*cap.geometry));
            ++caps;
            // Each cap faces out of its end of the log.
            EXPECT_GT(cap.transform().mapVector(QVector3D(0, 0, 1)).x() * cap.position().x(), 0);
            ringXs.append(vesselChild(root, 5 * k + end + 1).position().x());
        }
    }
    EXPECT_EQ(caps, 10);
    for (qsizetype i = 0; i < ringXs.size(); ++i)
        EXPECT_NEAR(ringXs[i], i % 2 ? 14.63 : -14.63, 1e-5);
    const QList<const SceneNode*> rigs = vesselNamed(root, QStringLiteral("special-square-rig"));
    ASSERT_EQ(rigs.size(), 1);
    ASSERT_EQ(rigs[0]->children().size(), 4u);
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(vesselChild(*rigs[0], 0)), Part::sail);
    EXPECT_FALSE(vesselClothOf(vesselChild(*rigs[0], 0))->diffuseImage.isNull());
    EXPECT_EQ(painted(root, u"#B29D70").size(), 2);
    EXPECT_EQ(painted(root, u"#826647").size(), 2);
}

const QList<FleetRow> vesselRows{
    {PaperweightShipKind::queenMamaChanter, {{Part::sail, 1}, {Part::figurehead, 1}}, queenMamaAnchors},
    {PaperweightShipKind::nostraCastello, {{Part::flag, 1}, {Part::propeller, 1}}, castleAnchors},
    {PaperweightShipKind::thrillerBark, {{Part::sail, 1}}, thrillerBarkAnchors},
    {PaperweightShipKind::arkMaxim, {{Part::rotor, 6}}, arkMaximAnchors},
    {PaperweightShipKind::noah, {{Part::serpent, 2}}, noahAnchors},
    {PaperweightShipKind::striker, {{Part::sail, 1}, {Part::pulse, 1}}, strikerAnchors},
    {PaperweightShipKind::garpWarship,
     {{Part::sail, 6}, {Part::figurehead, 1}},
     [](const SceneNode& root) { marineAnchors(root, true); }},
    {PaperweightShipKind::marineWarship,
     {{Part::sail, 6}},
     [](const SceneNode& root) { marineAnchors(root, false); }},
    {PaperweightShipKind::blackbeardRaft, {{Part::flag, 1}, {Part::sail, 1}}, raftAnchors},
};

class SpecialVesselFleetTest : public testing::TestWithParam<FleetRow> {};

TEST_P(SpecialVesselFleetTest, PassesTheFleetChecks) {
    checkFleetRow(GetParam(), PaperweightShipBuilders::onePieceSpecialShip);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialVesselFleetTest, testing::ValuesIn(vesselRows), fleetRowName);

TEST(SpecialVesselDispatchTest, BothWarshipKindsShareOneBuilderBeforeTheBow) {
    const auto garp = PaperweightShipBuilders::onePieceSpecialShip(PaperweightShipKind::garpWarship);
    const auto marine = PaperweightShipBuilders::onePieceSpecialShip(PaperweightShipKind::marineWarship);
    // Everything but the last child (the dog's pivot or the prow plate) is alike.
    ASSERT_EQ(garp->children().size(), marine->children().size());
    for (qsizetype i = 0; i + 1 < qsizetype(garp->children().size()); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vesselChild(*garp, i).transform(), vesselChild(*marine, i).transform());
        EXPECT_EQ(vesselChild(*garp, i).name, vesselChild(*marine, i).name);
    }
}

QRgb at(const QImage& picture, int x, int y) {
    return picture.pixel(x, y);
}

bool near(QRgb pixel, const char16_t* hex, int tolerance = 24) {
    const QColor c = Factory::color(hex);
    return std::abs(qRed(pixel) - c.red()) <= tolerance && std::abs(qGreen(pixel) - c.green()) <= tolerance &&
           std::abs(qBlue(pixel) - c.blue()) <= tolerance && qAlpha(pixel) == 255;
}

TEST(SpecialVesselPicturesTest, MarineEmblemShowsTheGullAndTheRoundCappedAnchor) {
    const QImage emblem = Factory::marineEmblemPicture();
    ASSERT_EQ(emblem.size(), QSize(192, 160));
    EXPECT_EQ(emblem.format(), QImage::Format_ARGB32_Premultiplied);
    struct Sample {
        int x, y;
        const char16_t* hex;
    };
    // Field, both wings, the shank, the crown of the anchor's arc, and the round cap
    // behind the arc's start, which a flat cap would leave bare; y grows downwards.
    for (const Sample s :
         {Sample{8, 8, u"#EFEADB"}, Sample{71, 59, u"#3C6A8E"}, Sample{121, 59, u"#3C6A8E"},
          Sample{96, 100, u"#3C6A8E"}, Sample{96, 120, u"#3C6A8E"}, Sample{76, 105, u"#3C6A8E"},
          Sample{96, 140, u"#EFEADB"}, Sample{96, 40, u"#EFEADB"}}) {
        EXPECT_TRUE(near(at(emblem, s.x, s.y), s.hex))
            << s.x << ", " << s.y << ": " << std::hex << at(emblem, s.x, s.y);
    }
}

TEST(SpecialVesselPicturesTest, RaftSailShowsThreeSkullsOverFlatEndedBones) {
    const QImage sail = Factory::raftSkullPicture();
    ASSERT_EQ(sail.size(), QSize(192, 140));
    EXPECT_EQ(sail.format(), QImage::Format_ARGB32_Premultiplied);
    for (const int c : {51, 83, 115}) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(near(at(sail, c + 16, 50), u"#292929")); // brow
        EXPECT_TRUE(near(at(sail, c + 10, 63), u"#EEE3C8")); // eye
        EXPECT_TRUE(near(at(sail, c + 24, 63), u"#EEE3C8")); // eye
        EXPECT_TRUE(near(at(sail, c + 16, 90), u"#292929")); // jaw
    }
    EXPECT_TRUE(near(at(sail, 96, 110), u"#292929")); // where the bones cross
    EXPECT_TRUE(near(at(sail, 5, 5), u"#EEE3C8"));
    // Flat caps: nothing behind the bones' ends.
    EXPECT_TRUE(near(at(sail, 46, 101), u"#EEE3C8"));
    EXPECT_TRUE(near(at(sail, 145, 118), u"#EEE3C8"));
}

TEST(SpecialVesselPicturesTest, ClothWithoutAPictureShowsItsFieldColour) {
    const auto plain = Factory::pictureCloth(QImage(), 0.85, QStringLiteral("#EFEADB"));
    EXPECT_TRUE(plain->diffuseImage.isNull());
    EXPECT_EQ(plain->diffuseColor, Factory::color(u"#EFEADB"));
    EXPECT_TRUE(plain->doubleSided);
    const auto pictured = Factory::pictureCloth(Factory::raftSkullPicture(), 0.88, QStringLiteral("#EEE3C8"));
    EXPECT_FALSE(pictured->diffuseImage.isNull());
    EXPECT_EQ(pictured->roughness, 0.88);
}

} // namespace
