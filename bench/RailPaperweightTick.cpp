// Links: tallix_railpaperweight
// One tick of a hovered rail paperweight: the liquid stepped by 0.05 s and the 64 × 35 tile
// painted with its ship's strip frame, as the motion loop does twenty times a second.
#include "core/async/VirtualClock.h"
#include "ui/railpaperweight/RailPaperweightMotion.h"
#include "ui/railpaperweight/RailPaperweightView.h"

#include "support/WidgetBenchMain.h"

#include <QCoreApplication>
#include <QImage>
#include <benchmark/benchmark.h>

using namespace tallix;

namespace {

// Strips drawn at once, as plain frames of the right size.
class ReadyRenderer : public ShipImageRenderer {
  public:
    std::optional<bool> isAvailable() const override { return true; }
    void request(const ShipRenderRequest& request) override {
        QList<QImage> frames;
        for (int k = 0; k < (request.animated ? 20 : 1); ++k) {
            QImage frame(request.pixelSize, QImage::Format_ARGB32_Premultiplied);
            frame.fill(QColor(120, 80, 40, 200));
            frames.append(frame);
        }
        emit rendered(request, frames);
    }
};

PaperweightConfiguration storage() {
    PaperweightConfiguration c;
    c.id = PaperweightID::storage;
    c.capacityBytes = 1'000'000'000'000;
    PaperweightLayer used;
    used.id = QStringLiteral("used");
    used.bytes = 620'000'000'000;
    used.colorHex = 0x56A7C7;
    c.layers = {used};
    c.freeBytes = c.capacityBytes - used.bytes;
    return c;
}

void hoveredTick(benchmark::State& state, qreal ratio) {
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    AppearanceSource appearance;
    PaperweightShipImageCache ships([] { return std::make_unique<ReadyRenderer>(); }, clock);
    RailPaperweightView view({&appearance, &ships, clock}, nullptr);
    view.setContent(storage(), QStringLiteral("galleon"), true);
    RailPaperweightMotion& motion = view.motion();
    motion.hovered = true;
    QImage image(RailPaperweightView::viewSize * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // The first paint asks for the strip; its frames are there from then on.
    view.render(&image);
    QCoreApplication::processEvents();
    double now = double(clock->now().toMSecsSinceEpoch()) / 1000.0;
    for (auto _ : state) {
        if (motion.simulation().energy() < 1)
            motion.simulation().shake(RailPaperweightMotion::shakeAmplitude);
        motion.advance(now + 0.05, now, motion.generation());
        now += 0.05;
        image.fill(Qt::transparent);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_RailPaperweightHoveredTick(benchmark::State& state) {
    hoveredTick(state, 1);
}

void BM_RailPaperweightHoveredTickHiDPI(benchmark::State& state) {
    hoveredTick(state, 2);
}

} // namespace

BENCHMARK(BM_RailPaperweightHoveredTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RailPaperweightHoveredTickHiDPI)->Unit(benchmark::kMicrosecond);
