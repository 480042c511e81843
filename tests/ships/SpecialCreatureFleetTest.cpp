// Fleet rows of the special vessels dressed as animals: heads that nod, serpents, trunks and
// tails that sway.
#include "FleetTableChecks.h"
#include "ships/PaperweightShipBuilders.h"
#include "ships/ShipModernToolkit.h"
#include "ships/ShipParts.h"
#include "ships/ShipToolkit.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tallix;
using namespace tallix::test;
using Part = PaperweightShipAnimation::Part;
namespace Factory = tallix::PaperweightShipFactory;

namespace {

// The hull's 31 nodes and the six stair and capstan parts come first in every special hull;
// a square-rigged mast adds nine nodes to the root.
constexpr qsizetype afterHull = 37;
constexpr qsizetype rigNodes = 9;

const SceneNode& child(const SceneNode& node, qsizetype i) {
    return *node.children().at(size_t(i));
}

QString baseName(const SceneNode& node) {
    return node.name.section(PaperweightShipAnimation::marker(), 0, 0);
}

QList<const SceneNode*> named(const SceneNode& root, const QString& name) {
    QList<const SceneNode*> found;
    root.walk([&](const SceneNode& node) {
        if (baseName(node) == name)
            found.append(&node);
    });
    return found;
}

std::shared_ptr<Material> materialOf(const SceneNode& node) {
    return node.geometry ? node.geometry->firstMaterial() : nullptr;
}

// The first material under a sail node: its cloth.
std::shared_ptr<Material> clothOf(const SceneNode& sail) {
    std::shared_ptr<Material> cloth;
    sail.walk([&](const SceneNode& node) {
        if (!cloth && node.geometry)
            cloth = node.geometry->firstMaterial();
    });
    return cloth;
}

void expectNear(const QVector3D& actual, const QVector3D& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
    EXPECT_NEAR(actual.z(), expected.z(), tolerance) << "z";
}

// A pivot that only moves its parts, named (or not) and tagged as the part.
void expectPivot(const SceneNode& pivot, const QString& name, Part part, const QVector3D& at,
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
    ASSERT_EQ(root.children().size(), size_t(afterHull + rigNodes + 1 + 1 + 8));
    const SceneNode& cabin = child(root, afterHull + rigNodes);
    EXPECT_EQ(cabin.position(), QVector3D(-8, 7, 0));
    const SceneNode& head = child(root, afterHull + rigNodes + 1);
    // Neck, head, two bills, white and pupil of each eye, tuft: nine parts.
    expectPivot(head, "bow-duck-head-facing-positive-x", Part::figurehead, {12.5f, 5, 0}, 9);
    expectNear(child(head, 0).position(), {-12.5f, -5, 0});
    expectNear(child(head, 1).position(), {1.5f, 7.5f, 0});
    expectNear(child(head, 4).position(), {3, 8.4f, -2});
    expectNear(child(head, 5).position(), {3.39f, 8.4f, -2});
    expectNear(child(head, 7).position(), {3.39f, 8.4f, 2});
    expectNear(child(head, 8).position(), {1.5f, 11, 0});
    EXPECT_EQ(child(head, 2).scale(), QVector3D(1.7f, 0.45f, 1.15f));

    // The neck made the white double-sided: head and feathers show both faces too.
    const auto white = materialOf(child(head, 0));
    EXPECT_TRUE(white->doubleSided);
    EXPECT_EQ(white->diffuseColor, Factory::color(u"#F6EDE6"));
    EXPECT_EQ(materialOf(child(head, 1)), white);
    const auto pink = materialOf(cabin);
    EXPECT_EQ(materialOf(child(head, 8)), pink);
    EXPECT_FALSE(pink->doubleSided);
    EXPECT_FALSE(materialOf(child(head, 4))->doubleSided);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const int k = i % 4;
        const SceneNode& feather = child(root, afterHull + rigNodes + 2 + i);
        EXPECT_EQ(feather.position(),
                  QVector3D(float(3 + 1.7 * k), float(4.8 - 0.2 * k), i < 4 ? -5.4f : 5.4f));
        EXPECT_EQ(feather.scale(), QVector3D(1.5f, 0.55f, 0.4f));
        EXPECT_EQ(materialOf(feather), white);
    }
}

