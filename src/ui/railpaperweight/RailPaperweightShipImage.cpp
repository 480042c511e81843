#include "ui/railpaperweight/RailPaperweightShipImage.h"
#include "ui/drawing/SystemColors.h"
#include "ui/railpaperweight/RailSailboatSilhouette.h"

#include <QPainter>

namespace tallix {

RailPaperweightShipImage::RailPaperweightShipImage(PaperweightShipImageCache* cache,
                                                   AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_cache(cache ? cache : PaperweightShipImageCache::shared()),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_cache) {
        connect(m_cache, &PaperweightShipImageCache::imageReady, this, qOverload<>(&QWidget::update));
        connect(m_cache, &PaperweightShipImageCache::availabilityChanged, this,
                qOverload<>(&QWidget::update));
    }
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

void RailPaperweightShipImage::setShip(PaperweightShipKind kind, std::optional<double> animationTime) {
    if (kind == m_kind && animationTime == m_animationTime)
        return;
    m_kind = kind;
    m_animationTime = animationTime;
    update();
}

void RailPaperweightShipImage::paint(QPainter& painter, const QRectF& box, PaperweightShipImageCache* cache,
                                     PaperweightShipKind kind, std::optional<double> animationTime,
                                     double scale, const QColor& textColour) {
    PaperweightShipImageCache::Lookup lookup;
    if (cache)
        lookup = cache->image(kind, box.size(), scale, animationTime);
    if (!lookup.image.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, lookup.image);
        painter.restore();
        return;
    }
    if (lookup.pending)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.fillPath(RailSailboatSilhouette::path(box.size()), SystemColors::withOpacity(textColour, 0.78));
    painter.restore();
}

void RailPaperweightShipImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_cache, m_kind, m_animationTime, devicePixelRatioF(),
          SystemColors::primary(m_appearance->colorScheme()));
}

} // namespace tallix
