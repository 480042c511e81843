#include "ui/cards/RailPaperweightView.h"
#include "ui/drawing/SystemColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tallix {

namespace {

// A full vessel's liquid fills this share of the glass, as the animated picture's does.
constexpr double fullLevel = 0.6;

QColor hex(quint32 rgb, double opacity) {
    QColor colour = QColor::fromRgb(QRgb(0xFF000000u | rgb));
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

RailPaperweightView::RailPaperweightView(AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setFixedSize(viewSize);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_appearance, &AppearanceSource::changed, this, [this] {
        m_picture = QImage();
        update();
    });
}

void RailPaperweightView::setContent(const PaperweightConfiguration& configuration, const QString& ship,
                                     bool) {
    if (configuration == m_configuration && ship == m_ship)
        return;
    m_configuration = configuration;
    m_ship = ship;
    m_picture = QImage();
    update();
}

void RailPaperweightView::render(qreal ratio) {
    const ColorScheme scheme = m_appearance->colorScheme();
    m_picture = QImage(viewSize * ratio, QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(ratio);
    m_picture.fill(Qt::transparent);
    QPainter painter(&m_picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(QPointF(0, 0), QSizeF(viewSize));
    QPainterPath glass;
    glass.addRoundedRect(tile, 6, 6);
    painter.fillPath(glass, QColor(255, 255, 255, 18));
    QLinearGradient sheen(tile.topLeft(), tile.bottomRight());
    sheen.setColorAt(0, QColor(255, 255, 255, 31));
    sheen.setColorAt(0.5, Qt::transparent);
    sheen.setColorAt(1, QColor(255, 255, 255, 6));
    painter.fillPath(glass, sheen);

    const QRectF liquid = tile.adjusted(2, 3, -2, -3);
    const double capacity = double(std::max<qint64>(m_configuration.capacityBytes, 1));
    const double ceiling = liquid.bottom() - fullLevel * liquid.height();
    double bottom = liquid.bottom();
    double top = bottom;
    painter.save();
    painter.setClipPath(glass);
    for (const PaperweightLayer& layer : m_configuration.layers) {
        const double share = std::clamp(double(std::max<qint64>(layer.bytes, 0)) / capacity, 0.0, 1.0);
        const double height = std::min(share * fullLevel * liquid.height(), bottom - ceiling);
        if (height <= 0)
            continue;
        top = bottom - height;
        const QRectF band(liquid.left(), top, liquid.width(), height);
        QLinearGradient fill(band.topLeft(), band.bottomLeft());
        fill.setColorAt(0, hex(layer.colorHex, 0.55));
        fill.setColorAt(1, hex(layer.colorHex, 0.85));
        painter.fillRect(band, fill);
        bottom = top;
    }
    if (m_configuration.usedBytes() >= 1) {
        painter.setPen(QPen(QColor(255, 255, 255, 140), 0.7));
        painter.drawLine(QPointF(liquid.left(), top), QPointF(liquid.right(), top));
    }
    painter.restore();

    painter.setPen(QPen(SystemColors::withOpacity(SystemColors::primary(scheme), 0.23), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(tile.adjusted(0.4, 0.4, -0.4, -0.4), 6, 6);
    painter.setPen(QPen(QColor(255, 255, 255, 128), 0.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 2), QPointF(56, 2));
}

void RailPaperweightView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (m_picture.isNull() || m_picture.devicePixelRatio() != ratio)
        render(ratio);
    painter.drawImage(QPointF(0, 0), m_picture);
}

} // namespace tallix
