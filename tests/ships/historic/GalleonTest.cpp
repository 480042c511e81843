#include "ships/HistoricShipChecks.h"
#include "ships/ShipTreeChecks.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipToolkit.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <unordered_set>

using namespace tallix;
using namespace tallix::test;
using namespace tallix::test::historic;
using Part = PaperweightShipAnimation::Part;

namespace {

const QString rig = QStringLiteral("classic-square-rig");

bool underSquareRig(const SceneNode& node) {
    for (const SceneNode* p = node.parent(); p; p = p->parent())
        if (p->name.startsWith(rig))
            return true;
    return false;
}

QList<const Material*> materialsOf(const SceneNode& root) {
    QList<const Material*> all;
    std::unordered_set<const Material*> seen;
    root.walk([&](const SceneNode& node) {
        if (node.geometry)
            for (const GeometryElement& element : node.geometry->elements)
                if (seen.insert(element.material.get()).second)
                    all.append(element.material.get());
    });
    return all;
}

TEST(GalleonTest, SummaryOfTheGalleonAndTheGhost) {
    for (const bool ghost : {false, true}) {
        SCOPED_TRACE(ghost);
        const auto ship = PaperweightShipBuilders::detailedOceanGalleon(ghost);
        const ShipSummary summary = summarise(*ship);
        EXPECT_TRUE(ship->name.isEmpty());
        EXPECT_EQ(ship->transform(), QMatrix4x4());
        const QMap<QString, int> tags{{"sail", 7}, {"flag", 1}};
        EXPECT_EQ(summary.tags, tags);
        EXPECT_EQ(summary.names, QStringList{"carved-timber-hull"} + QStringList(6, rig));
        EXPECT_NEAR(summary.min.y(), -3.8, 1e-4);
        // The bowsprit's end, 21.3, and part of its radius.
        EXPECT_GT(summary.max.x(), 21.3);
        EXPECT_LT(summary.max.x(), 21.3 + 0.24);
        EXPECT_EQ(summarise(*PaperweightShipBuilders::detailedOceanGalleon(ghost)), summary);
    }
}

TEST(GalleonTest, SailsGunPortsAndRatlinesStandWhereTheShipPutsThem) {
    const auto ship = PaperweightShipBuilders::detailedOceanGalleon(false);
    const auto pivots = nodesWhere(*ship, [](const SceneNode& n) { return n.name.startsWith(rig); });
    ASSERT_EQ(pivots.size(), 6);
    // The main mast's course and topsail: centres 12.4 and 18.25, the course's yard at 14.97.
    EXPECT_FLOAT_EQ(pivots[2]->position().y(), 12.4f);
    EXPECT_FLOAT_EQ(pivots[3]->position().y(), 18.25f);
    const SceneNode& yard = *pivots[2]->children()[1];
    EXPECT_NEAR(yard.convertPosition({}, nullptr).y(), 14.97, 1e-5);
    for (const SceneNode* pivot : pivots)
        EXPECT_NEAR(pivot->eulerAngles().y(), std::numbers::pi / 2 - 0.35, 1e-6);

    for (const int side : {-1, 1}) {
        const auto ports = nodesWhere(*ship, [side](const SceneNode& n) {
            return n.geometry && (extents(n) - QVector3D(1.05f, 0.85f, 0.15f)).length() < 1e-4f &&
                   n.position().z() * side > 0;
        });
        EXPECT_EQ(ports.size(), 6) << side;
    }
    const auto ratlines = nodesWhere(*ship, [](const SceneNode& n) {
        return n.geometry && n.geometry->firstMaterial()->lightingModel == Material::LightingModel::constant;
    });
    ASSERT_EQ(ratlines.size(), 3);
    for (const SceneNode* plane : ratlines)
        EXPECT_FLOAT_EQ(plane->position().z(), 4.6f);
    const auto flags = nodesWhere(*ship, [](const SceneNode& n) { return hasTag(n, Part::flag); });
    ASSERT_EQ(flags.size(), 1);
    EXPECT_EQ(flags[0]->geometry->firstMaterial()->diffuseImage.cacheKey(),
              PaperweightShipFactory::pirateFlag().cacheKey());
    // Every sail shares one cloth; the galleon's is solid and writes depth.
    const auto sails = nodesWhere(*ship, [](const SceneNode& n) {
        return n.geometry && n.castsShadow && (n.parent()->name.startsWith(rig) || hasTag(n, Part::sail));
    });
    ASSERT_EQ(sails.size(), 7);
    for (const SceneNode* sail : sails) {
        EXPECT_EQ(sail->geometry->firstMaterial(), sails[0]->geometry->firstMaterial());
        EXPECT_TRUE(sail->geometry->firstMaterial()->transparentImage.isNull());
    }
    for (const Material* material : materialsOf(*ship))
        EXPECT_EQ(material->writesToDepthBuffer,
                  material->lightingModel != Material::LightingModel::constant);
}

TEST(GalleonTest, TheGhostDiffersOnlyInMaterialsAndTatteredFeet) {
    const auto galleon = PaperweightShipBuilders::detailedOceanGalleon(false);
    const auto ghost = PaperweightShipBuilders::detailedOceanGalleon(true);
    QList<const SceneNode*> a, b;
    galleon->walk([&](const SceneNode& n) { a.append(&n); });
    ghost->walk([&](const SceneNode& n) { b.append(&n); });
    ASSERT_EQ(a.size(), b.size());
    int moved = 0, reshaped = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->name, b[i]->name);
        ASSERT_EQ(bool(a[i]->geometry), bool(b[i]->geometry));
        if (a[i]->transform() != b[i]->transform()) {
            ++moved;
            EXPECT_TRUE(underSquareRig(*a[i]));
        }
        if (!a[i]->geometry)
            continue;
        EXPECT_EQ(a[i]->geometry->positions.size(), b[i]->geometry->positions.size());
        if (a[i]->geometry->positions != b[i]->geometry->positions) {
            EXPECT_TRUE(underSquareRig(*a[i]));
            reshaped += a[i]->castsShadow;
        }
    }
    // Six torn cloths; ten of each foot rope's twelve pieces touch a tongue and change.
    EXPECT_EQ(reshaped, 6);
    EXPECT_EQ(moved, 6 * 10);

    const QList<const Material*> materials = materialsOf(*ghost);
    for (const Material* material : materials) {
        EXPECT_FALSE(material->writesToDepthBuffer);
        EXPECT_TRUE(material->isTranslucent());
        EXPECT_EQ(material->emissionColor, QColor(0x27, 0x5a, 0x43));
    }
    const auto sails =
        nodesWhere(*ghost, [](const SceneNode& n) { return hasTag(n, Part::sail) && n.geometry; });
    ASSERT_EQ(sails.size(), 1);
    const QImage& mask = sails[0]->geometry->firstMaterial()->transparentImage;
    ASSERT_EQ(mask.size(), QSize(128, 128));
    EXPECT_NEAR(qAlpha(mask.pixel(2, 2)), 0.62 * 255, 1);
    // The hull's opacity is 0.55, set once.
    const Material* hull = ghost->children().front()->geometry->firstMaterial().get();
    ASSERT_TRUE(hull->transparentColor.has_value());
    EXPECT_NEAR(hull->transparentColor->alphaF(), 0.55, 1e-4);
    EXPECT_DOUBLE_EQ(hull->transparency, 1);
}

