// The weather shader on the shared test context, as properties of small pictures: where the
// sun sits, the ocean's tint under its sea line, stars, the thunder flash, cross-fades, and
// the uniform block's layout against the record's.
#include "RenderFixture.h"
#include "support/HangGuard.h"

#include "core/async/VirtualClock.h"
#include "weatherrender/WeatherGLRenderer.h"
#include "weatherrender/WeatherRenderThread.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

using namespace tallix;
using namespace tallix::test;

namespace {

struct Rendered {
    QList<QImage> images;
    QString error;
};

// The renderer the cases that only draw share, with the programs it has built: a software
// rasteriser takes most of such a case's time to build them. Render thread only.
std::unique_ptr<WeatherGLRenderer> sharedRenderer;
bool sharedStretchesOnCpu = false;

WeatherGLRenderer& drawingRenderer(RenderContext& context) {
    if (!sharedRenderer) {
        sharedRenderer = std::make_unique<WeatherGLRenderer>(*context.gl);
        sharedStretchesOnCpu = sharedRenderer->stretchesOnCpu();
    }
    return *sharedRenderer;
}

// Draws every frame on the render thread with the shared renderer, set as a new one is unless
// stretchOnCpu says otherwise.
Rendered renderAll(const QList<WeatherFrame>& frames, std::optional<bool> stretchOnCpu = std::nullopt) {
    return onRenderThread<Rendered>([frames, stretchOnCpu](RenderContext& context) {
        Rendered result;
        WeatherGLRenderer& renderer = drawingRenderer(context);
        if (!renderer.isReady()) {
            result.error = renderer.error();
            return result;
        }
        renderer.setStretchOnCpu(stretchOnCpu.value_or(sharedStretchesOnCpu));
        renderer.setReadsShadedScene(true);
        for (const WeatherFrame& frame : frames)
            result.images.append(renderer.render(frame));
        return result;
    });
}

QImage renderOne(const WeatherFrame& frame) {
    Rendered r = renderAll({frame});
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    return r.images.value(0);
}

WeatherFrame still(CruiseWeather weather, QSize size, double time = 0, bool compact = false) {
    WeatherFrame frame;
    frame.resolution = size;
    frame.weather = weather;
    frame.time = time;
    frame.compact = compact;
    // One sea for every picture, so weathers compare over the same waves.
    frame.seaProfile = CruiseSeaProfile{0.3f, 0.8f, 0.3f, 0};
    frame.oceanTime = 1;
    return frame;
}

// A cross-fade, its progress already eased.
WeatherFrame fading(CruiseWeather from, CruiseWeather to, double progress, QSize size) {
    WeatherFrame frame = still(from, size);
    frame.transition = CruiseWeatherTransition{from, to, progress};
    return frame;
}

// A resource ocean of one layer whose sea line lies flat at `line` of the height.
WeatherFrame withOcean(WeatherFrame frame, float line) {
    ResourceOceanRenderData ocean;
    ocean.layers = {{1, 0, 0, 1}};
    ocean.surface.fill(line);
    frame.resourceOcean = ocean;
    return frame;
}

// Centre of the warm, bright pixels of the sun's disc.
QPointF sunCentroid(const QImage& image) {
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() >= 245 && c.green() >= 205 && c.blue() <= 190) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    }
    return n > 0 ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

} // namespace

// Gives the shared renderer back on the render thread, where its programs live.
class WeatherShader : public ::testing::Test {
  public:
    static void TearDownTestSuite() {
        if (rendererAvailable())
            onRenderThread<bool>([](RenderContext&) {
                sharedRenderer.reset();
                return true;
            });
    }
};

