#include "ships/historic/HistoricShipToolkit.h"
#include "ships/HistoricShipChecks.h"

#include <QMap>
#include <QPair>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tallix;
using namespace tallix::PaperweightShipFactory;
using namespace tallix::test;
using namespace tallix::test::historic;

namespace {

constexpr double historicPi = std::numbers::pi;

const QList<TimberStation> nineStations{
    {-14.8, 8.6, -0.8, 2.976}, {-13.8, 8.35, -2.5, 4.128}, {-10.0, 5.45, -3.65, 4.704},
    {-5.5, 5.3, -3.8, 4.8},    {1.0, 5.3, -3.8, 4.8},      {7.6, 5.4, -3.5, 4.512},
    {12.7, 5.95, -1.9, 3.264}, {15.7, 6.7, 1.3, 1.44},     {16.8, 7.0, 4.4, 0.14},
};

QVector3D faceNormal(const Geometry& g, qsizetype t) {
    const QList<quint32>& i = g.elements[0].indices;
    const QVector3D a = g.positions[i[t]], b = g.positions[i[t + 1]], c = g.positions[i[t + 2]];
    return QVector3D::crossProduct(b - a, c - a);
}

TEST(HistoricTimberTest, NineStationsMakeAWatertightHullOfOutwardFaces) {
    SceneNode root;
    SceneNode* hull = shapedTimberHull(root, nineStations, std::make_shared<Material>());
    ASSERT_EQ(root.children().size(), 1u);
    EXPECT_TRUE(hull->castsShadow);
    const Geometry& g = *hull->geometry;
    ASSERT_TRUE(g.isValid());
    EXPECT_EQ(g.positions.size(), 153);
    EXPECT_EQ(g.triangleCount(), 302);
    // Each undirected edge in exactly two triangles, once in each direction.
    QMap<QPair<quint32, quint32>, int> directed;
    const QList<quint32>& indices = g.elements[0].indices;
    for (qsizetype t = 0; t < indices.size(); t += 3)
        for (int e = 0; e < 3; ++e)
            ++directed[{indices[t + e], indices[t + (e + 1) % 3]}];
    for (auto it = directed.cbegin(); it != directed.cend(); ++it) {
        EXPECT_EQ(it.value(), 1) << it.key().first << "-" << it.key().second;
        EXPECT_EQ(directed.value({it.key().second, it.key().first}), 1)
            << it.key().first << "-" << it.key().second;
    }
    // Side faces point outboard, the deck strip up, the end fans off the ends.
    EXPECT_GT(faceNormal(g, 0).z(), 0);
    EXPECT_GT(faceNormal(g, 3 * 32).y(), 0);
    EXPECT_LT(faceNormal(g, 3 * 8 * 34).x(), 0);
    EXPECT_GT(faceNormal(g, 3 * (8 * 34 + 15)).x(), 0);
    for (const QVector3D& n : g.normals)
        EXPECT_NEAR(n.length(), 1, 1e-5);
    EXPECT_EQ(g.uvs[17 * 8 + 16], QVector2D(1, 1));
}

TEST(HistoricTimberTest, TooFewStationsGiveAnEmptyHullNotACrash) {
    for (const qsizetype count : {0, 1}) {
        SceneNode root;
        SceneNode* hull = shapedTimberHull(root, nineStations.first(count), std::make_shared<Material>());
        EXPECT_EQ(hull->geometry->positions.size(), 17 * count);
        EXPECT_EQ(hull->geometry->triangleCount(), 0);
        EXPECT_TRUE(hull->geometry->isValid());
    }
}

TEST(HistoricTimberTest, SectionsRunFromTheDeckEdgeThroughTheKeel) {
    for (const TimberStation& station : nineStations) {
        EXPECT_EQ(timberSectionPoint(station, 0).y, station.deckY);
        EXPECT_EQ(timberSectionPoint(station, 0).z, station.halfBeam);
        EXPECT_NEAR(timberSectionPoint(station, 8).y, station.keelY, 1e-12);
        EXPECT_NEAR(timberSectionPoint(station, 8).z, 0, 1e-12);
        EXPECT_LT(timberSectionPoint(station, 16).y, station.deckY);
        EXPECT_NEAR(timberSectionPoint(station, 16).y, station.deckY, 1e-4);
        EXPECT_EQ(timberSectionPoint(station, 16).z, -station.halfBeam);
    }
    // Full-bodied: a quarter of the way round it has fallen most of the depth already.
    const TimberStation s{0, 5, -5, 4};
    EXPECT_NEAR(timberSectionPoint(s, 4).y, 5 - 10 * std::pow(std::sin(historicPi / 4), 0.38), 1e-12);
}

TEST(HistoricTimberTest, StrakesFaceOutboardAndZeroCountsAsTheMinusSide) {
    struct Case {
        double z;
        float outboard;
    };
    for (const Case c : {Case{4.87, 1}, Case{-4.87, -1}, Case{0, -1}}) {
        SCOPED_TRACE(c.z);
        SceneNode root;
        historicStrake(root, 1.7, c.z, std::make_shared<Material>(), 0.32);
        const Geometry& g = *root.children().front()->geometry;
        EXPECT_EQ(g.positions.size(), 14);
        EXPECT_EQ(g.triangleCount(), 12);
        for (const QVector3D& n : g.normals)
            EXPECT_EQ(n, QVector3D(0, 0.1f, c.outboard));
        for (qsizetype t = 0; t < g.elements[0].indices.size(); t += 3)
            EXPECT_GT(faceNormal(g, t).z() * c.outboard, 0);
        // The band rises at the stern (row 1) and most at the bow (row 7).
        EXPECT_FLOAT_EQ(g.positions[0].y(), 2.25f);
        EXPECT_FLOAT_EQ(g.positions[1].y(), 1.93f);
        EXPECT_FLOAT_EQ(g.positions[12].y(), 2.8f);
        EXPECT_FLOAT_EQ(g.positions[12].z(), float(c.z * 0.47));
    }
}

TEST(HistoricTimberTest, MastCarriesItsFightingTopAtFiftyEightPercent) {
    SceneNode root;
    detailedMast(root, 2, 6, 20, std::make_shared<Material>(), std::make_shared<Material>());
    ASSERT_EQ(root.children().size(), 4u);
    const auto& parts = root.children();
    EXPECT_FLOAT_EQ(parts[0]->position().y(), 13);
    EXPECT_NEAR(extents(*parts[0]).y(), 14, 1e-5);
    EXPECT_FLOAT_EQ(parts[1]->position().y(), 14.12f);
    EXPECT_FLOAT_EQ(parts[2]->position().y(), 14.45f);
    EXPECT_FLOAT_EQ(parts[3]->position().y(), 6.25f);
    // The rail's ring lies level: 19 rings of 6 points, 0.84 across to its outer edge.
    EXPECT_EQ(parts[2]->geometry->positions.size(), 19 * 6);
    EXPECT_EQ(parts[2]->geometry->triangleCount(), 18 * 5 * 2);
    const BoundingBox rail = parts[2]->geometry->boundingBox();
    const QVector3D worldExtent = parts[2]->transform().mapVector(rail.max - rail.min);
    EXPECT_NEAR(std::abs(worldExtent.x()), 1.68, 1e-5);
    EXPECT_GT(std::abs(worldExtent.z()), 1.6);
    EXPECT_LT(std::abs(worldExtent.y()), 0.15);
    for (const auto& part : parts) {
        EXPECT_TRUE(part->castsShadow);
        EXPECT_FLOAT_EQ(part->position().x(), 2);
    }
}

TEST(HistoricTimberTest, AnchorsAndCapstanAreMadeOfRods) {
    SceneNode root;
    anchors(root, 11.1, 3.6, 8.8, std::make_shared<Material>());
    ASSERT_EQ(root.children().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(isRod(*root.children()[i]));
        EXPECT_FLOAT_EQ(root.children()[i]->position().z(), i < 4 ? -4.4f : 4.4f);
    }
    EXPECT_NEAR(rodRadius(*root.children()[0]), 0.085, 1e-6);
    SceneNode deck;
    capstan(deck, 8.3, 6.7, std::make_shared<Material>(), std::make_shared<Material>());
    ASSERT_EQ(deck.children().size(), 4u);
    EXPECT_FLOAT_EQ(deck.children()[1]->position().y(), 7.2f);
    EXPECT_TRUE(isRod(*deck.children()[2]));
    EXPECT_NEAR(extents(*deck.children()[2]).y(), 2, 1e-5);
    EXPECT_FLOAT_EQ(deck.children()[2]->position().z(), -0.2f);
}

TEST(HistoricSailClothTest, SquareSailHasItsPivotClothAndThirtyFiveRods) {
    SceneNode root;
    SceneNode* pivot = squareCourse(root, -6.3, 10.5, 7, 4.9, std::make_shared<Material>(),
                                    std::make_shared<Material>(), std::make_shared<Material>(), 0.35, false);
    ASSERT_EQ(root.children().size(), 1u);
    EXPECT_EQ(pivot->name.section(PaperweightShipAnimation::marker(), 0, 0), "classic-square-rig");
    EXPECT_TRUE(hasTag(*pivot, PaperweightShipAnimation::Part::sail));
    EXPECT_EQ(pivot->position(), QVector3D(-6.3f, 10.5f, 0.4f));
    ASSERT_EQ(pivot->children().size(), 1u + 35u);
    const SceneNode& cloth = *pivot->children()[0];
    EXPECT_TRUE(cloth.castsShadow);
    EXPECT_EQ(cloth.geometry->positions.size(), 11 * 19);
    EXPECT_EQ(cloth.geometry->triangleCount(), 10 * 18 * 2);
    for (size_t i = 1; i < pivot->children().size(); ++i)
        EXPECT_TRUE(isRod(*pivot->children()[i])) << i;
    // The yard: 1.08 of the width, 0.12 above the head.
    const SceneNode& yard = *pivot->children()[1];
    EXPECT_NEAR(extents(yard).y(), 7.56, 1e-4);
    EXPECT_NEAR(yard.position().y(), 2.57, 1e-6);
    EXPECT_NEAR(rodRadius(yard), 0.105, 1e-6);
    // The sail's width runs across the ship; its belly (+z of the cloth) points forward.
    const QVector3D across = pivot->transform().mapVector(QVector3D(1, 0, 0));
    const QVector3D belly = pivot->transform().mapVector(QVector3D(0, 0, 1));
    EXPECT_NEAR(std::atan2(across.x(), -across.z()), 0.35, 1e-6);
    EXPECT_GT(belly.x(), 0.9);
}

TEST(HistoricSailClothTest, ATatteredFootRisesInFourTongues) {
    const double w = 7, h = 4.9;
    for (const double s : {1.0 / 14, 5.0 / 14, 9.0 / 14, 13.0 / 14}) {
        const double lift = squareClothPoint(w, h, true, s, 0).y - squareClothPoint(w, h, false, s, 0).y;
        EXPECT_NEAR(lift, 0.15 * h, 1e-12) << s;
    }
    for (const double s : {0.0, 3.0 / 14, 0.5, 11.0 / 14, 1.0})
        EXPECT_NEAR(squareClothPoint(w, h, true, s, 0).y, squareClothPoint(w, h, false, s, 0).y, 1e-12) << s;
    // The head is untouched, and the intact foot arches up by 12 % in the middle.
    EXPECT_EQ(squareClothPoint(w, h, true, 1.0 / 14, 1).y, squareClothPoint(w, h, false, 1.0 / 14, 1).y);
    EXPECT_NEAR(squareClothPoint(w, h, false, 0.5, 0).y, -h / 2 + 0.12 * h, 1e-12);
    EXPECT_NEAR(squareClothPoint(w, h, false, 0, 0).x, -0.46 * w, 1e-12);
    EXPECT_NEAR(squareClothPoint(w, h, false, 1, 1).x, 0.5 * w, 1e-12);
}

TEST(HistoricSailClothTest, ClothNormalsFollowTheBellyToTheEdges) {
    const auto geometry =
        clothSurface(10, 18, [](double s, double t) { return squareClothPoint(7, 4.9, false, s, t); });
    for (const QVector3D& n : geometry->normals) {
        EXPECT_NEAR(n.length(), 1, 1e-5);
        EXPECT_GT(n.z(), 0.5);
    }
    // Corner vertices use one-sided differences and stay lit like their neighbours.
    EXPECT_NEAR(geometry->normals[0].z(), geometry->normals[1].z(), 0.1);
    EXPECT_EQ(geometry->uvs[0], QVector2D(0, 1));
    EXPECT_EQ(geometry->uvs.last(), QVector2D(1, 0));
}

TEST(HistoricSailClothTest, JibAndFanSails) {
    SceneNode root;
    SceneNode* jib =
        triangularCloth(root, {8, 18.7}, {18.7, 10.6}, {10.2, 10.6}, std::make_shared<Material>(), 0.2);
    EXPECT_TRUE(hasTag(*jib, PaperweightShipAnimation::Part::sail));
    EXPECT_EQ(jib->geometry->positions.size(), 11 * 13);
    EXPECT_EQ(jib->geometry->positions[0], QVector3D(8, 18.7f, 0.2f));
    EXPECT_EQ(jib->geometry->positions.last(), QVector3D(10.2f, 10.6f, 0.2f));
    const HistoricPoint middle = triangularClothPoint({8, 18.7}, {18.7, 10.6}, {10.2, 10.6}, 0.2, 0.5, 0.5);
    EXPECT_NEAR(middle.z, 0.2 + 0.1 * 10.7, 1e-12);

    SceneNode* fan = fanCourse(root, 1.0, 8.0, 22.3, 6.9, std::make_shared<Material>(),
                               std::make_shared<Material>(), std::make_shared<Material>());
    EXPECT_TRUE(hasTag(*fan, PaperweightShipAnimation::Part::sail));
    EXPECT_TRUE(fan->name.section(PaperweightShipAnimation::marker(), 0, 0).isEmpty());
    EXPECT_EQ(fan->position(), QVector3D(1, 0, 0));
    ASSERT_EQ(fan->children().size(), 1u + 96u);
    EXPECT_EQ(fan->children()[0]->geometry->positions.size(), 13 * 17);
    int battens = 0, thin = 0;
    for (size_t i = 1; i < fan->children().size(); ++i) {
        ASSERT_TRUE(isRod(*fan->children()[i]));
        const float r = rodRadius(*fan->children()[i]);
        battens += std::abs(r - 0.065f) < 1e-6f;
        thin += r < 0.05f;
    }
    EXPECT_EQ(battens, 64);
    EXPECT_EQ(thin, 32);
    const HistoricPoint foot = fanClothPoint(6.9, 8, 22.3, 0, 0);
    EXPECT_NEAR(foot.x, -0.18 * 6.9, 1e-12);
    EXPECT_NEAR(fanClothPoint(6.9, 8, 22.3, 0, 1).x, -0.29 * 6.9, 1e-12);
    EXPECT_NEAR(foot.z, 0.7, 1e-12);
}

TEST(HistoricSailClothTest, RatlinesAreUnlitSeeThroughAndShareOnePicture) {
    const auto a = ratlineMaterial(false);
    const auto b = ratlineMaterial(false);
    const auto ghost = ratlineMaterial(true);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->diffuseImage.cacheKey(), b->diffuseImage.cacheKey());
    EXPECT_EQ(a->transparentImage.cacheKey(), a->diffuseImage.cacheKey());
    EXPECT_NE(ghost->diffuseImage.cacheKey(), a->diffuseImage.cacheKey());
    EXPECT_EQ(a->lightingModel, Material::LightingModel::constant);
    EXPECT_FALSE(a->writesToDepthBuffer);
    EXPECT_TRUE(a->isTranslucent());
    EXPECT_DOUBLE_EQ(a->roughness, 1);

