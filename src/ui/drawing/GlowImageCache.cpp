#include "ui/drawing/GlowImageCache.h"
#include "ui/drawing/GaussianBlur.h"

#include <QPainter>

#include <cmath>

namespace tallix {

QRectF GlowImage::rect() const {
    const qreal ratio = image.devicePixelRatio();
    return QRectF(origin, QSizeF(image.width() / ratio, image.height() / ratio));
}

void GlowImage::draw(QPainter& painter, double opacity) const {
    if (image.isNull() || opacity <= 0)
        return;
    const double previous = painter.opacity();
    painter.setOpacity(previous * opacity);
    painter.drawImage(rect(), image);
    painter.setOpacity(previous);
}

GlowImageCache& GlowImageCache::shared() {
    static GlowImageCache cache;
    return cache;
}

GlowImageCache::GlowImageCache(qint64 maxBytes) : m_cache(static_cast<qsizetype>(maxBytes / 1024)) {}

GlowImage GlowImageCache::image(const QString& key, qreal devicePixelRatio,
                                const std::function<GlowImage()>& build) {
    const QString fullKey = key + QStringLiteral("@") + QString::number(devicePixelRatio);
    if (const GlowImage* found = m_cache.object(fullKey))
        return *found;
    GlowImage made = build();
    const qsizetype cost = std::max<qsizetype>(1, made.image.sizeInBytes() / 1024);
    auto* stored = new GlowImage(made);
    if (!m_cache.insert(fullKey, stored, cost))
        return made; // larger than the whole cache: drawn this once, not kept
    return made;
}

GlowImage GlowImageCache::layers(const QString& shapeKey, const std::function<QPainterPath()>& filledShape,
                                 const QList<GlowLayer>& glowLayers, qreal devicePixelRatio) {
    QString key = shapeKey;
    for (const GlowLayer& layer : glowLayers)
        key += QStringLiteral("|%1:%2").arg(layer.sigma, 0, 'f', 3).arg(layer.colour.rgba(), 8, 16);
    return image(key, devicePixelRatio, [&] { return render(filledShape(), glowLayers, devicePixelRatio); });
}

GlowImage GlowImageCache::render(const QPainterPath& filledShape, const QList<GlowLayer>& glowLayers,
                                 qreal devicePixelRatio) {
    double maxSigma = 0;
    for (const GlowLayer& layer : glowLayers)
        maxSigma = std::max(maxSigma, layer.sigma);
    const double pad = std::ceil(3 * maxSigma + 1);
    const QRectF bounds = filledShape.boundingRect().adjusted(-pad, -pad, pad, pad);
    const QPointF origin(std::floor(bounds.left()), std::floor(bounds.top()));
    const QSize pixels(static_cast<int>(std::ceil((bounds.right() - origin.x()) * devicePixelRatio)),
                       static_cast<int>(std::ceil((bounds.bottom() - origin.y()) * devicePixelRatio)));
    if (pixels.isEmpty())
        return {};

    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.translate(-origin);
        painter.fillPath(filledShape, Qt::black);
    }

    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        for (const GlowLayer& layer : glowLayers) {
            if (layer.colour.alpha() == 0)
                continue;
            QImage blurred = mask;
            GaussianBlur::blurAlpha(blurred, layer.sigma * devicePixelRatio);
            // The blurred mask as the alpha of a solid layer of the colour.
            QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
            tinted.fill(layer.colour);
            QPainter tint(&tinted);
            tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            tint.drawImage(0, 0, blurred);
            tint.end();
            painter.drawImage(0, 0, tinted);
        }
    }
    out.setDevicePixelRatio(devicePixelRatio);
    return GlowImage{out, origin};
}

} // namespace tallix
