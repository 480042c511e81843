// The ghost ship's translucent look and the gallery window picture.
#include "ships/historic/HistoricShipToolkit.h"

#include <QHash>
#include <QPainter>

#include <unordered_set>

namespace tallix::PaperweightShipFactory {

namespace {

// The renderer keeps one texture per picture it is shown, so a picture that every build
// would paint again is painted once and shared; the keys are the few fixed inputs.
template <typename Key> class PictureMemo {
  public:
    template <typename Paint> QImage get(const Key& key, Paint&& paint) {
        if (const auto found = m_pictures.constFind(key); found != m_pictures.cend())
            return found.value();
        const QImage picture = paint();
        if (m_pictures.size() >= 16)
            m_pictures.clear();
        m_pictures.insert(key, picture);
        return picture;
    }

  private:
    QHash<Key, QImage> m_pictures;
};

// Drawing the picture at 0.62 alpha over a clear one: every premultiplied channel scales.
QImage fadedPicture(const QImage& image) {
    QImage faded = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (faded.isNull())
        return image;
    // Writing through scanLine detaches from the caller's pixels.
    for (int y = 0; y < faded.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(faded.scanLine(y));
        for (int x = 0; x < faded.width(); ++x) {
            const QRgb p = row[x];
            const auto fade = [](int channel) { return qRound(channel * 0.62); };
            row[x] = qRgba(fade(qRed(p)), fade(qGreen(p)), fade(qBlue(p)), fade(qAlpha(p)));
        }
    }
    return faded;
}

} // namespace

void makeHistoricGhostSpectral(SceneNode& root) {
    std::unordered_set<const Material*> treated;
    root.walk([&](SceneNode& node) {
        if (!node.geometry)
            return;
        for (GeometryElement& element : node.geometry->elements) {
            Material* material = element.material.get();
            if (!material || !treated.insert(material).second)
                continue;
            if (!material->transparentImage.isNull()) {
                material->transparentImage = historicGhostMask(material->transparentImage);
            } else {
                material->transparentColor = QColor::fromRgbF(1, 1, 1, 0.55f);
            }
            material->transparency = 1;
            material->emissionColor = color(u"#275A43");
            material->emissionIntensity = 0.35;
            material->writesToDepthBuffer = false;
        }
    });
}

QImage historicGhostMask(const QImage& image) {
    if (image.isNull())
        return image;
    static PictureMemo<qint64> masks;
    return masks.get(image.cacheKey(), [&] { return fadedPicture(image); });
}

QImage historicGalleryWindows(const QString& glassHex) {
    static PictureMemo<QString> pictures;
    return pictures.get(glassHex, [&] {
        QImage image(192, 72, QImage::Format_ARGB32_Premultiplied);
        // Without a picture the gallery shows its ground colour.
        if (image.isNull()) {
            QImage ground(1, 1, QImage::Format_ARGB32_Premultiplied);
            ground.fill(color(u"#453B30"));
            return ground;
        }
        image.fill(color(u"#453B30"));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor trim = color(u"#C9B58B");
        for (int j = 0; j < 5; ++j) {
            const double a = 6 + 37 * j;
            painter.fillRect(QRectF(a, 6, 31, 60), color(u"#BBA477"));
            painter.fillRect(QRectF(a + 3, 10, 25, 52), color(glassHex));
            painter.fillRect(QRectF(a + 14, 10, 2, 52), trim);
            painter.fillRect(QRectF(a + 3, 34, 25, 2), trim);
        }
        return image;
    });
}

} // namespace tallix::PaperweightShipFactory