    const QImage& picture = timberRatlines();
    ASSERT_EQ(picture.size(), QSize(128, 256));
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(picture.pixel(20, 5)), 0);
    // The middle shroud and the fifth rung (y = 116.4), in the rope colour.
    EXPECT_EQ(qAlpha(picture.pixel(64, 40)), 255);
    EXPECT_EQ(QColor(picture.pixel(64, 40)), QColor(0x9f, 0x92, 0x77));
    EXPECT_EQ(qAlpha(picture.pixel(50, 116)), 255);
    EXPECT_EQ(qAlpha(picture.pixel(50, 100)), 0);
    EXPECT_EQ(QColor(ghostRatlines().pixel(64, 40)), QColor(0x96, 0xc7, 0xad));
}

TEST(HistoricLookTest, TheGhostPassTreatsEachMaterialOnce) {
    SceneNode root;
    auto shared = std::make_shared<Material>();
    auto tinted = std::make_shared<Material>();
    tinted->transparentColor = QColor(255, 0, 0, 128);
    QImage mask(4, 2, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::white);
    mask.setPixel(3, 1, qRgba(0, 0, 0, 0));
    auto masked = std::make_shared<Material>();
    masked->transparentImage = mask;
    masked->transparency = 0.5;
    for (int i = 0; i < 3; ++i)
        root.addChild(GeometryBuilders::plane(1, 1))->geometry->setMaterial(shared);
    SceneNode* empty = root.addChild(std::make_unique<SceneNode>());
    empty->name = QStringLiteral("bare");
    empty->setPosition({1, 2, 3});
    SceneNode* deep = empty->addChild(GeometryBuilders::box(1, 1, 1));
    deep->geometry->setMaterials({tinted, masked});
    empty->addChild(GeometryBuilders::plane(1, 1))->geometry->setMaterial(masked);
    const QMatrix4x4 bare = empty->transform();

    makeHistoricGhostSpectral(root);

    EXPECT_EQ(empty->name, "bare");
    EXPECT_EQ(empty->transform(), bare);
    EXPECT_EQ(root.children().size(), 4u);
    EXPECT_EQ(empty->children().size(), 2u);
    for (const Material* m : {shared.get(), tinted.get(), masked.get()}) {
        EXPECT_FALSE(m->writesToDepthBuffer);
        EXPECT_EQ(m->emissionColor, QColor(0x27, 0x5a, 0x43));
        EXPECT_DOUBLE_EQ(m->emissionIntensity, 0.35);
        EXPECT_DOUBLE_EQ(m->transparency, 1);
        EXPECT_TRUE(m->isTranslucent());
    }
    ASSERT_TRUE(shared->transparentColor.has_value());
    EXPECT_NEAR(shared->transparentColor->alphaF(), 0.55, 1e-4);
    EXPECT_EQ(shared->transparentColor->rgb(), qRgb(255, 255, 255));
    EXPECT_NEAR(tinted->transparentColor->alphaF(), 0.55, 1e-4);
    EXPECT_EQ(tinted->transparentColor->rgb(), qRgb(255, 255, 255));
    ASSERT_EQ(masked->transparentImage.size(), QSize(4, 2));
    EXPECT_NEAR(qAlpha(masked->transparentImage.pixel(0, 0)), 0.62 * 255, 1);
    EXPECT_EQ(qAlpha(masked->transparentImage.pixel(3, 1)), 0);
    // The caller's picture is left as it was.
    EXPECT_EQ(qAlpha(mask.pixel(0, 0)), 255);
}

