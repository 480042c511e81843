#pragma once
// The weather of one moment: resting (from == to, progress 0) or cross-fading, progress
// already eased.
#include "core/weather/CruiseWeather.h"

namespace tallix {

struct CruiseWeatherTransition {
    CruiseWeather from = CruiseWeather::sunny;
    CruiseWeather to = CruiseWeather::sunny;
    double progress = 0;

    static CruiseWeatherTransition resting(CruiseWeather weather) { return {weather, weather, 0}; }
    // The weather that dominates: from until half-way, to after.
    CruiseWeather dominant() const { return progress < 0.5 ? from : to; }

    friend bool operator==(const CruiseWeatherTransition&, const CruiseWeatherTransition&) = default;
};

} // namespace tallix
