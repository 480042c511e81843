#include "RenderFixture.h"

#include "ships/sprites/PaperweightShipSprite.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/PaperweightShipFactory.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace tallix;
using namespace tallix::test;

namespace {

// Green top left, red top right, blue below.
QImage marker() {
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, x < 16 ? qRgb(0, 255, 0) : qRgb(255, 0, 0));
    return image;
}

struct Marks {
    QPointF red, green, blue;
};

Marks marks(const QImage& image) {
    double sums[3][3] = {};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) < 200)
                continue;
            const int c = qRed(p) > 200 ? 0 : qGreen(p) > 200 ? 1 : qBlue(p) > 200 ? 2 : -1;
            if (c < 0)
                continue;
            sums[c][0] += 1;
            sums[c][1] += x;
            sums[c][2] += y;
        }
    }
    const auto at = [&](int c) {
        return sums[c][0] > 0 ? QPointF(sums[c][1] / sums[c][0], sums[c][2] / sums[c][0]) : QPointF(-1, -1);
    };
    return {at(0), at(1), at(2)};
}

// The plane alone, as the builder placed it, showing the marker on its front face only,
// seen head-on from the side it faces with +y up.
QImage seenFromTheFront(RenderContext& context, const SceneNode& plane) {
    auto root = std::make_unique<SceneNode>();
    auto geometry = std::make_shared<Geometry>(*plane.geometry);
    auto material = std::make_shared<Material>();
    material->lightingModel = Material::LightingModel::constant;
    material->diffuseImage = marker();
    geometry->setMaterial(material);
    geometry->doubleSided = false;
    SceneNode* copy = root->addChild(geometry);
    const QMatrix4x4 world = plane.worldTransform();
    copy->setTransform(world);
    const BoundingBox box = geometry->boundingBox();
    const QVector3D centre = world.map((box.min + box.max) / 2);
    const QVector3D facing = world.mapVector(QVector3D(0, 0, 1)).normalized();
    auto camera = std::make_unique<SceneNode>();
    Camera lens;
    lens.orthographic = true;
    lens.orthographicScale = 2;
    lens.zNear = 0.1;
    lens.zFar = 50;
    camera->camera = lens;
    camera->setPosition(centre + facing * 10);
    camera->setEulerAngles({0, float(std::atan2(facing.x(), facing.z())), 0});
    SceneNode* eye = root->addChild(std::move(camera));
    return context.renderer->render(*root, *eye, SceneLighting(), QSize(48, 48));
}

TEST(HistoricShipRenderTest, WindowsAndFlagsShowTheirPicturesUpright) {
    TALLIX_REQUIRE_RENDERER();
    using Find = std::function<bool(const SceneNode&)>;
    const auto planeOf = [](float width, float height) -> Find {
        return [=](const SceneNode& n) {
            if (!n.geometry)
                return false;
            const BoundingBox box = n.geometry->boundingBox();
            const QVector3D size = box.max - box.min;
            return std::abs(size.x() - width) < 1e-4f && std::abs(size.y() - height) < 1e-4f &&
                   size.z() == 0 && n.worldTransform().map(QVector3D()).z() >= 0;
        };
    };
    const Find flag = [](const SceneNode& n) {
        return PaperweightShipAnimation::taggedPart(n) == PaperweightShipAnimation::Part::flag;
    };
    struct Case {
        const char* name;
        std::unique_ptr<SceneNode> (*build)();
        // The +z side gallery, the transom, the flag.
        QList<Find> planes;
    };
    const QList<Case> cases{
        {"galleon",
         [] { return PaperweightShipBuilders::detailedOceanGalleon(false); },
         {planeOf(4.8f, 1.9f), planeOf(5.9f, 1.9f), flag}},
        {"victory", PaperweightShipBuilders::detailedVictory, {planeOf(5.1f, 1.9f), planeOf(6.4f, 1.9f)}},
        {"cartoon", PaperweightShipBuilders::cartoonPirate, {flag}},
    };
    for (const Case& c : cases) {
        const QList<QImage> images = onRenderThread<QList<QImage>>([c](RenderContext& context) {
            const auto ship = c.build();
            QList<QImage> seen;
            for (const Find& find : c.planes) {
                const SceneNode* found = nullptr;
                ship->walk([&](const SceneNode& n) {
                    if (!found && find(n))
                        found = &n;
                });
                seen.append(found ? seenFromTheFront(context, *found) : QImage());
            }
            return seen;
        });
        ASSERT_EQ(images.size(), c.planes.size());
        for (qsizetype i = 0; i < images.size(); ++i) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(i));
            ASSERT_FALSE(images[i].isNull());
            const Marks m = marks(images[i]);
            ASSERT_GE(m.red.x(), 0);
            ASSERT_GE(m.green.x(), 0);
            ASSERT_GE(m.blue.x(), 0);
            EXPECT_LT(m.green.x() + 2, m.red.x());
            EXPECT_LT(m.green.y() + 2, m.blue.y());
            EXPECT_LT(m.red.y() + 2, m.blue.y());
        }
    }
}

