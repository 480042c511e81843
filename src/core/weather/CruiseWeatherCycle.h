#pragma once
// The automatic weather: the eight conditions in a seeded order that is reshuffled every bag,
// each held 90 to 180 seconds and then cross-faded into the next over 6 seconds. A sample is
// computed from the seed and the clock alone, so a view that slept lands exactly where the
// clock says, and every view sharing the one cycle shows the same weather.
#include "core/weather/CruiseWeatherTransition.h"

#include <array>
#include <cstdint>
#include <functional>

namespace tallix {

class CruiseWeatherCycle {
  public:
    static constexpr int conditionCount = 8;
    static constexpr double fadeSeconds = 6;
    static constexpr double bagDuration = 141.0 * conditionCount;

    using Order = std::array<CruiseWeather, conditionCount>;
    using Holds = std::array<double, conditionCount>;

    CruiseWeatherCycle(std::uint64_t seed, double startTime);

    // The run's one cycle: eight bytes of system randomness and the uptime at first use.
    static CruiseWeatherCycle& shared();
    // A cycle from these sources; a start time that is not finite becomes 0.
    static CruiseWeatherCycle make(const std::function<std::uint64_t()>& seed,
                                   const std::function<double()>& now);
    // Seconds on the monotonic clock (the clock of every atmosphere).
    static double uptime();

    std::uint64_t seed() const { return m_seed; }
    double startTime() const { return m_startTime; }

    // The weather at a time on the uptime clock.
    CruiseWeatherTransition sample(double time) const;

    // Bag b's plain shuffle, its order (no repeat across the boundary with bag b − 1) and
    // its hold times.
    Order shuffledConditions(std::uint64_t bag) const;
    Order conditions(std::uint64_t bag) const;
    Holds holds(std::uint64_t bag) const;

  private:
    std::uint64_t m_seed;
    double m_startTime;
};

} // namespace tallix
