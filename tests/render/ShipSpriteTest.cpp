#include "RenderFixture.h"

#include "scene/GeometryBuilders.h"
#include "ships/sprites/PaperweightShipSprite.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipFactory.h"

#include <QSemaphore>

using namespace tallix;
using namespace tallix::test;

namespace {

QPointF alphaCentroid(const QImage& image) {
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double a = qAlpha(image.pixel(x, y));
            sum += a;
            sx += a * (x + 0.5);
            sy += a * (y + 0.5);
        }
    }
    return sum > 0 ? QPointF(sx / sum, sy / sum) : QPointF(-1, -1);
}

int alphaSum(const QImage& image) {
    int sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    return sum;
}

TEST(ShipSpriteTest, TheOriginLandsOnTheWaterlineAnchor) {
    TALLIX_REQUIRE_RENDERER();
    const QImage image = onRenderThread<QImage>([](RenderContext& context) {
        auto ship = std::make_unique<SceneNode>();
        ship->addChild(GeometryBuilders::sphere(0.02, 24));
        return PaperweightShipSprite::render(*context.renderer, std::move(ship),
                                             PaperweightShipKind::sailboat, QSize(512, 341), false)
            .value(0);
    });
    ASSERT_FALSE(image.isNull());
    const QPointF centre = alphaCentroid(image);
    EXPECT_NEAR(centre.x(), 256, 0.3);
    EXPECT_NEAR(centre.y(), 0.711639549436796 * 341, 0.3);
}

TEST(ShipSpriteTest, AStillShowsTheShipAsBuiltAndFrameZeroPosesIt) {
    TALLIX_REQUIRE_RENDERER();
    const QList<QImage> frames = onRenderThread<QList<QImage>>([](RenderContext& context) {
        auto build = [] {
            // Fitted like a model of the fleets: a puff rises 2.4 units in the model's own.
            auto ship = std::make_unique<SceneNode>();
            ship->setScale({0.05f, 0.05f, 0.05f});
            SceneNode* puff = ship->addChild(GeometryBuilders::sphere(1.6, 12));
            puff->setPosition({0, 3, 0});
            PaperweightShipAnimation::tag(puff, PaperweightShipAnimation::Part::smoke);
            return ship;
        };
        QList<QImage> still = PaperweightShipSprite::render(
            *context.renderer, build(), PaperweightShipKind::steamer, QSize(24, 16), false);
        QList<QImage> strip = PaperweightShipSprite::render(
            *context.renderer, build(), PaperweightShipKind::steamer, QSize(24, 16), true);
        return still + strip;
    });
    ASSERT_EQ(frames.size(), 1 + 20);
    EXPECT_GT(alphaSum(frames[0]), 0);
    // The first puff is born fully transparent.
    EXPECT_EQ(alphaSum(frames[1]), 0);
    EXPECT_GT(alphaSum(frames[1 + 10]), 0);
}

TEST(ShipSpriteTest, ShipsArePremultipliedWithSoftEdgesOnAClearGround) {
    TALLIX_REQUIRE_RENDERER();
    const QImage image = onRenderThread<QImage>([](RenderContext& context) {
        return PaperweightShipSprite::render(*context.renderer, PaperweightShipKind::galleon, QSize(90, 60),
                                             false)
            .value(0);
    });
    ASSERT_FALSE(image.isNull());
    int partial = 0, solid = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            ASSERT_LE(std::max({qRed(p), qGreen(p), qBlue(p)}), qAlpha(p)) << x << "," << y;
            partial += qAlpha(p) > 0 && qAlpha(p) < 255;
            solid += qAlpha(p) == 255;
        }
    }
    for (const QPoint corner : {QPoint(0, 0), QPoint(89, 0), QPoint(0, 59), QPoint(89, 59)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0);
    EXPECT_GT(solid, 200);
    // Multisampled edges.
    EXPECT_GT(partial, 20);
}

TEST(ShipSpriteTest, EveryKindStaysInsideItsFittedBox) {
    TALLIX_REQUIRE_RENDERER();
    // One job per kind: the guard against a hung driver times a single build and render.
    QList<QImage> images;
    for (const PaperweightShipKind kind : PaperweightShipKindCoding::all()) {
        images.append(onRenderThread<QImage>([kind](RenderContext& context) {
            return PaperweightShipSprite::render(*context.renderer, kind, QSize(60, 40), false).value(0);
        }));
    }
    ASSERT_EQ(images.size(), 59);
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QImage& image = images[i];
        const std::string kind =
            PaperweightShipKindCoding::rawValue(PaperweightShipKindCoding::all()[i]).toStdString();
        ASSERT_FALSE(image.isNull()) << kind;
        int border = 0;
        for (int x = 0; x < image.width(); ++x)
            border += qAlpha(image.pixel(x, 0)) + qAlpha(image.pixel(x, image.height() - 1));
        for (int y = 0; y < image.height(); ++y)
            border += qAlpha(image.pixel(0, y)) + qAlpha(image.pixel(image.width() - 1, y));
        EXPECT_EQ(border, 0) << kind;
        EXPECT_GT(alphaSum(image), 255 * 50) << kind;
    }
}

TEST(ShipRenderServiceTest, TheMainThreadNeverWaitsForARender) {
    TALLIX_REQUIRE_RENDERER();
    ShipRenderService& service = sharedRenderService();
    QSemaphore release;
    service.renderThread().post([&release](RenderContext&) { release.acquire(); });
    QList<QImage> frames;
    bool done = false;
    QObject receiver;
    QObject::connect(&service, &ShipRenderService::rendered, &receiver,
                     [&](const ShipRenderRequest& request, const QList<QImage>& images) {
                         EXPECT_EQ(request.kind, PaperweightShipKind::tug);
                         frames = images;
                         done = true;
                     });
    // Returns while the render thread is still held by the job above.
    service.request({PaperweightShipKind::tug, QSize(12, 8), true});
    EXPECT_FALSE(done);
    // The event loop keeps turning: the job is released from its third tick.
    QEventLoop loop;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        if (++ticks == 3) {
            EXPECT_FALSE(done);
            release.release();
        }
        if (done)
            loop.quit();
    });
    ticker.start(1);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(ticks, 3);
    ASSERT_TRUE(done);
    EXPECT_EQ(frames.size(), 20);
    EXPECT_EQ(frames.value(0).size(), QSize(12, 8));
}

} // namespace
