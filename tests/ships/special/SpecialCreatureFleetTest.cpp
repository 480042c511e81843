// Fleet rows of the special vessels dressed as animals: heads that nod, serpents, trunks and
// tails that sway.
#include "ships/FleetTableChecks.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipModernToolkit.h"
#include "ships/toolkit/ShipParts.h"
#include "ships/toolkit/ShipToolkit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tallix;
using namespace tallix::test;
using Part = PaperweightShipAnimation::Part;
namespace Factory = tallix::PaperweightShipFactory;

namespace {

// The hull's 31 nodes and the six stair and capstan parts come first in every special hull;
// a square-rigged mast adds nine nodes to the root.
constexpr qsizetype creatureAfterHull = 37;
constexpr qsizetype rigNodes = 9;

const SceneNode& creatureChild(const SceneNode& node, qsizetype i) {
    return *node.children().at(size_t(i));
}

QString baseName(const SceneNode& node) {
    return node.name.section(PaperweightShipAnimation::marker(), 0, 0);
}

QList<const SceneNode*> creatureNamed(const SceneNode& root, const QString& name) {
    QList<const SceneNode*> found;
    root.walk([&](const SceneNode& node) {
        if (baseName(node) == name)
            found.append(&node);
    });
    return found;
}

std::shared_ptr<Material> creatureMaterialOf(const SceneNode& node) {
    return node.geometry ? node.geometry->firstMaterial() : nullptr;
}

// The first material under a sail node: its cloth.
std::shared_ptr<Material> creatureClothOf(const SceneNode& sail) {
    std::shared_ptr<Material> cloth;
    sail.walk([&](const SceneNode& node) {
        if (!cloth && node.geometry)
            cloth = node.geometry->firstMaterial();
    });
    return cloth;
}

void expectCreatureNear(const QVector3D& actual, const QVector3D& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
    EXPECT_NEAR(actual.z(), expected.z(), tolerance) << "z";
}

// A pivot that only moves its parts, named (or not) and tagged as the part.
void expectCreaturePivot(const SceneNode& pivot, const QString& name, Part part, const QVector3D& at,
                         size_t children) {
    EXPECT_EQ(baseName(pivot), name);
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(pivot), part);
    EXPECT_EQ(pivot.position(), at);
    EXPECT_TRUE(pivot.eulerAngles().isNull());
    EXPECT_EQ(pivot.children().size(), children);
}

// The centre of one ring of a swept mesh (tube or cable), in the frame of the node's parent.
QVector3D ringCentre(const SceneNode& node, qsizetype ring, qsizetype perRing, qsizetype distinct) {
    QVector3D sum;
    for (qsizetype k = 0; k < distinct; ++k)
        sum += node.geometry->positions[ring * perRing + k];
    return node.transform().map(sum / float(distinct));
}

bool sameMesh(const SceneNode& node, const std::shared_ptr<Geometry>& mesh) {
    return node.geometry && node.geometry->positions == mesh->positions;
}