namespace {

using WeatherBlockLayout = QPair<int, QList<QPair<QString, int>>>;

const WeatherBlockLayout& recordLayout() {
    static const WeatherBlockLayout layout{112,
                                           {{"resolution", 0},
                                            {"time", 8},
                                            {"weather", 12},
                                            {"dark", 16},
                                            {"compact", 20},
                                            {"allowsLightning", 24},
                                            {"nextWeather", 28},
                                            {"sea", 32},
                                            {"transition", 48},
                                            {"weatherWeightsLow", 64},
                                            {"weatherWeightsHigh", 80},
                                            {"resourceOcean", 96}}};
    return layout;
}

TEST_F(WeatherShader, UniformBlockMatchesTheRecord) {
    TALLIX_REQUIRE_RENDERER();
    const WeatherBlockLayout layout = onRenderThread<WeatherBlockLayout>([](RenderContext& context) {
        WeatherGLRenderer renderer(*context.gl);
        return WeatherBlockLayout(renderer.blockSize(), renderer.blockOffsets());
    });
    EXPECT_EQ(layout.first, recordLayout().first);
    EXPECT_EQ(layout.second, recordLayout().second);
}

QList<int> slotsHeld(const WeatherGLRenderer& renderer) {
    QList<int> kept;
    for (const auto& [slot, stage] : renderer.programsHeld()) {
        if (!kept.contains(slot))
            kept.append(slot);
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

TEST_F(WeatherShader, ReadinessAndTheBlockChecksNeedNoSlotZero) {
    TALLIX_REQUIRE_RENDERER();
    struct Seen {
        bool ready = false;
        QList<int> kept;
        WeatherBlockLayout layout;
    };
    const int storm = CruiseWeatherCoding::slot(CruiseWeather::storm);
    ASSERT_NE(storm, 0);
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    const auto seen = onRenderThread<QList<Seen>>([clock, storm](RenderContext& context) {
        auto look = [](WeatherGLRenderer& renderer) {
            Seen s;
            s.ready = renderer.isReady();
            s.kept = slotsHeld(renderer);
            s.layout = WeatherBlockLayout(renderer.blockSize(), renderer.blockOffsets());
            return s;
        };
        QList<Seen> result;
        // Slot 0 never built: the first slot is the storm's.
        WeatherGLRenderer fresh(*context.gl, {clock, storm});
        result.append(look(fresh));
        // Slot 0 built first, then dropped while a storm is drawn.
        WeatherGLRenderer dropped(*context.gl, {clock, 0});
        dropped.render(still(CruiseWeather::sunny, QSize(32, 24)));
        for (int second = 0; second <= 30; second += 10) {
            dropped.render(still(CruiseWeather::storm, QSize(32, 24)));
            dropped.dropIdlePrograms();
            clock->advance(std::chrono::seconds(10));
        }
        result.append(look(dropped));
        return result;
    });
    ASSERT_EQ(seen.size(), 2);
    for (const Seen& s : seen) {
        EXPECT_TRUE(s.ready);
        EXPECT_EQ(s.kept, QList<int>{storm});
        EXPECT_EQ(s.layout.first, recordLayout().first);
        EXPECT_EQ(s.layout.second, recordLayout().second);
    }
}

TEST_F(WeatherShader, ProgramsUnusedForThirtySecondsGoAndComeBackForTheSamePicture) {
    TALLIX_REQUIRE_RENDERER();
    struct Step {
        int dropped = 0;
        QList<int> kept;
        QList<QPair<int, WeatherShaderStage>> held;
        QImage image;
    };
    const int sunny = CruiseWeatherCoding::slot(CruiseWeather::sunny);
    const int rain = CruiseWeatherCoding::slot(CruiseWeather::rain);
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    const auto steps = onRenderThread<QList<Step>>([clock, sunny](RenderContext& context) {
        WeatherGLRenderer renderer(*context.gl, {clock, sunny});
        const QSize size(48, 32);
        auto step = [&](CruiseWeather weather, std::chrono::seconds later) {
            clock->advance(later);
            Step s;
            s.image = renderer.render(still(weather, size, 4));
            s.dropped = renderer.dropIdlePrograms();
            s.kept = slotsHeld(renderer);
            s.held = renderer.programsHeld();
            return s;
        };
        return QList<Step>{step(CruiseWeather::sunny, {}), step(CruiseWeather::rain, std::chrono::seconds(1)),
                           step(CruiseWeather::rain, std::chrono::seconds(28)),
                           step(CruiseWeather::rain, std::chrono::seconds(1)),
                           step(CruiseWeather::sunny, std::chrono::seconds(5))};
    });
    ASSERT_EQ(steps.size(), 5);
    const QImage first = steps[0].image;
    ASSERT_FALSE(first.isNull());
    // Sunny last drew 29 s ago: kept.
    EXPECT_EQ(steps[2].dropped, 0);
    EXPECT_EQ(steps[2].kept, (QList<int>{sunny, rain}));
    // 30 s: its programs go, the band program the readiness check built (no frame here has
    // a moving sea line) with them; the rain's stay.
    EXPECT_EQ(steps[3].dropped, 3);
    EXPECT_EQ(steps[3].kept, QList<int>{rain});
    for (const auto& [slot, stage] : steps[3].held)
        EXPECT_NE(stage, WeatherShaderStage::horizonBand);
    // Sunny again: built anew, the same picture.
    EXPECT_EQ(steps[4].kept, (QList<int>{sunny, rain}));
    ASSERT_FALSE(steps[4].image.isNull());
    EXPECT_EQ(steps[4].image, first);
}

TEST_F(WeatherShader, AWeatherThatFadedOutGoesTwoSecondsAfterItsLastFrame) {
    TALLIX_REQUIRE_RENDERER();
    const int sunny = CruiseWeatherCoding::slot(CruiseWeather::sunny);
    const int rain = CruiseWeatherCoding::slot(CruiseWeather::rain);
    const int snow = CruiseWeatherCoding::slot(CruiseWeather::snow);
    auto toRain = [](double progress) {
        return fading(CruiseWeather::sunny, CruiseWeather::rain, progress, QSize(32, 24));
    };
    struct Step {
        const char* what;
        WeatherFrame frame;
        std::chrono::milliseconds later;
        // The weathers whose sky program is held after the frame.
        QList<int> skies;
    };
    const Step steps[] = {
        {"sunny whole", still(CruiseWeather::sunny, QSize(32, 24)), {}, {sunny}},
        {"half way to rain", toRain(0.5), std::chrono::seconds(1), {sunny, rain}},
        {"sunny's last frame, a tenth of the picture", toRain(0.9), std::chrono::seconds(1), {sunny, rain}},
        {"rain whole, 1.9 s later",
         still(CruiseWeather::rain, QSize(32, 24)),
         std::chrono::milliseconds(1900),
         {sunny, rain}},
        {"2 s after sunny's last frame",
         still(CruiseWeather::rain, QSize(32, 24)),
         std::chrono::milliseconds(100),
         {rain}},
        {"rain, last drawn whole, stays its half minute",
         still(CruiseWeather::snow, QSize(32, 24)),
         std::chrono::seconds(29),
         {rain, snow}},
    };
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    const auto skies = onRenderThread<QList<QList<int>>>([clock, sunny, &steps](RenderContext& context) {
        WeatherGLRenderer renderer(*context.gl, {clock, sunny});
        QList<QList<int>> result;
        for (const Step& step : steps) {
            clock->advance(step.later);
            renderer.render(step.frame);
            renderer.dropIdlePrograms();
            QList<int> held;
            for (const auto& [slot, stage] : renderer.programsHeld()) {
                if (stage == WeatherShaderStage::sky)
                    held.append(slot);
            }
            std::sort(held.begin(), held.end());
            result.append(held);
        }
        return result;
    });
    ASSERT_EQ(skies.size(), qsizetype(std::size(steps)));
    for (size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(skies[qsizetype(i)], steps[i].skies) << steps[i].what;
}

// A build that failed is tried again ten minutes later, or when its weather comes back after
// half a minute without it, never at every frame meanwhile, and a retry that builds draws again;
// the programs that did build still go after 30 s.
TEST_F(WeatherShader, AFailedBuildIsTriedAgainAfterTenMinutesOrWhenItsWeatherComesBack) {
    TALLIX_REQUIRE_RENDERER();
    struct Step {
        const char* what;
        CruiseWeather weather;
        std::chrono::seconds later;
        bool rainBuilds; // whether the rain's programs build from this step on
        bool drawn;
        int rainSkyBuilds; // builds of the rain's sky program tried so far
    };
    using std::chrono::seconds;
    QList<Step> steps{{"rain fails", CruiseWeather::rain, seconds(0), false, false, 1}};
    for (int s = 20; s < 600; s += 20)
        steps.append({"rain, within ten minutes", CruiseWeather::rain, seconds(20), false, false, 1});
    steps += QList<Step>{
        {"rain, ten minutes on", CruiseWeather::rain, seconds(20), false, false, 2},
        {"rain, just after", CruiseWeather::rain, seconds(1), false, false, 2},
        {"sunny", CruiseWeather::sunny, seconds(1), false, true, 2},
        {"rain again a moment later", CruiseWeather::rain, seconds(1), false, false, 2},
        {"sunny", CruiseWeather::sunny, seconds(1), false, true, 2},
        {"sunny, half a minute on", CruiseWeather::sunny, seconds(30), false, true, 2},
        {"rain back", CruiseWeather::rain, seconds(1), false, false, 3},
        {"rain, just after again", CruiseWeather::rain, seconds(1), false, false, 3},
        {"sunny again", CruiseWeather::sunny, seconds(1), true, true, 3},
        {"sunny again, half a minute on", CruiseWeather::sunny, seconds(30), true, true, 3},
        {"rain that builds", CruiseWeather::rain, seconds(1), true, true, 4},
        {"rain built", CruiseWeather::rain, seconds(1), true, true, 4},
    };
    struct Seen {
        QList<bool> drawn;
        QList<int> rainSkyBuilds;
        int dropped = 0;
    };
    const int sunny = CruiseWeatherCoding::slot(CruiseWeather::sunny);
    const int rain = CruiseWeatherCoding::slot(CruiseWeather::rain);
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    const Seen seen = onRenderThread<Seen>([clock, sunny, rain, steps](RenderContext& context) {
        Seen s;
        bool rainBuilds = false;
        int rainSkyBuilds = 0;
        WeatherGLRenderer::Options options{clock, sunny};
        options.fragment = [&](int slot, WeatherShaderStage stage) {
            if (slot != rain)
                return WeatherShaderSource::fragment(slot, stage);
            rainSkyBuilds += stage == WeatherShaderStage::sky;
            return rainBuilds ? WeatherShaderSource::fragment(slot, stage)
                              : QByteArray("#version 330 core\nno shader at all\n");
        };
        WeatherGLRenderer renderer(*context.gl, options);
        for (const Step& step : steps) {
            clock->advance(step.later);
            rainBuilds = step.rainBuilds;
            s.drawn.append(!renderer.render(still(step.weather, QSize(32, 24))).isNull());
            s.rainSkyBuilds.append(rainSkyBuilds);
            s.dropped += renderer.dropIdlePrograms();
        }
        return s;
    });
    ASSERT_EQ(seen.drawn.size(), steps.size());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i << ": " << steps[i].what);
        EXPECT_EQ(seen.drawn[i], steps[i].drawn);
        EXPECT_EQ(seen.rainSkyBuilds[i], steps[i].rainSkyBuilds);
    }
    // The band program of the readiness check went 30 s after the start; the failures stayed.
    EXPECT_EQ(seen.dropped, 1);
}

// The HUD and the ocean share one renderer and, on the automatic weather, draw different
// weathers frame after frame: the other view's weather is no reason to build a failed program
// again before its ten minutes are up.
TEST_F(WeatherShader, AFailedBuildWaitsItsPauseWhileAnotherViewDrawsAnotherWeather) {
    TALLIX_REQUIRE_RENDERER();
    struct Seen {
        QList<int> rainSkyBuilds; // after each pair of frames
        bool sunnyDrawn = true;
    };
    const int sunny = CruiseWeatherCoding::slot(CruiseWeather::sunny);
    const int rain = CruiseWeatherCoding::slot(CruiseWeather::rain);
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    // 40 frames of each view, 15 s apart: the last pair lands just short of ten minutes.
    constexpr int pairs = 42;
    const auto step = std::chrono::seconds(15);
    const Seen seen = onRenderThread<Seen>([clock, sunny, rain, step](RenderContext& context) {
        Seen s;
        int rainSkyBuilds = 0;
        WeatherGLRenderer::Options options{clock, sunny};
        options.fragment = [&](int slot, WeatherShaderStage stage) {
            if (slot != rain)
                return WeatherShaderSource::fragment(slot, stage);
            rainSkyBuilds += stage == WeatherShaderStage::sky;
            return QByteArray("#version 330 core\nno shader at all\n");
        };
        WeatherGLRenderer renderer(*context.gl, options);
        for (int pair = 0; pair < pairs; ++pair) {
            if (pair > 0)
                clock->advance(step);
            s.sunnyDrawn &= !renderer.render(still(CruiseWeather::sunny, QSize(24, 16), 0, true)).isNull();
            renderer.render(still(CruiseWeather::rain, QSize(32, 24)));
            renderer.dropIdlePrograms();
            s.rainSkyBuilds.append(rainSkyBuilds);
        }
        return s;
    });
    ASSERT_EQ(seen.rainSkyBuilds.size(), pairs);
    EXPECT_TRUE(seen.sunnyDrawn);
    for (int pair = 0; pair < pairs; ++pair) {
        SCOPED_TRACE(testing::Message() << "frame pair " << pair << ", " << pair * step.count() << " s");
        EXPECT_EQ(seen.rainSkyBuilds[pair], pair * step < WeatherGLRenderer::failedBuildRetry ? 1 : 2);
    }
}

TEST_F(WeatherShader, SunDiscSitsAboveTheHorizonInBothLayouts) {
    TALLIX_REQUIRE_RENDERER();
    const QSize size(300, 200);
    const Rendered r =
        renderAll({still(CruiseWeather::sunny, size), still(CruiseWeather::sunny, size, 0, true)});
    ASSERT_EQ(r.images.size(), 2) << r.error.toStdString();
    const QPointF full = sunCentroid(r.images[0]);
    EXPECT_NEAR(full.x(), 0.77 * 300, 1);
    EXPECT_NEAR(full.y(), 0.30 * 0.40 * 200, 1);
    const QPointF compact = sunCentroid(r.images[1]);
    EXPECT_NEAR(compact.x(), 0.77 * 300, 1);
    EXPECT_NEAR(compact.y(), 0.30 * 0.58 * 200, 1);
}

TEST_F(WeatherShader, OneLayerOceanTintsTheWaterBelowItsLine) {
    TALLIX_REQUIRE_RENDERER();
    const QSize size(160, 120);
    const QImage image = renderOne(withOcean(still(CruiseWeather::cloudy, size), 0.61f));
    ASSERT_FALSE(image.isNull());
    const int line = int(std::ceil(0.61 * size.height()));
    for (int y = line + 2; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            ASSERT_GT(c.red(), std::max(c.green(), c.blue())) << "at " << x << "," << y;
        }
    }
    for (int y = 0; y < line - 2; ++y) {
        const QColor c = image.pixelColor(size.width() / 2, y);
        EXPECT_LT(c.red(), c.blue()) << "the sky above stays blue-grey at row " << y;
    }
}

// Pixels brighter than all eight neighbours by a clear step: point lights.
int peaks(const QImage& image, int bottom) {
    int count = 0;
    for (int y = 1; y < bottom; ++y) {
        for (int x = 1; x < image.width() - 1; ++x) {
            const int centre = qGray(image.pixel(x, y));
            bool peak = true;
            for (int dy = -1; dy <= 1 && peak; ++dy)
                for (int dx = -1; dx <= 1 && peak; ++dx)
                    if ((dx || dy) && qGray(image.pixel(x + dx, y + dy)) + 12 > centre)
                        peak = false;
            count += peak;
        }
    }
    return count;
}

TEST_F(WeatherShader, StarsOnlyAtNight) {
    TALLIX_REQUIRE_RENDERER();
    const QSize size(480, 480);
    const Rendered r = renderAll({still(CruiseWeather::night, size), still(CruiseWeather::cloudy, size),
                                  still(CruiseWeather::snow, size)});
    ASSERT_EQ(r.images.size(), 3) << r.error.toStdString();
    const int skyTop = int(0.40 * 480 * 0.5);
    EXPECT_GT(peaks(r.images[0], skyTop), 3);
    EXPECT_EQ(peaks(r.images[1], skyTop), 0);
}

double meanBrightness(const QImage& image, const QRect& area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (area.width() * area.height());
}

TEST_F(WeatherShader, ThunderFlashLightsTheStrikeAreaOnlyInItsWindow) {
    TALLIX_REQUIRE_RENDERER();
    const QSize size(200, 160);
    const double cycle = 15.5 * 3;
    auto frame = [&](CruiseWeather weather, double t, bool lightning) {
        WeatherFrame f = still(weather, size, t);
        f.lightningEnabled = lightning;
        return f;
    };
    const Rendered r = renderAll(
        {frame(CruiseWeather::thunder, cycle + 1.9, true), frame(CruiseWeather::thunder, cycle + 1.9, false),
         frame(CruiseWeather::thunder, cycle + 5, true), frame(CruiseWeather::thunder, cycle + 5, false),
         frame(CruiseWeather::storm, cycle + 1.9, true), frame(CruiseWeather::storm, cycle + 1.9, false)});
    ASSERT_EQ(r.images.size(), 6) << r.error.toStdString();
    // The strike lies between 0.60 and 0.78 of the width, its light centred at 0.43 of the sky.
    const QRect strike(int(0.60 * 200), int(0.33 * 0.40 * 160), int(0.18 * 200), int(0.2 * 0.40 * 160));
    EXPECT_GT(meanBrightness(r.images[0], strike), meanBrightness(r.images[1], strike) + 8);
    EXPECT_EQ(r.images[2], r.images[3]) << "no flash 5 s into the cycle";
    EXPECT_EQ(r.images[4], r.images[5]) << "only thunder flashes";
}

TEST_F(WeatherShader, HalfwayFadeIsTheMeanOfBothScenes) {
    TALLIX_REQUIRE_RENDERER();
    const QSize size(160, 120);
    WeatherFrame rain = still(CruiseWeather::rain, size, 7);
    WeatherFrame storm = still(CruiseWeather::storm, size, 7);
    WeatherFrame fade = still(CruiseWeather::rain, size, 7);
    fade.transition = CruiseWeatherTransition{CruiseWeather::rain, CruiseWeather::storm, 0.5};
    const Rendered r = renderAll({rain, storm, fade});
    ASSERT_EQ(r.images.size(), 3) << r.error.toStdString();
    int compared = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = r.images[0].pixel(x, y);
            const QRgb b = r.images[1].pixel(x, y);
            const QRgb m = r.images[2].pixel(x, y);
            for (int shift : {16, 8, 0}) {
                auto channel = [shift](QRgb rgb) { return int((rgb >> shift) & 0xff); };
                if (channel(a) >= 254 || channel(b) >= 254)
                    continue;
                ++compared;
                ASSERT_NEAR(channel(m), (channel(a) + channel(b)) / 2.0, 2.0) << "at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(compared, size.width() * size.height() * 2);
}

TEST_F(WeatherShader, ProgramsLoadedFromTheirBinaryDrawWhatTheBuiltOnesDraw) {
    TALLIX_REQUIRE_RENDERER();
    // A sky at rest, a fade and an ocean's band: every kind of program.
    const QSize size(64, 48);
    const QList<WeatherFrame> frames{still(CruiseWeather::night, size, 3),
                                     fading(CruiseWeather::rain, CruiseWeather::snow, 0.4, size),
                                     withOcean(still(CruiseWeather::typhoon, size, 2), 0.55f)};
    struct Drawn {
        QList<QImage> images;
        qsizetype held = 0;
        int loaded = 0;
        GLint formats = 0;
    };
    const auto drawAll = [&frames](bool loads) {
        return onRenderThread<Drawn>([&frames, loads](RenderContext& context) {
            WeatherGLRenderer::Options options;
            options.loadsFromBinary = loads;
            WeatherGLRenderer renderer(*context.gl, options);
            Drawn drawn;
            for (const WeatherFrame& frame : frames)
                drawn.images.append(renderer.render(frame));
            drawn.held = renderer.programsHeld().size();
            drawn.loaded = renderer.programsLoadedFromBinary();
            if (context.gl->context()->hasExtension("GL_ARB_get_program_binary"))
                context.gl->functions()->glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &drawn.formats);
            return drawn;
        });
    };
    const Drawn loaded = drawAll(true);
    const Drawn built = drawAll(false);
    ASSERT_EQ(loaded.images.size(), frames.size());
    ASSERT_EQ(built.images.size(), frames.size());
    for (qsizetype f = 0; f < frames.size(); ++f) {
        ASSERT_FALSE(built.images[f].isNull());
        EXPECT_EQ(loaded.images[f], built.images[f]) << "frame " << f;
    }
    EXPECT_EQ(built.loaded, 0);
    // Mesa gives binaries while its shader cache is on, as it is for these tests.
    if (loaded.formats > 0)
        EXPECT_EQ(loaded.loaded, loaded.held);
    else
        EXPECT_EQ(loaded.loaded, 0);
}

// The picture at (x, y) in its own pixel units, filtered linearly between the four nearest
// pixels, edges held.
QColor sampleLinear(const QImage& image, double x, double y) {
    x = std::clamp(x, 0.0, image.width() - 1.0);
    y = std::clamp(y, 0.0, image.height() - 1.0);
    const int x0 = int(std::floor(x));
    const int y0 = int(std::floor(y));
    const int x1 = std::min(x0 + 1, image.width() - 1);
    const int y1 = std::min(y0 + 1, image.height() - 1);
    const double fx = x - x0;
    const double fy = y - y0;
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        auto channel = [&](int px, int py) {
            const QRgb c = image.pixel(px, py);
            return double(i == 0 ? qRed(c) : i == 1 ? qGreen(c) : qBlue(c));
        };
        const double top = channel(x0, y0) * (1 - fx) + channel(x1, y0) * fx;
        const double bottom = channel(x0, y1) * (1 - fx) + channel(x1, y1) * fx;
        rgb[i] = top * (1 - fy) + bottom * fy;
    }
    return QColor::fromRgbF(float(rgb[0] / 255), float(rgb[1] / 255), float(rgb[2] / 255));
}

