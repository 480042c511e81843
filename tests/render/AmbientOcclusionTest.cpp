#include "RenderFixture.h"

#include "scene/GeometryBuilders.h"
#include "support/ImageDifference.h"

#include <QImage>

#include <numbers>
#include <numeric>
#include <optional>
#include <tuple>

using namespace tallix;
using namespace tallix::test;

namespace {

enum class Lamp { ambient, environment, directional };

// A 0.6 box standing on a 4 × 4 floor, seen from 45° above by an orthographic camera two
// units high, lit by one kind of light only. The box's front foot crosses the picture at
// row 38.8 of 64 and the box fills columns 22 to 42 of the middle rows.
struct BoxOnFloor {
    std::unique_ptr<SceneNode> root = std::make_unique<SceneNode>();
    SceneNode* camera = nullptr;
    SceneNode* box = nullptr;
    SceneLighting lighting;

    BoxOnFloor(Lamp lamp, std::optional<Camera> lens) {
        auto paint = std::make_shared<Material>();
        paint->diffuseColor = QColor(200, 200, 200);
        paint->roughness = 1;
        auto floor = GeometryBuilders::plane(4, 4);
        floor->setMaterial(paint);
        root->addChild(floor)->setEulerAngles({-std::numbers::pi_v<float> / 2, 0, 0});
        auto geometry = GeometryBuilders::box(0.6, 0.6, 0.6);
        geometry->setMaterial(paint);
        box = root->addChild(geometry);
        box->setPosition({0, 0.3f, 0});

        auto eye = std::make_unique<SceneNode>();
        if (!lens) {
            lens = Camera();
            lens->orthographic = true;
            lens->orthographicScale = 1;
        }
        eye->camera = *lens;
        eye->setPosition({0, 3, 3});
        eye->setEulerAngles({-std::numbers::pi_v<float> / 4, 0, 0});
        camera = root->addChild(std::move(eye));

        auto light = std::make_unique<SceneNode>();
        if (lamp == Lamp::environment) {
            QImage sky(16, 8, QImage::Format_ARGB32_Premultiplied);
            sky.fill(Qt::white);
            lighting.environment = sky;
        } else {
            light->light = Light{lamp == Lamp::ambient ? Light::Type::ambient : Light::Type::directional,
                                 1000, Qt::white};
            // Straight down for the directional lamp.
            light->setEulerAngles({-std::numbers::pi_v<float> / 2, 0, 0});
            root->addChild(std::move(light));
        }
    }
    QImage render(RenderContext& context) const {
        return context.renderer->render(*root, *camera, lighting, QSize(64, 64));
    }
};

Camera occludingLens() {
    Camera lens;
    lens.orthographic = true;
    lens.orthographicScale = 1;
    lens.screenSpaceAmbientOcclusionIntensity = 1;
    lens.screenSpaceAmbientOcclusionRadius = 0.3;
    lens.screenSpaceAmbientOcclusionBias = 0.01;
    return lens;
}

// The mean of the green channel over a rectangle.
double meanGreen(const QImage& image, const QRect& area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGreen(image.pixel(x, y));
    return sum / (area.width() * area.height());
}

TEST(AmbientOcclusionTest, DarkensTheCreaseInAmbientAndEnvironmentLightAlone) {
    TALLIX_REQUIRE_RENDERER();
    const struct {
        Lamp lamp;
        const char* name;
        double darker; // at least, in the crease
    } cases[] = {
        {Lamp::ambient, "ambient", 5},
        {Lamp::environment, "environment", 5},
        // The direct light is not occluded: with it alone the crease keeps its light.
        {Lamp::directional, "directional", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [open, occluded] = onRenderThread<std::pair<QImage, QImage>>([&](RenderContext& context) {
            return std::pair(BoxOnFloor(c.lamp, std::nullopt).render(context),
                             BoxOnFloor(c.lamp, occludingLens()).render(context));
        });
        ASSERT_FALSE(open.isNull());
        ASSERT_FALSE(occluded.isNull());
        // The floor just in front of the foot, and the box's face just above it.
        const QRect floor(26, 40, 13, 3);
        const QRect face(26, 35, 13, 3);
        if (c.darker > 0) {
            EXPECT_GE(meanGreen(open, floor) - meanGreen(occluded, floor), c.darker);
            EXPECT_GE(meanGreen(open, face) - meanGreen(occluded, face), c.darker);
        } else {
            EXPECT_LE(test::largestChannelDifference(open, occluded), 1);
        }
        // Open floor well away from the box on either side, from top to bottom.
        EXPECT_LE(test::largestChannelDifference(open, occluded, test::Alpha::Compared, QRect(0, 0, 12, 64)),
                  1);
        EXPECT_LE(test::largestChannelDifference(open, occluded, test::Alpha::Compared, QRect(52, 0, 12, 64)),
                  1);
        // Nothing turns black or lighter.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_LE(qGreen(occluded.pixel(x, y)), qGreen(open.pixel(x, y)) + 1) << x << "," << y;
        EXPECT_GT(meanGreen(occluded, floor), meanGreen(open, floor) / 2);
    }
}

TEST(AmbientOcclusionTest, ACameraThatDoesNotAskDrawsExactlyAsWithoutTheSetting) {
    TALLIX_REQUIRE_RENDERER();
    const QList<QImage> images = onRenderThread<QList<QImage>>([](RenderContext& context) {
        Camera noIntensity = occludingLens();
        noIntensity.screenSpaceAmbientOcclusionIntensity = 0;
        Camera noRadius = occludingLens();
        noRadius.screenSpaceAmbientOcclusionRadius = 0;
        return QList<QImage>{
            BoxOnFloor(Lamp::ambient, std::nullopt).render(context),
            BoxOnFloor(Lamp::ambient, noIntensity).render(context),
            BoxOnFloor(Lamp::ambient, noRadius).render(context),
            BoxOnFloor(Lamp::ambient, occludingLens()).render(context),
            // Again after an occluded picture: nothing of it stays behind.
            BoxOnFloor(Lamp::ambient, std::nullopt).render(context),
        };
    });
    ASSERT_EQ(images.size(), 5);
    for (const QImage& image : images)
        ASSERT_FALSE(image.isNull());
    const QByteArray plain(reinterpret_cast<const char*>(images[0].constBits()), images[0].sizeInBytes());
    auto bytes = [](const QImage& image) {
        return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    };
    EXPECT_EQ(bytes(images[1]), plain) << "intensity 0";
    EXPECT_EQ(bytes(images[2]), plain) << "radius 0";
    EXPECT_NE(bytes(images[3]), plain) << "occluded";
    EXPECT_EQ(bytes(images[4]), plain) << "after an occluded picture";
}

// A run of pictures is the same as the pictures drawn one at a time, each posed just before
// it is drawn: the run overlaps one picture's drawing with the next one's, in turns.
TEST(SceneRendererFrames, ARunMatchesThePicturesDrawnOneByOne) {
    TALLIX_REQUIRE_RENDERER();
    auto pose = [](BoxOnFloor& scene, int k) {
        scene.box->setPosition({0.15f * float(k) - 0.3f, 0.3f, 0});
        scene.box->opacity = k == 2 ? 0.5 : 1.0;
    };
    for (const bool occluded : {false, true}) {
        for (const int count : {1, 2, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << (occluded ? "occluded, " : "open, ") << count << " pictures");
            const std::optional<Camera> lens = occluded ? std::optional(occludingLens()) : std::nullopt;
            // Without occlusion, ambient light alone shows the box no different from the floor.
            const Lamp lamp = occluded ? Lamp::ambient : Lamp::directional;
            const auto [run, one, posed] =
                onRenderThread<std::tuple<QList<QImage>, QList<QImage>, QList<int>>>(
                    [&](RenderContext& context) {
                        BoxOnFloor scene(lamp, lens);
                        QList<int> posed;
                        const QList<QImage> run = context.renderer->renderFrames(
                            *scene.root, *scene.camera, scene.lighting, QSize(64, 64), count, [&](int k) {
                                posed.append(k);
                                pose(scene, k);
                            });
                        QList<QImage> one;
                        for (int k = 0; k < count; ++k) {
                            BoxOnFloor alone(lamp, lens);
                            pose(alone, k);
                            one.append(alone.render(context));
                        }
                        return std::tuple(run, one, posed);
                    });
            QList<int> order(count);
            std::iota(order.begin(), order.end(), 0);
            EXPECT_EQ(posed, order);
            ASSERT_EQ(run.size(), count);
            for (int k = 0; k < count; ++k) {
                ASSERT_FALSE(one[k].isNull());
                EXPECT_EQ(run[k], one[k]) << "picture " << k;
                if (k > 0)
                    EXPECT_NE(run[k], run[k - 1]) << "picture " << k;
            }
        }
    }
    const QList<QImage> none = onRenderThread<QList<QImage>>([](RenderContext& context) {
        BoxOnFloor scene(Lamp::ambient, std::nullopt);
        return context.renderer->renderFrames(*scene.root, *scene.camera, scene.lighting, QSize(64, 64), 0,
                                              [](int) { ADD_FAILURE() << "posed for no picture"; });
    });
    EXPECT_TRUE(none.isEmpty());
}

} // namespace