void duckAnchors(const SceneNode& root) {
    // Hull, rig, cabin, the head's pivot, then four feathers a side.
    ASSERT_EQ(root.children().size(), size_t(creatureAfterHull + rigNodes + 1 + 1 + 8));
    const SceneNode& cabin = creatureChild(root, creatureAfterHull + rigNodes);
    EXPECT_EQ(cabin.position(), QVector3D(-8, 7, 0));
    const SceneNode& head = creatureChild(root, creatureAfterHull + rigNodes + 1);
    // Neck, head, two bills, white and pupil of each eye, tuft: nine parts.
    expectCreaturePivot(head, "bow-duck-head-facing-positive-x", Part::figurehead, {12.5f, 5, 0}, 9);
    expectCreatureNear(creatureChild(head, 0).position(), {-12.5f, -5, 0});
    expectCreatureNear(creatureChild(head, 1).position(), {1.5f, 7.5f, 0});
    expectCreatureNear(creatureChild(head, 4).position(), {3.533f, 8.72f, -2.711f});
    expectCreatureNear(creatureChild(head, 5).position(), {3.923f, 8.72f, -2.711f});
    expectCreatureNear(creatureChild(head, 7).position(), {3.923f, 8.72f, 2.711f});
    expectCreatureNear(creatureChild(head, 8).position(), {1.5f, 11, 0});
    EXPECT_EQ(creatureChild(head, 2).scale(), QVector3D(1.7f, 0.45f, 1.15f));

    // The neck made the white double-sided: head and feathers show both faces too.
    const auto white = creatureMaterialOf(creatureChild(head, 0));
    EXPECT_TRUE(white->doubleSided);
    EXPECT_EQ(white->diffuseColor, Factory::color(u"#F6EDE6"));
    EXPECT_EQ(creatureMaterialOf(creatureChild(head, 1)), white);
    const auto pink = creatureMaterialOf(cabin);
    EXPECT_EQ(creatureMaterialOf(creatureChild(head, 8)), pink);
    EXPECT_FALSE(pink->doubleSided);
    EXPECT_FALSE(creatureMaterialOf(creatureChild(head, 4))->doubleSided);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const int k = i % 4;
        const SceneNode& feather = creatureChild(root, creatureAfterHull + rigNodes + 2 + i);
        EXPECT_EQ(feather.position(),
                  QVector3D(float(3 + 1.7 * k), float(4.8 - 0.2 * k), i < 4 ? -5.4f : 5.4f));
        EXPECT_EQ(feather.scale(), QVector3D(1.5f, 0.55f, 0.4f));
        EXPECT_EQ(creatureMaterialOf(feather), white);
    }
}

void bezanBlackAnchors(const SceneNode& root) {
    // Hull, bottom block, two rigs, the head's pivot, then per side a paw, three claws and
    // four windows.
    const qsizetype pivotAt = creatureAfterHull + 1 + 2 * rigNodes;
    ASSERT_EQ(root.children().size(), size_t(pivotAt + 1 + 16));
    const QList<const SceneNode*> rigs = creatureNamed(root, QStringLiteral("special-square-rig"));
    ASSERT_EQ(rigs.size(), 2);
    EXPECT_EQ(rigs[0]->position().x(), -4);
    EXPECT_EQ(rigs[1]->position().x(), 5);
    const auto aftCloth = creatureClothOf(creatureChild(*rigs[0], 0));
    const auto foreCloth = creatureClothOf(creatureChild(*rigs[1], 0));
    EXPECT_NE(aftCloth, foreCloth);
    EXPECT_EQ(aftCloth->diffuseColor, foreCloth->diffuseColor);

    const SceneNode& head = creatureChild(root, pivotAt);
    // Head; ear, eye, three whiskers a side; nose; mouth; fang and cheek a side.
    expectCreaturePivot(head, "bow-cat-head-facing-positive-x", Part::figurehead, {13, 5, 0}, 17);
    expectCreatureNear(creatureChild(head, 0).position(), {0.8f, 3, 0});
    const auto black = creatureMaterialOf(creatureChild(head, 0));
    EXPECT_EQ(black->diffuseColor, Factory::color(u"#252C32"));
    for (const qsizetype i : {1, 6, 14, 16}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(creatureMaterialOf(creatureChild(head, i)), black);
    }
    expectCreatureNear(creatureChild(head, 1).position(), {0.5f, 6.6f, -2});
    expectCreatureNear(creatureChild(head, 7).position(), {3.3f, 3.6f, 1.6f});
    // Whisker ends, seen from the root: a cable ring has five distinct vertices of six.
    const QVector3D pivot = head.position();
    expectCreatureNear(pivot + ringCentre(creatureChild(head, 3), 1, 6, 5), {15.84f, 6.6f, -4.6f}, 1e-4f);
    expectCreatureNear(pivot + ringCentre(creatureChild(head, 4), 1, 6, 5), {16.5f, 7.2f, -4.6f}, 1e-4f);
    expectCreatureNear(pivot + ringCentre(creatureChild(head, 10), 1, 6, 5), {15.84f, 7.8f, 4.6f}, 1e-4f);
    expectCreatureNear(pivot + ringCentre(creatureChild(head, 8), 0, 6, 5), {16.2f, 7.2f, 1.8f}, 1e-4f);
    EXPECT_NE(creatureMaterialOf(creatureChild(head, 3)), creatureMaterialOf(creatureChild(head, 4)));
    expectCreatureNear(creatureChild(head, 13).position(), {3.9f, 1.4f, -1.1f});
    expectCreatureNear(creatureChild(head, 15).position(), {3.9f, 1.4f, 1.1f});

    for (int side = 0; side < 2; ++side) {
        const float s = side == 0 ? -1 : 1;
        const qsizetype paw = pivotAt + 1 + 8 * side;
        EXPECT_EQ(creatureChild(root, paw).position(), QVector3D(10.5f, 5.8f, 5.3f * s));
        EXPECT_EQ(creatureMaterialOf(creatureChild(root, paw)), black);
        EXPECT_EQ(creatureChild(root, paw + 3).position(), QVector3D(11.5f, 5.5f, 6.4f * s));
        // The windows keep their place off the narrowing hull side.
        EXPECT_EQ(creatureChild(root, paw + 4).position(), QVector3D(-9, 1.7f, 5.7f * s));
        EXPECT_EQ(creatureChild(root, paw + 7).position(), QVector3D(6, 1.7f, 5.7f * s));
    }
    EXPECT_FALSE(black->doubleSided);
}