TEST_F(WeatherShader, DeliveredSizeIsTheShadedPictureStretchedLinearly) {
    TALLIX_REQUIRE_RENDERER();
    const QSize size(96, 64);
    const QList<QSize> outputs{QSize(250, 170), QSize(40, 30), QSize(96, 200), size};
    QList<WeatherFrame> frames;
    // A storm's rain streaks and a sunny sea's glints: fine detail that a wrong offset or a
    // nearest-pixel stretch would show.
    for (CruiseWeather weather : {CruiseWeather::storm, CruiseWeather::sunny}) {
        WeatherFrame plain = still(weather, size, 5);
        frames.append(plain);
        for (const QSize& output : outputs) {
            WeatherFrame stretched = plain;
            stretched.outputSize = output;
            frames.append(stretched);
        }
    }
    for (bool onCpu : {false, true}) {
        SCOPED_TRACE(onCpu ? "stretched on the CPU" : "stretched by a draw");
        const Rendered r = renderAll(frames, onCpu);
        ASSERT_EQ(r.images.size(), frames.size()) << r.error.toStdString();
        for (qsizetype f = 0; f < frames.size(); ++f) {
            const QImage& image = r.images[f];
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.format(), QImage::Format_RGB32) << "painted as it comes, without a conversion";
            const QSize expected = frames[f].outputSize.isEmpty() ? size : frames[f].outputSize;
            ASSERT_EQ(image.size(), expected);
            if (frames[f].outputSize.isEmpty())
                continue;
            const QImage& source = r.images[f - outputs.indexOf(frames[f].outputSize) - 1];
            if (expected == size) {
                EXPECT_EQ(image, source) << "the delivered size of the shaded one changes nothing";
                continue;
            }
            const double sx = double(size.width()) / expected.width();
            const double sy = double(size.height()) / expected.height();
            const bool enlarged = expected.width() >= size.width() && expected.height() >= size.height();
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    // An enlarged picture gets its disc drawn at the delivered size; the shaded
                    // one's disc reaches a pixel further once filtered.
                    const double fromDisc = std::hypot((x + 0.5) * sx - 0.77 * size.width(),
                                                       (y + 0.5) * sy - 0.30 * 0.40 * size.height());
                    if (enlarged && fromDisc < 0.027 * 1.05 * size.height() + 2)
                        continue;
                    const QColor want = sampleLinear(source, (x + 0.5) * sx - 0.5, (y + 0.5) * sy - 0.5);
                    const QColor got = image.pixelColor(x, y);
                    ASSERT_NEAR(got.red(), want.red(), 3)
                        << "at " << x << "," << y << " of " << expected.width();
                    ASSERT_NEAR(got.green(), want.green(), 3) << "at " << x << "," << y;
                    ASSERT_NEAR(got.blue(), want.blue(), 3) << "at " << x << "," << y;
                    ASSERT_EQ(qAlpha(image.pixel(x, y)), 255);
                }
            }
        }
    }
}

