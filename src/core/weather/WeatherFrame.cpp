#include "core/weather/WeatherFrame.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tallix {

WeatherUniforms WeatherUniforms::make(const WeatherFrame& frame) {
    const CruiseWeatherTransition transition =
        frame.transition.value_or(CruiseWeatherTransition::resting(frame.weather));
    const CruiseWeatherMix mix = frame.mix.value_or(CruiseWeatherMix(transition));
    const CruiseSeaProfile sea = frame.seaProfile.value_or(mix.seaProfile());
    double clock =
        frame.oceanTime.value_or(frame.time * double(sea.speed) * (double(sea.roughness) * 0.65 + 0.8));
    if (!std::isfinite(clock))
        clock = 0;
    double progress = transition.progress;
    if (!std::isfinite(progress) || progress < 0)
        progress = 0;
    progress = std::min(progress, 1.0);

    WeatherUniforms u{};
    u.resolution[0] = float(std::max(frame.resolution.width(), 1));
    u.resolution[1] = float(std::max(frame.resolution.height(), 1));
    // Single-precision phases stay accurate within an hour.
    u.time = std::isfinite(frame.time) ? float(std::fmod(frame.time, 3600.0)) : 0.0f;
    u.weather = std::uint32_t(CruiseWeatherCoding::slot(transition.from));
    u.dark = frame.dark ? 1 : 0;
    u.compact = frame.compact ? 1 : 0;
    u.allowsLightning = frame.lightningEnabled ? 1 : 0;
    u.nextWeather = std::uint32_t(CruiseWeatherCoding::slot(transition.to));
    u.sea[0] = sea.roughness;
    u.sea[1] = sea.speed;
    u.sea[2] = sea.choppiness;
    u.sea[3] = sea.foam;
    u.transition[0] = float(progress);
    u.transition[1] = float(clock);
    for (int i = 0; i < 4; ++i) {
        u.weatherWeightsLow[i] = float(mix.weights[size_t(i)]);
        u.weatherWeightsHigh[i] = float(mix.weights[size_t(i + 4)]);
    }
    if (frame.resourceOcean) {
        u.resourceOcean[0] = float(
            std::min<qsizetype>(frame.resourceOcean->layers.size(), ResourceOceanRenderData::maxLayers));
        u.resourceOcean[1] = float(ResourceOceanRenderData::surfaceSamples);
    }
    return u;
}

QByteArray WeatherUniforms::bytes() const {
    QByteArray out(sizeof(WeatherUniforms), '\0');
    // Every field is four bytes wide.
    const auto* words = reinterpret_cast<const unsigned char*>(this);
    for (qsizetype i = 0; i < out.size(); i += 4) {
        quint32 word;
        std::memcpy(&word, words + i, 4);
        qToLittleEndian(word, out.data() + i);
    }
    return out;
}

} // namespace tallix