int median(QList<int> values) {
    if (values.isEmpty())
        return -1;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

TEST(HistoricShipRenderTest, TheGhostHullIsSeeThroughAndNothingOfItTurnsBlack) {
    TALLIX_REQUIRE_RENDERER();
    const QSize size(90, 60);
    const QList<QImage> stills = onRenderThread<QList<QImage>>([size](RenderContext& context) {
        // Where the hull alone covers the picture.
        auto hullOnly = PaperweightShipFactory::make(PaperweightShipKind::galleon);
        hullOnly->walk([](SceneNode& n) {
            if (n.geometry && !n.name.startsWith(QStringLiteral("carved-timber-hull")))
                n.opacity = 0;
        });
        QList<QImage> all = PaperweightShipSprite::render(*context.renderer, std::move(hullOnly),
                                                          PaperweightShipKind::galleon, size, false);
        all += PaperweightShipSprite::render(*context.renderer, PaperweightShipKind::galleon, size, false);
        all += PaperweightShipSprite::render(*context.renderer, PaperweightShipKind::ghost, size, false);
        return all;
    });
    ASSERT_EQ(stills.size(), 3);
    const QImage& mask = stills[0];
    QList<int> galleon, ghost;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            if (qAlpha(mask.pixel(x, y)) < 255)
                continue;
            galleon.append(qAlpha(stills[1].pixel(x, y)));
            ghost.append(qAlpha(stills[2].pixel(x, y)));
        }
    }
    ASSERT_GT(galleon.size(), 200);
    EXPECT_EQ(median(galleon), 255);
    EXPECT_LT(median(ghost), 0.95 * 255);
    EXPECT_GT(median(ghost), 0.3 * 255);

    // Through the strip's motion the ghost keeps showing, and no part of it turns dark and
    // solid: every fourth frame of the loop.
    const QList<QImage> frames = onRenderThread<QList<QImage>>([size](RenderContext& context) {
        PaperweightShipScene scene =
            PaperweightShipSprite::makeScene(PaperweightShipFactory::make(PaperweightShipKind::ghost));
        PaperweightShipAnimation animation(*scene.ship, PaperweightShipKind::ghost);
        QList<QImage> posed;
        for (int k = 0; k < PaperweightShipSprite::stripFrames; k += 4) {
            animation.apply(k * PaperweightShipSprite::frameSeconds);
            posed.append(context.renderer->render(*scene.root, *scene.camera, scene.lighting, size));
        }
        return posed;
    });
    ASSERT_EQ(frames.size(), 5);
    for (int k = 0; k < 5; ++k) {
        int shown = 0, black = 0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb p = frames[k].pixel(x, y);
                shown += qAlpha(p) > 0;
                black += qAlpha(p) > 200 && std::max({qRed(p), qGreen(p), qBlue(p)}) < 40;
            }
        }
        EXPECT_GT(shown, galleon.size()) << k;
        EXPECT_EQ(black, 0) << k;
    }
}

} // namespace
