#include "WeatherRender.h"

#include "core/sailing/SailingSeaSimulation.h"
#include "scene/RenderThread.h"
#include "ui/atmosphere/AtmosphereFallbackPainter.h"
#include "weatherrender/WeatherGLRenderer.h"

#include <QElapsedTimer>
#include <QPainter>

#include <cstdio>
#include <memory>

namespace tallix {

namespace {

struct Shot {
    QString name;
    QImage image;
    // Shown enlarged beside the picture, pixel for pixel.
    QRect detail;
};

struct Setting {
    QSize size;
    bool compact = false;
    bool dark = false;
    CruiseWeatherMix mix;
    std::optional<QList<FallbackOceanBand>> bands;
    // Shaded at this many pixels along the long side and stretched to the size, as the rail is.
    int shadedSide = 0;
    // The sky's clock, when not the sea's.
    std::optional<double> skyTime;
};

const QSize fullSize(600, 400);
const QSize compactSize(240, 214);
// The rail's sky, which a software renderer shades at 120 pixels along its long side.
const QSize railSize(84, 269);
const int railShadedSide = 120;
// A moment no cloud covers the rail's sun or moon.
const double railClearSky = 0;

// Around the rail's sun or moon.
QRect railDetail() {
    const QPoint centre(int(0.77 * railSize.width()), int(0.30 * 0.58 * railSize.height()));
    return QRect(centre - QPoint(16, 16), QSize(32, 32));
}

SailingSeaSimulation seaFor(const Setting& setting) {
    SailingSeaSimulation sea;
    sea.configure(QSizeF(setting.size), setting.compact, CruiseWeather::sunny, setting.mix.seaProfile());
    // Twelve seconds in: the waves and the clouds have moved.
    for (int i = 0; i < 48; ++i)
        sea.step(0.25);
    return sea;
}

// TALLIX_WEATHER_SHADE_SIDE=N shades the full pictures at N pixels along the long side and
// delivers them stretched to their size, to set a smaller shading size beside the full one.
int shadedLongSide() {
    bool ok = false;
    const int side = qEnvironmentVariableIntValue("TALLIX_WEATHER_SHADE_SIDE", &ok);
    return ok && side > 0 ? side : 0;
}

QImage shaderPicture(WeatherGLRenderer& renderer, const Setting& setting) {
    const SailingSeaSimulation sea = seaFor(setting);
    WeatherFrame frame;
    frame.resolution = setting.size;
    if (const int side = setting.shadedSide > 0 ? setting.shadedSide
                         : setting.compact      ? 0
                                                : shadedLongSide();
        side > 0) {
        frame.resolution = setting.size.scaled(side, side, Qt::KeepAspectRatio);
        frame.outputSize = setting.size;
    }
    frame.time = setting.skyTime.value_or(sea.time());
    frame.dark = setting.dark;
    frame.compact = setting.compact;
    frame.mix = setting.mix;
    frame.seaProfile = sea.profile();
    frame.oceanTime = sea.oceanTime();
    if (setting.bands) {
        ResourceOceanRenderData ocean;
        for (const FallbackOceanBand& band : *setting.bands)
            ocean.layers.append({float(band.colour.redF()), float(band.colour.greenF()),
                                 float(band.colour.blueF()), float(band.end)});
        for (int i = 0; i < ResourceOceanRenderData::surfaceSamples; ++i)
            ocean.surface[size_t(i)] = float(std::clamp(
                sea.surface(setting.size.width() * double(i) / 64) / setting.size.height(), 0.02, 0.98));
        frame.resourceOcean = ocean;
    }
    return renderer.render(frame);
}

QImage painterPicture(const Setting& setting) {
    const SailingSeaSimulation sea = seaFor(setting);
    AtmosphereFallbackScene scene;
    scene.size = QSizeF(setting.size);
    scene.compact = setting.compact;
    scene.dark = setting.dark;
    scene.sea = &sea;
    scene.oceanBands = setting.bands;
    QImage image(setting.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    AtmosphereFallbackPainter::paint(painter, setting.mix, scene, [&](QPainter& p) {
        p.save();
        p.translate(sea.boat().x, sea.boat().y);
        p.rotate(sea.boat().angle * 180 / M_PI);
        AtmosphereFallbackPainter::drawFallbackShip(p, sea.shipSize());
        p.restore();
        AtmosphereFallbackPainter::drawWake(p, sea, setting.compact);
    });
    return image;
}

QList<FallbackOceanBand> bands(int count) {
    static const QColor colours[] = {QColor(0xD9, 0x77, 0x57), QColor(0x10, 0xA3, 0x7F),
                                     QColor(0x8E, 0x6B, 0xD8), QColor(0xE8, 0xB3, 0x3A),
                                     QColor(0x7C, 0xC2, 0xC6)};
    QList<FallbackOceanBand> result;
    for (int i = 0; i < count; ++i)
        result.append({double(i) / count, double(i + 1) / count, colours[count == 1 ? 4 : i]});
    return result;
}

} // namespace

bool renderWeather(RenderContext& context, const QDir& out) {
    std::unique_ptr<WeatherGLRenderer> renderer;
    if (context.gl) {
        renderer = std::make_unique<WeatherGLRenderer>(*context.gl);
        if (!renderer->isReady()) {
            std::fprintf(stderr, "the weather shader did not compile: %s\n", qPrintable(renderer->error()));
            renderer.reset();
        }
    } else {
        std::fprintf(stderr, "no OpenGL: painted pictures only\n");
    }
    QList<QPair<QString, Setting>> settings;
    for (CruiseWeather weather : CruiseWeatherMix::conditions()) {
        for (bool compact : {false, true}) {
            for (bool dark : {false, true}) {
                Setting s{compact ? compactSize : fullSize, compact, dark,
                          CruiseWeatherMix(CruiseWeatherTransition::resting(weather)), std::nullopt};
                settings.append({QStringLiteral("%1-%2-%3")
                                     .arg(CruiseWeatherCoding::rawValue(weather),
                                          compact ? QStringLiteral("compact") : QStringLiteral("full"),
                                          dark ? QStringLiteral("dark") : QStringLiteral("light")),
                                 s});
            }
        }
    }
    settings.append(
        {QStringLiteral("fade-rain-storm"),
         Setting{fullSize, false, false, CruiseWeatherMix({CruiseWeather::rain, CruiseWeather::storm, 0.5}),
                 std::nullopt}});
    for (int layers : {1, 5})
        settings.append({QStringLiteral("ocean-%1").arg(layers),
                         Setting{fullSize, false, false,
                                 CruiseWeatherMix(CruiseWeatherTransition::resting(CruiseWeather::cloudy)),
                                 bands(layers)}});
    for (CruiseWeather weather : {CruiseWeather::sunny, CruiseWeather::night})
        settings.append(
            {QStringLiteral("rail-%1").arg(CruiseWeatherCoding::rawValue(weather)),
             Setting{railSize, true, false, CruiseWeatherMix(CruiseWeatherTransition::resting(weather)),
                     std::nullopt, railShadedSide, railClearSky}});

    bool ok = true;
    QList<Shot> shots;
    std::printf("%-28s %10s %10s\n", "picture", "shader ms", "painter ms");
    for (const auto& [name, setting] : std::as_const(settings)) {
        QElapsedTimer clock;
        double shaderMs = -1;
        if (renderer) {
            clock.start();
            const QImage gl = shaderPicture(*renderer, setting);
            shaderMs = clock.nsecsElapsed() / 1e6;
            if (gl.isNull() || !gl.save(out.filePath(name + QStringLiteral("-gl.png")))) {
                std::fprintf(stderr, "%s: the shader picture could not be made\n", qPrintable(name));
                ok = false;
            } else {
                shots.append(
                    {name + QStringLiteral(" gl"), gl, setting.shadedSide > 0 ? railDetail() : QRect()});
            }
        }
        clock.restart();
        const QImage cpu = painterPicture(setting);
        const double painterMs = clock.nsecsElapsed() / 1e6;
        if (!cpu.save(out.filePath(name + QStringLiteral("-cpu.png")))) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(name));
            ok = false;
        }
        shots.append({name + QStringLiteral(" cpu"), cpu, setting.shadedSide > 0 ? railDetail() : QRect()});
        std::printf("%-28s %10.1f %10.1f\n", qPrintable(name), shaderMs, painterMs);
    }
    renderer.reset();