void bezanBlackAnchors(const SceneNode& root) {
    // Hull, bottom block, two rigs, the head's pivot, then per side a paw, three claws and
    // four windows.
    const qsizetype pivotAt = afterHull + 1 + 2 * rigNodes;
    ASSERT_EQ(root.children().size(), size_t(pivotAt + 1 + 16));
    const QList<const SceneNode*> rigs = named(root, QStringLiteral("special-square-rig"));
    ASSERT_EQ(rigs.size(), 2);
    EXPECT_EQ(rigs[0]->position().x(), -4);
    EXPECT_EQ(rigs[1]->position().x(), 5);
    const auto aftCloth = clothOf(child(*rigs[0], 0));
    const auto foreCloth = clothOf(child(*rigs[1], 0));
    EXPECT_NE(aftCloth, foreCloth);
    EXPECT_EQ(aftCloth->diffuseColor, foreCloth->diffuseColor);

    const SceneNode& head = child(root, pivotAt);
    // Head; ear, eye, three whiskers a side; nose; mouth; fang and cheek a side.
    expectPivot(head, "bow-cat-head-facing-positive-x", Part::figurehead, {13, 5, 0}, 17);
    expectNear(child(head, 0).position(), {0.8f, 3, 0});
    const auto black = materialOf(child(head, 0));
    EXPECT_EQ(black->diffuseColor, Factory::color(u"#252C32"));
    for (const qsizetype i : {1, 6, 14, 16}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(materialOf(child(head, i)), black);
    }
    expectNear(child(head, 1).position(), {0.5f, 6.6f, -2});
    expectNear(child(head, 7).position(), {3.3f, 3.6f, 1.6f});
    // Whisker ends, seen from the root: a cable ring has five distinct vertices of six.
    const QVector3D pivot = head.position();
    expectNear(pivot + ringCentre(child(head, 3), 1, 6, 5), {15.84f, 6.6f, -4.6f}, 1e-4f);
    expectNear(pivot + ringCentre(child(head, 4), 1, 6, 5), {16.5f, 7.2f, -4.6f}, 1e-4f);
    expectNear(pivot + ringCentre(child(head, 10), 1, 6, 5), {15.84f, 7.8f, 4.6f}, 1e-4f);
    expectNear(pivot + ringCentre(child(head, 8), 0, 6, 5), {16.2f, 7.2f, 1.8f}, 1e-4f);
    EXPECT_NE(materialOf(child(head, 3)), materialOf(child(head, 4)));
    expectNear(child(head, 13).position(), {3.9f, 1.4f, -1.1f});
    expectNear(child(head, 15).position(), {3.9f, 1.4f, 1.1f});

    for (int side = 0; side < 2; ++side) {
        const float s = side == 0 ? -1 : 1;
        const qsizetype paw = pivotAt + 1 + 8 * side;
        EXPECT_EQ(child(root, paw).position(), QVector3D(10.5f, 5.8f, 5.3f * s));
        EXPECT_EQ(materialOf(child(root, paw)), black);
        EXPECT_EQ(child(root, paw + 3).position(), QVector3D(11.5f, 5.5f, 6.4f * s));
        // The windows keep their place off the narrowing hull side.
        EXPECT_EQ(child(root, paw + 4).position(), QVector3D(-9, 1.7f, 5.7f * s));
        EXPECT_EQ(child(root, paw + 7).position(), QVector3D(6, 1.7f, 5.7f * s));
    }
    EXPECT_FALSE(black->doubleSided);
}

