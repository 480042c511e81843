#pragma once
// The weather a resource's condition calls for, with its one-line status: a nearly full disk
// brings a storm, a comfortable one sunshine; memory follows the system's pressure level.
#include "core/branches/DiskSpace.h"
#include "core/livework/SystemMemoryPressure.h"
#include "core/weather/CruiseWeather.h"

#include <QString>

#include <optional>

namespace tallix {

struct ResourceWeatherStatus {
    CruiseWeather weather = CruiseWeather::cloudy;
    QString text;

    friend bool operator==(const ResourceWeatherStatus&, const ResourceWeatherStatus&) = default;

    // By the free share: storm up to 5 %, rain up to 10 %, cloudy up to 20 %, sunny above;
    // "Storage N% free". Unavailable (cloudy) without a disk, a total below 1 or a negative
    // free amount.
    static ResourceWeatherStatus storage(const std::optional<DiskSpace>& disk);
    // Sunny, rain, storm for normal, warning, critical; cloudy when unknown.
    static ResourceWeatherStatus memory(SystemMemoryPressure pressure);
};

} // namespace tallix
