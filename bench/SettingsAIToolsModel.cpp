// One redraw's worth of the AI Tools settings page's lists: 50 paired remote tools with 10
// limits each beside the local tools, a limit order holding 2000 ids no snapshot has any more,
// and the relay's list not loaded (so the saved-limits rows are worked out too). Counted: the
// model, every tool's limits in order, the cached rows and the status block. Target: 2 ms.
// Links: tallix_settingspages
#include "core/settingspages/AIToolsPageModel.h"

#include <benchmark/benchmark.h>

using namespace tallix;

namespace {

constexpr int remoteTools = 50;
constexpr int limitsPerTool = 10;
constexpr int staleLimitIDs = 2000;

AIToolsPageInputs inputs() {
    const QDateTime now(QDate(2026, 7, 19), QTime(12, 0), Qt::UTC);
    AIToolsPageInputs in;
    in.toolOrder = {AIToolID::chatGPT(), AIToolID::claude(), AIToolID::gemini(), AIToolID::cursor(),
                    AIToolID::grok()};
    for (int i = 0; i < staleLimitIDs; ++i)
        in.bucketOrder.append(QStringLiteral("gone-%1:limit").arg(i));
    for (const QString local : {"chatGPT", "claude", "cursor", "grok"}) {
        for (int l = 0; l < 3; ++l) {
            QuotaSnapshot s;
            s.id = local + QStringLiteral("-limit-%1").arg(l);
            s.toolID = AIToolID(local);
            s.displayName = s.id;
            s.updatedAt = now;
            in.snapshots.append(s);
            in.bucketOrder.append(s.id);
        }
    }
    for (int t = 0; t < remoteTools; ++t) {
        const QString id = QStringLiteral("remote-%1").arg(t);
        // Every other tool is in the tool order; the rest sort by name.
        if (t % 2 == 0)
            in.toolOrder.append(AIToolID(id));
        RelayRemoteTool tool;
        tool.id = id;
        tool.name = QStringLiteral("Tool %1 é").arg(remoteTools - t);
        tool.symbolName = QStringLiteral("hammer");
        tool.createdAt = now;
        tool.lastUploadAt = now.addSecs(-60 * t);
        // The relay listed only part of them; the rest are known from saved limits.
        if (t % 5 != 0)
            in.remoteTools.append(tool);
        for (int l = 0; l < limitsPerTool; ++l) {
            QuotaSnapshot s;
            s.id = id + QStringLiteral(":limit-%1").arg(l);
            s.toolID = AIToolID(id);
            s.toolName = tool.name;
            s.displayName = s.id;
            s.updatedAt = now;
            in.snapshots.append(s);
            // Half the limits were learned after the stale ids, half in between them.
            if (l % 2 == 0)
                in.bucketOrder.insert(in.bucketOrder.size() / 2, s.id);
            else
                in.bucketOrder.append(s.id);
        }
    }
    in.remoteToolsState = RelaySyncController::RemoteToolsState::loading();
    return in;
}

void BM_AIToolsPageRedraw(benchmark::State& state) {
    const AIToolsPageInputs in = inputs();
    qsizetype rows = 0;
    for (auto _ : state) {
        const AIToolsPageModel model(in);
        rows = 0;
        for (const LocalToolGuidance& guidance : model.localGuidances())
            rows += model.orderedSnapshots(guidance.id).size() +
                    (model.localToolStatus(guidance.id) == LocalToolStatus(LocalToolStatus::Case::unknown));
        for (const RelayRemoteTool& tool : model.orderedRemoteTools())
            rows += model.orderedSnapshots(AIToolID(tool.id)).size();
        for (const AIToolID& id : model.cachedRemoteToolIDs())
            rows += model.orderedSnapshots(id).size() + model.cachedToolDescriptor(id).name.size();
        rows += model.remoteToolsStatus().text.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["limit rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_AIToolsPageRedraw)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