void perfumeYudaAnchors(const SceneNode& root) {
    // Three storeys of 37, 29 and 23 nodes, the spire, then the two serpents.
    ASSERT_EQ(root.children().size(), size_t(creatureAfterHull + 37 + 29 + 23 + 1 + 2));
    const auto wall = creatureMaterialOf(creatureChild(root, creatureAfterHull));
    EXPECT_EQ(creatureMaterialOf(creatureChild(root, creatureAfterHull + 37)), wall);
    EXPECT_EQ(creatureMaterialOf(creatureChild(root, creatureAfterHull + 37 + 29)), wall);
    // The roof is centred on the keel plane and then set on the pagoda's axis.
    EXPECT_EQ(creatureChild(root, creatureAfterHull + 1).position().x(), -4);

    // Posts and columns counted per storey and side by their meshes.
    const auto post = Factory::modernCone(0.09, 0.09, 1.4);
    struct Storey {
        float floor, centre, height;
        int posts, columns;
    };
    const Storey storeys[] = {{5.5f, 7, 3, 9, 7}, {9.5f, 11, 3, 7, 5}, {13.75f, 15, 2.5f, 5, 4}};
    for (const Storey& storey : storeys) {
        SCOPED_TRACE(storey.centre);
        const auto column = Factory::modernCone(0.12, 0.12, storey.height);
        int posts[2] = {}, columns[2] = {};
        float foremostColumn = -100;
        for (const auto& node : root.children()) {
            const int side = node->position().z() < 0 ? 0 : 1;
            if (sameMesh(*node, post) && node->position().y() == float(double(storey.floor) + 0.8))
                ++posts[side];
            if (sameMesh(*node, column) && node->position().y() == storey.centre) {
                ++columns[side];
                foremostColumn = std::max(foremostColumn, node->position().x());
            }
        }
        EXPECT_EQ(posts[0], storey.posts);
        EXPECT_EQ(posts[1], storey.posts);
        EXPECT_EQ(columns[0], storey.columns);
        EXPECT_EQ(columns[1], storey.columns);
        if (storey.centre == 7) {
            // The seventh column lands just short of 0.3 · 14 and stands.
            EXPECT_NEAR(foremostColumn, 0.2f, 1e-5f);
        }
    }

    const auto pivots = creatureNamed(root, QStringLiteral("bow-serpent-facing-positive-x"));
    ASSERT_EQ(pivots.size(), 2);
    std::shared_ptr<Material> serpent;
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        const SceneNode& pivot = *pivots[g];
        const float s = g == 0 ? -1 : 1;
        EXPECT_EQ(&pivot, &creatureChild(root, creatureAfterHull + 37 + 29 + 23 + 1 + g));
        // Body, five belly plates, head, snout, eye, pupil, two fangs, tongue.
        expectCreaturePivot(pivot, "bow-serpent-facing-positive-x", Part::serpent, {8, 2, 4.2f * s}, 13);
        // The body's tail ring starts at (7, 2, 4.2 · g): the pivot's own place.
        expectCreatureNear(ringCentre(creatureChild(pivot, 0), 0, 21, 20), {-1, 0, 0}, 1e-4f);
        expectCreatureNear(creatureChild(pivot, 6).position(), {12, 3.2f, 1.3f * s});
        expectCreatureNear(creatureChild(pivot, 12).position(), {15.6f, 2.9f, 1.3f * s});
        if (!serpent)
            serpent = creatureMaterialOf(creatureChild(pivot, 0));
        EXPECT_EQ(creatureMaterialOf(creatureChild(pivot, 0)), serpent);
        EXPECT_EQ(creatureMaterialOf(creatureChild(pivot, 6)), serpent);
        EXPECT_NE(creatureMaterialOf(creatureChild(pivot, 1)), creatureMaterialOf(creatureChild(pivot, 3)));
    }
    EXPECT_TRUE(serpent->doubleSided);
    EXPECT_FALSE(wall->doubleSided);
}

