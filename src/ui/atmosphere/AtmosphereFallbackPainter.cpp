#include "ui/atmosphere/AtmosphereFallbackPainter.h"

#include "ui/drawing/GaussianBlur.h"
#include "ui/drawing/GlowImageCache.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tallix::AtmosphereFallbackPainter {

namespace {

constexpr double pi = std::numbers::pi;

QColor rgb(double r, double g, double b, double a = 1) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(std::clamp(a, 0.0, 1.0)));
}

double fract(double x) {
    return x - std::floor(x);
}

bool isStormy(CruiseWeather weather) {
    return weather == CruiseWeather::rain || weather == CruiseWeather::thunder ||
           weather == CruiseWeather::storm || weather == CruiseWeather::typhoon;
}

double seaTime(const AtmosphereFallbackScene& scene) {
    const double t = scene.sea ? scene.sea->time() : 0;
    return std::isfinite(t) ? t : 0;
}

double surfaceAt(const AtmosphereFallbackScene& scene, double x) {
    return scene.sea ? scene.sea->surface(x) : horizon(scene);
}

// A closed polygon that covers what the given one covers between two vertical lines, with
// fewer corners: of a run of corners on one side of them, only the first and last stay, so the
// edges that cross the lines are the very same and what is dropped lies wholly outside.
QPolygonF partOver(const QPolygonF& polygon, double left, double right) {
    const auto side = [&](QPointF p) { return p.x() < left ? -1 : p.x() > right ? 1 : 0; };
    const qsizetype n = polygon.size();
    QPolygonF part;
    for (qsizetype i = 0; i < n; ++i) {
        const int here = side(polygon[i]);
        if (here != 0 && side(polygon[(i + n - 1) % n]) == here && side(polygon[(i + 1) % n]) == here)
            continue;
        part.append(polygon[i]);
    }
    return part;
}

void drawCelestialBody(QPainter& painter, CruiseWeather weather, const AtmosphereFallbackScene& scene) {
    const bool sun = weather == CruiseWeather::sunny;
    if (!sun && weather != CruiseWeather::night)
        return;
    const double w = scene.size.width();
    const double h = scene.size.height();
    const double r = scene.compact ? std::min(0.16 * w, 12.0) : std::clamp(0.037 * w, 28.0, 48.0);
    const QPointF centre(0.81 * w, (scene.compact ? 0.17 : 0.16) * h);
    const QColor glow = sun ? rgb(1, 0.91, 0.58, scene.dark ? 0.3 : 0.48) : rgb(0.77, 0.88, 1, 0.2);
    QColor clear = glow;
    clear.setAlphaF(0);
    QRadialGradient halo(centre, 4.4 * r);
    halo.setColorAt(0, glow);
    halo.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, 4.4 * r, 4.4 * r);
    QPainterPath disc;
    disc.addEllipse(centre, r, r);
    if (sun) {
        painter.fillPath(disc, rgb(1, 0.95, 0.72, 0.98));
    } else {
        QPainterPath crescent = disc;
        crescent.addEllipse(centre + QPointF(0.66 * r, -0.3 * r), r, r);
        crescent.setFillRule(Qt::OddEvenFill);
        painter.save();
        painter.setClipPath(disc, Qt::IntersectClip);
        painter.fillPath(crescent, rgb(0.93, 0.96, 1, 0.96));
        painter.restore();
        const double t = seaTime(scene);
        const int stars = scene.compact ? 12 : 48;
        for (int i = 0; i < stars; ++i) {
            const double d = scene.compact ? 1 : 1.2 + 1.3 * itemRandom(i, 3);
            const double alpha = 0.28 + 0.32 * (0.5 + 0.5 * std::sin(0.3 * t + 2 * pi * itemRandom(i, 4)));
            painter.setBrush(rgb(0.97, 0.98, 1, alpha));
            painter.drawEllipse(QPointF(w * itemRandom(i, 1), h * itemRandom(i, 2) * 0.34), d / 2, d / 2);
        }
    }
    painter.setBrush(Qt::NoBrush);
}

