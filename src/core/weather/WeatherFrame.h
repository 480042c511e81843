#pragma once
// Everything one weather picture depends on, and the 112-byte uniform record the shader reads
// (std140: four-float vectors on 16-byte boundaries; the byte layout is pinned by a test).
#include "core/weather/CruiseWeatherMix.h"
#include "core/weather/ResourceOceanRenderData.h"

#include <QByteArray>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tallix {

struct WeatherFrame {
    // The size the shader runs at.
    QSize resolution{1, 1};
    // The pixel size the picture is delivered at, stretched by the renderer so the view paints
    // it 1:1; empty means resolution.
    QSize outputSize;
    double time = 0;
    CruiseWeather weather = CruiseWeather::sunny;
    bool dark = false;
    bool compact = false;
    bool lightningEnabled = true;
    std::optional<CruiseWeatherTransition> transition;
    std::optional<CruiseSeaProfile> seaProfile;
    std::optional<double> oceanTime;
    std::optional<CruiseWeatherMix> mix;
    std::optional<ResourceOceanRenderData> resourceOcean;

    friend bool operator==(const WeatherFrame&, const WeatherFrame&) = default;
};

struct WeatherUniforms {
    float resolution[2];
    float time;
    std::uint32_t weather;
    float dark;
    float compact;
    float allowsLightning;
    std::uint32_t nextWeather;
    alignas(16) float sea[4];
    float transition[4];
    float weatherWeightsLow[4];
    float weatherWeightsHigh[4];
    float resourceOcean[4];

    // Fills the record: a missing transition is the weather at rest, a missing mix that
    // transition's, a missing profile the mix's, a missing wave clock time × speed ×
    // (roughness × 0.65 + 0.8).
    static WeatherUniforms make(const WeatherFrame& frame);
    // The 112 bytes as the GPU reads them (little-endian).
    QByteArray bytes() const;
};

static_assert(sizeof(WeatherUniforms) == 112);
static_assert(offsetof(WeatherUniforms, time) == 8);
static_assert(offsetof(WeatherUniforms, weather) == 12);
static_assert(offsetof(WeatherUniforms, nextWeather) == 28);
static_assert(offsetof(WeatherUniforms, sea) == 32);
static_assert(offsetof(WeatherUniforms, transition) == 48);
static_assert(offsetof(WeatherUniforms, weatherWeightsLow) == 64);
static_assert(offsetof(WeatherUniforms, weatherWeightsHigh) == 80);
static_assert(offsetof(WeatherUniforms, resourceOcean) == 96);

} // namespace tallix
