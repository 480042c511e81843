#pragma once
// tallix-render weather: every weather light and dark, compact and full, drawn by the shader
// and by the painter, a half-way rain-to-storm fade, one- and five-band oceans, the rail's sunny
// and night skies (shaded at 120 pixels and enlarged, as on a software renderer), and a contact
// sheet of them all. TALLIX_WEATHER_SHADE_SIDE=N shades the full pictures at N pixels along
// their long side and stretches them to their size. scripts/weather-diff.py compares two runs.
#include <QDir>

namespace tallix {

struct RenderContext;

// On the render thread; the shader pictures are skipped when the context has no OpenGL.
bool renderWeather(RenderContext& context, const QDir& out);

} // namespace tallix
