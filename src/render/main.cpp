// tallix-render ships --out DIR [--kind K]... [--size 360x240] [--scale 2] [--strip]
// tallix-render scene --out DIR
// tallix-render weather --out DIR
#include "WeatherRender.h"
#include "scene/GeometryBuilders.h"
#include "scene/RenderThread.h"
#include "ships/sprites/PaperweightShipSprite.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipFactory.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>
#include <cstdio>

#include <xcb/xcb.h>

using namespace tallix;

namespace {

struct ShipOptions {
    QList<PaperweightShipKind> kinds;
    QSizeF size{360, 240};
    double scale = 2;
    bool strip = false;
};

// The sprite cache's rule: the longer side at most 512 pixels, 1 to 4 pixels a point.
QSize pixelSize(const QSizeF& points, double scale) {
    const double f = std::min(512 / std::max(points.width(), points.height()), std::clamp(scale, 1.0, 4.0));
    return QSize(std::max(1, int(std::lround(points.width() * f))),
                 std::max(1, int(std::lround(points.height() * f))));
}

bool save(const QImage& image, const QString& path) {
    if (image.save(path))
        return true;
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
}

bool renderShips(RenderContext& context, const ShipOptions& options, const QDir& out) {
    const QSize pixels = pixelSize(options.size, options.scale);
    QList<QPair<PaperweightShipKind, QImage>> stills;
    bool ok = true;
    std::printf("%-24s %9s %10s %10s %10s\n", "kind", "build ms", "triangles", "scale", "render ms");
    for (const PaperweightShipKind kind : options.kinds) {
        const QString name = PaperweightShipKindCoding::rawValue(kind);
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<SceneNode> ship = PaperweightShipFactory::make(kind);
        const double buildMs = clock.nsecsElapsed() / 1e6;
        const int count = ship->triangleCount();
        const double scale = ship->scale().x();
        clock.restart();
        const QList<QImage> still =
            PaperweightShipSprite::render(*context.renderer, std::move(ship), kind, pixels, false);
        QList<QImage> frames;
        if (options.strip)
            frames = PaperweightShipSprite::render(*context.renderer, kind, pixels, true);
        const double renderMs = clock.nsecsElapsed() / 1e6;
        std::printf("%-24s %9.1f %10d %10.6f %10.1f\n", qPrintable(name), buildMs, count, scale, renderMs);
        if (still.isEmpty() || (options.strip && frames.isEmpty())) {
            std::fprintf(stderr, "%s could not be drawn\n", qPrintable(name));
            ok = false;
            continue;
        }
        ok = save(still.first(), out.filePath(name + QStringLiteral(".png"))) && ok;
        stills.append({kind, still.first()});
        if (options.strip) {
            QImage strip(pixels.width() * int(frames.size()), pixels.height(),
                         QImage::Format_RGBA8888_Premultiplied);
            strip.fill(Qt::transparent);
            QPainter painter(&strip);
            for (qsizetype k = 0; k < frames.size(); ++k)
                painter.drawImage(int(k) * pixels.width(), 0, frames[k]);
            painter.end();
            ok = save(strip, out.filePath(name + QStringLiteral("-strip.png"))) && ok;
        }
    }
    if (stills.isEmpty())
        return ok;
    // The contact sheet: every still on a mid grey, labelled by name and title.
    const int columns = std::min<int>(6, int(stills.size()));
    const int rows = int((stills.size() + columns - 1) / columns);
    const int label = 34;
    QImage sheet(columns * pixels.width(), rows * (pixels.height() + label), QImage::Format_RGB32);
    sheet.fill(QColor(0x6b, 0x74, 0x80));
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (qsizetype i = 0; i < stills.size(); ++i) {
        const int x = int(i % columns) * pixels.width();
        const int y = int(i / columns) * (pixels.height() + label);
        painter.drawImage(x, y, stills[i].second);
        const QRect text(x + 4, y + pixels.height(), pixels.width() - 8, label);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop,
                         PaperweightShipKindCoding::rawValue(stills[i].first) + QLatin1Char('\n') +
                             PaperweightShipKindCoding::title(stills[i].first));
    }
    painter.end();
    return save(sheet, out.filePath(QStringLiteral("contact-sheet.png"))) && ok;
}

