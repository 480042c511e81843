// What the main thread does for the atmosphere's pictures: sky pictures are asked for and
// arrive at the view's pixel size and are painted 1:1; the ship picture is scaled once per
// snapshot, not per tick, and the turned ship reaches the view as a 1:1 picture already cut at
// the sea line, looking as a path clip drew it; a hidden ocean keeps the page's updates and applies them once
// shown; a scene that cannot move or cannot be seen has no timer. A scene that paints every pixel repaints
// nothing beneath it; the sky is kept in the backing store's pixel order.
#include "ships/sprites/PaperweightShipImageCache.h"
#include "support/HangGuard.h"
#include "support/ImageDifference.h"
#include "support/RecordingPaintDevice.h"
#include "ui/atmosphere/AtmosphereFallbackPainter.h"
#include "ui/atmosphere/ResourceOceanView.h"
#include "ui/atmosphere/UsageAtmosphereBackground.h"
#include "weatherrender/WeatherFrameSource.h"

#include <QLinearGradient>
#include <QPaintEngine>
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
    // Pictures as the ship renderer draws them: clear at the edges, the ship within.
    bool clearEdges = false;
    std::optional<bool> isAvailable() const override { return true; }
    void request(const ShipRenderRequest& request) override {
        QList<QImage> frames;
        for (int k = 0; k < (request.animated ? 20 : 1); ++k) {
            QImage frame(request.pixelSize, QImage::Format_ARGB32_Premultiplied);
            if (clearEdges) {
                frame.fill(Qt::transparent);
                QPainter painter(&frame);
                const QRect inside = frame.rect().adjusted(12, 12, -12, -12);
                QLinearGradient paint(inside.topLeft(), inside.bottomRight());
                paint.setColorAt(0, QColor(250, 240, 200));
                paint.setColorAt(0.5, QColor(140, 70 + k, 30, 230));
                paint.setColorAt(1, QColor(30, 20, 90));
                painter.fillRect(inside, paint);
            } else {
                frame.fill(QColor(20, 20 + k, 20));
            }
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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, tallix::test::hangGuardMs));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->skyImage().isNull(); }, tallix::test::hangGuardMs));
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
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->skyImage().size() == shaderSize; }, tallix::test::hangGuardMs));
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
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            view->grab();
            return !view->shipPicture().isNull() && view->shipPicture().pixelColor(0, 0).green() < 45;
        },
        tallix::test::hangGuardMs));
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

// A scene with the clear-edged ship tilted on the sea, holding still between paints: no timer,
// a fixed weather, and every sky and ship picture asked for already in.
struct TiltedShipScene {
    ComposeScene scene;
    PaperweightShipImageCache ships{[] {
        auto renderer = std::make_unique<ComposeShipRenderer>();
        renderer->clearEdges = true;
        return renderer;
    }};
    UsageAtmosphereView* view = nullptr;

    TiltedShipScene() {
        UsageAtmosphereView::Dependencies d = scene.dependencies(true);
        d.ships = &ships;
        view = new UsageAtmosphereView(d, &scene.window);
        scene.window.resize(900, 420);
        view->setGeometry(0, 0, 900, 420);
    }
    // Sails until the ship leans at least this far, then lets the pictures come in.
    void sailUntilTilted(double angle) {
        for (int i = 0; i < 400 && std::abs(view->sea().boat().angle) < angle; ++i) {
            scene.now += 1.0 / 12;
            view->tick();
        }
        settlePictures();
    }
    void settlePictures() {
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
            QImage scratch(8, 8, QImage::Format_RGB32);
            QPainter painter(&scratch);
            view->paintScene(painter); // asks for the ship picture it lacks
        }
    }
};

