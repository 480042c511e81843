// Links: tallix_rail
// One repaint of a rail of quota rows, offscreen, in the mix of states a busy rail shows:
// calm rows, rows with two windows, reset credits, a breathing ring light and critical pulses.
#include "core/async/VirtualClock.h"
#include "ui/rail/QuotaRowView.h"

#include "support/WidgetBenchMain.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace tallix;
using namespace std::chrono_literals;

namespace {

const QDateTime start(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);

QuotaRowView::Fields rowFields(int index) {
    struct Kind {
        const char* tool;
        double primary;
        std::optional<double> secondary;
        CodexAgentPhase phase;
    };
    static const Kind kinds[] = {
        {"chatGPT", 85, std::nullopt, CodexAgentPhase::idle},
        {"claude", 55, 30, CodexAgentPhase::thinking},
        {"cursor", 35, std::nullopt, CodexAgentPhase::complete},
        {"grok", 6, 70, CodexAgentPhase::idle},
        {"remote-1", 60, 8, CodexAgentPhase::needsInput},
    };
    const Kind& kind = kinds[index % 5];
    QuotaSnapshot s;
    s.id = QStringLiteral("limit-%1").arg(index);
    s.toolID = AIToolID(QString::fromLatin1(kind.tool));
    s.displayName = QStringLiteral("Session");
    s.remainingPercent = kind.primary;
    s.usedPercent = 100 - kind.primary;
    s.resetAt = start.addSecs(3600 + index * 700);
    s.windowDurationMinutes = 300;
    s.availableResetCount = index % 3;
    if (kind.secondary) {
        QuotaWindowSnapshot w;
        w.remainingPercent = *kind.secondary;
        w.usedPercent = 100 - *kind.secondary;
        w.resetAt = start.addSecs(3 * 86400);
        w.windowDurationMinutes = 10080;
        s.secondaryWindow = w;
    }
    return {s, true, kind.phase, std::nullopt};
}

void railRepaint(benchmark::State& state, qreal ratio) {
    const int count = static_cast<int>(state.range(0));
    auto clock = std::make_shared<VirtualClock>(start);
    AppearanceSource appearance;
    QWidget rail;
    auto* column = new QVBoxLayout(&rail);
    column->setContentsMargins(4, 10, 4, 10);
    column->setSpacing(10);
    for (int i = 0; i < count; ++i)
        column->addWidget(new QuotaRowView(rowFields(i), {}, &appearance, clock));
    rail.adjustSize();
    QImage image(rail.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        // A new animation frame each time, as the pulse and the ring light would ask for.
        clock->setNow(clock->now().addMSecs(50));
        image.fill(Qt::transparent);
        rail.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetComplexityN(count);
}

void BM_RailRepaint(benchmark::State& state) {
    railRepaint(state, 1);
}

// A display at twice the pixel density: four times the pixels per row.
void BM_RailRepaintHiDPI(benchmark::State& state) {
    railRepaint(state, 2);
}

} // namespace

BENCHMARK(BM_RailRepaint)->Arg(5)->Arg(20)->Arg(50)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
BENCHMARK(BM_RailRepaintHiDPI)
    ->Arg(5)
    ->Arg(20)
    ->Arg(50)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);
