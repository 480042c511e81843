#include "core/paperweights/PaperweightData.h"
#include "core/domain/AIToolDescriptor.h"

#include <cmath>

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

qint64 atLeastZero(qint64 value) {
    return std::max<qint64>(0, value);
}

PaperweightLayer storageLayer(const char* id, const char* title, qint64 bytes, quint32 color, quint32 ink,
                              bool isMeasuring) {
    return PaperweightLayer{
        QString::fromLatin1(id), QString::fromLatin1(title), bytes, color, ink, isMeasuring, {}};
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

PaperweightConfiguration storage(const std::optional<DiskSpace>& disk, const BranchesBoard& board,
                                 const QList<ToolStorageEntry>& toolStorage, bool isMeasuring, qint64 freeing,
                                 qint64 freeingCacheBytes) {
    return storage(disk, BranchesStorageSummary(board, toolStorage), board.stillChecking > 0, isMeasuring,
                   freeing, freeingCacheBytes);
}

PaperweightConfiguration storage(const std::optional<DiskSpace>& disk, const BranchesStorageSummary& summary,
                                 bool stillChecking, bool isMeasuring, qint64 freeing,
                                 qint64 freeingCacheBytes) {
    const qint64 cacheBytes = summary.layerCacheBytes;
    const qint64 worktreeBytes = summary.layerWorktreeBytes;
    const bool foldersMeasuring = stillChecking || summary.sizesMayCome;
    // Its rows say "Size not read" or "At least": so do the layers, once nothing more is measured.
    const bool foldersPartial = summary.sizesPartial;
    const bool foldersEarlier = summary.sizesEarlier;
    const qint64 toolBytes = summary.toolBytes;
    const qint64 measured = PaperweightConfiguration::saturatingAdd(
        PaperweightConfiguration::saturatingAdd(toolBytes, cacheBytes), worktreeBytes);

    qint64 capacity = 0, free = 0, used = 0, freeingBytes = 0, cacheFreeing = 0;
    if (disk) {
        capacity = atLeastZero(disk->totalBytes);
        free = std::min(atLeastZero(disk->availableBytes), capacity);
        used = capacity - free;
        freeingBytes = std::min(atLeastZero(freeing), used);
        cacheFreeing = std::min({atLeastZero(freeingCacheBytes), freeingBytes, cacheBytes});
    }
    QList<qint64> amounts{toolBytes, cacheBytes - cacheFreeing,
                          atLeastZero(worktreeBytes - (freeingBytes - cacheFreeing))};
    qint64 other = 0;
    bool estimated = false;
    if (disk) {
        const qint64 usedAfter = atLeastZero(used - freeingBytes);
        const double before = double(amounts[0]) + double(amounts[1]) + double(amounts[2]);
        estimated = double(toolBytes) + double(cacheBytes) + double(worktreeBytes) > double(used) ||
                    before > double(usedAfter);
        amounts = bounded(amounts, usedAfter);
        qint64 fitted = 0;
        for (qint64 amount : std::as_const(amounts))
            fitted = PaperweightConfiguration::saturatingAdd(fitted, amount);
        other = atLeastZero(usedAfter - fitted);
    }

    PaperweightConfiguration configuration;
    configuration.id = PaperweightID::storage;
    configuration.capacityBytes = capacity;
    // The rest of the used disk is the system's and the other programs' ("macOS and apps" on a Mac).
    configuration.layers = {
        storageLayer("other", "System and apps", other, 0x5E9FE3, 0x042C53, !disk),
        storageLayer("tool", "Tool storage", amounts[0], 0xF4B14A, 0x412402, isMeasuring),
        storageLayer("cache", "Build cache", amounts[1], 0x3DB58C, 0x04342C, foldersMeasuring),
        storageLayer("wt", "Worktrees", amounts[2], 0xE2729A, 0x4B1528, foldersMeasuring),
    };
    configuration.layers[2].isPartial = configuration.layers[3].isPartial = foldersPartial;
    configuration.layers[2].isEarlier = configuration.layers[3].isEarlier = foldersEarlier;
    if (disk) {
        // Both are at most capacity, so the sum cannot overflow.
        configuration.freeBytes = std::min(capacity, free + freeingBytes);
    }
    configuration.allocationIsEstimated = estimated;
    configuration.measuredBytes = measured;
    return configuration;
}

QList<qint64> bounded(const QList<qint64>& amounts, qint64 limit) {
    limit = atLeastZero(limit);
    double sum = 0;
    for (qint64 amount : amounts)
        if (amount > 0)
            sum += double(amount);
    QList<qint64> result;
    result.reserve(amounts.size());
    if (sum > double(limit) && sum > 0) {
        qsizetype last = -1;
        for (qsizetype i = 0; i < amounts.size(); ++i)
            if (amounts[i] >= 1)
                last = i;
        qint64 remainder = limit;
        for (qsizetype i = 0; i < amounts.size(); ++i) {
            if (amounts[i] < 1) {
                result.append(0);
            } else if (i == last) {
                result.append(remainder);
            } else {
                const double share = std::trunc(double(amounts[i]) / sum * double(limit));
                // 2^63 and above does not fit: the remainder is the most it can be.
                const qint64 part =
                    share >= 9223372036854775808.0 ? remainder : std::min(qint64(share), remainder);
                result.append(part);
                remainder -= part;
            }
        }
        return result;
    }
    for (qint64 amount : amounts)
        result.append(atLeastZero(amount));
    return result;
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
