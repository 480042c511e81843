#include "ships/sprites/PaperweightShipImageCache.h"

#include "core/async/VirtualClock.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <limits>
#include <semaphore>
#include <thread>

using namespace tallix;
using namespace std::chrono_literals;
using tallix::test::spinUntil;

namespace {

// Draws frames whose colour tells their index, fails, or holds requests until told; answers
// on a later turn as a real renderer does.
class FakeRenderer : public ShipImageRenderer {
  public:
    enum class Mode { draw, fail, hold };
    Mode mode = Mode::draw;
    std::optional<bool> available = true;
    QList<ShipRenderRequest> requests;
    QList<ShipRenderRequest> held;

    std::optional<bool> isAvailable() const override { return available; }

    void request(const ShipRenderRequest& request) override {
        requests.append(request);
        if (mode == Mode::hold) {
            held.append(request);
            return;
        }
        const QList<QImage> frames = mode == Mode::fail ? QList<QImage>() : framesFor(request);
        QMetaObject::invokeMethod(
            this, [this, request, frames] { emit rendered(request, frames); }, Qt::QueuedConnection);
    }

    void releaseHeld() {
        for (const ShipRenderRequest& request : std::exchange(held, {}))
            emit rendered(request, framesFor(request));
    }

    static QList<QImage> framesFor(const ShipRenderRequest& request) {
        QList<QImage> frames;
        for (int k = 0; k < (request.animated ? 20 : 1); ++k) {
            QImage frame(request.pixelSize, QImage::Format_ARGB32_Premultiplied);
            frame.fill(QColor(k, request.animated ? 200 : 100, 0));
            frames.append(frame);
        }
        return frames;
    }
};

struct Rig {
    std::shared_ptr<VirtualClock> clock =
        std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    std::unique_ptr<FakeRenderer> made = std::make_unique<FakeRenderer>();
    FakeRenderer* fake = made.get();
    int givenBack = 0;
    PaperweightShipImageCache cache{[this] { return std::unique_ptr<ShipImageRenderer>(std::move(made)); },
                                    clock, [this] { ++givenBack; }};
    QSignalSpy ready{&cache, &PaperweightShipImageCache::imageReady};

    static void turn() { QCoreApplication::processEvents(); }
    PaperweightShipImageCache::Lookup still(PaperweightShipKind kind = PaperweightShipKind::galleon,
                                            QSizeF size = {18, 12}) {
        return cache.image(kind, size, 2);
    }
    PaperweightShipImageCache::Lookup strip(double time, QSizeF size = {18, 12}) {
        return cache.image(PaperweightShipKind::galleon, size, 2, time);
    }
};

struct SizeCase {
    QSizeF points;
    double scale;
    QSize pixels;
};

} // namespace

TEST(PaperweightShipImageCache, KeysByPixelSizeWithinTheBounds) {
    const SizeCase cases[] = {
        {{360, 240}, 2, {512, 341}},   // the longer side stops at 512
        {{360, 240}, 0.5, {360, 240}}, // a scale below 1 counts as 1
        {{50, 40}, 8, {200, 160}},     // above 4 as 4
        {{0.3, 0.3}, 2, {1, 1}},       // never below one pixel
        {{18, 12}, 2, {36, 24}},
    };
    for (const SizeCase& c : cases) {
        const auto key = PaperweightShipImageCache::key(PaperweightShipKind::sailboat, c.points, c.scale);
        ASSERT_TRUE(key);
        EXPECT_EQ(QSize(key->pixelWidth, key->pixelHeight), c.pixels) << c.points.width() << "@" << c.scale;
    }
    EXPECT_EQ(PaperweightShipImageCache::key(PaperweightShipKind::tug, {100, 50}, 2),
              PaperweightShipImageCache::key(PaperweightShipKind::tug, {200, 100}, 1));

    Rig rig;
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<QSizeF, double> invalid[] = {
        {{0, 10}, 1}, {{10, -1}, 1}, {{10, 10}, inf}, {{std::nan(""), 10}, 1}, {{10, 10}, std::nan("")},
        {{inf, 5}, 1}};
    for (const auto& [size, scale] : invalid) {
        const auto lookup = rig.cache.image(PaperweightShipKind::galleon, size, scale);
        EXPECT_TRUE(lookup.image.isNull());
        EXPECT_FALSE(lookup.pending);
    }
    EXPECT_EQ(rig.cache.accessClock(), 0) << "invalid requests leave the clock alone";
    EXPECT_TRUE(rig.fake->requests.isEmpty());
}

