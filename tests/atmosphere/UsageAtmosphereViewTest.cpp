// The atmosphere view on an injected clock: its clock runs only while it moves and is seen,
// the weather catches up after a pause, commands, window moves and presses shake the sea,
// the ocean selects layers, and a frozen scene asks for one frame without lightning.
#include "support/HangGuard.h"
#include "ui/atmosphere/ResourceOceanView.h"
#include "ui/atmosphere/UsageAtmosphereBackground.h"
#include "weatherrender/WeatherFrameSource.h"

#include <QAccessible>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

class CountingSource : public WeatherFrameSource {
  public:
    QList<WeatherFrame> frames;
    void draw(const WeatherFrame& frame, std::function<void(QImage)>) override { frames.append(frame); }
};

struct Scene {
    double now = 1000;
    CruiseWeatherCycle cycle{0x5eed, 1000};
    CountingSource source;
    QWidget window;
    UsageAtmosphereView* view = nullptr;

    explicit Scene(bool gpu = false) {
        UsageAtmosphereView::Dependencies d;
        d.now = [this] { return now; };
        d.cycle = &cycle;
        d.source = gpu ? &source : nullptr;
        d.runTimer = false;
        view = new UsageAtmosphereView(d, &window);
        window.resize(600, 240);
        view->setGeometry(0, 0, 600, 240);
    }
    void show() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, tallix::test::hangGuardMs));
        QCoreApplication::processEvents();
    }
    UsageAtmosphereView::Host host(CruiseWeather weather = CruiseWeather::sunny) const {
        UsageAtmosphereView::Host h;
        h.active = true;
        h.weather = weather;
        return h;
    }
    void tickFor(double seconds) {
        for (double t = 0; t < seconds; t += 0.1) {
            now += 0.1;
            view->tick();
        }
    }
};

TEST(UsageAtmosphereView, ClockRunsOnlyWhileMovingAndSeen) {
    Scene scene;
    scene.view->configure(scene.host());
    EXPECT_FALSE(scene.view->isClockRunning()) << "not on screen yet";
    scene.show();
    scene.view->configure(scene.host());
    EXPECT_TRUE(scene.view->isClockRunning());
    scene.tickFor(1);
    EXPECT_GT(scene.view->sea().time(), 0.9);
    scene.window.hide();
    QCoreApplication::processEvents();
    scene.view->tick();
    EXPECT_FALSE(scene.view->isClockRunning());
    scene.window.show();
    QCoreApplication::processEvents();
    scene.view->configure(scene.host());
    EXPECT_TRUE(scene.view->isClockRunning());
    UsageAtmosphereView::Host away = scene.host();
    away.outOfSight = true;
    scene.view->configure(away);
    EXPECT_FALSE(scene.view->isClockRunning()) << "a sliver on screen is out of sight";
    UsageAtmosphereView::Host inactive = scene.host();
    inactive.active = false;
    scene.view->configure(inactive);
    EXPECT_FALSE(scene.view->isClockRunning());
}

TEST(UsageAtmosphereView, AutomaticWeatherBlendsIntoThePresentAfterAPause) {
    Scene scene;
    scene.show();
    scene.view->configure(scene.host(CruiseWeather::automatic));
    const CruiseWeatherMix before = scene.view->weatherMix();
    EXPECT_EQ(scene.view->weatherTransition(), scene.cycle.sample(scene.now));
    scene.window.hide();
    QCoreApplication::processEvents();
    scene.view->tick();
    // Long enough for the cycle to have moved on to another condition.
    double later = scene.now + 200;
    while (scene.cycle.sample(later) == scene.cycle.sample(scene.now) ||
           scene.cycle.sample(later).progress != 0)
        later += 50;
    scene.now = later;
    scene.window.show();
    QCoreApplication::processEvents();
    scene.view->configure(scene.host(CruiseWeather::automatic));
    scene.view->tick(); // first tick after the pause: the blend starts from what was shown
    EXPECT_EQ(scene.view->weatherMix(), before);
    scene.tickFor(3); // ticks come far less than a second apart: the blend runs on
    const CruiseWeatherMix target(scene.cycle.sample(scene.now));
    EXPECT_NE(scene.view->weatherMix(), before);
    EXPECT_NE(scene.view->weatherMix(), target);
    scene.tickFor(3.5);
    EXPECT_EQ(scene.view->weatherMix(), CruiseWeatherMix(scene.cycle.sample(scene.now)));
}

