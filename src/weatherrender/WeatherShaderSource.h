#pragma once
// The weather shader's source text (GLSL 3.30 core): one full-screen triangle, and a fragment
// stage that paints one weather slot's complete scene (sky, sun or moon, stars, clouds,
// lightning, sea with reflections, glints and foam, rain, spray, snow) scaled by its weight.
namespace tallix::WeatherShaderSource {

const char* vertex();
const char* fragment();

} // namespace tallix::WeatherShaderSource