void perfumeYudaAnchors(const SceneNode& root) {
    // Three storeys of 37, 29 and 23 nodes, the spire, then the two serpents.
    ASSERT_EQ(root.children().size(), size_t(afterHull + 37 + 29 + 23 + 1 + 2));
    const auto wall = materialOf(child(root, afterHull));
    EXPECT_EQ(materialOf(child(root, afterHull + 37)), wall);
    EXPECT_EQ(materialOf(child(root, afterHull + 37 + 29)), wall);
    // The roof is centred on the keel plane and then set on the pagoda's axis.
    EXPECT_EQ(child(root, afterHull + 1).position().x(), -4);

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

    const auto pivots = named(root, QStringLiteral("bow-serpent-facing-positive-x"));
    ASSERT_EQ(pivots.size(), 2);
    std::shared_ptr<Material> serpent;
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        const SceneNode& pivot = *pivots[g];
        const float s = g == 0 ? -1 : 1;
        EXPECT_EQ(&pivot, &child(root, afterHull + 37 + 29 + 23 + 1 + g));
        // Body, five belly plates, head, snout, eye, pupil, two fangs, tongue.
        expectPivot(pivot, "bow-serpent-facing-positive-x", Part::serpent, {8, 2, 4.2f * s}, 13);
        // The body's tail ring starts at (7, 2, 4.2 · g): the pivot's own place.
        expectNear(ringCentre(child(pivot, 0), 0, 21, 20), {-1, 0, 0}, 1e-4f);
        expectNear(child(pivot, 6).position(), {12, 3.2f, 1.3f * s});
        expectNear(child(pivot, 12).position(), {15.6f, 2.9f, 1.3f * s});
        if (!serpent)
            serpent = materialOf(child(pivot, 0));
        EXPECT_EQ(materialOf(child(pivot, 0)), serpent);
        EXPECT_EQ(materialOf(child(pivot, 6)), serpent);
        EXPECT_NE(materialOf(child(pivot, 1)), materialOf(child(pivot, 3)));
    }
    EXPECT_TRUE(serpent->doubleSided);
    EXPECT_FALSE(wall->doubleSided);
}

void baratieAnchors(const SceneNode& root) {
    // Body halves, seven building parts, three galleries of a rail and 16 posts, eight
    // windows, per side four awnings and a fin, then the head and tail pivots.
    ASSERT_EQ(root.children().size(), size_t(2 + 7 + 3 * 17 + 8 + 2 * 5 + 2));
    const auto cream = materialOf(child(root, 0));
    EXPECT_EQ(cream->diffuseColor, Factory::color(u"#F5D9AB"));
    const SceneNode& deck = child(root, 2);
    EXPECT_EQ(deck.scale(), QVector3D(15, 1, 7.5f));
    for (int g = 0; g < 3; ++g) {
        SCOPED_TRACE(g);
        const SceneNode& rail = child(root, 9 + 17 * g);
        EXPECT_EQ(rail.geometry->positions.size(), 287);
        EXPECT_EQ(rail.geometry->triangleCount(), 480);
        EXPECT_EQ(materialOf(rail), cream);
    }
    EXPECT_NEAR(child(root, 9 + 2 * 17).geometry->boundingBox().max.x(), 6.45, 1e-5);
    // The two aft awnings are green, the two forward ones pale, on both sides.
    for (int side = 0; side < 2; ++side) {
        const qsizetype first = 2 + 7 + 51 + 8 + 5 * side;
        const char16_t* colours[] = {u"#568D78", u"#568D78", u"#EADCB9", u"#EADCB9"};
        for (int a = 0; a < 4; ++a) {
            SCOPED_TRACE(a);
            const SceneNode& awning = child(root, first + a);
            EXPECT_EQ(materialOf(awning)->diffuseColor, Factory::color(colours[a]));
            EXPECT_EQ(awning.position().z(), side == 0 ? -7.7f : 7.7f);
        }
        // The side fin's tube made its own paint double-sided.
        EXPECT_TRUE(materialOf(child(root, first + 4))->doubleSided);
    }
    EXPECT_FALSE(cream->doubleSided);

    const SceneNode& head = child(root, root.children().size() - 2);
    // Head, white and pupil of each eye, mouth.
    expectPivot(head, "bow-fish-head-facing-positive-x", Part::figurehead, {12, 4, 0}, 6);
    EXPECT_EQ(materialOf(child(head, 0)), cream);
    expectNear(child(head, 2).position(), {5.02f, 2, -2.6f});
    const SceneNode& mouth = child(head, 5);
    EXPECT_EQ(mouth.geometry->positions.size(), 119);
    EXPECT_EQ(mouth.geometry->triangleCount(), 192);
    expectNear(mouth.position(), {6, 0.8f, 0});

    const SceneNode& tail = child(root, root.children().size() - 1);
    expectPivot(tail, QString(), Part::serpent, {-14, 3, 0}, 1);
    EXPECT_EQ(materialOf(child(tail, 0))->diffuseColor, Factory::color(u"#4B8B75"));
    const BoundingBox fin = child(tail, 0).geometry->boundingBox();
    EXPECT_NEAR(fin.min.x(), -21, 1e-3);
    EXPECT_NEAR(fin.max.y(), 8, 1e-3);
}

