#pragma once
// Procedurally drawn pictures the scenes share, each drawn once and kept (at most 24 of
// them, 24 MiB). Render thread only: the cache is not locked.
#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace tallix::PaperweightSceneAssets {

// The picture kept under `key`, drawn the first time at `size` (rounded, at least 1 × 1)
// on a transparent premultiplied image; the painter's origin is the top left.
QImage image(const QString& key, const QSizeF& size, const std::function<void(QPainter&)>& draw);
// The 512 × 256 studio picture the ships reflect: grey with four soft-box rectangles.
QImage environmentTexture();

} // namespace tallix::PaperweightSceneAssets
