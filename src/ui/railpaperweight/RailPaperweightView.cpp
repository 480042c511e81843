#include "ui/railpaperweight/RailPaperweightView.h"
#include "core/paperweights/RailPaperweightFrame.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/VisibilityProbe.h"
#include "ui/railpaperweight/RailPaperweightMotion.h"
#include "ui/railpaperweight/RailPaperweightShipImage.h"
#include "ui/railpaperweight/RailSailboatSilhouette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace tallix {

namespace {

QColor hex(quint32 rgb, double opacity) {
    QColor colour = QColor::fromRgb(QRgb(0xFF000000u | rgb));
    colour.setAlphaF(float(opacity));
    return colour;
}

PaperweightShipKind shipNamed(const QString& raw, PaperweightID paperweight) {
    if (const auto kind = PaperweightShipKindCoding::fromRawValue(raw))
        return *kind;
    return paperweight == PaperweightID::memory ? PaperweightShipKind::sailboat
                                                : PaperweightShipKind::galleon;
}

} // namespace

RailPaperweightView::RailPaperweightView(AppearanceSource* appearance, QWidget* parent)
    : RailPaperweightView(Dependencies{appearance, nullptr, nullptr}, parent) {}

RailPaperweightView::RailPaperweightView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_appearance(dependencies.appearance ? dependencies.appearance : AppearanceSource::shared()),
      m_ships(dependencies.ships ? dependencies.ships : PaperweightShipImageCache::shared()),
      m_reduceMotion(m_appearance->reduceMotion()),
      m_motion(new RailPaperweightMotion(m_configuration, std::move(dependencies.clock), this)),
      m_probe(new VisibilityProbe(this)) {
    setFixedSize(viewSize);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_motion, &RailPaperweightMotion::changed, this, qOverload<>(&QWidget::update));
    connect(m_probe, &VisibilityProbe::visibilityChanged, this, [this](bool visible) {
        m_isVisible = visible;
        updateMotion();
    });
    connect(m_appearance, &AppearanceSource::changed, this, [this] {
        if (m_appearance->reduceMotion() != m_reduceMotion) {
            m_reduceMotion = m_appearance->reduceMotion();
            updateMotion();
        }
        update();
    });
    if (m_ships) {
        connect(m_ships, &PaperweightShipImageCache::imageReady, this, qOverload<>(&QWidget::update));
        connect(m_ships, &PaperweightShipImageCache::availabilityChanged, this, [this] {
            if (rendersShips() != m_sprites)
                updateMotion();
            update();
        });
    }
}

RailPaperweightView::~RailPaperweightView() = default;

bool RailPaperweightView::rendersShips() {
    return m_ships && m_ships->isRendererAvailable() == true;
}

void RailPaperweightView::setContent(const PaperweightConfiguration& configuration, const QString& ship,
                                     bool hovered) {
    const PaperweightShipKind kind = shipNamed(ship, configuration.id);
    if (configuration == m_configuration && kind == m_ship && hovered == m_hovered)
        return;
    const bool shipChanged = kind != m_ship;
    m_configuration = configuration;
    m_ship = kind;
    m_hovered = hovered;
    // A new ship starts over with a fresh shake.
    if (shipChanged)
        m_motion->stop();
    updateMotion();
    update();
}

void RailPaperweightView::updateMotion() {
    const bool active = m_hovered && !m_reduceMotion && m_isVisible;
    const bool sprites = rendersShips();
    m_sprites = sprites;
    RailPaperweightMotion& motion = *m_motion;
    if (!active || m_configuration.usedBytes() < 1) {
        motion.hovered = false;
        motion.animatesShip = sprites;
        if (!sprites)
            motion.setShipTime(std::nullopt);
        motion.simulation().update(m_configuration);
        motion.stop();
        return;
    }
    const bool wasHovered = motion.hovered;
    motion.hovered = true;
    motion.animatesShip = sprites;
    if (!sprites)
        motion.setShipTime(std::nullopt);
    motion.simulation().update(m_configuration);
    if (!wasHovered) {
        motion.simulation().shake(RailPaperweightMotion::shakeAmplitude);
        motion.simulation().step(RailPaperweightMotion::liquidTick);
        motion.start();
    } else if (motion.isRunning()) {
        // The loop carries on with the new configuration.
    } else if (motion.animatesShip) {
        motion.start();
    } else {
        motion.simulation().settle();
    }
    motion.publishFrame();
}