void sexyFoxyAnchors(const SceneNode& root) {
    // Hull, deckhouse, roof, terrace, its railing, the rig, head, muzzle, nose, four parts a
    // side, the roof spire, the tail's pivot, then a strut, ball and three small balls a side.
    const qsizetype rail = afterHull + 3;
    const qsizetype tailAt = rail + 20 + rigNodes + 3 + 8 + 1;
    ASSERT_EQ(root.children().size(), size_t(tailAt + 1 + 10));
    const auto terrace = materialOf(child(root, rail - 1));
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        const float z = side == 0 ? -6.15f : 6.15f;
        const SceneNode& bar = child(root, rail + 10 * side);
        EXPECT_EQ(bar.position(), QVector3D(-6, 8.55f, z));
        EXPECT_EQ(materialOf(bar), terrace);
        for (int p = 0; p < 9; ++p) {
            const SceneNode& post = child(root, rail + 10 * side + 1 + p);
            EXPECT_EQ(post.position(), QVector3D(float(-12 + 1.5 * p), 7.8f, z));
            EXPECT_EQ(materialOf(post), terrace);
        }
    }
    // Each ear leans about z by its side's sign.
    const qsizetype ears = rail + 20 + rigNodes + 3;
    EXPECT_EQ(child(root, ears).eulerAngles(), QVector3D(0, 0, -0.15f));
    EXPECT_EQ(child(root, ears + 4).eulerAngles(), QVector3D(0, 0, 0.15f));
    EXPECT_EQ(child(root, ears + 1).position().z(), -2.7f);

    const SceneNode& tail = child(root, tailAt);
    expectPivot(tail, QString(), Part::serpent, {-14, 5, 0}, 2);
    EXPECT_EQ(child(tail, 0).position(), QVector3D(-2, 2, 0));
    EXPECT_EQ(child(tail, 1).position(), QVector3D(-3, 6, 0));
    EXPECT_EQ(materialOf(child(tail, 0)), materialOf(child(root, ears)));
    // The struts stay on the root, after the tail.
    EXPECT_EQ(child(root, tailAt + 1).position(), QVector3D(12, 1.5f, -5.4f));
    EXPECT_EQ(child(root, tailAt + 10).position(), QVector3D(13.2f, -1.8f, 5.4f));
}

void mammothAnchors(const SceneNode& root) {
    // Hull, two rigs, head, ear, tusk and eye a side, the trunk's pivot.
    const qsizetype head = afterHull + 2 * rigNodes;
    ASSERT_EQ(root.children().size(), size_t(head + 1 + 6 + 1));
    const SceneNode& trunk = *root.children().back();
    expectPivot(trunk, QString(), Part::serpent, {16, 6.7f, 0}, 1);
    expectNear(child(trunk, 0).position(), {-16, -6.7f, 0});
    expectNear(ringCentre(child(trunk, 0), 0, 25, 24), {0, 0, 0}, 1e-4f);

    // The trunk and tusks made the body and ivory paints double-sided wherever they are worn.
    const auto body = materialOf(child(trunk, 0));
    EXPECT_TRUE(body->doubleSided);
    EXPECT_EQ(materialOf(child(root, head)), body);
    EXPECT_EQ(materialOf(child(root, head + 1)), body);
    EXPECT_EQ(materialOf(child(root, head + 4)), body);
    const auto ivory = materialOf(child(root, head + 2));
    EXPECT_TRUE(ivory->doubleSided);
    EXPECT_EQ(materialOf(child(root, head + 5)), ivory);
    EXPECT_FALSE(materialOf(child(root, head + 3))->doubleSided);
    EXPECT_NE(materialOf(child(root, head + 3)), materialOf(child(root, head + 6)));
    // A tusk tapers to a point at its tip.
    expectNear(ringCentre(child(root, head + 5), 3, 21, 20), {21.7f, 7.2f, 4}, 1e-4f);
}