TEST_F(WeatherShader, AShadedSceneReadWhereItWasShadedIsTheCopiedOne) {
    TALLIX_REQUIRE_RENDERER();
    // Night, storm, a compact sunny sea, at sizes with odd rows, and a fade.
    QList<WeatherFrame> frames{still(CruiseWeather::night, QSize(84, 120), 3),
                               still(CruiseWeather::storm, QSize(97, 61), 9),
                               still(CruiseWeather::sunny, QSize(120, 107), 2, true)};
    WeatherFrame fade = still(CruiseWeather::rain, QSize(64, 48), 7);
    fade.transition = CruiseWeatherTransition{CruiseWeather::rain, CruiseWeather::storm, 0.5};
    frames.append(fade);
    struct Drawn {
        QList<QImage> images;
        QList<int> targets;
    };
    for (bool onCpu : {false, true}) {
        SCOPED_TRACE(onCpu ? "stretched on the CPU" : "stretched by a draw");
        const auto drawAll = [&frames, onCpu](bool readsShaded) {
            return onRenderThread<Drawn>([&frames, onCpu, readsShaded](RenderContext& context) {
                Drawn drawn;
                WeatherGLRenderer& renderer = drawingRenderer(context);
                renderer.setStretchOnCpu(onCpu);
                renderer.setReadsShadedScene(readsShaded);
                for (const WeatherFrame& frame : frames) {
                    drawn.images.append(renderer.render(frame));
                    drawn.targets.append(renderer.targetsDrawn());
                }
                return drawn;
            });
        };
        const Drawn read = drawAll(true);
        const Drawn copied = drawAll(false);
        ASSERT_EQ(read.images.size(), frames.size());
        ASSERT_EQ(copied.images.size(), frames.size());
        for (qsizetype f = 0; f < frames.size(); ++f) {
            ASSERT_FALSE(copied.images[f].isNull());
            EXPECT_EQ(read.images[f], copied.images[f]) << "frame " << f;
            EXPECT_EQ(copied.targets[f], 3);
            EXPECT_EQ(read.targets[f], 2) << "frame " << f;
        }
    }
}

