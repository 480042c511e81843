#include "RenderFixture.h"

#include "scene/GLDriverPin.h"
#include "scene/GeometryBuilders.h"
#include "scene/OffscreenGLContext.h"
#include "support/ImageDifference.h"

#include <QOpenGLContext>
#include <QSet>
#include <QThread>

using namespace tallix;
using namespace tallix::test;

namespace {

// A front view down −z of the square from (−1, −1) to (1, 1), without tone curve.
struct FlatScene {
    std::unique_ptr<SceneNode> root = std::make_unique<SceneNode>();
    SceneNode* camera = nullptr;

    FlatScene() {
        auto eye = std::make_unique<SceneNode>();
        Camera lens;
        lens.orthographic = true;
        lens.orthographicScale = 1;
        eye->camera = lens;
        eye->setPosition({0, 0, 5});
        camera = root->addChild(std::move(eye));
    }
    QImage render(RenderContext& context, const QSize& size) const {
        return context.renderer->render(*root, *camera, SceneLighting{}, size);
    }
};

std::shared_ptr<Material> flat(const QColor& color) {
    auto material = std::make_shared<Material>();
    material->lightingModel = Material::LightingModel::constant;
    material->diffuseColor = color;
    return material;
}

SceneNode* addPlane(SceneNode& parent, double size, std::shared_ptr<Material> material, float z) {
    auto plane = GeometryBuilders::plane(size, size);
    plane->setMaterial(std::move(material));
    SceneNode* node = parent.addChild(plane);
    node->setPosition({0, 0, z});
    return node;
}

TEST(SceneRendererTest, TranslucentPartsBlendAlikeInEitherInsertionOrder) {
    TALLIX_REQUIRE_RENDERER();
    const auto [boxFirst, planeFirst] = onRenderThread<std::pair<QImage, QImage>>([](RenderContext& context) {
        auto draw = [&](bool planeFirst) {
            FlatScene scene;
            auto glass = flat(QColor(0, 0, 255));
            glass->transparency = 0.5;
            auto box = GeometryBuilders::box(1, 1, 1);
            box->setMaterial(flat(QColor(255, 0, 0)));
            if (planeFirst)
                addPlane(*scene.root, 1.5, glass, 1);
            scene.root->addChild(box);
            if (!planeFirst)
                addPlane(*scene.root, 1.5, glass, 1);
            return scene.render(context, QSize(16, 16));
        };
        return std::pair(draw(false), draw(true));
    });
    ASSERT_FALSE(boxFirst.isNull());
    EXPECT_LE(test::largestChannelDifference(boxFirst, planeFirst), 1);
    // Mid-image: half blue over the red box; the glass alone: half blue and half alpha.
    const QRgb middle = boxFirst.pixel(8, 8);
    EXPECT_NEAR(qRed(middle), 128, 2);
    EXPECT_NEAR(qBlue(middle), 128, 2);
    EXPECT_EQ(qAlpha(middle), 255);
    const QRgb glassOnly = boxFirst.pixel(8, 2);
    EXPECT_EQ(qRed(glassOnly), 0);
    EXPECT_NEAR(qAlpha(glassOnly), 128, 2);
}

// Faces sharing a paint are drawn together; the face in view keeps its own paint either way,
// and opaque parts hide one another alike in either insertion order.
TEST(SceneRendererTest, EachFaceShowsItsOwnPaintAndNearPartsHideFarOnes) {
    TALLIX_REQUIRE_RENDERER();
    struct Case {
        const char* name;
        QList<QColor> faces; // front, right, back, left, top, bottom
        bool turned;         // half a turn about y: the back face looks at the camera
        QColor seen;
    };
    const QColor red(255, 0, 0), blue(0, 0, 255);
    const Case cases[] = {
        {"front face of its own", {red, blue, blue, blue, blue, blue}, false, red},
        {"one paint, seen from behind", {blue}, true, blue},
        {"back face between faces of another paint", {blue, blue, red, blue, blue, blue}, true, red},
        {"front face before faces of another paint", {blue, red, red, red, red, red}, false, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = onRenderThread<QImage>([&](RenderContext& context) {
            FlatScene scene;
            auto box = GeometryBuilders::box(1, 1, 1);
            QList<std::shared_ptr<Material>> paints;
            for (const QColor& color : c.faces)
                paints.append(flat(color));
            box->setMaterials(paints);
            SceneNode* node = scene.root->addChild(box);
            if (c.turned)
                node->setEulerAngles({0, float(M_PI), 0});
            return scene.render(context, QSize(16, 16));
        });
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixel(8, 8), c.seen.rgba());
    }
    const auto [nearFirst, farFirst] = onRenderThread<std::pair<QImage, QImage>>([](RenderContext& context) {
        auto draw = [&](bool nearFirst) {
            FlatScene scene;
            if (nearFirst)
                addPlane(*scene.root, 1, flat(QColor(255, 0, 0)), 1);
            addPlane(*scene.root, 1.5, flat(QColor(0, 0, 255)), 0);
            if (!nearFirst)
                addPlane(*scene.root, 1, flat(QColor(255, 0, 0)), 1);
            return scene.render(context, QSize(16, 16));
        };
        return std::pair(draw(true), draw(false));
    });
    ASSERT_FALSE(nearFirst.isNull());
    EXPECT_EQ(test::largestChannelDifference(nearFirst, farFirst), 0);
    EXPECT_EQ(nearFirst.pixel(8, 8), qRgba(255, 0, 0, 255));
    EXPECT_EQ(nearFirst.pixel(8, 2), qRgba(0, 0, 255, 255));
}

TEST(SceneRendererTest, PicturesShowUprightAndKeepTheirColourAtHalfAlpha) {
    TALLIX_REQUIRE_RENDERER();
    const QImage image = onRenderThread<QImage>([](RenderContext& context) {
        FlatScene scene;
        // 8 × 8 drawn 1:1: red top-left quarter, white elsewhere, the two bottom rows half
        // transparent white.
        QImage picture(8, 8, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::white);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (x < 4 && y < 4)
                    picture.setPixel(x, y, qRgba(255, 0, 0, 255));
                if (y >= 6)
                    picture.setPixel(x, y, qRgba(128, 128, 128, 128));
            }
        }
        auto material = flat(Qt::white);
        material->diffuseImage = picture;
        addPlane(*scene.root, 2, material, 0);
        return scene.render(context, QSize(8, 8));
    });
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(image.pixel(3, 3), qRgba(255, 0, 0, 255));
    EXPECT_EQ(image.pixel(7, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(image.pixel(0, 4), qRgba(255, 255, 255, 255));
    // Straight white at half alpha stays white: premultiplied after decoding, not before
    // (decoding the premultiplied 128 would give about 55).
    const QRgb half = image.pixel(5, 7);
    EXPECT_NEAR(qAlpha(half), 128, 2);
    EXPECT_NEAR(qRed(half), qAlpha(half), 2);
}

// Each pixel is the mean of its four samples: along a slanted edge the alpha takes the
// quarter steps between empty and full, and nothing else.
TEST(SceneRendererTest, EdgesAreTheMeanOfFourSamples) {
    TALLIX_REQUIRE_RENDERER();
    const QImage image = onRenderThread<QImage>([](RenderContext& context) {
        FlatScene scene;
        addPlane(*scene.root, 1.2, flat(Qt::white), 0)->setEulerAngles({0, 0, 0.5f});
        return scene.render(context, QSize(32, 32));
    });
    ASSERT_FALSE(image.isNull());
    QSet<int> steps;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            const int step = qRound(alpha / 63.75);
            ASSERT_LE(std::abs(alpha - step * 63.75), 1) << x << "," << y << " alpha " << alpha;
            steps.insert(step);
        }
    }
    EXPECT_EQ(steps, QSet<int>({0, 1, 2, 3, 4}));
}

TEST(SceneRendererTest, DrawsOnlyOnItsOwnThread) {
    TALLIX_REQUIRE_RENDERER();
    QThread* contextThread = onRenderThread<QThread*>([](RenderContext& context) {
        FlatScene scene;
        scene.root->addChild(GeometryBuilders::sphere(0.5, 8));
        scene.render(context, QSize(4, 4));
        // Mesa's driver stays loaded to the end, so LeakSanitizer can read its stacks.
        if (context.gl->rendererName().contains(QLatin1String("llvmpipe")))
            EXPECT_GT(GLDriverPin::pinLoadedDrivers(), 0);
        return context.gl->context()->thread();
    });
    EXPECT_EQ(contextThread, sharedRenderService().renderThread().renderThread());
    EXPECT_NE(contextThread, QThread::currentThread());
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

} // namespace