QPainterPath cloudShape(double m, double o) {
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    shape.addRoundedRect(QRectF(0, 0.45 * o, m, 0.5 * o), 0.3 * o, 0.3 * o);
    for (double k : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const double ph = o * (0.72 + 0.33 * std::sin(pi * k));
        shape.addEllipse(QRectF(0.76 * m * k, o * (0.4 - 0.32 * std::sin(pi * k)), 1.8 * ph, ph));
    }
    return shape;
}

void drawClouds(QPainter& painter, CruiseWeather weather, const AtmosphereFallbackScene& scene) {
    const double w = scene.size.width();
    const double h = scene.size.height();
    const double t = seaTime(scene);
    const bool stormy = isStormy(weather);
    const bool clear = weather == CruiseWeather::sunny || weather == CruiseWeather::night;
    const int count = scene.compact ? (weather == CruiseWeather::sunny ? 2 : 4) : (clear ? 3 : 8);
    const double drift = stormy ? 0.01 : 0.004;
    for (int i = 0; i < count; ++i) {
        const double o =
            scene.compact ? std::max(0.045 * h, 11.0) : std::max(h * (0.055 + 0.02 * itemRandom(i, 6)), 34.0);
        const double m = w * (scene.compact ? 0.7 + 0.2 * itemRandom(i, 5) : 0.24 + 0.11 * itemRandom(i, 5));
        const double x = (w + m) * fract(itemRandom(i, 8) + t * (0.7 + itemRandom(i, 7)) * drift) - m;
        const double y = h * (0.055 + itemRandom(i, 9) * (scene.compact ? 0.28 : 0.23));
        // The shadow is the same blurred image at every position: made once per size.
        const double blur = scene.compact ? 4 : 12;
        const GlowImage shadow = GlowImageCache::shared().layers(
            QStringLiteral("fallback-cloud|%1|%2").arg(m, 0, 'f', 2).arg(o, 0, 'f', 2),
            [&] { return cloudShape(m, o); },
            {GlowLayer{GaussianBlur::shadowSigma(blur), rgb(0.16, 0.25, 0.36, 0.14)}},
            scene.devicePixelRatio);
        painter.save();
        painter.translate(x, y + 0.09 * o);
        shadow.draw(painter);
        painter.restore();

        QPainterPath shape = cloudShape(m, o).translated(x, y);
        QColor fill;
        QColor top;
        QColor bottom;
        if (scene.dark) {
            fill = rgb(0.41, 0.52, 0.64, stormy ? 0.56 : 0.3);
            top = rgb(0.48, 0.59, 0.72, 0.38);
            bottom = rgb(0.17, 0.25, 0.36, 0.42);
        } else {
            fill = rgb(1, 1, 1, stormy ? 0.36 : 0.66);
            top = rgb(1, 1, 1, stormy ? 0.3 : 0.74);
            bottom = rgb(0.62, 0.73, 0.83, stormy ? 0.46 : 0.24);
        }
        painter.fillPath(shape, fill);
        QLinearGradient shade(0, y, 0, y + o);
        shade.setColorAt(0, top);
        shade.setColorAt(1, bottom);
        painter.fillPath(shape, shade);
    }
}

