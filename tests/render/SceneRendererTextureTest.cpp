#include "RenderFixture.h"

#include "scene/GeometryBuilders.h"
#include "ships/sprites/PaperweightShipSprite.h"

using namespace tallix;
using namespace tallix::test;

namespace {

struct TextureTally {
    int count = 0;
    qint64 bytes = 0;

    friend bool operator==(const TextureTally&, const TextureTally&) = default;
};

void PrintTo(const TextureTally& tally, std::ostream* out) {
    *out << tally.count << " textures, " << tally.bytes << " bytes";
}

TextureTally textureTally(const SceneRenderer& renderer) {
    return {renderer.textureCount(), renderer.textureBytes()};
}

// A picture on a plane in front of an orthographic camera.
QImage renderPicturePlane(SceneRenderer& renderer, const QImage& picture) {
    auto root = std::make_unique<SceneNode>();
    auto eye = std::make_unique<SceneNode>();
    Camera lens;
    lens.orthographic = true;
    lens.orthographicScale = 1;
    eye->camera = lens;
    eye->setPosition({0, 0, 5});
    SceneNode* camera = root->addChild(std::move(eye));
    auto material = std::make_shared<Material>();
    material->lightingModel = Material::LightingModel::constant;
    material->diffuseImage = picture;
    auto plane = GeometryBuilders::plane(2, 2);
    plane->setMaterial(std::move(material));
    root->addChild(std::move(plane));
    return renderer.render(*root, *camera, SceneLighting{}, QSize(8, 8));
}

QImage filledPicture(const QColor& color) {
    QImage picture(16, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(color);
    return picture;
}

// The carrier paints its deck anew with every build: each render's picture must go once the
// model that drew it has.
TEST(SceneRendererTextureTest, PicturesPaintedPerBuildDoNotPileUp) {
    TALLIX_REQUIRE_RENDERER();
    const QList<TextureTally> tallies = onRenderThread<QList<TextureTally>>([](RenderContext& context) {
        QList<TextureTally> result;
        for (int i = 0; i < 30; ++i) {
            if (PaperweightShipSprite::render(*context.renderer, PaperweightShipKind::carrier, QSize(60, 40),
                                              false)
                    .isEmpty())
                return QList<TextureTally>();
            result.append(textureTally(*context.renderer));
        }
        return result;
    });
    ASSERT_EQ(tallies.size(), 30);
    EXPECT_GT(tallies.first().count, 0);
    for (qsizetype i = 1; i < tallies.size(); ++i)
        EXPECT_EQ(tallies[i], tallies.first()) << "after render " << i + 1;
}

// A picture someone still holds keeps its texture between frames that do not draw it; one
// nobody holds goes at the next frame.
TEST(SceneRendererTextureTest, APictureKeepsItsTextureWhileItIsHeld) {
    TALLIX_REQUIRE_RENDERER();
    const QList<TextureTally> tallies = onRenderThread<QList<TextureTally>>([](RenderContext& context) {
        SceneRenderer& renderer = *context.renderer;
        QList<TextureTally> result;
        renderPicturePlane(renderer, QImage()); // the previous tests' dropped pictures go
        result.append(textureTally(renderer));
        QImage kept = filledPicture(Qt::red);
        renderPicturePlane(renderer, kept);
        result.append(textureTally(renderer));
        renderPicturePlane(renderer, filledPicture(Qt::blue));
        result.append(textureTally(renderer));
        renderPicturePlane(renderer, QImage());
        result.append(textureTally(renderer));
        renderPicturePlane(renderer, kept);
        result.append(textureTally(renderer));
        kept = QImage();
        renderPicturePlane(renderer, QImage());
        result.append(textureTally(renderer));
        return result;
    });
    ASSERT_EQ(tallies.size(), 6);
    const TextureTally start = tallies[0];
    // 16 × 16 and its mipmaps down to 1 × 1, four bytes a pixel.
    const qint64 one = 4 * (256 + 64 + 16 + 4 + 1);
    EXPECT_EQ(tallies[1], (TextureTally{start.count + 1, start.bytes + one})) << "the red picture";
    EXPECT_EQ(tallies[2], (TextureTally{start.count + 2, start.bytes + 2 * one})) << "and the blue one";
    EXPECT_EQ(tallies[3], (TextureTally{start.count + 1, start.bytes + one})) << "the blue one is gone";
    EXPECT_EQ(tallies[4], tallies[3]) << "the red one was drawn from its texture";
    EXPECT_EQ(tallies[5], start) << "the red one is gone";
}

} // namespace