// The shapes and material cases in the ships' studio: a sphere on the waterline anchor,
// a translucent plane over a box, a picture marked top-left, a cone, a cylinder, a
// chamfered box and a concave extrusion.
bool renderScene(RenderContext& context, const QDir& out) {
    auto models = std::make_unique<SceneNode>();
    auto paint = [](const QColor& color, double roughness, double metalness = 0) {
        auto material = std::make_shared<Material>();
        material->diffuseColor = color;
        material->roughness = roughness;
        material->metalness = metalness;
        return material;
    };
    auto place = [&](std::shared_ptr<Geometry> geometry, std::shared_ptr<Material> material,
                     QVector3D position) {
        geometry->setMaterial(std::move(material));
        SceneNode* node = models->addChild(std::move(geometry));
        node->setPosition(position);
        return node;
    };
    place(GeometryBuilders::sphere(0.05), paint(QColor(0xd0, 0x40, 0x30), 0.3), {0, 0, 0});
    place(GeometryBuilders::box(0.14, 0.14, 0.14, 0.02), paint(QColor(0x30, 0x60, 0xc0), 0.5),
          {-0.3f, 0.1f, 0});
    auto glass = paint(QColor(0xff, 0xff, 0xff), 0.1);
    glass->transparency = 0.4;
    glass->doubleSided = true;
    place(GeometryBuilders::plane(0.2, 0.2), glass, {-0.3f, 0.1f, 0.12f});
    QImage marked(64, 64, QImage::Format_ARGB32_Premultiplied);
    marked.fill(QColor(0xee, 0xee, 0xee));
    {
        QPainter painter(&marked);
        painter.fillRect(0, 0, 20, 20, QColor(0xd0, 0x20, 0x20));
    }
    auto picture = paint(Qt::white, 0.8);
    picture->diffuseImage = marked;
    place(GeometryBuilders::plane(0.2, 0.2), picture, {0.3f, 0.12f, 0});
    place(GeometryBuilders::cone(0, 0.06, 0.16), paint(QColor(0xe0, 0xb0, 0x30), 0.4), {-0.15f, 0.25f, 0});
    place(GeometryBuilders::cylinder(0.04, 0.16), paint(QColor(0xb0, 0xb0, 0xb8), 0.25, 1),
          {0.12f, 0.27f, 0});
    QPainterPath outline;
    outline.moveTo(0, 0);
    outline.lineTo(0.16, 0);
    outline.cubicTo(0.16, 0.1, 0.1, 0.04, 0.08, 0.12);
    outline.lineTo(0, 0.08);
    outline.closeSubpath();
    place(GeometryBuilders::extrusion(outline, 0.05, 0.01), paint(QColor(0x50, 0xa0, 0x60), 0.6),
          {0.05f, -0.2f, 0});
    PaperweightShipScene scene = PaperweightShipSprite::makeScene(std::move(models));
    const QImage image =
        context.renderer->render(*scene.root, *scene.camera, scene.lighting, QSize(512, 341));
    if (image.isNull()) {
        std::fprintf(stderr, "the scene could not be drawn\n");
        return false;
    }
    return save(image, out.filePath(QStringLiteral("scene.png")));
}

bool xServerAnswers() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool answers = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return answers;
}

} // namespace

