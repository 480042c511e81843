#include "core/paperweights/ResourceWeatherStatus.h"

#include <cmath>

namespace tallix {

ResourceWeatherStatus ResourceWeatherStatus::storage(const std::optional<DiskSpace>& disk) {
    if (!disk || disk->totalBytes < 1 || disk->availableBytes < 0)
        return {CruiseWeather::cloudy, QStringLiteral("Storage status unavailable")};
    double share = double(disk->availableBytes) / double(disk->totalBytes);
    CruiseWeather weather = CruiseWeather::sunny;
    if (share >= 1)
        share = 1;
    else if (share <= 0.05)
        weather = CruiseWeather::storm;
    else if (share <= 0.1)
        weather = CruiseWeather::rain;
    else if (share <= 0.2)
        weather = CruiseWeather::cloudy;
    // std::round takes halves away from zero.
    return {weather, QStringLiteral("Storage ") + QString::number(qint64(std::round(share * 100))) +
                         QStringLiteral("% free")};
}

ResourceWeatherStatus ResourceWeatherStatus::memory(SystemMemoryPressure pressure) {
    switch (pressure) {
    case SystemMemoryPressure::unknown:
        break;
    case SystemMemoryPressure::normal:
        return {CruiseWeather::sunny, QStringLiteral("Memory pressure normal")};
    case SystemMemoryPressure::warning:
        return {CruiseWeather::rain, QStringLiteral("Memory pressure elevated")};
    case SystemMemoryPressure::critical:
        return {CruiseWeather::storm, QStringLiteral("Memory pressure critical")};
    }
    return {CruiseWeather::cloudy, QStringLiteral("Memory pressure unavailable")};
}

} // namespace tallix