void baratieAnchors(const SceneNode& root) {
    // Body halves, seven building parts, three galleries of a rail and 16 posts, eight
    // windows, per side four awnings and a fin, then the head and tail pivots.
    ASSERT_EQ(root.children().size(), size_t(2 + 7 + 3 * 17 + 8 + 2 * 5 + 2));
    const auto cream = creatureMaterialOf(creatureChild(root, 0));
    EXPECT_EQ(cream->diffuseColor, Factory::color(u"#F5D9AB"));
    const SceneNode& deck = creatureChild(root, 2);
    EXPECT_EQ(deck.scale(), QVector3D(15, 1, 7.5f));
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        const SceneNode& rail = creatureChild(root, 9 + 17 * g);
        EXPECT_EQ(rail.geometry->positions.size(), 287);
        EXPECT_EQ(rail.geometry->triangleCount(), 480);
        EXPECT_EQ(creatureMaterialOf(rail), cream);
    }
    EXPECT_NEAR(creatureChild(root, 9 + 2 * 17).geometry->boundingBox().max.x(), 6.45, 1e-5);
    // The two aft awnings are green, the two forward ones pale, on both sides.
    for (int side = 0; side < 2; ++side) {
        const qsizetype first = 2 + 7 + 51 + 8 + 5 * side;
        const char16_t* colours[] = {u"#568D78", u"#568D78", u"#EADCB9", u"#EADCB9"};
        for (int a = 0; a < 4; ++a) {
            SCOPED_TRACE(a);
            const SceneNode& awning = creatureChild(root, first + a);
            EXPECT_EQ(creatureMaterialOf(awning)->diffuseColor, Factory::color(colours[a]));
            EXPECT_EQ(awning.position().z(), side == 0 ? -7.7f : 7.7f);
        }
        // The side fin's tube made its own paint double-sided.
        EXPECT_TRUE(creatureMaterialOf(creatureChild(root, first + 4))->doubleSided);
    }
    EXPECT_FALSE(cream->doubleSided);

    const SceneNode& head = creatureChild(root, root.children().size() - 2);
    // Head, white and pupil of each eye, mouth.
    expectCreaturePivot(head, "bow-fish-head-facing-positive-x", Part::figurehead, {12, 4, 0}, 6);
    EXPECT_EQ(creatureMaterialOf(creatureChild(head, 0)), cream);
    expectCreatureNear(creatureChild(head, 2).position(), {5.622f, 2.241f, -3.226f});
    const SceneNode& mouth = creatureChild(head, 5);
    EXPECT_EQ(mouth.geometry->positions.size(), 119);
    EXPECT_EQ(mouth.geometry->triangleCount(), 192);
    expectCreatureNear(mouth.position(), {7.449f, 0.728f, 0});

    const SceneNode& tail = creatureChild(root, root.children().size() - 1);
    expectCreaturePivot(tail, QString(), Part::serpent, {-14, 3, 0}, 1);
    EXPECT_EQ(creatureMaterialOf(creatureChild(tail, 0))->diffuseColor, Factory::color(u"#4B8B75"));
    const BoundingBox fin = creatureChild(tail, 0).geometry->boundingBox();
    EXPECT_NEAR(fin.min.x(), -21, 1e-3);
    EXPECT_NEAR(fin.max.y(), 8, 1e-3);
}

