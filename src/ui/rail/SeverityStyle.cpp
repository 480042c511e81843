#include "ui/rail/SeverityStyle.h"
#include "ui/drawing/GaussianBlur.h"
#include "ui/drawing/SystemColors.h"

namespace tallix::SeverityStyle {

QColor criticalRed() {
    return SystemColors::rgb(0.72, 0.0, 0.04);
}

QColor severityColor(QuotaSeverity severity, ColorScheme scheme) {
    switch (severity) {
    case QuotaSeverity::abundant:
        return SystemColors::blue(scheme);
    case QuotaSeverity::healthy:
        return SystemColors::green(scheme);
    case QuotaSeverity::caution:
        return SystemColors::orange(scheme);
    case QuotaSeverity::low:
        return SystemColors::red(scheme);
    case QuotaSeverity::critical:
        return criticalRed();
    }
    return SystemColors::blue(scheme);
}

QColor glowColor(QuotaSeverity severity, ColorScheme scheme) {
    if (severity != QuotaSeverity::critical)
        return Qt::transparent;
    return SystemColors::withOpacity(SystemColors::red(scheme), 0.28);
}

double glowRadius(QuotaSeverity severity) {
    return severity == QuotaSeverity::critical ? 4 : 0;
}

QList<GlowShadow> threeLayerGlow(QuotaSeverity severity, ColorScheme scheme) {
    const double g = glowRadius(severity);
    const QColor c = glowColor(severity, scheme);
    if (g <= 0 || c.alpha() == 0)
        return {};
    return {
        {g / 3, c}, {0.7 * g, SystemColors::withOpacity(c, 0.9)}, {g, SystemColors::withOpacity(c, 0.72)}};
}

QList<GlowShadow> twoLayerGlow(QuotaSeverity severity, ColorScheme scheme) {
    const double g = glowRadius(severity);
    const QColor c = glowColor(severity, scheme);
    if (g <= 0 || c.alpha() == 0)
        return {};
    return {{g / 3, c}, {g, SystemColors::withOpacity(c, 0.8)}};
}

QList<GlowLayer> asLayers(const QList<GlowShadow>& shadows) {
    QList<GlowLayer> layers;
    // A stack of shadows: the later ones lie behind the earlier ones.
    for (auto it = shadows.crbegin(); it != shadows.crend(); ++it)
        layers.append(GlowLayer{GaussianBlur::shadowSigma(it->radius), it->colour});
    return layers;
}

} // namespace tallix::SeverityStyle