int main(int argc, char** argv) {
    const bool hasDisplay = qEnvironmentVariableIsSet("DISPLAY") ||
                            qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                            qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!hasDisplay) {
        std::fprintf(stderr, "tallix-render needs a display for its OpenGL context (xvfb-run will do)\n");
        return 1;
    }
    // The display's own platform, as the application runs on: the offscreen one reaches
    // OpenGL only through the display's GLX and ends the process where it has none, even
    // for the weathers, which are painted without OpenGL too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsSet("DISPLAY")) {
        if (!xServerAnswers()) {
            std::fprintf(stderr, "no X server answers at DISPLAY %s\n", qgetenv("DISPLAY").constData());
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Renders the ship models, a test scene or the weathers to PNG files."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("ships, scene or weather"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Folder for the pictures."),
                                       QStringLiteral("dir"));
    const QCommandLineOption kindOption(QStringLiteral("kind"),
                                        QStringLiteral("A ship kind (repeatable; default all)."),
                                        QStringLiteral("kind"));
    const QCommandLineOption sizeOption(QStringLiteral("size"),
                                        QStringLiteral("Size in points, e.g. 360x240."),
                                        QStringLiteral("WxH"), QStringLiteral("360x240"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"),
                                         QStringLiteral("Pixels per point (1 to 4)."),
                                         QStringLiteral("scale"), QStringLiteral("2"));
    const QCommandLineOption stripOption(QStringLiteral("strip"),
                                         QStringLiteral("Also write the 20-frame strips."));
    parser.addOptions({outOption, kindOption, sizeOption, scaleOption, stripOption});
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    const QString command = positional.value(0);
    if (positional.size() != 1 ||
        (command != QLatin1String("ships") && command != QLatin1String("scene") &&
         command != QLatin1String("weather")) ||
        !parser.isSet(outOption)) {
        std::fprintf(
            stderr,
            "usage: tallix-render ships --out DIR [--kind K]... [--size 360x240] [--scale 2] "
            "[--strip]\n       tallix-render scene --out DIR\n       tallix-render weather --out DIR\n");
        return 2;
    }
    ShipOptions options;
    for (const QString& raw : parser.values(kindOption)) {
        const std::optional<PaperweightShipKind> kind = PaperweightShipKindCoding::fromRawValue(raw);
        if (!kind) {
            std::fprintf(stderr, "no ship kind is named %s\n", qPrintable(raw));
            return 2;
        }
        options.kinds.append(*kind);
    }
    if (options.kinds.isEmpty())
        options.kinds = PaperweightShipKindCoding::all();
    const QStringList size = parser.value(sizeOption).split(QLatin1Char('x'));
    bool widthOk = false, heightOk = false, scaleOk = false;
    if (size.size() == 2)
        options.size = QSizeF(size[0].toDouble(&widthOk), size[1].toDouble(&heightOk));
    options.scale = parser.value(scaleOption).toDouble(&scaleOk);
    if (!widthOk || !heightOk || !scaleOk || !(options.size.width() > 0) || !(options.size.height() > 0) ||
        !std::isfinite(options.size.width()) || !std::isfinite(options.size.height()) ||
        !std::isfinite(options.scale)) {
        std::fprintf(stderr, "--size needs two positive numbers (360x240) and --scale a number\n");
        return 2;
    }
    options.strip = parser.isSet(stripOption);
    const QDir out(parser.value(outOption));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "could not make %s\n", qPrintable(out.path()));
        return 1;
    }

    RenderThread thread;
    int result = 1;
    QObject::connect(&thread, &RenderThread::availabilityKnown, &app, [&](bool available) {
        if (!available && command == QLatin1String("weather")) {
            // The painted weathers need no OpenGL.
            std::fprintf(stderr, "no OpenGL context: %s\n", qPrintable(thread.unavailableReason()));
            thread.post([&](RenderContext& context) {
                const bool ok = renderWeather(context, out);
                std::fflush(stdout);
                QMetaObject::invokeMethod(&app, [&app, ok] { app.exit(ok ? 0 : 1); }, Qt::QueuedConnection);
            });
            return;
        }
        if (!available) {
            std::fprintf(stderr, "no OpenGL context: %s\n", qPrintable(thread.unavailableReason()));
            app.exit(1);
            return;
        }
        std::printf("renderer: %s\n", qPrintable(thread.rendererName()));
        std::fflush(stdout);
        thread.post([&](RenderContext& context) {
            const bool ok = command == QLatin1String("ships")     ? renderShips(context, options, out)
                            : command == QLatin1String("weather") ? renderWeather(context, out)
                                                                  : renderScene(context, out);
            std::fflush(stdout);
            QMetaObject::invokeMethod(&app, [&app, ok] { app.exit(ok ? 0 : 1); }, Qt::QueuedConnection);
        });
    });
    result = app.exec();
    return result;
}
