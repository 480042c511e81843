#pragma once
// The atmosphere painted with QPainter, for when the weather thread has no OpenGL context or
// its shader did not compile: per weather a sky gradient, sun or moon, drifting clouds, the sea
// (or the resource ocean's bands) with waves and sparkles, and the weather's rain, snow and
// lightning. Simpler than the shader but under the same conditions, appearance and sea motion.
// Cloud shadows and the lightning's glow are pre-blurred images from the shared glow cache.
#include "core/sailing/SailingSeaSimulation.h"
#include "core/weather/CruiseWeatherMix.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

class QPainter;

namespace tallix {

// One band of a resource ocean, depth fractions from the surface (0) to the bottom (1).
struct FallbackOceanBand {
    double start = 0;
    double end = 1;
    QColor colour;
};

struct AtmosphereFallbackScene {
    QSizeF size;
    bool compact = false;
    bool dark = false;
    // Lightning flashes only in a moving scene.
    bool inMotion = true;
    const SailingSeaSimulation* sea = nullptr;
    // Ocean mode: the sea is these bands under the simulated sea line.
    std::optional<QList<FallbackOceanBand>> oceanBands;
    qreal devicePixelRatio = 1;
};

namespace AtmosphereFallbackPainter {

struct Palette {
    QColor sky;
    QColor horizon;
    QColor sea;
    QColor deep;
};

Palette palette(CruiseWeather weather, bool dark);
// The sea line's height used by the painting: the simulated line at the middle in ocean
// mode, else 0.58 (compact) or 0.40 of the height.
double horizon(const AtmosphereFallbackScene& scene);

// Sky, sun or moon, clouds, sea and waves of one weather.
void drawBackground(QPainter& painter, CruiseWeather weather, const AtmosphereFallbackScene& scene);
// Rain, snow and lightning of one weather at an opacity (nothing when not positive).
void drawPrecipitation(QPainter& painter, CruiseWeather weather, const AtmosphereFallbackScene& scene,
                       double opacity);
// The resource bands, for depth d tinted by the sea colour above half depth and the deep one
// below, shaded deeper down; clipped by the caller.
void drawResourceWater(QPainter& painter, const QList<FallbackOceanBand>& bands, const Palette& palette,
                       bool dark, const QRectF& strip);
// The whole scene: the backgrounds of every slot with a positive weight, blended by weight, then
// the ship layer, then each slot's precipitation at its weight.
void paint(QPainter& painter, const CruiseWeatherMix& mix, const AtmosphereFallbackScene& scene,
           const std::function<void(QPainter&)>& shipLayer = {});

// The ship's wake on the water, and the plain ship drawn when no ship picture can be had.
void drawWake(QPainter& painter, const SailingSeaSimulation& sea, bool compact);
void drawFallbackShip(QPainter& painter, QSizeF shipSize);

// The pseudo-random value of item i for channel k, in [0, 1).
double itemRandom(double i, double k);

} // namespace AtmosphereFallbackPainter

} // namespace tallix