void sexyFoxyAnchors(const SceneNode& root) {
    // Hull, deckhouse, roof, terrace, its railing, the rig, head, muzzle, nose, four parts a
    // side, the roof spire, the tail's pivot, then a strut, ball and three small balls a side.
    const qsizetype rail = creatureAfterHull + 3;
    const qsizetype tailAt = rail + 20 + rigNodes + 3 + 8 + 1;
    ASSERT_EQ(root.children().size(), size_t(tailAt + 1 + 10));
    const auto terrace = creatureMaterialOf(creatureChild(root, rail - 1));
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const float z = side == 0 ? -6.15f : 6.15f;
        const SceneNode& bar = creatureChild(root, rail + 10 * side);
        EXPECT_EQ(bar.position(), QVector3D(-6, 8.55f, z));
        EXPECT_EQ(creatureMaterialOf(bar), terrace);
        for (int p = 0; p < 9; ++p) {
            const SceneNode& post = creatureChild(root, rail + 10 * side + 1 + p);
            EXPECT_EQ(post.position(), QVector3D(float(-12 + 1.5 * p), 7.8f, z));
            EXPECT_EQ(creatureMaterialOf(post), terrace);
        }
    }
    // Each ear leans about z by its side's sign.
    const qsizetype ears = rail + 20 + rigNodes + 3;
    EXPECT_EQ(creatureChild(root, ears).eulerAngles(), QVector3D(0, 0, -0.15f));
    EXPECT_EQ(creatureChild(root, ears + 4).eulerAngles(), QVector3D(0, 0, 0.15f));
    EXPECT_EQ(creatureChild(root, ears + 1).position().z(), -2.7f);

    const SceneNode& tail = creatureChild(root, tailAt);
    expectCreaturePivot(tail, QString(), Part::serpent, {-14, 5, 0}, 2);
    EXPECT_EQ(creatureChild(tail, 0).position(), QVector3D(-2, 2, 0));
    EXPECT_EQ(creatureChild(tail, 1).position(), QVector3D(-3, 6, 0));
    EXPECT_EQ(creatureMaterialOf(creatureChild(tail, 0)), creatureMaterialOf(creatureChild(root, ears)));
    // The struts stay on the root, after the tail.
    EXPECT_EQ(creatureChild(root, tailAt + 1).position(), QVector3D(12, 1.5f, -5.4f));
    EXPECT_EQ(creatureChild(root, tailAt + 10).position(), QVector3D(13.2f, -1.8f, 5.4f));
}

void mammothAnchors(const SceneNode& root) {
    // Hull, two rigs, head, ear, tusk and eye a side, the trunk's pivot.
    const qsizetype head = creatureAfterHull + 2 * rigNodes;
    ASSERT_EQ(root.children().size(), size_t(head + 1 + 6 + 1));
    const SceneNode& trunk = *root.children().back();
    expectCreaturePivot(trunk, QString(), Part::serpent, {16, 6.7f, 0}, 1);
    expectCreatureNear(creatureChild(trunk, 0).position(), {-16, -6.7f, 0});
    expectCreatureNear(ringCentre(creatureChild(trunk, 0), 0, 25, 24), {0, 0, 0}, 1e-4f);

    // The trunk and tusks made the body and ivory paints double-sided wherever they are worn.
    const auto body = creatureMaterialOf(creatureChild(trunk, 0));
    EXPECT_TRUE(body->doubleSided);
    EXPECT_EQ(creatureMaterialOf(creatureChild(root, head)), body);
    EXPECT_EQ(creatureMaterialOf(creatureChild(root, head + 1)), body);
    EXPECT_EQ(creatureMaterialOf(creatureChild(root, head + 4)), body);
    const auto ivory = creatureMaterialOf(creatureChild(root, head + 2));
    EXPECT_TRUE(ivory->doubleSided);
    EXPECT_EQ(creatureMaterialOf(creatureChild(root, head + 5)), ivory);
    EXPECT_FALSE(creatureMaterialOf(creatureChild(root, head + 3))->doubleSided);
    EXPECT_NE(creatureMaterialOf(creatureChild(root, head + 3)),
              creatureMaterialOf(creatureChild(root, head + 6)));
    // A tusk tapers to a point at its tip.
    expectCreatureNear(ringCentre(creatureChild(root, head + 5), 3, 21, 20), {21.7f, 7.2f, 4}, 1e-4f);
}