void drawWaves(QPainter& painter, CruiseWeather weather, const AtmosphereFallbackScene& scene, double line) {
    const double w = scene.size.width();
    const double h = scene.size.height();
    const double t = seaTime(scene);
    const double roughness = scene.sea ? double(scene.sea->profile().roughness) : 0.18;
    const double a0 = 2.2 * roughness + 0.5;
    const QColor bandColour = scene.dark ? rgb(0.37, 0.71, 0.81, 0.055) : rgb(0.78, 0.93, 0.97, 0.12);
    for (int j = 0; j < 6; ++j) {
        const double m = j / 5.0;
        const double base = line + (h - line) * (0.04 + 0.9 * m);
        const double a = a0 * (scene.compact ? 1.5 : 4) * (m + 0.3);
        const double u = t * (0.45 + 0.12 * m);
        QPainterPath band;
        for (int s = 0; s <= 72; ++s) {
            const double x = w * s / 72;
            const double y = base + a * (std::sin(u + (4.5 - m) * pi * x / w + j) +
                                         0.35 * std::sin(8 * pi * x / w - 0.31 * t));
            if (s == 0)
                band.moveTo(x, y);
            else
                band.lineTo(x, y);
        }
        band.lineTo(w + 1, h + 1);
        band.lineTo(-1, h + 1);
        band.closeSubpath();
        painter.fillPath(band, bandColour);
    }
    const int sparkles = scene.compact ? 24 : 100;
    for (int i = 0; i < sparkles; ++i) {
        const double b = fract(0.012 * t + itemRandom(i, 10));
        const double y = line + (h - line) * std::pow(b, 1.7);
        const double x = w * fract(itemRandom(i, 11) - 0.003 * t * (b + 1));
        const double length = scene.compact ? 3 + 11 * b : 10 + 44 * b;
        QPainterPath stroke(QPointF(x, y));
        stroke.quadTo(QPointF(x + length / 2, y - 2.8 * a0 * b), QPointF(x + length, y - a0 * b));
        const double alpha =
            (scene.dark ? 0.055 : 0.1) + 0.12 * (0.5 + 0.5 * std::sin(0.7 * t + 2 * pi * itemRandom(i, 12)));
        painter.strokePath(stroke, QPen(rgb(0.87, 0.98, 1, alpha), scene.compact ? 0.6 : 0.8 + 0.5 * b));
    }
    const bool sun = weather == CruiseWeather::sunny;
    if (sun || weather == CruiseWeather::night) {
        painter.setPen(Qt::NoPen);
        for (int j = 0; j < 16; ++j) {
            const double u = j / 16.0;
            const double c = w * (0.01 + 0.1 * u);
            const QRectF ellipse(0.81 * w + 0.24 * c * std::sin(0.5 * t + 9 * u) - c, line + (h - line) * u,
                                 2 * c, scene.compact ? 1 : 2 + 2 * u);
            painter.setBrush(sun ? rgb(1, 0.96, 0.73, 0.17 - 0.09 * u) : rgb(0.84, 0.93, 1, 0.15 - 0.08 * u));
            painter.drawEllipse(ellipse);
        }
        painter.setBrush(Qt::NoBrush);
    }
}

QColor waterColour(const QColor& band, const AtmosphereFallbackPainter::Palette& palette, bool dark,
                   double d) {
    const QColor tintSource = (d < 0.5 ? palette.sea : palette.deep).toRgb();
    double tr = 0.038, tg = 0.114, tb = 0.152;
    if (tintSource.isValid()) {
        tr = tintSource.redF() * 0.38;
        tg = tintSource.greenF() * 0.38;
        tb = tintSource.blueF() * 0.38;
    }
    const double shade = (1 - 0.16 * d) * (dark ? 0.62 : 0.94);
    return rgb(std::min(1.0, shade * (0.62 * band.redF() + tr)),
               std::min(1.0, shade * (0.62 * band.greenF() + tg)),
               std::min(1.0, shade * (0.62 * band.blueF() + tb)));
}

} // namespace

double itemRandom(double i, double k) {
    return fract(std::sin(127.1 * i + 311.7 * k) * 43758.5453);
}

