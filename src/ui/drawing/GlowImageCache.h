#pragma once
// Pre-blurred glow, halo and shadow images, made once per shape, size, colour and pixel ratio
// and drawn as plain images afterwards: painting never blurs. Main thread only.
#include <QCache>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace tallix {

// One finished image and where its top-left corner sits in the coordinates of the shape it was
// made from (logical points).
struct GlowImage {
    QImage image; // device pixels; devicePixelRatio set
    QPointF origin;

    bool isNull() const { return image.isNull(); }
    QRectF rect() const;
    void draw(QPainter& painter, double opacity = 1) const;
};

// One blurred copy of a shape's mask: its deviation (logical points) and colour.
struct GlowLayer {
    double sigma = 0;
    QColor colour;
};

class GlowImageCache {
  public:
    static GlowImageCache& shared();

    explicit GlowImageCache(qint64 maxBytes = 24ll * 1024 * 1024);

    // The cached image for key, made by build on a miss. The key must name everything the
    // image depends on; the pixel ratio is added here.
    GlowImage image(const QString& key, qreal devicePixelRatio, const std::function<GlowImage()>& build);

    // The filled shape, blurred once per layer and tinted, layers stacked in order (first at
    // the back). The key names the shape, which is made only on a miss; sigmas, colours and the
    // pixel ratio are added here.
    GlowImage layers(const QString& shapeKey, const std::function<QPainterPath()>& filledShape,
                     const QList<GlowLayer>& layers, qreal devicePixelRatio);

    // Same as layers() without a cache.
    static GlowImage render(const QPainterPath& filledShape, const QList<GlowLayer>& layers,
                            qreal devicePixelRatio);

    int count() const { return m_cache.count(); }
    void clear() { m_cache.clear(); }

  private:
    QCache<QString, GlowImage> m_cache;
};

} // namespace tallix
