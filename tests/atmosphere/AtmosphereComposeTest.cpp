// What the main thread does for the atmosphere's pictures: sky pictures are asked for and
// arrive at the view's pixel size and are painted 1:1; the ship picture is scaled once per
// snapshot, not per tick; a hidden ocean keeps the page's updates and applies them once shown;
// a scene that cannot move or cannot be seen has no timer.
#include "ships/PaperweightShipImageCache.h"
#include "ui/atmosphere/ResourceOceanView.h"
#include "ui/atmosphere/UsageAtmosphereBackground.h"
#include "weatherrender/WeatherFrameSource.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

const QColor kComposeLeft(200, 40, 40);
const QColor kComposeRight(30, 60, 210);

// Draws at the size it is asked to deliver (or the shader's size when it names none): the left
// half one colour, the right half another, answered on a later turn.
class SizedSkySource : public WeatherFrameSource {
  public:
    QList<WeatherFrame> frames;
    bool honoursOutputSize = true;
    void draw(const WeatherFrame& frame, std::function<void(QImage)> done) override {
        frames.append(frame);
        const QSize size =
            honoursOutputSize && !frame.outputSize.isEmpty() ? frame.outputSize : frame.resolution;
        QImage image(size, QImage::Format_RGB32);
        image.fill(kComposeRight);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width() / 2; ++x)
                image.setPixelColor(x, y, kComposeLeft);
        QMetaObject::invokeMethod(qApp, [done, image] { done(image); }, Qt::QueuedConnection);
    }
};

class ComposeShipRenderer : public ShipImageRenderer {
  public:
    std::optional<bool> isAvailable() const override { return true; }
    void request(const ShipRenderRequest& request) override {
        QList<QImage> frames;
        for (int k = 0; k < (request.animated ? 20 : 1); ++k) {
            QImage frame(request.pixelSize, QImage::Format_ARGB32_Premultiplied);
            frame.fill(QColor(20, 20 + k, 20));
            frames.append(frame);
        }
        QMetaObject::invokeMethod(
            this, [this, request, frames] { emit rendered(request, frames); }, Qt::QueuedConnection);
    }
};

PaperweightConfiguration composeStorage(qint64 worktrees) {
    PaperweightConfiguration c;
    c.id = PaperweightID::storage;
    c.capacityBytes = 1000;
    PaperweightLayer wt;
    wt.id = QStringLiteral("wt");
    wt.title = QStringLiteral("Worktrees");
    wt.bytes = worktrees;
    wt.colorHex = 0xD97757;
    c.layers = {wt};
    c.freeBytes = 1000 - worktrees;
    return c;
}

struct ComposeScene {
    double now = 500;
    CruiseWeatherCycle cycle{0x5eed, 500};
    SizedSkySource source;
    QWidget window;

    UsageAtmosphereView::Dependencies dependencies(bool gpu) {
        UsageAtmosphereView::Dependencies d;
        d.now = [this] { return now; };
        d.cycle = &cycle;
        d.source = gpu ? &source : nullptr;
        d.runTimer = false;
        d.ships = nullptr;
        return d;
    }
    void show() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
    }
};

UsageAtmosphereView::Host movingHost() {
    UsageAtmosphereView::Host host;
    host.active = true;
    host.weather = CruiseWeather::cloudy;
    return host;
}