// The ship as it was drawn before: turned, smoothed and antialiased under a path clip to the sky
// side of the sea line within the ship's bounds.
void drawShipUnderPathClip(QPainter& painter, const UsageAtmosphereView& view) {
    const SailingSeaSimulation& sea = view.sea();
    const QSizeF ship = sea.shipSize();
    const QRectF target(-ship.width() / 2, -SailingSeaSimulation::anchorFromTop * ship.height(), ship.width(),
                        ship.height());
    QTransform place;
    place.translate(sea.boat().x, sea.boat().y);
    place.rotate(sea.boat().angle * 180 / M_PI);
    const QRectF bounds = place.mapRect(target).adjusted(-2, -2, 2, 2).intersected(QRectF(view.rect()));
    const double w = view.width();
    const int steps = 144;
    const double column = w / steps;
    const auto lineAt = [&](double x) {
        const int i = std::clamp(int(std::floor(x / column)), 0, steps - 1);
        const double x0 = w * i / steps;
        const double x1 = w * (i + 1) / steps;
        const double t = std::clamp((x - x0) / (x1 - x0), 0.0, 1.0);
        const double y = sea.surface(x0) * (1 - t) + sea.surface(x1) * t;
        return std::clamp(y, bounds.top(), bounds.bottom());
    };
    QPainterPath sky;
    sky.moveTo(bounds.left(), bounds.top());
    sky.lineTo(bounds.right(), bounds.top());
    sky.lineTo(bounds.right(), lineAt(bounds.right()));
    for (int i = int(std::floor(bounds.right() / column)); i >= 0 && w * i / steps > bounds.left(); --i) {
        const double x = w * i / steps;
        if (x < bounds.right())
            sky.lineTo(x, lineAt(x));
    }
    sky.lineTo(bounds.left(), lineAt(bounds.left()));
    sky.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(sky, Qt::IntersectClip);
    painter.setTransform(place, true);
    painter.drawImage(target, view.shipPicture());
    painter.restore();
}

TEST(AtmosphereCompose, TurnedShipLooksAsUnderAPathClip) {
    struct Case {
        const char* name;
        double tilt; // how far the ship leans at least
        bool shaken;
        qreal ratio;
        QTransform host; // the painter's own mapping, as the HUD's scaled host gives it
    };
    const Case cases[] = {
        {"level", 0, false, 1, {}},
        {"leaning", 0.04, false, 1, {}},
        {"thrown by a shake", 0.12, true, 1, {}},
        {"twice the pixels", 0.04, false, 2, {}},
        {"scaled host", 0.04, true, 1, QTransform::fromTranslate(17.5, -4).scale(0.83, 0.83)},
    };
    for (const Case& c : cases) {
        TiltedShipScene tilted;
        tilted.scene.show();
        UsageAtmosphereView::Host host = movingHost();
        if (c.shaken)
            host.command = PaperweightSceneCommand{1, PaperweightSceneCommand::Kind::shake};
        tilted.view->configure(host);
        tilted.sailUntilTilted(c.tilt);
        UsageAtmosphereView& view = *tilted.view;
        ASSERT_FALSE(view.shipPicture().isNull()) << c.name;
        ASSERT_FALSE(view.skyImage().isNull()) << c.name;
        ASSERT_GE(std::abs(view.sea().boat().angle), c.tilt) << c.name;
        const auto draw = [&](const std::function<void(QPainter&)>& paint) {
            QImage image((QSizeF(view.size()) * c.ratio).toSize(), QImage::Format_RGB32);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(32, 64, 96));
            QPainter painter(&image);
            painter.setTransform(c.host);
            paint(painter);
            return image;
        };
        const QImage drawn = draw([&](QPainter& painter) { view.paintScene(painter); });
        const auto beneath = [&](QPainter& painter) {
            painter.drawImage(QPointF(0, 0), view.skyImage());
            AtmosphereFallbackPainter::drawWake(painter, view.sea(), false);
        };
        const QImage clipped = draw([&](QPainter& painter) {
            painter.drawImage(QPointF(0, 0), view.skyImage());
            drawShipUnderPathClip(painter, view);
            AtmosphereFallbackPainter::drawWake(painter, view.sea(), false);
        });
        EXPECT_GT(test::largestChannelDifference(clipped, draw(beneath), test::Alpha::Ignored), 100)
            << c.name << ": the ship is there at all";
        EXPECT_LE(test::largestChannelDifference(drawn, clipped, test::Alpha::Ignored), 1) << c.name;
    }
}

