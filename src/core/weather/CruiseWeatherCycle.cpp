#include "core/weather/CruiseWeatherCycle.h"

#include "core/weather/SplitMix64.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>

namespace tallix {

namespace {

const CruiseWeatherCycle::Order& enumerationOrder() {
    static const CruiseWeatherCycle::Order order{
        CruiseWeather::sunny, CruiseWeather::cloudy,  CruiseWeather::rain, CruiseWeather::thunder,
        CruiseWeather::storm, CruiseWeather::typhoon, CruiseWeather::snow, CruiseWeather::night};
    return order;
}

} // namespace

CruiseWeatherCycle::CruiseWeatherCycle(std::uint64_t seed, double startTime)
    : m_seed(seed), m_startTime(std::isfinite(startTime) ? startTime : 0) {}

CruiseWeatherCycle& CruiseWeatherCycle::shared() {
    static CruiseWeatherCycle cycle =
        make([] { return QRandomGenerator::system()->generate64(); }, [] { return uptime(); });
    return cycle;
}

CruiseWeatherCycle CruiseWeatherCycle::make(const std::function<std::uint64_t()>& seed,
                                            const std::function<double()>& now) {
    return CruiseWeatherCycle(seed(), now());
}

double CruiseWeatherCycle::uptime() {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0;
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

CruiseWeatherCycle::Order CruiseWeatherCycle::shuffledConditions(std::uint64_t bag) const {
    SplitMix64 random{m_seed + bag * 0xd1342543de82ef95ull};
    Order order = enumerationOrder();
    for (int i = conditionCount - 1; i >= 1; --i) {
        const auto j = int(random.next() % std::uint64_t(i + 1));
        if (j != i)
            std::swap(order[size_t(i)], order[size_t(j)]);
    }
    return order;
}

CruiseWeatherCycle::Order CruiseWeatherCycle::conditions(std::uint64_t bag) const {
    Order order = shuffledConditions(bag);
    // Bag 0's predecessor is bag 2^64 − 1: unsigned wrap-around.
    if (shuffledConditions(bag - 1).back() == order.front())
        std::swap(order[0], order[1]);
    return order;
}

CruiseWeatherCycle::Holds CruiseWeatherCycle::holds(std::uint64_t bag) const {
    Holds hold;
    hold.fill(135);
    const int half = conditionCount / 2;
    SplitMix64 random{(m_seed ^ 0xa0761d6478bd642full) + bag * 0xe7037ed1a0b428dbull};
    for (int i = 0; i < half; ++i) {
        hold[size_t(i)] = 90 + 90 * random.nextUnit();
        hold[size_t(i + half)] = 270 - hold[size_t(i)];
    }
    return hold;
}

CruiseWeatherTransition CruiseWeatherCycle::sample(double time) const {
    double elapsed = time - m_startTime;
    if (!std::isfinite(time) || !std::isfinite(elapsed) || elapsed < 0)
        elapsed = 0;
    const double bags = std::floor(elapsed / bagDuration);
    // Reduced modulo 2^64, as the bag number of a very long run would be.
    const std::uint64_t bag =
        bags < 0x1.0p64 ? std::uint64_t(bags) : std::uint64_t(std::fmod(bags, 0x1.0p64));
    double local = std::fmod(elapsed, bagDuration);
    const Order order = conditions(bag);
    const Holds hold = holds(bag);
    for (int i = 0; i < conditionCount; ++i) {
        if (local < hold[size_t(i)])
            return CruiseWeatherTransition::resting(order[size_t(i)]);
        const double f = local - hold[size_t(i)];
        if (f < fadeSeconds) {
            const CruiseWeather next =
                i + 1 < conditionCount ? order[size_t(i + 1)] : conditions(bag + 1).front();
            const double s = std::clamp(f / fadeSeconds, 0.0, 1.0);
            return {order[size_t(i)], next, s * s * (3 - 2 * s)};
        }
        local = f - fadeSeconds;
    }
    return CruiseWeatherTransition::resting(conditions(bag + 1).front());
}

} // namespace tallix