void snapperHeadAnchors(const SceneNode& root) {
    // Hull, two rigs, head, jaw, swelling, fin and limb a side, two eyes with pupils, two
    // horns, the tail's pivot, then ten spines.
    const qsizetype head = creatureAfterHull + 2 * rigNodes;
    const qsizetype tailAt = head + 2 + 6 + 4 + 2;
    ASSERT_EQ(root.children().size(), size_t(tailAt + 1 + 10));
    const SceneNode& tail = creatureChild(root, tailAt);
    expectCreaturePivot(tail, QString(), Part::serpent, {-13, 4, 0}, 1);
    // The tail's chamfer of 0.7 on a depth of 1 is held to half the depth.
    const BoundingBox fin = creatureChild(tail, 0).geometry->boundingBox();
    EXPECT_NEAR(fin.min.z(), -0.5, 1e-5);
    EXPECT_NEAR(fin.max.z(), 0.5, 1e-5);
    EXPECT_NEAR(fin.min.x(), -20, 1e-4);

    const auto shell = creatureMaterialOf(creatureChild(root, head));
    const auto cream = creatureMaterialOf(creatureChild(root, head + 1));
    EXPECT_TRUE(cream->doubleSided);
    for (const qsizetype i : {head + 4, head + 7, head + 12, head + 13}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(creatureMaterialOf(creatureChild(root, i)), cream);
    }
    EXPECT_FALSE(shell->doubleSided);
    EXPECT_EQ(creatureMaterialOf(creatureChild(root, head + 2)), shell);
    EXPECT_EQ(creatureMaterialOf(creatureChild(tail, 0)), shell);
    EXPECT_EQ(creatureChild(root, head + 3).position().z(), -5.9f);
    // The eye pair: pupils set 0.65 of the white's radius forward.
    EXPECT_EQ(creatureChild(root, head + 9).position(), QVector3D(float(17.0525), 8.2f, -2.3f));
    EXPECT_EQ(creatureChild(root, head + 12).position(), QVector3D(15, 9.6f, -2));

    const float heights[] = {2.6f, 3.1f, 3.6f, 3.1f, 2.6f};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const SceneNode& spine = creatureChild(root, tailAt + 1 + i);
        EXPECT_EQ(spine.position(), QVector3D(float(6 + i % 5), 7, i < 5 ? -5.5f : 5.5f));
        EXPECT_EQ(spine.eulerAngles(), QVector3D(0, 0, -0.4f));
        EXPECT_NEAR(spine.geometry->boundingBox().max.y() * 2, heights[i % 5], 1e-5);
    }
    EXPECT_NE(creatureMaterialOf(creatureChild(root, tailAt + 1)),
              creatureMaterialOf(creatureChild(root, tailAt + 2)));
}

void windGranmaAnchors(const SceneNode& root) {
    // Hull, two rigs, the head's pivot, the tail's pivot.
    ASSERT_EQ(root.children().size(), size_t(creatureAfterHull + 2 * rigNodes + 2));
    const SceneNode& head = creatureChild(root, creatureAfterHull + 2 * rigNodes);
    // Neck, head, muzzle, four spikes, then horn and eye a side.
    expectCreaturePivot(head, "bow-dragon-head-facing-positive-x", Part::figurehead, {12.5f, 6, 0}, 11);
    expectCreatureNear(creatureChild(head, 1).position(), {4.2f, 6.7f, 0});
    const auto skin = creatureMaterialOf(creatureChild(head, 0));
    const auto horn = creatureMaterialOf(creatureChild(head, 3));
    EXPECT_EQ(creatureMaterialOf(creatureChild(head, 1)), skin);
    for (const qsizetype i : {4, 5, 6, 7, 9}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(creatureMaterialOf(creatureChild(head, i)), horn);
    }
    expectCreatureNear(creatureChild(head, 6).position(), {-0.3f, 6.1f, 0});
    EXPECT_EQ(creatureChild(head, 6).eulerAngles(), QVector3D(0, 0, 0.8f));
    expectCreatureNear(creatureChild(head, 9).position(), {2, 9, 1.5f});
    EXPECT_NE(creatureMaterialOf(creatureChild(head, 8)), creatureMaterialOf(creatureChild(head, 10)));

    const SceneNode& tail = creatureChild(root, creatureAfterHull + 2 * rigNodes + 1);
    expectCreaturePivot(tail, QString(), Part::serpent, {-13, 3, 0}, 1);
    expectCreatureNear(creatureChild(tail, 0).position(), {13, -3, 0});
    EXPECT_EQ(creatureMaterialOf(creatureChild(tail, 0)), skin);
    // Only the skin, which the neck tube turned, shows both faces.
    EXPECT_TRUE(skin->doubleSided);
    EXPECT_FALSE(horn->doubleSided);
    EXPECT_FALSE(creatureMaterialOf(creatureChild(head, 2))->doubleSided);
    EXPECT_FALSE(creatureMaterialOf(creatureChild(head, 8))->doubleSided);
}

