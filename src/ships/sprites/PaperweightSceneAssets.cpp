#include "ships/sprites/PaperweightSceneAssets.h"

#include <QCache>
#include <QPainter>

#include <cmath>

namespace tallix::PaperweightSceneAssets {

QImage image(const QString& key, const QSizeF& size, const std::function<void(QPainter&)>& draw) {
    static QCache<QString, QImage> labels(24 * 1024 * 1024);
    if (const QImage* cached = labels.object(key))
        return *cached;
    const int width = std::max(1, int(std::lround(size.width())));
    const int height = std::max(1, int(std::lround(size.height())));
    QImage picture(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (picture.isNull())
        return {};
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        draw(painter);
    }
    // Cost in bytes, bounded by the cache's 24 MiB; at most 24 pictures.
    if (labels.count() >= 24)
        labels.remove(labels.keys().first());
    labels.insert(key, new QImage(picture), width * height * 4);
    return picture;
}

QImage environmentTexture() {
    return image(QStringLiteral("studio-reflections"), QSizeF(512, 256), [](QPainter& painter) {
        painter.fillRect(QRectF(0, 0, 512, 256), QColor::fromRgbF(0.23f, 0.23f, 0.23f));
        // Rectangles given from the bottom-left corner, as the studio was laid out.
        const QRectF boxes[] = {
            {50, 125, 110, 45}, {315, 110, 55, 80}, {180, 210, 170, 20}, {430, 80, 33, 90}};
        for (const QRectF& box : boxes)
            painter.fillRect(QRectF(box.x(), 256 - box.y() - box.height(), box.width(), box.height()),
                             QColor::fromRgbF(1, 1, 1, 0.8f));
    });
}

} // namespace tallix::PaperweightSceneAssets
