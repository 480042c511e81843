// What the main thread does for the atmosphere's pictures: sky pictures are asked for and
// arrive at the view's pixel size and are painted 1:1; the ship picture is scaled once per
// snapshot, not per tick; a hidden ocean keeps the page's updates and applies them once shown;
// a scene that cannot move or cannot be seen has no timer. A scene that paints every pixel
// repaints nothing beneath it; the sky is kept in the backing store's pixel order.
#include "ships/PaperweightShipImageCache.h"
#include "ui/atmosphere/ResourceOceanView.h"
#include "ui/atmosphere/UsageAtmosphereBackground.h"
#include "weatherrender/WeatherFrameSource.h"

#include <QPainter>
#include <QPainterPath>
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
    // What the GL read-back gives is RGBA8888.
    QImage::Format format = QImage::Format_RGB32;
    // Every pixel its own colour instead of the two halves.
    bool ramp = false;
    void draw(const WeatherFrame& frame, std::function<void(QImage)> done) override {
        frames.append(frame);
        const QSize size =
            honoursOutputSize && !frame.outputSize.isEmpty() ? frame.outputSize : frame.resolution;
        QImage image(size, format);
        image.fill(kComposeRight);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < (ramp ? size.width() : size.width() / 2); ++x)
                image.setPixelColor(x, y, ramp ? QColor(x % 256, y % 256, (x + y) % 256) : kComposeLeft);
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

// Counts the paint events of a widget.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

TEST(AtmosphereCompose, OpaqueSceneRepaintsNothingBeneathIt) {
    struct Case {
        const char* name;
        bool gpu;
        bool rounded;
        bool ocean;
        bool opaque;
    };
    const QList<Case> cases = {
        {"ocean, sky from the render thread", true, false, true, true},
        {"ocean, painted here", false, false, true, true},
        {"square scene", true, false, false, true},
        {"rounded outline: the corners show what is beneath", true, true, false, false},
    };
    for (const Case& c : cases) {
        ComposeScene scene;
        AppearanceSource appearance;
        scene.window.setAutoFillBackground(true);
        scene.window.resize(640, 320);
        UsageAtmosphereView* view = nullptr;
        if (c.ocean) {
            auto* ocean = new ResourceOceanView(&appearance, &scene.window, scene.dependencies(c.gpu));
            ResourceOceanView::Fields fields;
            fields.configuration = composeStorage(400);
            fields.selectedLayerID = QStringLiteral("wt");
            fields.isActive = true;
            ocean->display(fields);
            view = ocean;
        } else {
            auto* hud = new UsageAtmosphereBackground(&appearance, &scene.window, scene.dependencies(c.gpu));
            UsageAtmosphereBackground::Configuration configuration;
            configuration.compact = true;
            configuration.cornerRadius = c.rounded ? 18 : 0;
            hud->setConfiguration(configuration);
            view = hud;
        }
        view->setGeometry(20, 10, 600, 300);
        scene.show();
        if (c.gpu)
            ASSERT_TRUE(QTest::qWaitFor([&] { return !view->skyImage().isNull(); })) << c.name;
        EXPECT_EQ(view->testAttribute(Qt::WA_OpaquePaintEvent), c.opaque) << c.name;

        PaintCounter beneath(&scene.window);
        PaintCounter painted(view);
        for (int i = 0; i < 3; ++i) {
            scene.now += 0.1;
            view->tick();
            view->repaint();
        }
        EXPECT_EQ(painted.count, 3) << c.name;
        EXPECT_EQ(beneath.count, c.opaque ? 0 : 3) << c.name;
    }
}

TEST(AtmosphereCompose, SkyIsKeptInTheBackingStoresPixelOrder) {
    ComposeScene scene;
    scene.source.format = QImage::Format_RGBA8888;
    auto* view = new UsageAtmosphereView(scene.dependencies(true), &scene.window);
    scene.window.resize(600, 240);
    view->setGeometry(0, 0, 600, 240);
    scene.show();
    UsageAtmosphereView::Host host = movingHost();
    host.showsShip = false;
    view->configure(host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->skyImage().isNull(); }));
    EXPECT_EQ(view->skyImage().format(), QImage::Format_RGB32) << "drawn as a copy, not converted per paint";
    const int seam = view->skyImage().width() / 2;
    EXPECT_EQ(view->skyImage().pixelColor(seam - 1, 3), kComposeLeft);
    EXPECT_EQ(view->skyImage().pixelColor(seam, 3), kComposeRight);

    // The next frame of the same size comes in the same order and colours.
    scene.source.format = QImage::Format_RGBX8888;
    const qsizetype asked = scene.source.frames.size();
    scene.now += 0.2;
    view->tick();
    ASSERT_GT(scene.source.frames.size(), asked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->skyImage().pixelColor(seam - 1, 3) == kComposeLeft; }));
    EXPECT_EQ(view->skyImage().format(), QImage::Format_RGB32);
    EXPECT_EQ(view->skyImage().pixelColor(seam, view->skyImage().height() - 1), kComposeRight);
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(2, 2), kComposeLeft);
    EXPECT_EQ(shot.pixelColor(shot.width() - 3, 2), kComposeRight);
}