void germaAnchors(const SceneNode& root) {
    // Body, shell, spiral and rim a side, deck, railing, two castle blocks, roof, sixteen
    // window parts, four turrets of eight, the head's pivot, then mast and rig node twice.
    const qsizetype headAt = 2 + 4 + 1 + 26 + 2 + 1 + 16 + 32;
    ASSERT_EQ(root.children().size(), size_t(headAt + 1 + 4));
    const auto castle = creatureMaterialOf(creatureChild(root, 6));
    EXPECT_EQ(castle->diffuseColor, Factory::color(u"#DDD4B9"));
    EXPECT_FALSE(castle->doubleSided);

    // Two rail bars and 24 stanchions in the castle paint, x −12.5 to 4 on each side.
    const auto stanchion = Factory::modernCone(0.09, 0.09, 1.4);
    QList<float> xs[2];
    int bars = 0;
    for (const auto& node : root.children()) {
        if (sameMesh(*node, stanchion)) {
            EXPECT_EQ(creatureMaterialOf(*node), castle);
            EXPECT_EQ(node->position().y(), 9.8f);
            xs[node->position().z() < 0 ? 0 : 1].append(node->position().x());
        }
        if (node->position() == QVector3D(-4, 10.55f, 6.65f) ||
            node->position() == QVector3D(-4, 10.55f, -6.65f)) {
            ++bars;
            EXPECT_EQ(creatureMaterialOf(*node), castle);
        }
    }
    EXPECT_EQ(bars, 2);
    for (const QList<float>& side : xs) {
        ASSERT_EQ(side.size(), 12);
        EXPECT_EQ(side.first(), -12.5f);
        EXPECT_EQ(side.last(), 4);
    }

    // The spirals start near the shell's middle and end two and a quarter turns out; each
    // tube paint is its own and double-sided.
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const float s = side == 0 ? -1 : 1;
        const SceneNode& spiral = creatureChild(root, 2 + 2 * side);
        expectCreatureNear(ringCentre(spiral, 0, 11, 10), {-3.6f, 5, 8.1f * s}, 1e-4f);
        expectCreatureNear(ringCentre(spiral, 60, 11, 10), {-4, 11, 7.65f * s}, 1e-4f);
        EXPECT_TRUE(creatureMaterialOf(spiral)->doubleSided);
        EXPECT_TRUE(creatureMaterialOf(creatureChild(root, 3 + 2 * side))->doubleSided);
    }
    EXPECT_NE(creatureMaterialOf(creatureChild(root, 2)), creatureMaterialOf(creatureChild(root, 4)));
    EXPECT_FALSE(creatureMaterialOf(creatureChild(root, 0))->doubleSided);

    const SceneNode& head = creatureChild(root, headAt);
    // Head, then stalk, eyeball and pupil a side, then the mouth.
    expectCreaturePivot(head, "bow-snail-head-facing-positive-x", Part::serpent, {10, 3, 0}, 8);
    EXPECT_EQ(creatureMaterialOf(creatureChild(head, 2)), castle);
    EXPECT_EQ(creatureMaterialOf(creatureChild(head, 5)), castle);
    EXPECT_NE(creatureMaterialOf(creatureChild(head, 0)), creatureMaterialOf(creatureChild(root, 0)));
    EXPECT_NE(creatureMaterialOf(creatureChild(head, 0)), creatureMaterialOf(creatureChild(head, 1)));
    EXPECT_EQ(creatureMaterialOf(creatureChild(head, 0))->diffuseColor,
              creatureMaterialOf(creatureChild(root, 0))->diffuseColor);
    EXPECT_TRUE(creatureMaterialOf(creatureChild(head, 7))->doubleSided);

    // A sail's own parts, for counting the numerals hung after them.
    SceneNode scratch;
    const qsizetype sailParts = qsizetype(
        Factory::craftedSail(scratch, 0, 22.5, 6.5, 6, Factory::paint(QStringLiteral("#272D37"), 0.55), 0.845)
            ->children()
            .size());
    const auto sails = creatureNamed(root, QStringLiteral("germa-numbered-sail"));
    ASSERT_EQ(sails.size(), 2);
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        const SceneNode& rig = creatureChild(root, headAt + 2 + 2 * m);
        EXPECT_EQ(rig.name, "special-square-rig");
        EXPECT_EQ(rig.position(), QVector3D(m == 0 ? -8 : 0, 0, 0));
        ASSERT_EQ(rig.children().size(), 2u);
        const SceneNode& sail = creatureChild(rig, 1);
        EXPECT_EQ(sails[m], &sail);
        EXPECT_EQ(sail.name, "germa-numbered-sail" + PaperweightShipAnimation::marker() + "sail");
        EXPECT_EQ(sail.position(), QVector3D(0, 22.5f, 0));
        ASSERT_EQ(sail.children().size(), size_t(sailParts + 8));
        // Ring and stem on the back face, then on the front, for each digit.
        const qsizetype first = sailParts;
        expectCreatureNear(creatureChild(sail, first).position(), {-1.2f, -0.5f, -1.1f});
        expectCreatureNear(creatureChild(sail, first + 1).position(), {-0.65f, 0.5f, -1.1f});
        expectCreatureNear(creatureChild(sail, first + 1).eulerAngles(), {0, 0, 0.25f});
        expectCreatureNear(creatureChild(sail, first + 7).position(), {0.65f, 0.5f, 1.1f});
        expectCreatureNear(creatureChild(sail, first + 7).eulerAngles(), {0, 0, -0.25f});
        for (int n = 0; n < 8; ++n)
            EXPECT_EQ(creatureMaterialOf(creatureChild(sail, first + n)), castle);
        const auto cloth = creatureClothOf(sail);
        EXPECT_TRUE(cloth->doubleSided);
        EXPECT_EQ(cloth->diffuseColor, Factory::color(u"#272D37"));
    }
    EXPECT_NE(creatureClothOf(*sails[0]), creatureClothOf(*sails[1]));
}