TEST(PaperweightShipImageCache, AMissAsksOnceAndTheImageFollows) {
    Rig rig;
    auto first = rig.still();
    EXPECT_TRUE(first.image.isNull());
    EXPECT_TRUE(first.pending) << "nothing to draw yet, and no fallback";
    EXPECT_TRUE(rig.cache.image(PaperweightShipKind::galleon, {36, 24}, 1).pending)
        << "same pixels, same job";
    ASSERT_EQ(rig.fake->requests.size(), 1);
    EXPECT_EQ(rig.fake->requests[0], (ShipRenderRequest{PaperweightShipKind::galleon, {36, 24}, false}));
    EXPECT_EQ(rig.cache.accessClock(), 2);

    rig.turn();
    ASSERT_EQ(rig.ready.size(), 1);
    const auto hit = rig.still();
    EXPECT_EQ(hit.image.size(), QSize(36, 24));
    EXPECT_FALSE(hit.pending);
    EXPECT_EQ(rig.fake->requests.size(), 1);
    EXPECT_EQ(rig.cache.stillBytes(), 36 * 4 * 24);
}

TEST(PaperweightShipImageCache, AStripShowsTheStillUntilItsFramesArriveThenTheFrameOfTheTime) {
    Rig rig;
    rig.still();
    rig.turn();
    const auto waiting = rig.strip(0.6);
    EXPECT_TRUE(waiting.pending);
    EXPECT_EQ(waiting.image.pixelColor(0, 0).green(), 100) << "the still meanwhile";
    rig.turn();
    EXPECT_EQ(rig.strip(0.6).image.pixelColor(0, 0).red(), 3);
    EXPECT_EQ(rig.strip(3.99).image.pixelColor(0, 0).red(), 19);
    EXPECT_EQ(rig.strip(4.0).image.pixelColor(0, 0).red(), 0);
    EXPECT_EQ(rig.strip(-1).image.pixelColor(0, 0).red(), 0);
    EXPECT_EQ(rig.strip(std::nan("")).image.pixelColor(0, 0).green(), 100) << "a NaN time asks for the still";
    EXPECT_EQ(rig.fake->requests.size(), 2);
}

TEST(PaperweightShipImageCache, EvictsTheLeastRecentlyUsedAndAHitProtects) {
    Rig rig;
    auto size = [](int i) { return QSizeF(10 + i, 10); };
    for (int i = 0; i < 8; ++i)
        rig.cache.image(PaperweightShipKind::galleon, size(i), 1, 0.0);
    rig.turn();
    ASSERT_EQ(rig.cache.stripKeys().size(), 8);
    rig.cache.image(PaperweightShipKind::galleon, size(0), 1, 1.0); // the oldest, hit
    rig.cache.image(PaperweightShipKind::galleon, size(8), 1, 0.0);
    rig.turn();
    QList<int> widths;
    for (const ShipImageKey& key : rig.cache.stripKeys())
        widths.append(key.pixelWidth);
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (QList<int>{10, 12, 13, 14, 15, 16, 17, 18})) << "the second one went";

    // Stills of 1 MiB each: the byte budget holds 16.
    for (int i = 0; i < 17; ++i)
        rig.cache.image(PaperweightShipKind::sailboat, QSizeF(512, 512 - i), 1);
    rig.turn();
    EXPECT_LE(rig.cache.stillBytes(), PaperweightShipImageCache::maxImageBytes);
    EXPECT_EQ(rig.cache.stillKeys().size(), 16);
    EXPECT_FALSE(rig.cache.stillKeys().contains(ShipImageKey{PaperweightShipKind::sailboat, 512, 512}));
}