Palette palette(CruiseWeather weather, bool dark) {
    switch (weather) {
    case CruiseWeather::automatic:
    case CruiseWeather::sunny:
        return dark ? Palette{rgb(0.055, 0.2, 0.35), rgb(0.24, 0.47, 0.59), rgb(0.12, 0.42, 0.52),
                              rgb(0.035, 0.2, 0.31)}
                    : Palette{rgb(0.44, 0.73, 0.93), rgb(0.83, 0.93, 0.96), rgb(0.43, 0.73, 0.81),
                              rgb(0.25, 0.58, 0.72)};
    case CruiseWeather::cloudy:
        return dark ? Palette{rgb(0.08, 0.16, 0.26), rgb(0.25, 0.39, 0.47), rgb(0.19, 0.36, 0.44),
                              rgb(0.055, 0.19, 0.28)}
                    : Palette{rgb(0.59, 0.72, 0.81), rgb(0.84, 0.9, 0.93), rgb(0.5, 0.7, 0.76),
                              rgb(0.32, 0.57, 0.66)};
    case CruiseWeather::rain:
    case CruiseWeather::thunder:
    case CruiseWeather::storm:
        return dark ? Palette{rgb(0.045, 0.085, 0.16), rgb(0.18, 0.28, 0.36), rgb(0.12, 0.27, 0.35),
                              rgb(0.035, 0.12, 0.22)}
                    : Palette{rgb(0.5, 0.61, 0.72), rgb(0.72, 0.8, 0.86), rgb(0.41, 0.59, 0.68),
                              rgb(0.29, 0.48, 0.6)};
    case CruiseWeather::typhoon:
        return dark ? Palette{rgb(0.025, 0.045, 0.08), rgb(0.12, 0.2, 0.25), rgb(0.07, 0.17, 0.22),
                              rgb(0.02, 0.06, 0.12)}
                    : Palette{rgb(0.15, 0.23, 0.3), rgb(0.37, 0.46, 0.5), rgb(0.23, 0.39, 0.43),
                              rgb(0.08, 0.2, 0.28)};
    case CruiseWeather::snow:
        return dark ? Palette{rgb(0.14, 0.21, 0.31), rgb(0.39, 0.48, 0.56), rgb(0.24, 0.4, 0.49),
                              rgb(0.1, 0.24, 0.35)}
                    : Palette{rgb(0.65, 0.76, 0.85), rgb(0.91, 0.94, 0.97), rgb(0.59, 0.76, 0.82),
                              rgb(0.37, 0.61, 0.74)};
    case CruiseWeather::night:
        return dark ? Palette{rgb(0.025, 0.06, 0.16), rgb(0.14, 0.24, 0.37), rgb(0.1, 0.24, 0.36),
                              rgb(0.025, 0.09, 0.21)}
                    : Palette{rgb(0.43, 0.54, 0.73), rgb(0.7, 0.77, 0.89), rgb(0.41, 0.58, 0.75),
                              rgb(0.27, 0.44, 0.65)};
    }
    return palette(CruiseWeather::sunny, dark);
}

double horizon(const AtmosphereFallbackScene& scene) {
    const double h = scene.size.height();
    if (scene.oceanBands && scene.sea)
        return scene.sea->surface(scene.size.width() / 2);
    return (scene.compact ? 0.58 : 0.40) * h;
}

void drawResourceWater(QPainter& painter, const QList<FallbackOceanBand>& bands, const Palette& colours,
                       bool dark, const QRectF& strip) {
    if (bands.isEmpty() || !(strip.height() > 0))
        return;
    QLinearGradient gradient(0, strip.top(), 0, strip.bottom());
    for (qsizetype i = 0; i < bands.size(); ++i) {
        const FallbackOceanBand& band = bands[i];
        const double g = std::min((band.end - band.start) * 0.2, 0.012);
        const double a = i == 0 ? 0 : band.start + g;
        const double b = band.end >= 1 ? 1 : band.end - g;
        gradient.setColorAt(std::clamp(a, 0.0, 1.0), waterColour(band.colour, colours, dark, a));
        gradient.setColorAt(std::clamp(b, 0.0, 1.0), waterColour(band.colour, colours, dark, b));
    }
    painter.fillRect(strip, gradient);
}

void drawBackground(QPainter& painter, CruiseWeather weather, const AtmosphereFallbackScene& scene) {
    const double w = scene.size.width();
    const double h = scene.size.height();
    if (!(w > 0) || !(h > 0))
        return;
    const Palette colours = palette(weather, scene.dark);
    const double line = horizon(scene);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, line + 0.12 * h);
    sky.setColorAt(0, colours.sky);
    sky.setColorAt(1, colours.horizon);
    painter.fillRect(QRectF(0, 0, w, h), sky);
    drawCelestialBody(painter, weather, scene);
    drawClouds(painter, weather, scene);

    if (scene.oceanBands) {
        QPainterPath water;
        water.moveTo(0, surfaceAt(scene, 0));
        for (int i = 1; i <= 112; ++i)
            water.lineTo(w * i / 112, surfaceAt(scene, w * i / 112));
        water.lineTo(w, h);
        water.lineTo(0, h);
        water.closeSubpath();
        painter.setClipPath(water, Qt::IntersectClip);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int s = 0; s < 64; ++s) {
            const double left = w * s / 64;
            const double right = w * (s + 1) / 64;
            const double top = surfaceAt(scene, (left + right) / 2);
            drawResourceWater(painter, *scene.oceanBands, colours, scene.dark,
                              QRectF(left, top, right - left, h - top));
        }
        painter.setRenderHint(QPainter::Antialiasing);
    } else {
        painter.setClipRect(QRectF(0, line, w, h - line), Qt::IntersectClip);
        QLinearGradient sea(0, line, 0, h);
        sea.setColorAt(0, colours.sea);
        sea.setColorAt(1, colours.deep);
        painter.fillRect(QRectF(0, line, w, h - line), sea);
    }
    drawWaves(painter, weather, scene, line);
    painter.restore();
}

