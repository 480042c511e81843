#pragma once
// One weight per weather slot: how much of each complete scene a picture shows. Every mix
// built here sums to 1; a cross-fade has two non-zero weights.
#include "core/weather/CruiseSeaProfile.h"
#include "core/weather/CruiseWeatherTransition.h"

#include <array>

namespace tallix {

struct CruiseWeatherMix {
    static constexpr int slotCount = 8;
    std::array<double, slotCount> weights{1, 0, 0, 0, 0, 0, 0, 0};

    // The weather of each slot: sunny, cloudy, rain, storm, snow, night, thunder, typhoon.
    static const std::array<CruiseWeather, slotCount>& conditions();

    CruiseWeatherMix() = default;
    explicit CruiseWeatherMix(const CruiseWeatherTransition& transition);

    // This mix for progress ≤ 0 or not a number, the target from 1 on, linear between.
    CruiseWeatherMix interpolated(const CruiseWeatherMix& target, double progress) const;
    // The weighted sum of the slots' sea profiles (no division by the weight sum).
    CruiseSeaProfile seaProfile() const;

    friend bool operator==(const CruiseWeatherMix&, const CruiseWeatherMix&) = default;
};

} // namespace tallix