// The rail's sky as its view asks for it on a software renderer: 84 × 269 delivered pixels
// shaded at 120 along the long side.
const QSize railOutput(84, 269);
const QSize railShaded(37, 120);

WeatherFrame railSky(CruiseWeather weather, double time) {
    WeatherFrame frame = still(weather, railShaded, time, true);
    frame.outputSize = railOutput;
    return frame;
}

// The sun's or moon's centre in a delivered rail picture, and its radius there.
QPointF railDiscCentre() {
    return QPointF(0.77 * railOutput.width(), 0.30 * 0.58 * railOutput.height());
}

double railDiscRadius(CruiseWeather weather) {
    return (weather == CruiseWeather::night ? 0.022 : 0.027) * railOutput.height();
}

// How much of its bounding box the disc fills: the pixels joined to the centre that are
// brighter than half-way between the sky a little outside the disc and the disc's centre,
// against the box they span. A round disc fills about π/4 of it, a square all of it.
double discFill(const QImage& image, double radius) {
    const QPointF centre = railDiscCentre();
    double skySum = 0;
    int skyCount = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
            if (d >= 2.5 * radius && d < 3 * radius) {
                skySum += qGray(image.pixel(x, y));
                ++skyCount;
            }
        }
    }
    const QPoint start(int(centre.x()), int(centre.y()));
    const double threshold = (skySum / std::max(skyCount, 1) + qGray(image.pixel(start))) / 2;
    // A cloud as bright as the disc may sit near it: only what joins the centre counts.
    QRect box;
    int lit = 0;
    QList<QPoint> open{start};
    QSet<QPair<int, int>> seen{{start.x(), start.y()}};
    while (!open.isEmpty()) {
        const QPoint p = open.takeLast();
        if (!image.rect().contains(p) || qGray(image.pixel(p)) <= threshold)
            continue;
        box |= QRect(p, QSize(1, 1));
        ++lit;
        for (const QPoint& step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint next = p + step;
            if (!seen.contains({next.x(), next.y()})) {
                seen.insert({next.x(), next.y()});
                open.append(next);
            }
        }
    }
    return box.isEmpty() ? 0 : double(lit) / (box.width() * box.height());
}