const QList<FleetRow> creatureRows{
    {PaperweightShipKind::missLoveDuck,
     {{Part::flag, 1}, {Part::sail, 1}, {Part::figurehead, 1}},
     duckAnchors},
    {PaperweightShipKind::bezanBlack,
     {{Part::flag, 2}, {Part::sail, 2}, {Part::figurehead, 1}},
     bezanBlackAnchors},
    {PaperweightShipKind::perfumeYuda, {{Part::serpent, 2}}, perfumeYudaAnchors},
    {PaperweightShipKind::baratie, {{Part::figurehead, 1}, {Part::serpent, 1}}, baratieAnchors},
    {PaperweightShipKind::sexyFoxy, {{Part::flag, 1}, {Part::sail, 1}, {Part::serpent, 1}}, sexyFoxyAnchors},
    {PaperweightShipKind::mammoth, {{Part::flag, 2}, {Part::sail, 2}, {Part::serpent, 1}}, mammothAnchors},
    {PaperweightShipKind::snapperHead,
     {{Part::flag, 2}, {Part::sail, 2}, {Part::serpent, 1}},
     snapperHeadAnchors},
    {PaperweightShipKind::windGranma,
     {{Part::flag, 2}, {Part::sail, 2}, {Part::figurehead, 1}, {Part::serpent, 1}},
     windGranmaAnchors},
    {PaperweightShipKind::germa66, {{Part::sail, 2}, {Part::serpent, 1}}, germaAnchors},
};

class SpecialCreatureFleetTest : public testing::TestWithParam<FleetRow> {};

TEST_P(SpecialCreatureFleetTest, PassesTheFleetChecks) {
    checkFleetRow(GetParam(), PaperweightShipBuilders::onePieceSpecialShip);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialCreatureFleetTest, testing::ValuesIn(creatureRows), fleetRowName);

} // namespace