TEST(UsageAtmosphereView, ChosenWeatherShowsAtOnce) {
    Scene scene;
    scene.show();
    scene.view->configure(scene.host(CruiseWeather::sunny));
    scene.tickFor(1);
    scene.view->configure(scene.host(CruiseWeather::storm));
    EXPECT_EQ(scene.view->weatherMix(),
              CruiseWeatherMix(CruiseWeatherTransition::resting(CruiseWeather::storm)));
}

TEST(UsageAtmosphereView, ReduceMotionConsumesCommandsWithoutEffect) {
    Scene scene;
    scene.show();
    UsageAtmosphereView::Host still = scene.host();
    still.reduceMotion = true;
    still.command = PaperweightSceneCommand{1, PaperweightSceneCommand::Kind::shake};
    scene.view->configure(still);
    EXPECT_EQ(scene.view->lastCommandID(), 1);
    EXPECT_EQ(scene.view->sea().shakeVelocity(), 0);
    EXPECT_FALSE(scene.view->isClockRunning());
    UsageAtmosphereView::Host moving = still;
    moving.reduceMotion = false;
    scene.view->configure(moving);
    EXPECT_EQ(scene.view->sea().shakeVelocity(), 0) << "turning motion on does not replay the command";
    moving.command = PaperweightSceneCommand{2, PaperweightSceneCommand::Kind::shake};
    scene.view->configure(moving);
    EXPECT_NE(scene.view->sea().shakeVelocity(), 0);
}

TEST(UsageAtmosphereView, WindowMovesShakeBySize) {
    for (const auto& [distance, amplitude] : {std::pair(2, 0.0), std::pair(60, 0.5), std::pair(240, 1.0)}) {
        Scene scene;
        scene.show();
        scene.view->configure(scene.host());
        const QPoint start = scene.window.pos();
        scene.window.move(start + QPoint(distance, 0));
        QCoreApplication::processEvents();
        const double scale = scene.view->sea().waveScale();
        EXPECT_NEAR(std::abs(scene.view->sea().shakeVelocity()), 5 * amplitude * scale, 1e-9)
            << "moved by " << distance;
    }
}

PaperweightConfiguration storage() {
    PaperweightConfiguration c;
    c.id = PaperweightID::storage;
    c.capacityBytes = 1000;
    PaperweightLayer wt;
    wt.id = QStringLiteral("wt");
    wt.title = QStringLiteral("Worktrees");
    wt.bytes = 600;
    wt.colorHex = 0xD97757;
    c.layers = {wt};
    c.freeBytes = 400;
    return c;
}

