// The painted atmosphere as properties of small pictures: where the sun sits, the sea's
// colour under the horizon, the moon and stars, lightning only in its window of a moving
// scene, an even blend of two backgrounds, and resource bands under the sea line.
#include "ui/atmosphere/AtmosphereFallbackPainter.h"
#include "support/ImageDifference.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

using namespace tallix;

namespace {

struct Picture {
    SailingSeaSimulation sea;
    AtmosphereFallbackScene scene;

    Picture(QSizeF size, CruiseWeather weather, double time = 0, bool compact = false) {
        sea.configure(size, compact, weather);
        if (time > 0)
            advanceTo(time);
        scene.size = size;
        scene.compact = compact;
        scene.sea = &sea;
    }
    void advanceTo(double time) {
        while (sea.time() + 0.25 < time)
            sea.step(0.25);
        sea.step(time - sea.time()); // nothing when already there
    }
    QImage paint(const CruiseWeatherMix& mix) const {
        QImage image(scene.size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        AtmosphereFallbackPainter::paint(painter, mix, scene);
        return image;
    }
    QImage paint(CruiseWeather weather) const {
        return paint(CruiseWeatherMix(CruiseWeatherTransition::resting(weather)));
    }
};

QPointF centroid(const QImage& image, const std::function<bool(QColor)>& inside) {
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (inside(image.pixelColor(x, y))) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
    return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

TEST(AtmosphereFallbackPainter, SunAndSeaSitWhereTheLayoutPutsThem) {
    // A moment when no cloud passes the sun.
    Picture picture({600, 400}, CruiseWeather::sunny, 100);
    const QImage image = picture.paint(CruiseWeather::sunny);
    if (qEnvironmentVariableIsSet("TALLIX_KEEP_PICTURES"))
        image.save("/tmp/fallback-sunny.png");
    // The disc is the one near-white warm area.
    const QPointF sun = centroid(image, [](QColor c) {
        return c.red() >= 250 && c.green() >= 236 && c.blue() >= 170 && c.blue() <= 200;
    });
    EXPECT_NEAR(sun.x(), 0.81 * 600, 1);
    EXPECT_NEAR(sun.y(), 0.16 * 400, 1);
    const QColor sea = AtmosphereFallbackPainter::palette(CruiseWeather::sunny, false).sea;
    const QColor below = image.pixelColor(20, 161);
    EXPECT_NEAR(below.red(), sea.red(), 6);
    EXPECT_NEAR(below.green(), sea.green(), 6);
    EXPECT_NEAR(below.blue(), sea.blue(), 6);
    const QColor above = image.pixelColor(20, 150);
    EXPECT_GT(std::abs(above.red() - sea.red()) + std::abs(above.green() - sea.green()), 40)
        << "sky above the line";
}

TEST(AtmosphereFallbackPainter, NightShowsACrescentAndStarsWithoutTheSun) {
    Picture picture({600, 400}, CruiseWeather::night);
    picture.scene.dark = true;
    const QImage night = picture.paint(CruiseWeather::night);
    // The moon's disc minus its shifted copy: lit on the left of the centre, dark on the right.
    const QColor lit = night.pixelColor(int(0.81 * 600 - 20), 64);
    const QColor cut = night.pixelColor(int(0.81 * 600 + 15), 64 - 5);
    EXPECT_GT(lit.blue(), 200);
    EXPECT_LT(cut.blue(), lit.blue() - 60);
    int stars = 0;
    for (int y = 0; y < int(0.34 * 400); ++y)
        for (int x = 0; x < 420; ++x)
            stars += night.pixelColor(x, y).lightness() > 110;
    EXPECT_GT(stars, 20);
}

TEST(AtmosphereFallbackPainter, LightningOnlyInItsWindowOfAMovingScene) {
    auto storm = [](double time, bool moving) {
        Picture picture({300, 200}, CruiseWeather::storm, time);
        picture.scene.inMotion = moving;
        QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        AtmosphereFallbackPainter::drawPrecipitation(painter, CruiseWeather::storm, picture.scene, 1);
        return std::pair(image, [&] {
            QImage still(300, 200, QImage::Format_ARGB32_Premultiplied);
            still.fill(Qt::black);
            QPainter p(&still);
            picture.scene.inMotion = false;
            AtmosphereFallbackPainter::drawPrecipitation(p, CruiseWeather::storm, picture.scene, 1);
            return still;
        }());
    };
    const auto [flash, noFlash] = storm(14, true);
    EXPECT_NE(flash, noFlash) << "14 s into the period a moving storm flashes";
    const QColor onBolt = flash.pixelColor(int(0.71 * 300), int(0.19 * 200));
    EXPECT_GT(onBolt.blue(), 60);
    const auto [before, beforeStill] = storm(10, true);
    EXPECT_EQ(before, beforeStill) << "no flash 10 s into the period";
}

TEST(AtmosphereFallbackPainter, HalfwayBlendIsTheMeanOfBothBackgrounds) {
    Picture picture({240, 160}, CruiseWeather::cloudy, 3);
    const QImage sunny = picture.paint(CruiseWeather::sunny);
    const QImage cloudy = picture.paint(CruiseWeather::cloudy);
    const QImage half = picture.paint(CruiseWeatherMix({CruiseWeather::sunny, CruiseWeather::cloudy, 0.5}));
    for (int y = 0; y < 160; y += 3) {
        for (int x = 0; x < 240; x += 3) {
            const QColor a = sunny.pixelColor(x, y);
            const QColor b = cloudy.pixelColor(x, y);
            const QColor m = half.pixelColor(x, y);
            ASSERT_NEAR(m.red(), (a.red() + b.red()) / 2.0, 2) << x << "," << y;
            ASSERT_NEAR(m.green(), (a.green() + b.green()) / 2.0, 2) << x << "," << y;
            ASSERT_NEAR(m.blue(), (a.blue() + b.blue()) / 2.0, 2) << x << "," << y;
        }
    }
}

TEST(AtmosphereFallbackPainter, ResourceBandsFillTheWaterUnderTheSeaLine) {
    Picture picture({320, 200}, CruiseWeather::cloudy);
    picture.scene.oceanBands =
        QList<FallbackOceanBand>{{0, 0.5, QColor(255, 0, 0)}, {0.5, 1, QColor(0, 0, 255)}};
    const QImage image = picture.paint(CruiseWeather::cloudy);
    const double line = picture.sea.surface(160);
    const int upper = int(line + (200 - line) * 0.2);
    const int lower = int(line + (200 - line) * 0.85);
    EXPECT_GT(image.pixelColor(160, upper).red(), image.pixelColor(160, upper).blue());
    EXPECT_GT(image.pixelColor(160, lower).blue(), image.pixelColor(160, lower).red());
    const QColor sky = image.pixelColor(160, int(line) - 30);
    EXPECT_LT(sky.red(), sky.blue()) << "no band above the line";
}

TEST(AtmosphereFallbackPainter, FallbackShipAndWakeStayNearTheAnchor) {
    SailingSeaSimulation sea;
    sea.configure({600, 240}, false, CruiseWeather::sunny);
    QImage image(600, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(sea.boat().x, sea.boat().y);
    AtmosphereFallbackPainter::drawFallbackShip(painter, sea.shipSize());
    painter.resetTransform();
    AtmosphereFallbackPainter::drawWake(painter, sea, false);
    painter.end();
    const double w = sea.shipSize().width();
    const double h = sea.shipSize().height();
    // The mast's top, the hull and nothing far outside the ship's box.
    EXPECT_GT(qAlpha(image.pixel(int(sea.boat().x), int(sea.boat().y - 0.7 * h))), 200);
    EXPECT_GT(qAlpha(image.pixel(int(sea.boat().x), int(sea.boat().y))), 200);
    EXPECT_EQ(qAlpha(image.pixel(int(sea.boat().x + 0.6 * w), int(sea.boat().y - 0.5 * h))), 0);
}

// The wake as one antialiased path per stroke, the way it was drawn before it was tiled.
void drawSinglePathWake(QPainter& painter, const SailingSeaSimulation& sea) {
    const double w = sea.shipSize().width();
    const PaperweightBoat& boat = sea.boat();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 5; ++i) {
        const double c = 0.18 * w * i;
        const double x0 = boat.x - 0.34 * w - c;
        const double x1 = boat.x + 0.2 * w;
        QPainterPath stroke(QPointF(x0, sea.surface(x0) + 3 + 0.12 * c));
        stroke.quadTo(QPointF(boat.x - 0.3 * c, boat.y + 8 + 0.14 * c),
                      QPointF(x1, sea.surface(x1) + 4 + 0.03 * c));
        const double alpha = (0.25 - 0.035 * i) * (0.6 + 0.4 * (0.5 + 0.5 * std::sin(1.8 * sea.time() - i)));
        painter.strokePath(stroke, QPen(QColor::fromRgbF(0.94f, 0.99f, 1, float(alpha)), 1.2));
    }
    painter.restore();
}

TEST(AtmosphereFallbackPainter, TiledWakeMatchesTheSinglePathDrawing) {
    struct Pose {
        QSizeF size;
        double time;
        qreal ratio;
        QPointF offset;
    };
    const Pose poses[] = {
        {{900, 400}, 0, 1, {0, 0}},   {{900, 400}, 3.7, 1, {0, 0}},     {{1280, 520}, 11.2, 1, {0, 0}},
        {{700, 360}, 6.3, 2, {0, 0}}, {{800, 380}, 2.1, 1, {17.5, -4}},
    };
    for (const Pose& pose : poses) {
        SCOPED_TRACE(pose.time);
        Picture picture(pose.size, CruiseWeather::cloudy, pose.time);
        auto draw = [&](bool single) {
            QImage image((pose.size * pose.ratio).toSize(), QImage::Format_RGB32);
            image.setDevicePixelRatio(pose.ratio);
            image.fill(QColor(32, 64, 96));
            QPainter painter(&image);
            painter.translate(pose.offset);
            if (single)
                drawSinglePathWake(painter, picture.sea);
            else
                AtmosphereFallbackPainter::drawWake(painter, picture.sea, false);
            return image;
        };
        const QImage single = draw(true);
        const QImage tiled = draw(false);
        QImage plain(single.size(), single.format());
        plain.fill(QColor(32, 64, 96));
        EXPECT_GT(test::largestChannelDifference(single, plain, test::Alpha::Ignored),
                  20); // the wake is there at all
        EXPECT_LE(test::largestChannelDifference(single, tiled, test::Alpha::Ignored), 1);
    }
}

} // namespace
