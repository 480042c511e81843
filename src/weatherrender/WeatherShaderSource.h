#pragma once
// The weather shader's source text (GLSL 3.30 core): one full-screen triangle, and a fragment
// stage that paints one weather slot's complete scene (sky, sun or moon, stars, clouds,
// lightning, sea with reflections, glints and foam, rain, spray, snow) scaled by its weight.
// Each slot and each side of the horizon is a program of its own; the sea reflects a picture
// of the sky that the sky program draws first. A last program stretches the finished picture to
// the size it is delivered at.
#include <QByteArray>

namespace tallix {

enum class WeatherShaderStage {
    // Above the horizon; also draws the sky picture the sea reflects.
    sky = 0,
    // Below the horizon.
    sea = 1,
    // Rows a moving sea line crosses: decided per pixel.
    horizonBand = 2,
};

namespace WeatherShaderSource {

const char* vertex();
QByteArray fragment(int slot, WeatherShaderStage stage);
const char* stretchVertex();
const char* stretchFragment();

} // namespace WeatherShaderSource

} // namespace tallix
