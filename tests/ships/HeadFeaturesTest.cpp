// The faces of the bow heads: an eye or mouth sunk inside its head is lost in every picture,
// so each one sits on the head's surface (a flat eye disc just outside it).
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace tallix;

namespace {

struct HeadFeatureRow {
    const char* name;
    std::function<std::unique_ptr<SceneNode>()> build;
    // The head and its features are children of the figurehead's pivot, or else of the root.
    bool inFigurehead;
    qsizetype head;
    // Balls and rings whose centre lies on the head's surface.
    QList<qsizetype> centres;
    // Flat discs that lie whole on or outside the head.
    QList<qsizetype> discs;
};

void PrintTo(const HeadFeatureRow& row, std::ostream* out) {
    *out << row.name;
}

std::unique_ptr<SceneNode> headFeatureSpecial(PaperweightShipKind kind) {
    return PaperweightShipBuilders::onePieceSpecialShip(kind);
}

const QList<HeadFeatureRow> headFeatureRows{
    // Head, neck, then horn and eye a side.
    {"miniMerry", [] { return headFeatureSpecial(PaperweightShipKind::miniMerry); }, true, 0, {3, 5}, {}},
    // Neck, head, two bills, then white and pupil a side.
    {"missLoveDuck",
     [] { return headFeatureSpecial(PaperweightShipKind::missLoveDuck); },
     true,
     1,
     {4, 6},
     {}},
    // Head, white and pupil a side, mouth ring.
    {"baratie", [] { return headFeatureSpecial(PaperweightShipKind::baratie); }, true, 0, {1, 3, 5}, {}},
    // After the hull's 37 nodes and two rigs of nine: head, then ear, tusk and eye a side.
    {"mammoth", [] { return headFeatureSpecial(PaperweightShipKind::mammoth); }, false, 55, {58, 61}, {}},
    // Head, then a white disc and its pupil disc a side.
    {"sharkSuperb",
     [] { return PaperweightShipBuilders::onePiecePirateShip(PaperweightShipKind::sharkSuperb); },
     true,
     0,
     {},
     {1, 2, 3, 4}},
};

const SceneNode* headFeatureFigurehead(const SceneNode& root) {
    const SceneNode* found = nullptr;
    root.walk([&](const SceneNode& node) {
        if (!found &&
            PaperweightShipAnimation::taggedPart(node) == PaperweightShipAnimation::Part::figurehead)
            found = &node;
    });
    return found;
}

class HeadFeaturesTest : public testing::TestWithParam<HeadFeatureRow> {};

TEST_P(HeadFeaturesTest, SitOnTheHeadsSurface) {
    const HeadFeatureRow& row = GetParam();
    const auto root = row.build();
    const SceneNode* holder = row.inFigurehead ? headFeatureFigurehead(*root) : root.get();
    ASSERT_TRUE(holder);
    const SceneNode& head = *holder->children().at(size_t(row.head));
    ASSERT_TRUE(head.geometry);
    float radius = 0;
    for (const QVector3D& p : head.geometry->positions)
        radius = std::max(radius, p.length());
    ASSERT_GT(radius, 0);
    // 1 on the head's surface, in the head's own scaled frame; below 1 inside it.
    const QMatrix4x4 intoHead = head.transform().inverted();
    auto reach = [&](const SceneNode& feature, const QVector3D& point) {
        return intoHead.map(feature.transform().map(point)).length() / radius;
    };

    for (const qsizetype i : row.centres) {
        SCOPED_TRACE(i);
        const float r = reach(*holder->children().at(size_t(i)), QVector3D());
        EXPECT_GE(r, 1 - 1e-5f);
        EXPECT_LE(r, 1.001f);
    }
    float nearest = std::numeric_limits<float>::max();
    for (const qsizetype i : row.discs) {
        SCOPED_TRACE(i);
        const SceneNode& disc = *holder->children().at(size_t(i));
        ASSERT_TRUE(disc.geometry);
        const QList<QVector3D>& p = disc.geometry->positions;
        // Points across every fan triangle, rim and centre included.
        const QList<quint32>& fan = disc.geometry->elements.first().indices;
        constexpr int steps = 8;
        float lowest = std::numeric_limits<float>::max();
        for (qsizetype t = 0; t + 2 < fan.size(); t += 3) {
            for (int a = 0; a <= steps; ++a) {
                for (int b = 0; a + b <= steps; ++b) {
                    const QVector3D point = (p[fan[t]] * float(a) + p[fan[t + 1]] * float(b) +
                                             p[fan[t + 2]] * float(steps - a - b)) /
                                            float(steps);
                    lowest = std::min(lowest, reach(disc, point));
                }
            }
        }
        EXPECT_GE(lowest, 1 - 1e-5f);
        nearest = std::min(nearest, lowest);
    }
    // The discs touch the head rather than float off it.
    if (!row.discs.isEmpty())
        EXPECT_LE(nearest, 1.001f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeadFeaturesTest, testing::ValuesIn(headFeatureRows),
                         [](const testing::TestParamInfo<HeadFeatureRow>& info) { return info.param.name; });

} // namespace
