#include "ui/railpaperweight/RailPaperweightView.h"
#include "ui/railpaperweight/RailPaperweightMotion.h"
#include "ui/railpaperweight/RailPaperweightShipImage.h"
#include "ui/railpaperweight/RailSailboatSilhouette.h"

#include "core/async/VirtualClock.h"
#include "support/AwaitTask.h"
#include "ui/drawing/SystemColors.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

using namespace tallix;
using namespace std::chrono_literals;
using tallix::test::spinUntil;

namespace {

// Draws plain frames at once, or holds every request.
class FakeRenderer : public ShipImageRenderer {
  public:
    bool holds = false;
    int requests = 0;
    std::optional<bool> isAvailable() const override { return true; }
    void request(const ShipRenderRequest& request) override {
        ++requests;
        if (holds)
            return;
        QList<QImage> frames;
        for (int k = 0; k < (request.animated ? 20 : 1); ++k) {
            QImage frame(request.pixelSize, QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::red);
            frames.append(frame);
        }
        QMetaObject::invokeMethod(
            this, [this, request, frames] { emit rendered(request, frames); }, Qt::QueuedConnection);
    }
};

PaperweightConfiguration halfFull(qint64 used = 500) {
    PaperweightConfiguration c;
    c.id = PaperweightID::storage;
    c.capacityBytes = 1000;
    PaperweightLayer layer;
    layer.id = QStringLiteral("used");
    layer.bytes = used;
    layer.colorHex = 0x5E9FE3;
    c.layers = {layer};
    c.freeBytes = 1000 - used;
    return c;
}

quint64 stateAfterShakes(int shakes) {
    PaperweightSimulation sim(halfFull());
    for (int i = 0; i < shakes; ++i)
        sim.shake(1);
    return sim.randomState();
}

struct Rail {
    std::shared_ptr<VirtualClock> clock =
        std::make_shared<VirtualClock>(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
    AppearanceSource appearance;
    FakeRenderer* fake = nullptr;
    std::unique_ptr<PaperweightShipImageCache> ships;
    QWidget window;
    RailPaperweightView* view = nullptr;

    explicit Rail(bool renderer) {
        if (renderer) {
            ships = std::make_unique<PaperweightShipImageCache>(
                [this] {
                    auto made = std::make_unique<FakeRenderer>();
                    fake = made.get();
                    return made;
                },
                clock);
        } else {
            ships = std::make_unique<PaperweightShipImageCache>(nullptr, clock);
        }
        view = new RailPaperweightView({&appearance, ships.get(), clock}, &window);
        view->setContent(halfFull(), QStringLiteral("galleon"), false);
        window.resize(100, 60);
        window.show();
        EXPECT_TRUE(spinUntil([&] { return view->isOnScreen(); }));
    }
    RailPaperweightMotion& motion() { return view->motion(); }
    void hover(bool on, const PaperweightConfiguration& c = halfFull(), const char* ship = "galleon") {
        view->setContent(c, QString::fromLatin1(ship), on);
    }
    bool rests() { return !motion().isRunning() && clock->pendingCount() == 0; }
};

} // namespace

TEST(RailPaperweightView, ARestingTileRunsNoTimer) {
    Rail rail(true);
    EXPECT_TRUE(rail.rests());
    EXPECT_EQ(rail.motion().shipTime(), std::nullopt);
    rail.hover(false, halfFull(700));
    EXPECT_TRUE(rail.rests()) << "a new configuration alone moves nothing";
    EXPECT_EQ(rail.motion().simulation().energy(), 0);
}

TEST(RailPaperweightView, BecomingActiveTwiceShakesOnce) {
    Rail rail(true);
    rail.hover(true);
    EXPECT_TRUE(rail.motion().isRunning());
    EXPECT_EQ(rail.motion().simulation().randomState(), stateAfterShakes(1));
    const quint64 generation = rail.motion().generation();
    rail.hover(true, halfFull(600));
    EXPECT_EQ(rail.motion().simulation().randomState(), stateAfterShakes(1));
    EXPECT_EQ(rail.motion().generation(), generation) << "the running loop goes on";
    EXPECT_EQ(rail.motion().simulation().configuration(), halfFull(600));
}

TEST(RailPaperweightView, WithoutARendererTheLoopEndsWhenTheLiquidRests) {
    Rail rail(false);
    rail.hover(true);
    EXPECT_TRUE(rail.motion().isRunning());
    EXPECT_EQ(rail.motion().shipTime(), std::nullopt);
    rail.clock->advance(60s);
    EXPECT_TRUE(rail.rests());
    EXPECT_EQ(rail.motion().simulation().energy(), 0);
    EXPECT_EQ(rail.motion().shipTime(), std::nullopt);
}

TEST(RailPaperweightView, WithARendererTheShipKeepsItsStripGoingUntilTheTileStops) {
    Rail rail(true);
    rail.hover(true);
    EXPECT_EQ(rail.motion().shipTime(), 0.0);
    rail.clock->advance(60s);
    EXPECT_EQ(rail.motion().simulation().energy(), 0);
    EXPECT_TRUE(rail.motion().isRunning()) << "the liquid rests, the ship still moves";
    rail.clock->advance(*rail.clock->nextDue());
    EXPECT_EQ(rail.clock->nextDue(), std::chrono::milliseconds(200)) << "five ticks a second";
    for (int i = 0; i < 20; ++i) {
        rail.clock->advance(200ms);
        const double time = *rail.motion().shipTime();
        EXPECT_NEAR(time / 0.2, std::round(time / 0.2), 1e-9);
        EXPECT_LE(time, 3.8 + 1e-9);
    }
    rail.hover(false);
    EXPECT_TRUE(rail.rests());
    EXPECT_EQ(rail.motion().shipTime(), std::nullopt);
}

TEST(RailPaperweightView, ReduceMotionStopsTheLoopAndSettlesAtOnce) {
    Rail rail(true);
    rail.hover(true);
    rail.clock->advance(100ms);
    ASSERT_GT(rail.motion().simulation().energy(), 0);
    rail.appearance.setReduceMotion(true);
    EXPECT_TRUE(rail.rests());
    EXPECT_EQ(rail.motion().simulation().energy(), 0);
    rail.hover(true, halfFull(550));
    EXPECT_TRUE(rail.rests()) << "no motion while it is on";
}

TEST(RailPaperweightView, OnlyOnScreenAndFlipsWithinOneTurnChangeNothing) {
    Rail rail(true);
    rail.hover(true);
    const quint64 generation = rail.motion().generation();
    rail.view->hide();
    rail.view->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(rail.motion().generation(), generation);
    EXPECT_TRUE(rail.motion().isRunning());

    rail.window.hide();
    EXPECT_TRUE(spinUntil([&] { return !rail.view->isOnScreen(); }));
    EXPECT_TRUE(rail.rests());
    rail.window.show();
    EXPECT_TRUE(spinUntil([&] { return rail.view->isOnScreen(); }));
    EXPECT_TRUE(rail.motion().isRunning()) << "still hovered: moves again";
    EXPECT_EQ(rail.motion().simulation().randomState(), stateAfterShakes(2)) << "with a new shake";
}

TEST(RailPaperweightView, AShipChangeStartsOverWithAFreshShake) {
    Rail rail(true);
    rail.hover(true);
    rail.clock->advance(500ms);
    rail.hover(true, halfFull(), "tug");
    EXPECT_EQ(rail.view->ship(), PaperweightShipKind::tug);
    EXPECT_TRUE(rail.motion().isRunning());
    EXPECT_EQ(rail.motion().simulation().randomState(), stateAfterShakes(2));
    EXPECT_EQ(rail.motion().shipTime(), 0.0);
}

TEST(RailPaperweightView, AnEmptyTileNeverMoves) {
    Rail rail(true);
    PaperweightConfiguration empty = halfFull(0);
    empty.capacityBytes = 0;
    empty.freeBytes.reset();
    rail.hover(true, empty);
    EXPECT_TRUE(rail.rests());
}

// The fallback sailboat fills its hull in 78 % of the text colour; a pending first picture shows
// nothing rather than the fallback.
TEST(RailPaperweightShipImage, DrawsTheSilhouetteWithoutARendererAndNothingWhilePending) {
    AppearanceSource appearance;
    PaperweightShipImageCache none(nullptr);
    RailPaperweightShipImage image(&none, &appearance);
    image.resize(180, 120);
    image.setShip(PaperweightShipKind::galleon);
    const QImage drawn = image.grab().toImage();
    const double deck = RailSailboatSilhouette::deckLine * 120;
    const QColor hull = drawn.pixelColor(90, int(deck + 0.08 * 120));
    EXPECT_NEAR(hull.alphaF(), 0.78 * SystemColors::primary(ColorScheme::light).alphaF(), 0.02);
    EXPECT_EQ(drawn.pixelColor(2, 2).alpha(), 0) << "outside the boat";
    EXPECT_EQ(drawn.pixelColor(int(0.51 * 180 + 2), int(0.3 * 120)).alpha(), hull.alpha()) << "the mast";

    auto holding = std::make_unique<FakeRenderer>();
    holding->holds = true;
    PaperweightShipImageCache waiting(
        [&holding] { return std::unique_ptr<ShipImageRenderer>(std::move(holding)); });
    RailPaperweightShipImage pending(&waiting, &appearance);
    pending.resize(180, 120);
    const QImage blank = pending.grab().toImage();
    EXPECT_EQ(blank.pixelColor(90, int(deck + 0.08 * 120)).alpha(), 0);
}