// The mean difference per channel from `reference` over the square around the disc.
double discDifference(const QImage& image, const QImage& reference, double radius) {
    const QPointF centre = railDiscCentre();
    double sum = 0;
    int count = 0;
    for (int y = int(centre.y() - 1.5 * radius); y <= int(centre.y() + 1.5 * radius); ++y) {
        for (int x = int(centre.x() - 1.5 * radius); x <= int(centre.x() + 1.5 * radius); ++x) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = reference.pixel(x, y);
            sum +=
                std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            count += 3;
        }
    }
    return sum / count;
}

TEST_F(WeatherShader, TheRailsEnlargedSunAndMoonAreDrawnAtTheDeliveredSize) {
    TALLIX_REQUIRE_RENDERER();
    struct Case {
        const char* name;
        CruiseWeather weather;
        std::optional<CruiseWeather> fadingTo;
        double time;
        // Nothing passes over the disc.
        bool clear;
    };
    const Case cases[] = {
        {"night", CruiseWeather::night, std::nullopt, 0, true},
        {"sunny", CruiseWeather::sunny, std::nullopt, 0, true},
        {"a cloud passing the moon", CruiseWeather::night, std::nullopt, 60, false},
        {"cloudy", CruiseWeather::cloudy, std::nullopt, 30, false},
        {"sunny fading to cloudy", CruiseWeather::sunny, CruiseWeather::cloudy, 0, false},
        {"night fading to sunny", CruiseWeather::night, CruiseWeather::sunny, 0, false},
    };
    // Each case enlarged as the rail's view has it, then shaded at the delivered size.
    QList<WeatherFrame> frames;
    for (const Case& c : cases) {
        WeatherFrame frame = railSky(c.weather, c.time);
        if (c.fadingTo)
            frame.transition = CruiseWeatherTransition{c.weather, *c.fadingTo, 0.5};
        frames.append(frame);
        frame.resolution = railOutput;
        frames.append(frame);
    }
    for (bool onCpu : {true, false}) {
        SCOPED_TRACE(onCpu ? "stretched on the CPU" : "stretched by a draw");
        const Rendered r = renderAll(frames, onCpu);
        ASSERT_EQ(r.images.size(), frames.size()) << r.error.toStdString();
        for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
            SCOPED_TRACE(cases[i].name);
            const QImage& enlarged = r.images[2 * i];
            const QImage& reference = r.images[2 * i + 1];
            ASSERT_EQ(enlarged.size(), railOutput);
            const double radius = railDiscRadius(cases[i].weather);
            if (cases[i].clear) {
                const double fill = discFill(enlarged, radius);
                EXPECT_GE(fill, 0.70);
                EXPECT_LE(fill, 0.85);
            }
            // Clouds, the glow and the sky are enlarged; the disc and what covers it match the
            // sky shaded at the delivered size but for the enlargement's softness.
            EXPECT_LE(discDifference(enlarged, reference, radius), 3.0);
        }
    }
}

