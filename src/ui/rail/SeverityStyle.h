#pragma once
// The colour and glow each severity paints with: arcs, countdown tags, progress fills and
// titles share them. Only a critical limit glows; the other cases have a clear glow of
// radius 0, which draws nothing.
#include "core/appearance/AppearanceSource.h"
#include "core/usage/QuotaSeverity.h"
#include "ui/drawing/GlowImageCache.h"

#include <QColor>
#include <QList>

namespace tallix::SeverityStyle {

QColor severityColor(QuotaSeverity severity, ColorScheme scheme);
QColor glowColor(QuotaSeverity severity, ColorScheme scheme);
double glowRadius(QuotaSeverity severity);

// The deep red of a critical limit.
QColor criticalRed();

// Shadow radii and colours of the two glow recipes; empty when the severity does not glow.
struct GlowShadow {
    double radius;
    QColor colour;
};
// Arcs and progress fills: radius g/3 at full colour, 0.7 g at 0.9 of its opacity, g at 0.72.
QList<GlowShadow> threeLayerGlow(QuotaSeverity severity, ColorScheme scheme);
// Countdown text: radius g/3 at full colour, g at 0.8 of its opacity.
QList<GlowShadow> twoLayerGlow(QuotaSeverity severity, ColorScheme scheme);

// The shadows as blur layers for the glow image cache.
QList<GlowLayer> asLayers(const QList<GlowShadow>& shadows);

} // namespace tallix::SeverityStyle