TEST(AtmosphereCompose, SkyArrivesAtTheViewsPixelSizeAndIsPaintedOneToOne) {
    ComposeScene scene;
    UsageAtmosphereView::Dependencies d = scene.dependencies(true);
    d.software = true; // the shader runs smaller than the view
    auto* view = new UsageAtmosphereView(d, &scene.window);
    scene.window.resize(600, 240);
    view->setGeometry(0, 0, 600, 240);
    scene.show();
    view->configure(movingHost());
    ASSERT_FALSE(scene.source.frames.isEmpty());
    const WeatherFrame asked = scene.source.frames.last();
    EXPECT_EQ(asked.resolution, QSize(360, 144)) << "the shader stays within its limit";
    EXPECT_EQ(asked.outputSize, view->devicePixelSize());
    EXPECT_EQ(view->devicePixelSize(), QSize(600, 240) * view->devicePixelRatioF());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->skyImage().isNull(); }));
    EXPECT_EQ(view->skyImage().size(), view->devicePixelSize());

    // 1:1: the seam between the halves stays one sharp column, above the ship.
    const QImage shot = view->grab().toImage();
    const double ratio = view->devicePixelRatioF();
    const int seam = int(300 * ratio);
    EXPECT_EQ(shot.pixelColor(seam - 1, 2), kComposeLeft);
    EXPECT_EQ(shot.pixelColor(seam, 2), kComposeRight);

    // A resize asks for the new size; a picture of the old size still paints meanwhile.
    scene.source.honoursOutputSize = false;
    view->setGeometry(0, 0, 500, 240);
    EXPECT_EQ(scene.source.frames.last().outputSize, QSize(500, 240) * ratio);
    const QSize shaderSize = scene.source.frames.last().resolution;
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->skyImage().size() == shaderSize; }));
    EXPECT_EQ(view->grab().toImage().pixelColor(2, 2), kComposeLeft);
}

TEST(AtmosphereCompose, ShipPictureIsScaledOncePerSnapshot) {
    ComposeScene scene;
    PaperweightShipImageCache ships([] { return std::make_unique<ComposeShipRenderer>(); });
    UsageAtmosphereView::Dependencies d = scene.dependencies(true);
    d.ships = &ships;
    auto* view = new UsageAtmosphereView(d, &scene.window);
    scene.window.resize(600, 240);
    view->setGeometry(0, 0, 600, 240);
    scene.show();
    view->configure(movingHost());
    ASSERT_TRUE(view->isClockRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        view->grab();
        return !view->shipPicture().isNull() && view->shipPicture().pixelColor(0, 0).green() < 45;
    }));
    const QSizeF ship = view->sea().shipSize();
    EXPECT_EQ(view->shipPicture().size(), QSize(int(std::lround(ship.width() * view->devicePixelRatioF())),
                                                int(std::lround(ship.height() * view->devicePixelRatioF()))))
        << "scaled to the ship's own pixel size";

    // Ticks within one animation frame reuse the very same picture.
    const int scaled = view->shipScaleCount();
    const qint64 picture = view->shipPicture().cacheKey();
    const QString key = view->snapshotKey();
    for (int i = 0; i < 4; ++i) {
        scene.now += 0.01;
        view->tick();
        view->grab();
        if (view->snapshotKey() != key)
            break;
        EXPECT_EQ(view->shipPicture().cacheKey(), picture);
        EXPECT_EQ(view->shipScaleCount(), scaled);
    }
    // Run two whole loops of the motion: every frame is scaled at most once.
    const auto sail = [&](double seconds) {
        for (double t = 0; t < seconds; t += 0.1) {
            scene.now += 0.1;
            view->tick();
            QCoreApplication::processEvents(); // the strip and the sky pictures come in
            view->grab();
        }
    };
    sail(8);
    EXPECT_LE(view->shipScaleCount(), scaled + 20);
    EXPECT_GT(view->shipScaleCount(), scaled) << "the motion shows other frames";
    const int afterLoops = view->shipScaleCount();
    sail(4);
    EXPECT_EQ(view->shipScaleCount(), afterLoops) << "a third loop scales nothing";
}