void snapperHeadAnchors(const SceneNode& root) {
    // Hull, two rigs, head, jaw, swelling, fin and limb a side, two eyes with pupils, two
    // horns, the tail's pivot, then ten spines.
    const qsizetype head = afterHull + 2 * rigNodes;
    const qsizetype tailAt = head + 2 + 6 + 4 + 2;
    ASSERT_EQ(root.children().size(), size_t(tailAt + 1 + 10));
    const SceneNode& tail = child(root, tailAt);
    expectPivot(tail, QString(), Part::serpent, {-13, 4, 0}, 1);
    // The tail's chamfer of 0.7 on a depth of 1 is held to half the depth.
    const BoundingBox fin = child(tail, 0).geometry->boundingBox();
    EXPECT_NEAR(fin.min.z(), -0.5, 1e-5);
    EXPECT_NEAR(fin.max.z(), 0.5, 1e-5);
    EXPECT_NEAR(fin.min.x(), -20, 1e-4);

    const auto shell = materialOf(child(root, head));
    const auto cream = materialOf(child(root, head + 1));
    EXPECT_TRUE(cream->doubleSided);
    for (const qsizetype i : {head + 4, head + 7, head + 12, head + 13}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(materialOf(child(root, i)), cream);
    }
    EXPECT_FALSE(shell->doubleSided);
    EXPECT_EQ(materialOf(child(root, head + 2)), shell);
    EXPECT_EQ(materialOf(child(tail, 0)), shell);
    EXPECT_EQ(child(root, head + 3).position().z(), -5.9f);
    // The eye pair: pupils set 0.65 of the white's radius forward.
    EXPECT_EQ(child(root, head + 9).position(), QVector3D(float(17.0525), 8.2f, -2.3f));
    EXPECT_EQ(child(root, head + 12).position(), QVector3D(15, 9.6f, -2));

    const float heights[] = {2.6f, 3.1f, 3.6f, 3.1f, 2.6f};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const SceneNode& spine = child(root, tailAt + 1 + i);
        EXPECT_EQ(spine.position(), QVector3D(float(6 + i % 5), 7, i < 5 ? -5.5f : 5.5f));
        EXPECT_EQ(spine.eulerAngles(), QVector3D(0, 0, -0.4f));
        EXPECT_NEAR(spine.geometry->boundingBox().max.y() * 2, heights[i % 5], 1e-5);
    }
    EXPECT_NE(materialOf(child(root, tailAt + 1)), materialOf(child(root, tailAt + 2)));
}

void windGranmaAnchors(const SceneNode& root) {
    // Hull, two rigs, the head's pivot, the tail's pivot.
    ASSERT_EQ(root.children().size(), size_t(afterHull + 2 * rigNodes + 2));
    const SceneNode& head = child(root, afterHull + 2 * rigNodes);
    // Neck, head, muzzle, four spikes, then horn and eye a side.
    expectPivot(head, "bow-dragon-head-facing-positive-x", Part::figurehead, {12.5f, 6, 0}, 11);
    expectNear(child(head, 1).position(), {4.2f, 6.7f, 0});
    const auto skin = materialOf(child(head, 0));
    const auto horn = materialOf(child(head, 3));
    EXPECT_EQ(materialOf(child(head, 1)), skin);
    for (const qsizetype i : {4, 5, 6, 7, 9}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(materialOf(child(head, i)), horn);
    }
    expectNear(child(head, 6).position(), {-0.3f, 6.1f, 0});
    EXPECT_EQ(child(head, 6).eulerAngles(), QVector3D(0, 0, 0.8f));
    expectNear(child(head, 9).position(), {2, 9, 1.5f});
    EXPECT_NE(materialOf(child(head, 8)), materialOf(child(head, 10)));

    const SceneNode& tail = child(root, afterHull + 2 * rigNodes + 1);
    expectPivot(tail, QString(), Part::serpent, {-13, 3, 0}, 1);
    expectNear(child(tail, 0).position(), {13, -3, 0});
    EXPECT_EQ(materialOf(child(tail, 0)), skin);
    // Only the skin, which the neck tube turned, shows both faces.
    EXPECT_TRUE(skin->doubleSided);
    EXPECT_FALSE(horn->doubleSided);
    EXPECT_FALSE(materialOf(child(head, 2))->doubleSided);
    EXPECT_FALSE(materialOf(child(head, 8))->doubleSided);
}

