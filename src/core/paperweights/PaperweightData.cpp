#include "core/paperweights/PaperweightData.h"
#include "core/domain/AIToolDescriptor.h"

#include <algorithm>
#include <limits>

namespace tallix::PaperweightData {

namespace {

struct ToolColors {
    quint32 color;
    quint32 ink;
};

ToolColors colors(const AIToolID& tool) {
    if (tool == AIToolID::claude())
        return {0xE8794F, 0x4A1B0C};
    if (tool == AIToolID::chatGPT())
        return {0x9690E3, 0x26215C};
    if (tool == AIToolID::gemini())
        return {0x73B9CF, 0x12343F};
    if (tool == AIToolID::cursor())
        return {0xC5A56B, 0x3D2A10};
    if (tool == AIToolID::grok())
        return {0xA4A8AC, 0x262B2F};
    return {0xA3B4BF, 0x24333D};
}

int rank(const AIToolID& tool) {
    static const QList<AIToolID> order{AIToolID::chatGPT(), AIToolID::claude(), AIToolID::gemini(),
                                       AIToolID::cursor(), AIToolID::grok()};
    const qsizetype index = order.indexOf(tool);
    return index < 0 ? int(order.size()) : int(index);
}

qint64 cappedBytes(quint64 bytes) {
    return qint64(std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max())));
}

// Takes the processes not claimed yet, claiming them; their bytes, saturating.
qint64 take(const QList<WorkProcess>& candidates, QSet<qint32>& claimed, QSet<qint32>& taken) {
    qint64 bytes = 0;
    for (const WorkProcess& process : candidates) {
        if (claimed.contains(process.id))
            continue;
        claimed.insert(process.id);
        taken.insert(process.id);
        bytes = PaperweightConfiguration::saturatingAdd(bytes, cappedBytes(process.memoryBytes));
    }
    return bytes;
}

} // namespace

PaperweightConfiguration memory(const LiveWorkSummary& summary, const QList<WorkItem>& running,
                                quint64 physicalMemory) {
    QList<AIToolID> tools;
    for (const LiveSessionWork& session : summary.sessions) {
        if (!tools.contains(session.toolID))
            tools.append(session.toolID);
    }
    for (const auto& [tool, processes] : summary.appProcesses) {
        if (!tools.contains(tool))
            tools.append(tool);
    }
    std::sort(tools.begin(), tools.end(), [](const AIToolID& a, const AIToolID& b) {
        const int ra = rank(a);
        const int rb = rank(b);
        if (ra != rb)
            return ra < rb;
        return a.rawValue < b.rawValue; // only tools outside the fixed order share a rank
    });

    QSet<qint32> claimed;
    QList<PaperweightLayer> toolLayers;
    for (const AIToolID& tool : tools) {
        QList<WorkProcess> candidates;
        for (const LiveSessionWork& session : summary.sessionsFor(tool))
            candidates += session.processes;
        if (const auto app = summary.appProcesses.find(tool); app != summary.appProcesses.end())
            candidates += app->second;
        QSet<qint32> taken;
        const qint64 bytes = take(candidates, claimed, taken);
        if (taken.isEmpty() || bytes == 0)
            continue;
        const ToolColors pair = colors(tool);
        toolLayers.append(PaperweightLayer{
            QStringLiteral("tool-") + tool.rawValue,
            tool == AIToolID::chatGPT() ? QStringLiteral("Codex") : AIToolDescriptor::descriptor(tool).name,
            bytes, pair.color, pair.ink, false, taken});
    }
    std::sort(toolLayers.begin(), toolLayers.end(), [](const PaperweightLayer& a, const PaperweightLayer& b) {
        if (a.bytes != b.bytes)
            return a.bytes < b.bytes;
        return a.id < b.id;
    });

    PaperweightConfiguration configuration;
    configuration.id = PaperweightID::memory;
    QList<WorkProcess> servers;
    for (const WorkItem& item : running)
        servers += item.processes;
    QSet<qint32> serverIDs;
    const qint64 serverBytes = take(servers, claimed, serverIDs);
    if (serverBytes > 0)
        configuration.layers.append(PaperweightLayer{QStringLiteral("dev"), QStringLiteral("Dev servers"),
                                                     serverBytes, 0x7DB343, 0x173404, false, serverIDs});
    configuration.layers += toolLayers;

    const qint64 used = configuration.usedBytes();
    configuration.capacityBytes = cappedBytes(physicalMemory);
    configuration.freeBytes = std::max<qint64>(configuration.capacityBytes - used, 0);
    configuration.allocationIsEstimated = used > configuration.capacityBytes;
    configuration.measuredBytes = used;
    return configuration;
}

MemoryRows memoryRows(const PaperweightLayer& layer, const PaperweightConfiguration& configuration,
                      const WorkRows& running) {
    MemoryRows rows;
    QSet<qint32> seen;
    for (const WorkItem& item : running) {
        QList<WorkProcess> kept;
        for (const WorkProcess& process : item.processes) {
            if (layer.processIDs.contains(process.id) && !seen.contains(process.id)) {
                seen.insert(process.id);
                kept.append(process);
            }
        }
        if (kept.isEmpty())
            continue;
        WorkItem narrowed = item;
        narrowed.processes = std::move(kept);
        rows.measured.append(std::move(narrowed));
    }

    QSet<qint32> layered;
    QSet<QString> layerIDs;
    for (const PaperweightLayer& each : configuration.layers) {
        layered.unite(each.processIDs);
        layerIDs.insert(each.id);
    }
    const QString freeID = configuration.freeLayer().id;
    // The session tools' display names and the layers the memory paperweight gives them.
    static const QList<std::pair<QString, QString>> toolLayers{
        {QStringLiteral("Claude Code"), QStringLiteral("tool-claude")},
        {QStringLiteral("Codex"), QStringLiteral("tool-chatGPT")},
        {QStringLiteral("Cursor"), QStringLiteral("tool-cursor")},
        {QStringLiteral("Grok Build"), QStringLiteral("tool-grok")},
    };
    for (const WorkItem& item : running) {
        const bool measured =
            std::any_of(item.processes.begin(), item.processes.end(),
                        [&](const WorkProcess& process) { return layered.contains(process.id); });
        if (measured)
            continue;
        QString owner = freeID;
        for (const QString& tool : item.sessions.tools) {
            const auto mapped = std::find_if(toolLayers.begin(), toolLayers.end(),
                                             [&](const auto& pair) { return pair.first == tool; });
            if (mapped != toolLayers.end() && layerIDs.contains(mapped->second)) {
                owner = mapped->second;
                break;
            }
        }
        if (owner == layer.id)
            rows.sessionOnly.append(item);
    }
    return rows;
}

} // namespace tallix::PaperweightData