TEST(AtmosphereCompose, HiddenOceanAppliesThePagesUpdatesOnceShown) {
    ComposeScene scene;
    AppearanceSource appearance;
    auto* ocean = new ResourceOceanView(&appearance, &scene.window, scene.dependencies(true));
    scene.window.resize(600, 300);
    ocean->setGeometry(0, 0, 600, 300);
    QSignalSpy invalidated(ocean, &UsageAtmosphereView::frameInvalidated);
    QStringList chosen;
    ResourceOceanView::Fields fields;
    fields.onSelect = [&](const QString& id) { chosen.append(id); };
    for (int i = 1; i <= 3; ++i) {
        fields.configuration = composeStorage(100 * i);
        fields.selectedLayerID = i == 3 ? QStringLiteral("free") : QStringLiteral("wt");
        fields.command = PaperweightSceneCommand{i, PaperweightSceneCommand::Kind::shake};
        ocean->display(fields);
    }
    appearance.setColorScheme(ColorScheme::dark);
    EXPECT_FALSE(ocean->isOceanMode()) << "nothing applied while hidden";
    EXPECT_EQ(invalidated.count(), 0);
    EXPECT_TRUE(scene.source.frames.isEmpty());

    scene.show();
    ASSERT_TRUE(ocean->isOceanMode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.source.frames.isEmpty(); }));
    EXPECT_EQ(ocean->resourceConfiguration(), composeStorage(300)) << "the last update, once";
    EXPECT_EQ(ocean->selectedResourceLayerID(), "free");
    EXPECT_EQ(ocean->lastCommandID(), 3);
    ASSERT_FALSE(scene.source.frames.isEmpty());
    EXPECT_TRUE(scene.source.frames.last().resourceOcean.has_value());
    EXPECT_TRUE(scene.source.frames.last().dark);

    // Hidden again: updates wait, and a later show catches up with the newest.
    scene.window.hide();
    QCoreApplication::processEvents();
    const qsizetype framesBefore = scene.source.frames.size();
    invalidated.clear();
    fields.configuration = composeStorage(700);
    fields.selectedLayerID = QStringLiteral("wt");
    ocean->display(fields);
    EXPECT_EQ(invalidated.count(), 0);
    EXPECT_EQ(scene.source.frames.size(), framesBefore);
    EXPECT_EQ(ocean->selectedResourceLayerID(), "free");
    scene.show();
    EXPECT_EQ(ocean->resourceConfiguration(), composeStorage(700));
    EXPECT_EQ(ocean->selectedResourceLayerID(), "wt");
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.source.frames.size() > framesBefore; }));
}

TEST(AtmosphereCompose, TimerRunsOnlyForAVisibleSceneInMotion) {
    struct Case {
        const char* name;
        std::function<void(UsageAtmosphereBackground::Configuration&, AppearanceSource&)> change;
        bool hideWindow;
        bool timer;
    };
    const QList<Case> cases = {
        {"visible and moving", [](auto&, auto&) {}, false, true},
        {"inactive host", [](auto& c, auto&) { c.isActive = false; }, false, false},
        {"reduce motion", [](auto&, auto& a) { a.setReduceMotion(true); }, false, false},
        {"frozen", [](auto& c, auto&) { c.frozen = true; }, false, false},
        {"slid out of sight", [](auto& c, auto&) { c.outOfSight = true; }, false, false},
        {"window hidden", [](auto&, auto&) {}, true, false},
    };
    for (const Case& c : cases) {
        ComposeScene scene;
        AppearanceSource appearance;
        UsageAtmosphereView::Dependencies d = scene.dependencies(false);
        d.runTimer = true;
        auto* hud = new UsageAtmosphereBackground(&appearance, &scene.window, d);
        scene.window.resize(240, 214);
        hud->setGeometry(0, 0, 240, 214);
        scene.show();
        UsageAtmosphereBackground::Configuration configuration;
        configuration.compact = true;
        configuration.weather = CruiseWeather::rain;
        c.change(configuration, appearance);
        hud->setConfiguration(configuration);
        if (c.hideWindow) {
            scene.window.hide();
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(hud->isTimerScheduled(), c.timer) << c.name;
        EXPECT_EQ(hud->isAnimating(), c.timer) << c.name;
    }
}

} // namespace