void drawPrecipitation(QPainter& painter, CruiseWeather weather, const AtmosphereFallbackScene& scene,
                       double opacity) {
    const double w = scene.size.width();
    const double h = scene.size.height();
    if (!(opacity > 0) || !(w > 0) || !(h > 0))
        return;
    const bool snow = weather == CruiseWeather::snow;
    if (!snow && !isStormy(weather))
        return;
    const double t = seaTime(scene);
    const double line = horizon(scene);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    const bool typhoon = weather == CruiseWeather::typhoon;
    const int count = snow      ? (scene.compact ? 20 : 110)
                      : typhoon ? (scene.compact ? 48 : 240)
                                : (scene.compact ? 26 : 150);
    if (snow) {
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < count; ++i) {
            const double g = 0.028 + 0.025 * itemRandom(i, 20);
            const double x = w * fract(0.018 * std::sin(0.4 * t + 2 * pi * itemRandom(i, 23)) +
                                       itemRandom(i, 22) - 0.008 * t);
            const double y = h * fract(itemRandom(i, 21) + g * t);
            const double d = scene.compact ? 1.2 + 1.5 * itemRandom(i, 24) : 1.6 + 3 * itemRandom(i, 24);
            painter.setBrush(rgb(1, 1, 1, 0.43 + 0.45 * itemRandom(i, 25)));
            painter.drawEllipse(QPointF(x, y), d / 2, d / 2);
        }
    } else {
        const double k = typhoon ? 1.7 : 1;
        const double wind = weather == CruiseWeather::rain      ? 0.022
                            : weather == CruiseWeather::thunder ? 0.045
                            : weather == CruiseWeather::storm   ? 0.06
                                                                : 0.14;
        const double slant = typhoon ? 1.1 : weather == CruiseWeather::storm ? 0.55 : 0.3;
        const QPen streak(rgb(0.88, 0.95, 1, scene.dark ? 0.35 : 0.47), scene.compact ? 0.55 : 0.8);
        const QPen splash(rgb(0.9, 0.98, 1, 0.21), 1);
        painter.setBrush(Qt::NoBrush);
        for (int i = 0; i < count; ++i) {
            const double g = k * (0.36 + 0.25 * itemRandom(i, 20));
            const double x = w * fract(itemRandom(i, 22) - wind * t);
            const double y = h * fract(itemRandom(i, 21) + g * t);
            const double length = scene.compact ? 7 : 12 + 12 * itemRandom(i, 26);
            painter.setPen(streak);
            painter.drawLine(QPointF(x, y), QPointF(x - slant * length, y + length));
            if (i % 6 == 0 && y > line) {
                painter.setPen(splash);
                painter.drawEllipse(QRectF(x - 3, y + length, scene.compact ? 4 : 8, 2));
            }
        }
        const bool flashes = weather == CruiseWeather::thunder || weather == CruiseWeather::storm ||
                             weather == CruiseWeather::typhoon;
        const double c = std::fmod(t, 28.0);
        if (flashes && scene.inMotion && c > 13 && c < 15) {
            const double a = 0.42 * std::sin((c - 13) * pi / 2);
            QPainterPath bolt(QPointF(0.73 * w, 0.14 * h));
            bolt.lineTo(0.69 * w, 0.24 * h);
            bolt.lineTo(0.735 * w, 0.23 * h);
            bolt.lineTo(0.67 * w, 0.36 * h);
            const double width = scene.compact ? 1 : 2.5;
            const double blur = scene.compact ? 5 : 18;
            const GlowImage glow = GlowImageCache::shared().layers(
                QStringLiteral("fallback-bolt|%1|%2|%3").arg(w, 0, 'f', 1).arg(h, 0, 'f', 1).arg(width),
                [&] {
                    QPainterPathStroker stroker;
                    stroker.setWidth(width);
                    stroker.setJoinStyle(Qt::RoundJoin);
                    stroker.setCapStyle(Qt::RoundCap);
                    return stroker.createStroke(bolt);
                },
                {GlowLayer{GaussianBlur::shadowSigma(blur), rgb(0.83, 0.89, 1, 1)}}, scene.devicePixelRatio);
            glow.draw(painter, a);
            QPen pen(rgb(0.91, 0.95, 1, a), width);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.strokePath(bolt, pen);
        }
    }
    painter.restore();
}

