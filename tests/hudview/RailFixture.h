#pragma once
// The rail over the real usage store, fed by a scripted provider on the virtual clock.
#include "core/agents/CodexAgentStore.h"
#include "core/async/AppError.h"
#include "core/async/AsyncChannel.h"
#include "core/async/VirtualClock.h"
#include "core/livework/LiveWorkMonitor.h"
#include "core/settings/HUDSettings.h"
#include "core/usage/UsageStore.h"
#include "support/QtTextPrinters.h"
#include "ui/hud/PanelScreenState.h"
#include "ui/hudview/HUDView.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <variant>

namespace tallix::test {

inline const QDateTime railStart(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);

// A rectangle for a failure message: "(x, y w×h)".
inline std::string railRectText(const QRectF& r) {
    return QStringLiteral("(%1, %2 %3×%4)")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

struct ScriptedFailure : AppError {
    QString message() const override { return QStringLiteral("no reading"); }
};

// Answers refreshes from a script (the last answer repeats) after `latency` of virtual time.
class ScriptedUsageProvider : public CodexUsageProviding {
  public:
    struct Failure {};
    using Answer = std::variant<AccountUsageResult, Failure>;

    explicit ScriptedUsageProvider(std::shared_ptr<VirtualClock> clock) : clock(std::move(clock)) {}
    ~ScriptedUsageProvider() override { channel->close(); }

    QCoro::Task<AccountUsageResult> refresh() override {
        ++refreshCount;
        Answer answer = next;
        if (!script.empty()) {
            answer = script.front();
            script.pop_front();
        }
        const auto c = clock;
        co_await c->sleep(latency);
        if (std::holds_alternative<Failure>(answer))
            throw ScriptedFailure();
        co_return std::get<AccountUsageResult>(answer);
    }
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override { return channel; }
    QCoro::Task<void> stop() override { co_return; }

    std::shared_ptr<VirtualClock> clock;
    std::deque<Answer> script;
    Answer next = AccountUsageResult::authenticated({});
    std::chrono::milliseconds latency{0};
    int refreshCount = 0;
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> channel =
        AsyncChannel<QList<QuotaSnapshot>>::create();
};

// Agent tasks from a list, after `latency` of virtual time.
class ScriptedAgentProvider : public CodexAgentProviding {
  public:
    explicit ScriptedAgentProvider(std::shared_ptr<VirtualClock> clock) : clock(std::move(clock)) {}

    QCoro::Task<QList<CodexAgentTask>> refresh() override {
        ++refreshCount;
        const auto c = clock;
        const QList<CodexAgentTask> answer = tasks;
        co_await c->sleep(latency);
        co_return answer;
    }
    QCoro::Task<void> stop() override { co_return; }

    std::shared_ptr<VirtualClock> clock;
    QList<CodexAgentTask> tasks;
    std::chrono::milliseconds latency{0};
    int refreshCount = 0;
};

inline QuotaSnapshot limit(const QString& id, const AIToolID& tool, double remaining,
                           std::optional<double> secondaryRemaining = std::nullopt) {
    QuotaSnapshot s;
    s.id = id;
    s.toolID = tool;
    s.displayName = id;
    s.remainingPercent = remaining;
    s.usedPercent = 100 - remaining;
    s.resetAt = railStart.addSecs(3 * 3600);
    s.windowDurationMinutes = 300;
    s.updatedAt = railStart;
    if (secondaryRemaining) {
        QuotaWindowSnapshot w;
        w.remainingPercent = *secondaryRemaining;
        w.usedPercent = 100 - *secondaryRemaining;
        w.resetAt = railStart.addDays(3);
        w.windowDurationMinutes = 7 * 24 * 60;
        s.secondaryWindow = w;
    }
    return s;
}

class RailFixture : public ::testing::Test {
  protected:
    RailFixture() {
        defaults = std::make_shared<QSettings>(folder.filePath(QStringLiteral("defaults.ini")),
                                               QSettings::IniFormat);
        settings = std::make_unique<HUDSettings>(defaults);
        provider = std::make_shared<ScriptedUsageProvider>(clock);
        // A tick far away: refreshes happen when a test asks.
        store = std::make_unique<UsageStore>(provider, clock, std::chrono::hours(24));
        codexAgents = std::make_shared<ScriptedAgentProvider>(clock);
        claudeAgents = std::make_shared<ScriptedAgentProvider>(clock);
        agents = std::make_unique<CodexAgentStore>(
            QList<CodexAgentStore::Source>{{AIToolID::chatGPT(), codexAgents},
                                           {AIToolID::claude(), claudeAgents}},
            clock);
        screen = std::make_unique<PanelScreenState>(900);
    }
    ~RailFixture() override {
        view.reset();
        store->stop();
    }

    HUDViewInputs inputs() {
        HUDViewInputs in;
        in.store = store.get();
        in.agentStore = agents.get();
        in.settings = settings.get();
        in.screenState = screen.get();
        in.defaults = defaults;
        in.openTool = [this](const AIToolDescriptor& tool) { openedTools.append(tool.id.rawValue); };
        in.openCodex = [this] { ++openedCodex; };
        in.openCodexTask = [this](const QString& id) { openedTasks.append(id); };
        in.openSettings = [this] { ++openedSettings; };
        in.resizePanel = [this](QSizeF size) { resizes.append(size); };
        in.openBranches = [this] { ++openedBranches; };
        in.appearance = &appearance;
        in.clock = clock;
        return in;
    }

    HUDView& makeView(HUDViewInputs in) {
        view = std::make_unique<HUDView>(std::move(in));
        // Away from the pointer: hover comes only when a test gives it.
        view->move(500, 400);
        return *view;
    }
    HUDView& makeView() { return makeView(inputs()); }
    // A rail shown, with the live-work tiles or without, after one event-loop pass.
    HUDView& showView(bool tiles) {
        HUDViewInputs in = inputs();
        if (tiles)
            in.liveWork = liveWork.get();
        HUDView& v = makeView(std::move(in));
        v.show();
        QCoreApplication::processEvents();
        return v;
    }

    // The store's first reading, then one event-loop pass for what it queued.
    void start() {
        store->start();
        settle();
    }
    void settle() {
        clock->advance(std::chrono::milliseconds(0));
        QCoreApplication::processEvents();
    }
    void answer(QList<QuotaSnapshot> snapshots) {
        provider->next = AccountUsageResult::authenticated(std::move(snapshots));
    }

    QImage render() {
        view->show();
        QCoreApplication::processEvents();
        return view->grab().toImage();
    }

    QTemporaryDir folder;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(railStart);
    std::shared_ptr<QSettings> defaults;
    std::unique_ptr<HUDSettings> settings;
    std::shared_ptr<ScriptedUsageProvider> provider;
    std::unique_ptr<UsageStore> store;
    std::shared_ptr<ScriptedAgentProvider> codexAgents;
    std::shared_ptr<ScriptedAgentProvider> claudeAgents;
    std::unique_ptr<CodexAgentStore> agents;
    std::unique_ptr<PanelScreenState> screen;
    // Never started: its presence turns the tiles on.
    std::unique_ptr<LiveWorkMonitor> liveWork =
        std::make_unique<LiveWorkMonitor>([] { return QList<CodexAgentTask>(); });
    AppearanceSource appearance;
    std::unique_ptr<HUDView> view;

    QStringList openedTools;
    int openedCodex = 0;
    QStringList openedTasks;
    int openedSettings = 0;
    QList<QSizeF> resizes;
    int openedBranches = 0;
};

} // namespace tallix::test