void germaAnchors(const SceneNode& root) {
    // Body, shell, spiral and rim a side, deck, railing, two castle blocks, roof, sixteen
    // window parts, four turrets of eight, the head's pivot, then mast and rig node twice.
    const qsizetype headAt = 2 + 4 + 1 + 26 + 2 + 1 + 16 + 32;
    ASSERT_EQ(root.children().size(), size_t(headAt + 1 + 4));
    const auto castle = materialOf(child(root, 6));
    EXPECT_EQ(castle->diffuseColor, Factory::color(u"#DDD4B9"));
    EXPECT_FALSE(castle->doubleSided);

    // Two rail bars and 24 stanchions in the castle paint, x −12.5 to 4 on each side.
    const auto stanchion = Factory::modernCone(0.09, 0.09, 1.4);
    QList<float> xs[2];
    int bars = 0;
    for (const auto& node : root.children()) {
        if (sameMesh(*node, stanchion)) {
            EXPECT_EQ(materialOf(*node), castle);
            EXPECT_EQ(node->position().y(), 9.8f);
            xs[node->position().z() < 0 ? 0 : 1].append(node->position().x());
        }
        if (node->position() == QVector3D(-4, 10.55f, 6.65f) ||
            node->position() == QVector3D(-4, 10.55f, -6.65f)) {
            ++bars;
            EXPECT_EQ(materialOf(*node), castle);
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
        const SceneNode& spiral = child(root, 2 + 2 * side);
        expectNear(ringCentre(spiral, 0, 11, 10), {-3.6f, 5, 8.1f * s}, 1e-4f);
        expectNear(ringCentre(spiral, 60, 11, 10), {-4, 11, 7.65f * s}, 1e-4f);
        EXPECT_TRUE(materialOf(spiral)->doubleSided);
        EXPECT_TRUE(materialOf(child(root, 3 + 2 * side))->doubleSided);
    }
    EXPECT_NE(materialOf(child(root, 2)), materialOf(child(root, 4)));
    EXPECT_FALSE(materialOf(child(root, 0))->doubleSided);

    const SceneNode& head = child(root, headAt);
    // Head, then stalk, eyeball and pupil a side, then the mouth.
    expectPivot(head, "bow-snail-head-facing-positive-x", Part::serpent, {10, 3, 0}, 8);
    EXPECT_EQ(materialOf(child(head, 2)), castle);
    EXPECT_EQ(materialOf(child(head, 5)), castle);
    EXPECT_NE(materialOf(child(head, 0)), materialOf(child(root, 0)));
    EXPECT_NE(materialOf(child(head, 0)), materialOf(child(head, 1)));
    EXPECT_EQ(materialOf(child(head, 0))->diffuseColor, materialOf(child(root, 0))->diffuseColor);
    EXPECT_TRUE(materialOf(child(head, 7))->doubleSided);

    // A sail's own parts, for counting the numerals hung after them.
    SceneNode scratch;
    const qsizetype sailParts = qsizetype(
        Factory::craftedSail(scratch, 0, 22.5, 6.5, 6, Factory::paint(QStringLiteral("#272D37"), 0.55), 0.845)
            ->children()
            .size());
    const auto sails = named(root, QStringLiteral("germa-numbered-sail"));
    ASSERT_EQ(sails.size(), 2);
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        const SceneNode& rig = child(root, headAt + 2 + 2 * m);
        EXPECT_EQ(rig.name, "special-square-rig");
        EXPECT_EQ(rig.position(), QVector3D(m == 0 ? -8 : 0, 0, 0));
        ASSERT_EQ(rig.children().size(), 2u);
        const SceneNode& sail = child(rig, 1);
        EXPECT_EQ(sails[m], &sail);
        EXPECT_EQ(sail.name, "germa-numbered-sail" + PaperweightShipAnimation::marker() + "sail");
        EXPECT_EQ(sail.position(), QVector3D(0, 22.5f, 0));
        ASSERT_EQ(sail.children().size(), size_t(sailParts + 8));
        // Ring and stem on the back face, then on the front, for each digit.
        const qsizetype first = sailParts;
        expectNear(child(sail, first).position(), {-1.2f, -0.5f, -1.1f});
        expectNear(child(sail, first + 1).position(), {-0.65f, 0.5f, -1.1f});
        expectNear(child(sail, first + 1).eulerAngles(), {0, 0, 0.25f});
        expectNear(child(sail, first + 7).position(), {0.65f, 0.5f, 1.1f});
        expectNear(child(sail, first + 7).eulerAngles(), {0, 0, -0.25f});
        for (int n = 0; n < 8; ++n)
            EXPECT_EQ(materialOf(child(sail, first + n)), castle);
        const auto cloth = clothOf(sail);
        EXPECT_TRUE(cloth->doubleSided);
        EXPECT_EQ(cloth->diffuseColor, Factory::color(u"#272D37"));
    }
    EXPECT_NE(clothOf(*sails[0]), clothOf(*sails[1]));
}

const QList<FleetRow> rows{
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

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialCreatureFleetTest, testing::ValuesIn(rows), fleetRowName);

} // namespace