TEST(UsageAtmosphereView, OceanPressesSelectOrShakeOnce) {
    Scene scene;
    scene.show();
    QStringList selected;
    scene.view->configureOcean(storage(), QString(), [&](const QString& id) { selected.append(id); });
    scene.view->configure(scene.host(CruiseWeather::cloudy));
    EXPECT_FALSE(scene.view->testAttribute(Qt::WA_TransparentForMouseEvents));
    const int line = int(scene.view->sea().surface(100));
    const QPoint deep(100, 239);
    QTest::mouseClick(scene.view, Qt::LeftButton, {}, deep);
    EXPECT_EQ(selected, QStringList{"free"});
    EXPECT_EQ(scene.view->sea().shakeVelocity(), 0);

    // Dragged over 4 points: one shake, no selection.
    QTest::mousePress(scene.view, Qt::LeftButton, {}, QPoint(100, line + 20));
    QTest::mouseMove(scene.view, QPoint(102, line + 20));
    EXPECT_EQ(scene.view->sea().shakeVelocity(), 0);
    QTest::mouseMove(scene.view, QPoint(110, line + 20));
    const double shaken = scene.view->sea().shakeVelocity();
    EXPECT_NE(shaken, 0);
    QTest::mouseMove(scene.view, QPoint(140, line + 20));
    EXPECT_EQ(scene.view->sea().shakeVelocity(), shaken) << "one drag shakes once";
    QTest::mouseRelease(scene.view, Qt::LeftButton, {}, QPoint(140, line + 20));
    EXPECT_EQ(selected.size(), 1);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(scene.view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Storage ocean");
}

TEST(UsageAtmosphereView, HUDBackgroundLetsClicksThrough) {
    UsageAtmosphereView::Dependencies d;
    d.runTimer = false;
    UsageAtmosphereBackground background(nullptr, nullptr, d);
    EXPECT_TRUE(background.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(UsageAtmosphereView, FrozenSceneAsksForOneFrameWithoutLightning) {
    Scene scene(true);
    scene.show();
    scene.view->configure(scene.host(CruiseWeather::thunder));
    ASSERT_FALSE(scene.source.frames.isEmpty());
    EXPECT_TRUE(scene.source.frames.last().lightningEnabled);
    EXPECT_EQ(scene.source.frames.last().resolution, QSize(600, 240));
    UsageAtmosphereView::Host frozen = scene.host(CruiseWeather::thunder);
    frozen.frozen = true;
    const qsizetype before = scene.source.frames.size();
    scene.view->configure(frozen);
    EXPECT_FALSE(scene.view->isClockRunning());
    // Two frames may be in flight: the capture is the newest request, drawn when one returns.
    scene.view->configure(frozen);
    scene.view->update();
    QCoreApplication::processEvents();
    EXPECT_LE(scene.source.frames.size(), before + 1);
    const WeatherFrame capture = scene.view->frameInputs(true);
    EXPECT_FALSE(capture.lightningEnabled);
}

TEST(UsageAtmosphereView, SoftwareRasteriserDrawsASmallerSky) {
    UsageAtmosphereView::Dependencies d;
    d.runTimer = false;
    d.software = true;
    UsageAtmosphereView view(d);
    view.resize(240, 214);
    UsageAtmosphereView::Host host;
    host.compact = true;
    view.configure(host);
    EXPECT_EQ(view.skyPixelSize(), QSize(120, 107));
    EXPECT_EQ(view.tickIntervalMs(), 1000 / 12);
    host.compact = false;
    view.resize(960, 640);
    view.configure(host);
    EXPECT_EQ(view.skyPixelSize(), QSize(360, 240));
    d.software = false;
    UsageAtmosphereView gpu(d);
    gpu.resize(960, 640);
    gpu.configure(host);
    EXPECT_EQ(gpu.skyPixelSize(), QSize(960, 640));
    EXPECT_EQ(gpu.tickIntervalMs(), 1000 / 24);
}

TEST(UsageAtmosphereView, SnapshotKeys) {
    EXPECT_EQ(UsageAtmosphereView::snapshotKeyFor(PaperweightShipKind::galleon, true, 2.0, std::nullopt),
              "galleon-true-2.0-rest");
    EXPECT_EQ(UsageAtmosphereView::snapshotKeyFor(PaperweightShipKind::galleon, false, 1.25, 7),
              "galleon-false-1.25-7");
}

} // namespace

namespace {

TEST(ResourceOceanView, DisplaysTheFrontPaperweightAndSelectsByClick) {
    UsageAtmosphereView::Dependencies d;
    d.runTimer = false;
    QWidget window;
    window.resize(600, 300);
    auto* ocean = new ResourceOceanView(nullptr, &window, d);
    ocean->setGeometry(0, 0, 600, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, tallix::test::hangGuardMs));
    QString chosen;
    ResourceOceanView::Fields fields;
    fields.configuration = storage();
    fields.selectedLayerID = QStringLiteral("wt");
    fields.weather = CruiseWeather::rain;
    fields.command = PaperweightSceneCommand{4, PaperweightSceneCommand::Kind::shake};
    fields.onSelect = [&](const QString& id) { chosen = id; };
    ocean->display(fields);
    EXPECT_TRUE(ocean->isOceanMode());
    EXPECT_EQ(ocean->lastCommandID(), 4);
    EXPECT_NE(ocean->sea().shakeVelocity(), 0);
    EXPECT_EQ(ocean->weatherTransition(), CruiseWeatherTransition::resting(CruiseWeather::rain));
    const double line = ocean->sea().surface(300);
    QTest::mouseClick(ocean, Qt::LeftButton, {}, QPoint(300, int(line + (300 - line) * 0.3)));
    EXPECT_EQ(chosen, "wt");
    QTest::mouseClick(ocean, Qt::LeftButton, {}, QPoint(300, 299));
    EXPECT_EQ(chosen, "free");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(ocean);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->text(QAccessible::Value).startsWith("Selected Worktrees"));
}

} // namespace
