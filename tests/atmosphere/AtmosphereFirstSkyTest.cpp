// Until the weather thread has answered, the atmosphere stands in with a plain sky and sea
// instead of painting the whole scene the thread's picture replaces a moment later.
#include "ui/atmosphere/UsageAtmosphereView.h"
#include "weatherrender/WeatherRenderThread.h"

#include <QImage>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

// The view's picture of a sunny sky, painted straight into an image (no event loop turns, so
// the weather thread has not started and has not answered).
QImage firstSkyPicture(WeatherRenderThread* thread) {
    CruiseWeatherCycle cycle{0x5eed, 1000};
    UsageAtmosphereView::Dependencies d;
    d.now = [] { return 1000.0; };
    d.cycle = &cycle;
    d.thread = thread;
    d.source = thread;
    d.runTimer = false;
    UsageAtmosphereView view(d);
    view.setGeometry(0, 0, 600, 240);
    UsageAtmosphereView::Host host;
    host.active = true;
    host.weather = CruiseWeather::sunny;
    view.configure(host);
    QImage image(600, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    view.paintScene(painter);
    return image;
}

// How many colours one row of the sky has: the sun's row has several in a painted scene.
int firstSkyRowColours(const QImage& image, int y) {
    QSet<QRgb> colours;
    for (int x = 0; x < image.width(); ++x)
        colours.insert(image.pixel(x, y));
    return int(colours.size());
}

TEST(AtmosphereFirstSky, APlainSkyStandsInUntilTheWeatherThreadHasAnswered) {
    WeatherRenderThread thread;
    ASSERT_FALSE(thread.isAvailable().has_value());
    const QImage waiting = firstSkyPicture(&thread);
    const QImage painted = firstSkyPicture(nullptr);
    // The sun sits at 16 % of the height; clouds drift through the upper third.
    for (int y : {10, 30, 45})
        EXPECT_EQ(firstSkyRowColours(waiting, y), 1) << "row " << y;
    EXPECT_GT(firstSkyRowColours(painted, 38), 1) << "the painted scene has its sun";
}

} // namespace
