#include "core/weather/CruiseWeatherMix.h"

#include <algorithm>
#include <cmath>

namespace tallix {

const std::array<CruiseWeather, CruiseWeatherMix::slotCount>& CruiseWeatherMix::conditions() {
    static const std::array<CruiseWeather, slotCount> table{
        CruiseWeather::sunny, CruiseWeather::cloudy, CruiseWeather::rain,    CruiseWeather::storm,
        CruiseWeather::snow,  CruiseWeather::night,  CruiseWeather::thunder, CruiseWeather::typhoon};
    return table;
}

CruiseWeatherMix::CruiseWeatherMix(const CruiseWeatherTransition& transition) {
    double p = transition.progress;
    if (!std::isfinite(p) || p < 0)
        p = 0;
    p = std::min(p, 1.0);
    weights.fill(0);
    weights[size_t(CruiseWeatherCoding::slot(transition.from))] = 1 - p;
    weights[size_t(CruiseWeatherCoding::slot(transition.to))] += p;
}

CruiseWeatherMix CruiseWeatherMix::interpolated(const CruiseWeatherMix& target, double progress) const {
    if (!std::isfinite(progress) || progress <= 0)
        return *this;
    if (progress >= 1)
        return target;
    CruiseWeatherMix result;
    for (size_t i = 0; i < weights.size(); ++i)
        result.weights[i] = weights[i] * (1 - progress) + target.weights[i] * progress;
    return result;
}

CruiseSeaProfile CruiseWeatherMix::seaProfile() const {
    CruiseSeaProfile sum;
    for (size_t k = 0; k < weights.size(); ++k) {
        const CruiseSeaProfile row = CruiseWeatherCoding::seaProfile(conditions()[k]);
        const float w = float(weights[k]);
        sum.roughness += row.roughness * w;
        sum.speed += row.speed * w;
        sum.choppiness += row.choppiness * w;
        sum.foam += row.foam * w;
    }
    return sum;
}

} // namespace tallix