TEST(WeatherRenderThread, DrawsOnItsOwnThreadAndAnswersOnTheMainThread) {
    TALLIX_REQUIRE_RENDERER();
    WeatherRenderThread thread;
    QEventLoop loop;
    QImage result;
    QObject receiver;
    QObject::connect(&thread, &WeatherRenderThread::availabilityKnown, &loop, &QEventLoop::quit);
    if (!thread.isAvailable())
        loop.exec();
    ASSERT_TRUE(thread.isAvailable().value_or(false)) << thread.unavailableReason().toStdString();
    thread.draw(still(CruiseWeather::sunny, QSize(40, 30)), [&](QImage image) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        result = image;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(result.size(), QSize(40, 30));
    EXPECT_EQ(qAlpha(result.pixel(20, 15)), 255);
}

TEST(WeatherRenderThread, GivesBackWhatEachCompileFreed) {
    TALLIX_REQUIRE_RENDERER();
    // The clock stands still: no program goes idle, so only a compile can make the thread give
    // back.
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    std::atomic<int> givenBack = 0;
    WeatherRenderThread thread({std::chrono::minutes(1), clock, [&givenBack] { ++givenBack; }});
    ASSERT_TRUE(spinUntil([&] { return thread.isAvailable().has_value(); }, test::hangGuardMs));
    ASSERT_TRUE(thread.isAvailable().value_or(false)) << thread.unavailableReason().toStdString();
    auto draw = [&thread](const WeatherFrame& frame) {
        std::optional<QImage> drawn;
        thread.draw(frame, [&drawn](QImage image) { drawn = image; });
        EXPECT_TRUE(spinUntil([&] { return drawn.has_value(); }, test::hangGuardMs));
        return drawn.value_or(QImage());
    };
    const QSize size(40, 30);
    struct Case {
        const char* name;
        WeatherFrame frame;
        bool givesBack;
    };
    const Case cases[] = {
        {"a first weather's sky and sea", still(CruiseWeather::sunny, size), true},
        {"the same weather later", still(CruiseWeather::sunny, size, 3), false},
        {"a new weather", still(CruiseWeather::rain, size), true},
        // Resting or fading, a program draws one way: once drawn, it compiles nothing more.
        {"a first fade between two weathers drawn before",
         fading(CruiseWeather::sunny, CruiseWeather::rain, 0.5, size), false},
        {"the weather the fade led to, drawn before", still(CruiseWeather::rain, size, 3), false},
        {"a fade into a weather not drawn before",
         fading(CruiseWeather::rain, CruiseWeather::snow, 0.5, size), true},
        {"the weather that fade led to, at rest", still(CruiseWeather::snow, size, 3), false},
        {"a resource ocean's horizon band", withOcean(still(CruiseWeather::rain, size), 0.5f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = givenBack;
        EXPECT_FALSE(draw(c.frame).isNull());
        // The same frame again compiles nothing; once it is back, the first one's job has ended.
        EXPECT_FALSE(draw(c.frame).isNull());
        EXPECT_EQ(givenBack - before, c.givesBack ? 1 : 0);
    }
}

TEST(WeatherRenderThread, StoppingDropsTheQueuedFramesAndEndsTheThread) {
    TALLIX_REQUIRE_RENDERER();
    WeatherRenderThread thread;
    QEventLoop loop;
    QObject::connect(&thread, &WeatherRenderThread::availabilityKnown, &loop, &QEventLoop::quit);
    if (!thread.isAvailable())
        loop.exec();
    ASSERT_TRUE(thread.isAvailable().value_or(false)) << thread.unavailableReason().toStdString();
    int answers = 0;
    for (int i = 0; i < 8; ++i)
        thread.draw(still(CruiseWeather::rain, QSize(320, 240)), [&](QImage) { ++answers; });
    EXPECT_TRUE(thread.stop(std::chrono::milliseconds::max()));
    QCoreApplication::sendPostedEvents();
    // Only a frame already under way may still answer.
    EXPECT_LE(answers, 1);
    // Stopping again, and the destructor after it, find the thread gone.
    EXPECT_TRUE(thread.stop(std::chrono::milliseconds(0)));
}

} // namespace
