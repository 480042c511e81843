#include "ui/drawing/SystemColors.h"

namespace tallix::SystemColors {

namespace {

QColor pick(ColorScheme scheme, QColor light, QColor dark) {
    return scheme == ColorScheme::dark ? dark : light;
}

} // namespace

QColor blue(ColorScheme scheme) {
    return pick(scheme, QColor(0, 122, 255), QColor(10, 132, 255));
}

QColor green(ColorScheme scheme) {
    return pick(scheme, QColor(52, 199, 89), QColor(48, 209, 88));
}

QColor orange(ColorScheme scheme) {
    return pick(scheme, QColor(255, 149, 0), QColor(255, 159, 10));
}

QColor red(ColorScheme scheme) {
    return pick(scheme, QColor(255, 59, 48), QColor(255, 69, 58));
}

QColor primary(ColorScheme scheme) {
    return pick(scheme, QColor(0, 0, 0, 217), QColor(255, 255, 255, 217));
}

QColor secondary(ColorScheme scheme) {
    return pick(scheme, QColor(0, 0, 0, 128), QColor(255, 255, 255, 140));
}

QColor windowBackground(ColorScheme scheme) {
    return pick(scheme, QColor(236, 236, 236), QColor(50, 50, 50));
}

QColor ultraThinMaterial(ColorScheme scheme) {
    return pick(scheme, QColor(255, 255, 255, 110), QColor(40, 40, 40, 110));
}

QColor regularMaterial(ColorScheme scheme) {
    return pick(scheme, QColor(246, 246, 246, 225), QColor(38, 38, 38, 225));
}

QColor withOpacity(QColor colour, double factor) {
    colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * factor, 0.0, 1.0)));
    return colour;
}

QColor rgb(double red, double green, double blue, double opacity) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(opacity));
}

} // namespace tallix::SystemColors