TEST(HistoricLookTest, MasksAndGalleryWindows) {
    EXPECT_TRUE(historicGhostMask(QImage()).isNull());
    const QImage faded = historicGhostMask(tornSail());
    EXPECT_EQ(faded.size(), tornSail().size());
    for (const QPoint p : {QPoint(0, 0), QPoint(64, 20), QPoint(0, 127), QPoint(100, 60)})
        EXPECT_NEAR(qAlpha(faded.pixel(p)), 0.62 * qAlpha(tornSail().pixel(p)), 1) << p.x() << "," << p.y();

    const QImage windows = historicGalleryWindows(QStringLiteral("#A1A798"));
    ASSERT_EQ(windows.size(), QSize(192, 72));
    EXPECT_EQ(QColor(windows.pixel(2, 2)), QColor(0x45, 0x3b, 0x30));
    for (int j = 0; j < 5; ++j) {
        const int a = 6 + 37 * j;
        EXPECT_EQ(QColor(windows.pixel(a + 1, 8)), QColor(0xbb, 0xa4, 0x77)) << j;
        EXPECT_EQ(QColor(windows.pixel(a + 6, 20)), QColor(0xa1, 0xa7, 0x98)) << j;
        EXPECT_EQ(QColor(windows.pixel(a + 15, 20)), QColor(0xc9, 0xb5, 0x8b)) << j;
        EXPECT_EQ(QColor(windows.pixel(a + 6, 35)), QColor(0xc9, 0xb5, 0x8b)) << j;
    }
    EXPECT_EQ(QColor(historicGalleryWindows(QStringLiteral("#899998")).pixel(12, 20)),
              QColor(0x89, 0x99, 0x98));
}

} // namespace
