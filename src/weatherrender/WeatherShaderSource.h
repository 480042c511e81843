#pragma once
// The weather shader's source text (GLSL 3.30 core): one full-screen triangle, and a fragment
// stage that paints one weather slot's complete scene (sky, sun or moon, stars, clouds,
// lightning, sea with reflections, glints and foam, rain, spray, snow) scaled by its weight.
// Each slot and each side of the horizon is a program of its own; the sea reflects a picture
// of the sky that the sky program draws first. A last program stretches the finished picture to
// the size it is delivered at. A scene shaded smaller than it is delivered may leave the sun's or
// moon's disc out; the disc program then works out what the disc changes at the delivered
// pixels around it.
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
QByteArray discFragment();
const char* stretchVertex();
const char* stretchFragment();

// Where the fragment stage puts the sun or moon: x a share of the width, y a share of the
// horizon's depth; the disc ends within discReach (heights of the picture) of that centre.
constexpr double discCentreX = 0.77;
constexpr double discCentreOfHorizon = 0.30;
constexpr double discReach = 0.027 * 1.05;

} // namespace WeatherShaderSource

} // namespace tallix
