#include "ui/main/standins/StoragePaperweight.h"

#include "core/branches/BranchesStorageSummary.h"

#include <cmath>
#include <limits>

namespace tallix {

namespace {

constexpr qint64 largest = std::numeric_limits<qint64>::max();

qint64 atLeastZero(qint64 value) {
    return std::max<qint64>(0, value);
}

// Scales the amounts down to add up to exactly the limit when they exceed it.
QList<qint64> bounded(const QList<qint64>& amounts, qint64 limit) {
    limit = atLeastZero(limit);
    double sum = 0;
    for (qint64 amount : amounts)
        if (amount > 0)
            sum += double(amount);
    QList<qint64> result;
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
                const qint64 part =
                    share >= 9.2233720368547758e18 ? remainder : std::min(qint64(share), remainder);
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

PaperweightLayer layer(const char* id, const char* title, qint64 bytes, quint32 color, quint32 ink,
                       bool isMeasuring) {
    PaperweightLayer l;
    l.id = QString::fromLatin1(id);
    l.title = QString::fromLatin1(title);
    l.bytes = bytes;
    l.colorHex = color;
    l.inkHex = ink;
    l.isMeasuring = isMeasuring;
    return l;
}

} // namespace

PaperweightConfiguration StandInPaperweightData::storage(const std::optional<DiskSpace>& disk,
                                                         const BranchesBoard& board,
                                                         const QList<ToolStorageEntry>& toolStorage,
                                                         bool isMeasuring, qint64 freeing,
                                                         qint64 freeingCacheBytes) {
    const BranchesStorageSummary summary(board, toolStorage);
    qint64 cacheBytes = 0;
    qint64 worktreeBytes = 0;
    bool foldersMeasuring = board.stillChecking > 0;
    for (const WorkItem& folder : summary.folders) {
        if (!folder.size) {
            foldersMeasuring = true;
            continue;
        }
        const qint64 total = atLeastZero(folder.size->totalBytes);
        const qint64 cache = std::min(total, atLeastZero(folder.size->cacheBytes));
        cacheBytes = PaperweightConfiguration::saturatingAdd(cacheBytes, cache);
        worktreeBytes = PaperweightConfiguration::saturatingAdd(worktreeBytes, atLeastZero(total - cache));
    }
    qint64 toolBytes = 0;
    for (const ToolStorageEntry& entry : toolStorage)
        toolBytes = PaperweightConfiguration::saturatingAdd(toolBytes, entry.bytes);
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
    configuration.layers = {
        layer("other", "System and apps", other, 0x5E9FE3, 0x042C53, !disk),
        layer("tool", "Tool storage", amounts[0], 0xF4B14A, 0x412402, isMeasuring),
        layer("cache", "Build cache", amounts[1], 0x3DB58C, 0x04342C, foldersMeasuring),
        layer("wt", "Worktrees", amounts[2], 0xE2729A, 0x4B1528, foldersMeasuring),
    };
    if (disk)
        configuration.freeBytes =
            std::min(capacity, free > largest - freeingBytes ? largest : free + freeingBytes);
    configuration.allocationIsEstimated = estimated;
    configuration.measuredBytes = measured;
    return configuration;
}

ResourceWeatherStatus ResourceWeatherStatus::storage(const std::optional<DiskSpace>& disk) {
    if (!disk || disk->totalBytes < 1)
        return {CruiseWeather::cloudy, QStringLiteral("Storage status unavailable")};
    const double share = std::min(1.0, double(disk->availableBytes) / double(disk->totalBytes));
    CruiseWeather weather = CruiseWeather::sunny;
    if (share <= 0.05)
        weather = CruiseWeather::storm;
    else if (share <= 0.1)
        weather = CruiseWeather::rain;
    else if (share <= 0.2)
        weather = CruiseWeather::cloudy;
    return {weather, QStringLiteral("Storage ") + QString::number(std::lround(share * 100)) +
                         QStringLiteral("% free")};
}

} // namespace tallix