void RailPaperweightView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = m_appearance->colorScheme();
    const QRectF tile(QPointF(0, 0), QSizeF(viewSize));
    QPainterPath glass;
    glass.addRoundedRect(tile, 6, 6);
    painter.fillPath(glass, QColor::fromRgbF(1, 1, 1, 0.07f));
    QLinearGradient sheen(tile.topLeft(), tile.bottomRight());
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.12f));
    sheen.setColorAt(0.5, Qt::transparent);
    sheen.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.025f));
    painter.fillPath(glass, sheen);

    const QRectF box = tile.adjusted(2, 3, -2, -3);
    const RailPaperweightFrame& frame = m_motion->frame();
    auto xAt = [&](double x) { return box.left() + box.width() * x / PaperweightSimulation::width; };
    auto yAt = [&](double height) { return box.bottom() - box.height() * height / modelHeight; };
    auto sampleX = [&](int j) {
        return box.left() + box.width() * j / (PaperweightSimulation::columnCount - 1);
    };

    painter.save();
    painter.setClipPath(glass);
    const int layers = int(std::min(frame.curves.size(), m_configuration.layers.size()));
    for (int i = 0; i < layers; ++i) {
        QPainterPath band;
        const RailPaperweightFrame::Curve& top = frame.curves[i];
        band.moveTo(sampleX(0), yAt(top[0]));
        for (int j = 1; j < PaperweightSimulation::columnCount; ++j)
            band.lineTo(sampleX(j), yAt(top[j]));
        if (i == 0) {
            band.lineTo(box.right(), box.bottom());
            band.lineTo(box.left(), box.bottom());
        } else {
            const RailPaperweightFrame::Curve& below = frame.curves[i - 1];
            for (int j = PaperweightSimulation::columnCount - 1; j >= 0; --j)
                band.lineTo(sampleX(j), yAt(below[j]));
        }
        band.closeSubpath();
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, hex(m_configuration.layers[i].colorHex, 0.55));
        fill.setColorAt(1, hex(m_configuration.layers[i].colorHex, 0.85));
        painter.fillPath(band, fill);
    }
    const bool filled = m_configuration.usedBytes() >= 1;
    if (filled && layers > 0) {
        QPainterPath edge;
        const RailPaperweightFrame::Curve& top = frame.curves[layers - 1];
        edge.moveTo(sampleX(0), yAt(top[0]));
        for (int j = 1; j < PaperweightSimulation::columnCount; ++j)
            edge.lineTo(sampleX(j), yAt(top[j]));
        painter.strokePath(edge, QPen(QColor::fromRgbF(1, 1, 1, 0.55f), 0.7));
    }
    if (filled) {
        // The ship's waterline point sits on the boat's height, turned with the surface.
        painter.save();
        painter.translate(xAt(frame.boat.x), yAt(frame.boat.y));
        painter.rotate(-frame.boat.angle * 180 / std::numbers::pi);
        const QRectF shipBox(-shipSize.width() / 2, -RailSailboatSilhouette::deckLine * shipSize.height(),
                             shipSize.width(), shipSize.height());
        RailPaperweightShipImage::paint(painter, shipBox, m_ships, m_ship, m_motion->shipTime(),
                                        devicePixelRatioF(), SystemColors::primary(scheme));
        painter.restore();
    }
    painter.restore();

    painter.setPen(QPen(SystemColors::withOpacity(SystemColors::primary(scheme), 0.23), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(tile.adjusted(0.4, 0.4, -0.4, -0.4), 5.6, 5.6);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.5f), 0.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 2), QPointF(56, 2));
}

} // namespace tallix
