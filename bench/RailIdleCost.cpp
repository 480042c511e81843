// Links: tallix_hudview
// The HUD rail at rest: five limit rows, none critical, no agent active, the pointer away,
// the usage store ticking every 5 s over a provider whose readings never change. Measures the
// process's CPU time over a stretch of real time (60 s; RAIL_IDLE_SECONDS sets another) as a
// share of one core; the target is under 0.5 %. Then the same rail hidden: every clock of the
// rail must stop (timers_running 0).
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise (xvfb-run -a with
// QT_QPA_PLATFORM=xcb gives a real window).
#include "core/agents/CodexAgentStore.h"
#include "core/async/AsyncChannel.h"
#include "core/settings/HUDSettings.h"
#include "core/usage/UsageStore.h"
#include "ui/hud/HUDPanel.h"
#include "ui/hud/PanelScreenState.h"
#include "ui/hudview/HUDView.h"
#include "ui/rail/QuotaRowView.h"

#include "support/WidgetBenchMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

using namespace tallix;

namespace {

class SteadyUsage : public CodexUsageProviding {
  public:
    QCoro::Task<AccountUsageResult> refresh() override {
        co_return AccountUsageResult::authenticated(readings());
    }
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override {
        auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
        channel->close();
        return channel;
    }
    QCoro::Task<void> stop() override { co_return; }

    static QList<QuotaSnapshot> readings() {
        static const QDateTime updated = QDateTime::currentDateTimeUtc();
        QList<QuotaSnapshot> list;
        const struct {
            const char* tool;
            double remaining;
            std::optional<double> secondary;
        } rows[] = {{"chatGPT", 72, 55},
                    {"claude", 64, std::nullopt},
                    {"cursor", 48, std::nullopt},
                    {"grok", 90, 80},
                    {"gemini", 35, std::nullopt}};
        int index = 0;
        for (const auto& row : rows) {
            QuotaSnapshot s;
            s.id = QStringLiteral("limit-%1").arg(index++);
            s.toolID = AIToolID(QString::fromLatin1(row.tool));
            s.displayName = s.id;
            s.remainingPercent = row.remaining;
            s.usedPercent = 100 - row.remaining;
            s.resetAt = updated.addSecs(3 * 3600 + index * 600);
            s.windowDurationMinutes = 300;
            s.updatedAt = updated;
            if (row.secondary) {
                QuotaWindowSnapshot w;
                w.remainingPercent = *row.secondary;
                w.usedPercent = 100 - *row.secondary;
                w.resetAt = updated.addDays(4);
                w.windowDurationMinutes = 7 * 24 * 60;
                s.secondaryWindow = w;
            }
            list.append(s);
        }
        return list;
    }
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void runFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

std::chrono::milliseconds idleDuration() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("RAIL_IDLE_SECONDS", &ok);
    return std::chrono::seconds(ok && seconds > 0 ? seconds : 60);
}

struct RailAtRest {
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    HUDSettings settings{defaults};
    UsageStore store{std::make_shared<SteadyUsage>()};
    CodexAgentStore agents{{}};
    PanelScreenState screen{1080};
    HUDView* view = nullptr;
    std::unique_ptr<HUDPanel> panel;

    RailAtRest() {
        HUDViewInputs inputs;
        inputs.store = &store;
        inputs.agentStore = &agents;
        inputs.settings = &settings;
        inputs.screenState = &screen;
        inputs.defaults = defaults;
        inputs.resizePanel = [this](QSizeF size) {
            if (panel)
                panel->resize(size.toSize());
        };
        view = new HUDView(inputs);
        panel = std::make_unique<HUDPanel>(view);
        panel->move(2000, 100); // the pointer is elsewhere
        store.start();
        panel->show();
        runFor(std::chrono::milliseconds(1500)); // first reading, layout and first paint
    }
    ~RailAtRest() { store.stop(); }

    int runningTimers() const {
        int running = 0;
        for (const QString& id : view->rowOrder()) {
            const QuotaRowView* row = view->rowView(id);
            running += row->isAnimating() ? 1 : 0;
            running += row->isCountdownRunning() ? 1 : 0;
        }
        return running;
    }
};

void BM_RailIdle(benchmark::State& state) {
    RailAtRest rail;
    if (rail.view->rowOrder().size() != 5) {
        state.SkipWithError("the rail did not show five rows");
        return;
    }
    const auto duration = idleDuration();
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = processCpuSeconds();
        runFor(duration);
        const double cpu = processCpuSeconds() - cpuBefore;
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(elapsed);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / elapsed;
        state.counters["cpu_ms"] = cpu * 1000;
    }
    int animating = 0;
    for (const QString& id : rail.view->rowOrder())
        animating += rail.view->rowView(id)->isAnimating() ? 1 : 0;
    state.counters["rows_animating"] = animating;
    state.counters["rows"] = double(rail.view->rowOrder().size());
}

void BM_RailHidden(benchmark::State& state) {
    RailAtRest rail;
    rail.panel->hide();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = processCpuSeconds();
        runFor(std::chrono::seconds(10));
        const double cpu = processCpuSeconds() - cpuBefore;
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(elapsed);
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / elapsed;
    }
    state.counters["timers_running"] = rail.runningTimers();
}

BENCHMARK(BM_RailIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_RailHidden)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