QSet<qint64> pictureKeys(const SceneNode& root) {
    QSet<qint64> keys;
    for (const Material* material : materialsOf(root))
        for (const QImage* image : {&material->diffuseImage, &material->transparentImage})
            if (!image->isNull())
                keys.insert(image->cacheKey());
    return keys;
}

// The renderer keeps a texture per picture: a second build brings no new one.
TEST(GalleonTest, EverySailingShipReusesItsPicturesBuildAfterBuild) {
    const QList<std::function<std::unique_ptr<SceneNode>()>> builders{
        [] { return PaperweightShipBuilders::detailedOceanGalleon(false); },
        [] { return PaperweightShipBuilders::detailedOceanGalleon(true); },
        PaperweightShipBuilders::detailedVictory,
        PaperweightShipBuilders::detailedTreasure,
        PaperweightShipBuilders::detailedViking,
        PaperweightShipBuilders::cartoonPirate,
    };
    for (qsizetype i = 0; i < builders.size(); ++i) {
        const QSet<qint64> first = pictureKeys(*builders[i]());
        EXPECT_FALSE(first.isEmpty()) << i;
        EXPECT_EQ(pictureKeys(*builders[i]()), first) << i;
    }
}

TEST(GalleonTest, TwoBuildsAreTheSame) {
    test::expectSameTree(*PaperweightShipBuilders::detailedOceanGalleon(false),
                         *PaperweightShipBuilders::detailedOceanGalleon(false));
    test::expectSameTree(*PaperweightShipBuilders::detailedOceanGalleon(true),
                         *PaperweightShipBuilders::detailedOceanGalleon(true));
}

} // namespace