    // The contact sheet: every picture scaled into a 240 × 160 cell with its name; a rail's
    // beside its sun or moon enlarged four times, pixel for pixel.
    const QSize cell(240, 160);
    const int label = 18;
    const int columns = 8;
    const int rows = int((shots.size() + columns - 1) / columns);
    QImage sheet(columns * cell.width(), rows * (cell.height() + label), QImage::Format_RGB32);
    sheet.fill(QColor(0x30, 0x34, 0x3a));
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (qsizetype i = 0; i < shots.size(); ++i) {
        const int x = int(i % columns) * cell.width();
        const int y = int(i / columns) * (cell.height() + label);
        const QImage scaled = shots[i].image.scaled(cell, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (const QRect detail = shots[i].detail; !detail.isEmpty()) {
            const QImage enlarged = shots[i].image.copy(detail).scaled(detail.size() * 4, Qt::KeepAspectRatio,
                                                                       Qt::FastTransformation);
            const int gap = (cell.width() - scaled.width() - enlarged.width()) / 3;
            painter.drawImage(x + gap, y, scaled);
            painter.drawImage(x + 2 * gap + scaled.width(), y + (cell.height() - enlarged.height()) / 2,
                              enlarged);
        } else {
            painter.drawImage(x + (cell.width() - scaled.width()) / 2, y, scaled);
        }
        painter.drawText(QRect(x + 3, y + cell.height(), cell.width() - 6, label),
                         Qt::AlignLeft | Qt::AlignVCenter, shots[i].name);
    }
    painter.end();
    return sheet.save(out.filePath(QStringLiteral("weather-contact-sheet.png"))) && ok;
}

} // namespace tallix