TEST(AtmosphereCompose, RoundedOutlineCutsTheSkyAsOnePathClipWould) {
    struct Case {
        double radius;
        int height;
    };
    for (const auto [radius, height] : {Case{18, 214}, Case{7.5, 214}, Case{200, 215}, Case{18, 37}}) {
        ComposeScene scene;
        scene.source.ramp = true;
        AppearanceSource appearance;
        auto* hud = new UsageAtmosphereBackground(&appearance, &scene.window, scene.dependencies(true));
        scene.window.resize(260, 230);
        hud->setGeometry(10, 8, 240, height);
        scene.show();
        UsageAtmosphereBackground::Configuration configuration;
        configuration.compact = true;
        configuration.showsShip = false;
        configuration.cornerRadius = radius;
        hud->setConfiguration(configuration);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return hud->skyImage().size() == hud->devicePixelSize() && hud->skyImage().width() > 1;
        })) << radius;
        const double ratio = hud->devicePixelRatioF();

        QImage shot(hud->devicePixelSize(), QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::transparent);
        hud->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);

        QImage expected(shot.size(), shot.format());
        expected.setDevicePixelRatio(ratio);
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            QPainterPath outline;
            outline.addRoundedRect(QRectF(hud->rect()), radius, radius);
            painter.setClipPath(outline);
            painter.drawImage(QPointF(0, 0), hud->skyImage());
        }
        EXPECT_EQ(shot, expected) << radius;
        EXPECT_EQ(shot.pixelColor(0, 0).alpha(), 0) << radius;
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2).alpha(), 255) << radius;
    }
}

// Keeps each sky picture until the test lets it go.
class HeldSkySource : public WeatherFrameSource {
  public:
    QList<std::function<void(QImage)>> waiting;
    QSize size;
    void draw(const WeatherFrame& frame, std::function<void(QImage)> done) override {
        size = frame.outputSize;
        waiting.append(std::move(done));
    }
    void answerAll() {
        const auto callbacks = std::exchange(waiting, {});
        for (const auto& done : callbacks) {
            QImage image(size, QImage::Format_RGBA8888);
            image.fill(kComposeLeft);
            done(image);
        }
    }
};

TEST(AtmosphereCompose, TickIsPaintedOnceWithItsSky) {
    ComposeScene scene;
    HeldSkySource held;
    UsageAtmosphereView::Dependencies d = scene.dependencies(true);
    d.source = &held;
    auto* view = new UsageAtmosphereView(d, &scene.window);
    scene.window.resize(600, 240);
    view->setGeometry(0, 0, 600, 240);
    scene.show();
    view->configure(movingHost());
    held.answerAll();
    const auto paintNow = [&] { QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); };
    paintNow();
    ASSERT_FALSE(view->skyImage().isNull());
    PaintCounter painted(view);

    for (int i = 0; i < 3; ++i) {
        scene.now += 0.1;
        view->tick();
        ASSERT_FALSE(held.waiting.isEmpty()) << "the tick asks for its sky";
        paintNow();
        EXPECT_EQ(painted.count, i) << "the moved ship waits for its sea";
        held.answerAll();
        paintNow();
        EXPECT_EQ(painted.count, i + 1) << "one paint per tick";
    }

    // A sky that has not come by the next tick holds the ship back no longer.
    scene.now += 0.1;
    view->tick();
    paintNow();
    EXPECT_EQ(painted.count, 3);
    scene.now += 0.1;
    view->tick();
    paintNow();
    EXPECT_EQ(painted.count, 4);
    held.answerAll();
    paintNow();
    EXPECT_EQ(painted.count, 5);

    // A shake is shown at once.
    view->configure([] {
        UsageAtmosphereView::Host host = movingHost();
        host.command = PaperweightSceneCommand{9, PaperweightSceneCommand::Kind::shake};
        return host;
    }());
    paintNow();
    EXPECT_EQ(painted.count, 6);
}

} // namespace