void paint(QPainter& painter, const CruiseWeatherMix& mix, const AtmosphereFallbackScene& scene,
           const std::function<void(QPainter&)>& shipLayer) {
    const double w = scene.size.width();
    const double h = scene.size.height();
    if (!(w > 0) || !(h > 0))
        return;
    const qreal ratio = scene.devicePixelRatio > 0 ? scene.devicePixelRatio : 1;
    double sum = 0;
    for (int k = 0; k < CruiseWeatherMix::slotCount; ++k) {
        const double weight = mix.weights[size_t(k)];
        if (!(weight > 0))
            continue;
        sum += weight;
        const CruiseWeather weather = CruiseWeatherMix::conditions()[size_t(k)];
        if (weight / sum >= 1) {
            drawBackground(painter, weather, scene);
            continue;
        }
        // A layer composited at w / s: the running blend stays normalised by weight.
        QImage layer(QSize(int(std::ceil(w * ratio)), int(std::ceil(h * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        {
            QPainter layerPainter(&layer);
            drawBackground(layerPainter, weather, scene);
        }
        painter.save();
        painter.setOpacity(painter.opacity() * weight / sum);
        painter.drawImage(QRectF(0, 0, w, h), layer);
        painter.restore();
    }
    if (shipLayer)
        shipLayer(painter);
    for (int k = 0; k < CruiseWeatherMix::slotCount; ++k)
        drawPrecipitation(painter, CruiseWeatherMix::conditions()[size_t(k)], scene, mix.weights[size_t(k)]);
}

void drawWake(QPainter& painter, const SailingSeaSimulation& sea, bool compact) {
    const double w = sea.shipSize().width();
    if (!(w > 0))
        return;
    const PaperweightBoat& boat = sea.boat();
    const double t = sea.time();
    std::array<QPainterPath, 5> strokes;
    std::array<QColor, 5> colors;
    for (int i = 0; i < 5; ++i) {
        const double c = 0.18 * w * i;
        const double x0 = boat.x - 0.34 * w - c;
        const double x1 = boat.x + 0.2 * w;
        QPainterPath& stroke = strokes[size_t(i)];
        stroke.moveTo(QPointF(x0, sea.surface(x0) + 3 + 0.12 * c));
        stroke.quadTo(QPointF(boat.x - 0.3 * c, boat.y + 8 + 0.14 * c),
                      QPointF(x1, sea.surface(x1) + 4 + 0.03 * c));
        const double alpha = (0.25 - 0.035 * i) * (0.6 + 0.4 * (0.5 + 0.5 * std::sin(1.8 * t - i)));
        colors[size_t(i)] = rgb(0.94, 0.99, 1, alpha);
    }
    const double width = compact ? 0.7 : 1.2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (compact) {
        // A short hairline wake: Qt's own thin-line stroker, few spans.
        for (size_t i = 0; i < strokes.size(); ++i)
            painter.strokePath(strokes[i], QPen(colors[i], width));
        painter.restore();
        return;
    }
    // A long antialiased stroke makes hundreds of spans per fill, and Qt's raster engine hands
    // every batch of more than ~96 spans to its GUI thread pool and waits: a futex round trip
    // that costs far more than the drawing. Fill the stroke outlines into narrow tiles of one
    // small device-pixel image (a tile never makes that many spans) and blit the image once;
    // the pixels are the single-path drawing's within rounding.
    const QTransform toDevice = painter.combinedTransform();
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    // Curves flattened as finely as the raster engine flattens a stroke at this scale.
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    if (scale > 0)
        stroker.setCurveThreshold(0.25 / scale);
    // Each outline is flattened once, as finely as the raster engine flattens it (half the
    // tolerance of toSubpathPolygons, which a doubled scale gives), and each tile fills only the
    // piece of it over the tile: a fill of the whole outline walks all of it, tile after tile.
    std::array<QList<QPolygonF>, 5> outlines;
    std::array<QRectF, 5> outlineBounds;
    QRectF bounds;
    for (size_t i = 0; i < strokes.size(); ++i) {
        const QPainterPath outline = toDevice.map(stroker.createStroke(strokes[i]));
        outlineBounds[i] = outline.controlPointRect();
        bounds |= outlineBounds[i];
        outlines[i] = outline.toSubpathPolygons(QTransform::fromScale(2, 2));
        for (QPolygonF& polygon : outlines[i])
            for (QPointF& point : polygon)
                point /= 2;
    }
    const QRect scene = toDevice.mapRect(QRectF(QPointF(0, 0), sea.size())).toAlignedRect();
    const QRect area = bounds.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(scene);
    if (area.isEmpty()) {
        painter.restore();
        return;
    }
    QImage wake(area.size(), QImage::Format_ARGB32_Premultiplied);
    wake.fill(Qt::transparent);
    constexpr int tileWidth = 24;
    for (int x = 0; x < area.width(); x += tileWidth) {
        QImage tile(wake.bits() + 4 * x, std::min(tileWidth, area.width() - x), area.height(),
                    wake.bytesPerLine(), wake.format());
        QPainter tilePainter(&tile);
        tilePainter.setRenderHint(QPainter::Antialiasing);
        tilePainter.translate(-area.left() - x, -area.top());
        const double left = area.left() + x;
        const double right = left + tile.width();
        for (size_t i = 0; i < outlines.size(); ++i) {
            if (outlineBounds[i].right() < left || outlineBounds[i].left() > right)
                continue;
            QPainterPath piece;
            for (const QPolygonF& polygon : outlines[i]) {
                const QPolygonF part = partOver(polygon, left, right);
                if (part.size() > 2)
                    piece.addPolygon(part);
            }
            piece.setFillRule(Qt::WindingFill);
            tilePainter.fillPath(piece, colors[i]);
        }
    }
    // Device pixels 1:1: undo what is left of the mapping (the pixel ratio) once reset.
    painter.resetTransform();
    painter.setWorldTransform(painter.combinedTransform().inverted());
    painter.drawImage(area.topLeft(), wake);
    painter.restore();
}

void drawFallbackShip(QPainter& painter, QSizeF shipSize) {
    const double w = shipSize.width();
    const double h = shipSize.height();
    if (!(w > 0) || !(h > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor hull = rgb(0.18, 0.25, 0.31, 0.9);
    QPainterPath body;
    body.moveTo(-0.45 * w, -0.1 * h);
    body.lineTo(0.48 * w, -0.1 * h);
    body.lineTo(0.33 * w, 0.12 * h);
    body.lineTo(-0.3 * w, 0.12 * h);
    body.closeSubpath();
    painter.fillPath(body, hull);
    painter.fillRect(QRectF(-0.015 * w, -0.73 * h, std::max(0.025 * w, 1.0), 0.74 * h), hull);
    QPainterPath sail;
    sail.moveTo(-0.04 * w, -0.69 * h);
    sail.lineTo(-0.38 * w, -0.08 * h);
    sail.lineTo(-0.04 * w, -0.08 * h);
    sail.closeSubpath();
    painter.fillPath(sail, rgb(0.96, 0.92, 0.78, 0.95));
    painter.restore();
}

} // namespace tallix::AtmosphereFallbackPainter
