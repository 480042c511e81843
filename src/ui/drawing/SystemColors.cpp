#include "ui/drawing/SystemColors.h"

#include <algorithm>
#include <cmath>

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

QColor separator(ColorScheme scheme) {
    return pick(scheme, QColor(0, 0, 0, 26), QColor(255, 255, 255, 46));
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

QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    auto mix = [a](double t, double b) { return static_cast<float>(t * a + b * (1 - a)); };
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()));
}

QColor rgb(double red, double green, double blue, double opacity) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(opacity));
}

double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readable(const QColor& colour, const QColor& against, double ratio) {
    if (contrast(colour, against) >= ratio)
        return colour;
    float hue = 0, saturation = 0, lightness = 0, alpha = 1;
    colour.getHslF(&hue, &saturation, &lightness, &alpha);
    // Judged as painted, in 8-bit channels: a colour just at the ratio before rounding may
    // fall below it after.
    auto at = [&](float l) { return QColor::fromRgba(QColor::fromHslF(hue, saturation, l, alpha).rgba()); };
    // Towards the end further from the background first: that end has the most contrast to give.
    const bool darker = contrast(Qt::black, against) >= contrast(Qt::white, against);
    for (const bool towardsBlack : {darker, !darker}) {
        float low = towardsBlack ? 0 : lightness;
        float high = towardsBlack ? lightness : 1;
        const QColor end = at(towardsBlack ? 0 : 1);
        if (contrast(end, against) < ratio)
            continue;
        // The lightness nearest the colour's own that still reaches the ratio.
        for (int step = 0; step < 24; ++step) {
            const float middle = (low + high) / 2;
            const bool enough = contrast(at(middle), against) >= ratio;
            if (towardsBlack)
                (enough ? low : high) = middle;
            else
                (enough ? high : low) = middle;
        }
        return at(towardsBlack ? low : high);
    }
    return contrast(Qt::black, against) >= contrast(Qt::white, against) ? QColor(Qt::black)
                                                                        : QColor(Qt::white);
}

QColor tintedText(const QColor& tint, ColorScheme scheme) {
    // The shade furthest towards the text's own end of the scale (darkest in the light scheme,
    // lightest in the dark): a text that reads there reads on the plain window too.
    const QColor deepest = over(withOpacity(primary(scheme), 0.1), windowBackground(scheme));
    return readable(tint, deepest);
}

} // namespace tallix::SystemColors
