#include "core/paperweights/RailPaperweightData.h"
#include "core/usage/QuotaSeverity.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallix::RailPaperweightData {

namespace {

constexpr quint32 baseColor = 0x5E9FE3;

struct Blend {
    quint32 target;
    double amount;
};

Blend blend(QuotaSeverity severity) {
    switch (severity) {
    case QuotaSeverity::abundant:
        return {0x5E9FE3, 0};
    case QuotaSeverity::healthy:
        return {0x34C759, 0.2};
    case QuotaSeverity::caution:
        return {0xFF9500, 0.72};
    case QuotaSeverity::low:
        return {0xFF3B30, 0.86};
    case QuotaSeverity::critical:
        return {0xB8000A, 0.94};
    }
    return {baseColor, 0};
}

qint64 usedBytes(const DiskSpace& disk) {
    qint64 used = 0;
    if (__builtin_sub_overflow(disk.totalBytes, disk.availableBytes, &used))
        used = disk.availableBytes < 0 ? std::numeric_limits<qint64>::max() : 0;
    return std::max<qint64>(used, 0);
}

} // namespace

double usedFraction(const std::optional<DiskSpace>& disk) {
    if (!disk || disk->totalBytes < 1)
        return 0;
    return std::clamp(double(usedBytes(*disk)) / double(disk->totalBytes), 0.0, 1.0);
}

quint32 storageColor(double fraction) {
    const Blend b = blend(quotaSeverityOfShare(fraction));
    quint32 result = 0;
    for (int shift : {16, 8, 0}) {
        const double base = double((baseColor >> shift) & 0xFF);
        const double target = double((b.target >> shift) & 0xFF);
        const auto channel = quint32(std::lround(base + b.amount * (target - base)));
        result |= (channel & 0xFF) << shift;
    }
    return result;
}

PaperweightConfiguration storage(const std::optional<DiskSpace>& disk) {
    const qint64 used = disk ? usedBytes(*disk) : 0;
    const qint64 capacity = disk ? std::max<qint64>(disk->totalBytes, 0) : 0;
    PaperweightLayer layer;
    layer.id = QStringLiteral("used");
    layer.title = QStringLiteral("Storage");
    layer.bytes = std::min(used, capacity);
    layer.colorHex = storageColor(usedFraction(disk));
    layer.inkHex = 0x042C53;

    PaperweightConfiguration configuration;
    configuration.id = PaperweightID::storage;
    configuration.capacityBytes = capacity;
    configuration.layers = {layer};
    if (disk)
        configuration.freeBytes = capacity - layer.bytes;
    return configuration;
}

} // namespace tallix::RailPaperweightData