TEST(PaperweightShipImageCache, AStripNoViewAsksForGoesAMinuteAfterItsLastAskAndItsStillStays) {
    Rig rig;
    // Two views' strips (the rail's, and a window's ocean that then closes) and the rail's still.
    const QSizeF rail(18, 12), ocean(36, 24);
    rig.still();
    rig.strip(0, rail);
    rig.strip(0, ocean);
    rig.turn();
    enum class Ask { railMoving, railResting, anotherShip };
    struct Step {
        const char* what;
        std::chrono::seconds after;
        Ask ask;
        QList<int> stripWidths;
        // Times the memory went back to the system so far.
        int givenBack;
    };
    const Step steps[] = {
        {"both kept while less than a minute unasked", 40s, Ask::railMoving, {36, 72}, 0},
        {"the ocean's goes a minute after its last ask", 20s, Ask::railResting, {36}, 1},
        {"the rail's stays while the rail shows its still", 60s, Ask::railResting, {36}, 1},
        {"and goes a minute after the rail's last ask", 60s, Ask::anotherShip, {}, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        rig.clock->advance(step.after);
        switch (step.ask) {
        case Ask::railMoving:
            EXPECT_FALSE(rig.strip(1, rail).pending);
            break;
        case Ask::railResting:
            EXPECT_FALSE(rig.still().pending);
            break;
        case Ask::anotherShip:
            rig.still(PaperweightShipKind::tug);
            break;
        }
        rig.turn();
        EXPECT_EQ(rig.givenBack, step.givenBack);
        QList<int> widths;
        for (const ShipImageKey& key : rig.cache.stripKeys())
            widths.append(key.pixelWidth);
        std::sort(widths.begin(), widths.end());
        EXPECT_EQ(widths, step.stripWidths);
    }
    EXPECT_EQ(rig.clock->pendingCount(), 0) << "no timer: the views' own asks let strips go";

    // A strip asked for again after more than a minute out of sight stays.
    rig.strip(0, ocean);
    rig.turn();
    rig.clock->advance(90s);
    EXPECT_FALSE(rig.strip(1, ocean).pending);
    EXPECT_EQ(rig.cache.stripKeys().size(), 1);

    // Asked again once gone, a strip is drawn anew and its still shows meanwhile.
    const qsizetype asked = rig.fake->requests.size();
    const auto again = rig.strip(2, rail);
    EXPECT_TRUE(again.pending);
    EXPECT_EQ(again.image.pixelColor(0, 0).green(), 100);
    EXPECT_EQ(rig.fake->requests.size(), asked + 1);
}

TEST(PaperweightShipImageCache, AFailedKeyIsTriedAgainAfterADoublingBackOff) {
    Rig rig;
    rig.fake->mode = FakeRenderer::Mode::fail;
    rig.still();
    rig.turn();
    EXPECT_EQ(rig.ready.size(), 1) << "views repaint to show their fallback";
    EXPECT_EQ(rig.cache.failedKeys().size(), 1);
    const auto failed = rig.still();
    EXPECT_FALSE(failed.pending) << "the fallback, not a blank";
    rig.clock->advance(29s);
    rig.still();
    EXPECT_EQ(rig.fake->requests.size(), 1) << "no retry before 30 s";
    rig.clock->advance(1s);
    EXPECT_TRUE(rig.still().pending);
    EXPECT_EQ(rig.fake->requests.size(), 2) << "one retry after";
    rig.turn();
    rig.clock->advance(59s);
    rig.still();
    EXPECT_EQ(rig.fake->requests.size(), 2) << "the second wait is 60 s";
    rig.clock->advance(1s);
    rig.fake->mode = FakeRenderer::Mode::draw;
    rig.still();
    rig.turn();
    EXPECT_FALSE(rig.still().image.isNull());
    EXPECT_TRUE(rig.cache.failedKeys().isEmpty());
}

TEST(PaperweightShipImageCache, The129thFailingKeyEmptiesTheFailures) {
    Rig rig;
    rig.fake->mode = FakeRenderer::Mode::fail;
    for (int i = 0; i < 129; ++i) {
        rig.cache.image(PaperweightShipKind::galleon, QSizeF(10 + i, 10), 1);
        rig.turn();
    }
    EXPECT_EQ(rig.cache.failedKeys(), (QList<ShipImageKey>{{PaperweightShipKind::galleon, 138, 10}}));
}

TEST(PaperweightShipImageCache, AMissingRendererIsNoKeysFault) {
    Rig rig;
    rig.fake->available.reset(); // not known yet: ask, and wait
    rig.fake->mode = FakeRenderer::Mode::fail;
    EXPECT_TRUE(rig.still().pending);
    rig.fake->available = false;
    rig.turn();
    EXPECT_EQ(rig.ready.size(), 1);
    EXPECT_TRUE(rig.cache.failedKeys().isEmpty());
    const auto lookup = rig.still();
    EXPECT_FALSE(lookup.pending);
    EXPECT_TRUE(lookup.image.isNull());
    EXPECT_EQ(rig.fake->requests.size(), 1) << "nothing is asked of a missing renderer";
    EXPECT_EQ(rig.cache.isRendererAvailable(), false);

    PaperweightShipImageCache none(nullptr);
    EXPECT_FALSE(none.image(PaperweightShipKind::galleon, {18, 12}, 2).pending);
    EXPECT_EQ(none.isRendererAvailable(), false);
}

// The renderer blocks on its own thread; the main thread gets its answer at once all the same.
TEST(PaperweightShipImageCache, NeverWaitsForABlockedRenderer) {
    class BlockedRenderer : public ShipImageRenderer {
      public:
        std::binary_semaphore gate{0};
        std::thread worker;
        ~BlockedRenderer() override {
            gate.release();
            if (worker.joinable())
                worker.join();
        }
        std::optional<bool> isAvailable() const override { return true; }
        void request(const ShipRenderRequest& request) override {
            worker = std::thread([this, request] {
                gate.acquire();
                const QList<QImage> frames = FakeRenderer::framesFor(request);
                QMetaObject::invokeMethod(
                    this, [this, request, frames] { emit rendered(request, frames); }, Qt::QueuedConnection);
            });
        }
    };
    auto made = std::make_unique<BlockedRenderer>();
    BlockedRenderer* blocked = made.get();
    PaperweightShipImageCache cache([&made] { return std::unique_ptr<ShipImageRenderer>(std::move(made)); });
    QSignalSpy ready(&cache, &PaperweightShipImageCache::imageReady);
    EXPECT_TRUE(cache.image(PaperweightShipKind::galleon, {18, 12}, 2).pending);
    EXPECT_TRUE(cache.image(PaperweightShipKind::galleon, {18, 12}, 2).pending);
    EXPECT_EQ(ready.size(), 0);
    blocked->gate.release();
    EXPECT_TRUE(spinUntil([&] { return ready.size() == 1; }));
    EXPECT_FALSE(cache.image(PaperweightShipKind::galleon, {18, 12}, 2).image.isNull());
}