// Counts what reaches a paint device: path clips, and pictures drawn other than 1:1 at whole
// device pixels.
class ComposePaintEngine : public QPaintEngine {
  public:
    ComposePaintEngine() : QPaintEngine(AllFeatures) {}
    int pathClips = 0;
    int pictures = 0;
    int reshapedPictures = 0;
    QStringList texts;
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    void updateState(const QPaintEngineState& state) override {
        if ((state.state() & DirtyClipPath) && state.clipOperation() != Qt::NoClip)
            ++pathClips;
    }
    void drawImage(const QRectF& target, const QImage&, const QRectF& source,
                   Qt::ImageConversionFlags) override {
        ++pictures;
        const QTransform transform = state->transform();
        const QRectF mapped = transform.mapRect(target);
        if (transform.type() > QTransform::TxTranslate || mapped.size() != source.size() ||
            mapped.topLeft() != mapped.topLeft().toPoint())
            ++reshapedPictures;
    }
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
        drawImage(target, pixmap.toImage(), source, Qt::AutoColor);
    }
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts.append(item.text()); }
};
using ComposePaintRecorder = test::RecordingPaintDevice<ComposePaintEngine>;

TEST(AtmosphereCompose, TickDrawsTheShipAsOneUncutPictureWithoutAPathClip) {
    TiltedShipScene tilted;
    tilted.scene.show();
    tilted.view->configure(movingHost());
    tilted.sailUntilTilted(0.05);
    ASSERT_FALSE(tilted.view->shipPicture().isNull());

    ComposePaintRecorder recorder(tilted.view->size());
    {
        QPainter painter(&recorder);
        tilted.view->paintScene(painter);
    }
    EXPECT_EQ(recorder.engine().pathClips, 0);
    EXPECT_EQ(recorder.engine().reshapedPictures, 0);
    EXPECT_EQ(recorder.engine().pictures, 3) << "the sky, the ship and its wake";
}

TEST(AtmosphereCompose, OceanLabelsAreElidedToTheirRoomAsItChanges) {
    ComposeScene scene;
    auto* view = new UsageAtmosphereView(scene.dependencies(false), &scene.window);
    scene.window.resize(900, 420);
    view->setGeometry(0, 0, 900, 420);
    scene.show();
    PaperweightConfiguration storage = composeStorage(400);
    storage.layers[0].title = QStringLiteral("Worktrees of every project kept on this computer");
    view->configureOcean(storage, QStringLiteral("wt"), [](const QString&) {});
    const auto label = [&] {
        ComposePaintRecorder recorder(view->size());
        {
            QPainter painter(&recorder);
            view->paintScene(painter);
        }
        for (const QString& text : std::as_const(recorder.engine().texts))
            if (text.startsWith(QStringLiteral("Worktrees")))
                return text;
        return QString();
    };
    const QString full = label();
    EXPECT_TRUE(full.startsWith(storage.layers[0].title)) << full.toStdString();
    EXPECT_FALSE(full.contains(QChar(0x2026))) << full.toStdString();
    view->setGeometry(0, 0, 240, 420);
    const QString narrow = label();
    EXPECT_TRUE(narrow.endsWith(QChar(0x2026))) << narrow.toStdString();
    EXPECT_LT(narrow.size(), full.size());
    view->setGeometry(0, 0, 900, 420);
    EXPECT_EQ(label(), full) << "the whole text again";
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scene.source.frames.isEmpty(); }, tallix::test::hangGuardMs));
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return scene.source.frames.size() > framesBefore; },
                                tallix::test::hangGuardMs));
}

// A trip out of sight and back within one turn is never reported, so an update that came
// during it is applied at once rather than kept for a report that never comes.
TEST(AtmosphereCompose, OceanUpdateDuringAQuickTripOutOfSightIsApplied) {
    ComposeScene scene;
    AppearanceSource appearance;
    auto* ocean = new ResourceOceanView(&appearance, &scene.window, scene.dependencies(false));
    scene.window.resize(600, 300);
    ocean->setGeometry(0, 0, 600, 300);
    ResourceOceanView::Fields fields;
    fields.configuration = composeStorage(100);
    ocean->display(fields);
    scene.show();
    ASSERT_EQ(ocean->resourceConfiguration(), composeStorage(100));

    ocean->move(900, 0);
    fields.configuration = composeStorage(200);
    ocean->display(fields);
    ocean->move(0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(ocean->resourceConfiguration(), composeStorage(200));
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
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !view->skyImage().isNull(); }, tallix::test::hangGuardMs))
                << c.name;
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->skyImage().isNull(); }, tallix::test::hangGuardMs));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->skyImage().pixelColor(seam - 1, 3) == kComposeLeft; },
                                tallix::test::hangGuardMs));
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
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return hud->skyImage().size() == hud->devicePixelSize() && hud->skyImage().width() > 1; },
            tallix::test::hangGuardMs))
            << radius;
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
