// Colour texts, painted wood, steel, cloth and plank pictures, and their caches.
#include "ships/toolkit/ShipPictureCache.h"
#include "ships/toolkit/ShipToolkit.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <functional>
#include <map>

namespace tallix::PaperweightShipFactory {

namespace {

ShipPictureCache& detailPictures() {
    static ShipPictureCache cache(ShipPictureCaches::detailCountLimit, ShipPictureCaches::detailCostLimit);
    return cache;
}

// Sorted by key, so the smallest key is the first to leave.
std::map<QString, QImage>& plankPictures() {
    static std::map<QString, QImage> pictures;
    return pictures;
}

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, float(alpha));
}
QColor black(double alpha) {
    return QColor::fromRgbF(0, 0, 0, float(alpha));
}
QColor grey(double level, double alpha) {
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

// QPen starts with square caps, bevel joins and limit 2; the pictures are drawn with the
// flat caps and mitre joins of the drawing defaults they were designed with.
QPen pen(const QColor& colour, double width) {
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// A null picture when it cannot be allocated; y = 0 is the top row.
QImage paintPicture(int width, int height, const QString& hex, const std::function<void(QPainter&)>& paint) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(color(hex));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return image;
}

void paintWood(QPainter& p) {
    const double plank = 128.0 / 12;
    for (int e = 0; e < 12; ++e) {
        const double y = 128.0 * e / 12;
        p.fillRect(QRectF(0, y, 256, plank - 1), white(e % 3 == 0 ? 0.08 : 0.025));
        QPainterPath seams;
        seams.moveTo(0, y);
        seams.lineTo(256, y);
        for (int k = 0; k < 4; ++k) {
            const double x = (37 * e) % 74 + 74 * k;
            seams.moveTo(x, y);
            seams.lineTo(x, y + plank);
        }
        p.strokePath(seams, pen(black(0.26), 0.9));
        for (const double g : {y + 3, y + 6}) {
            QPainterPath grain;
            grain.moveTo(0, g);
            grain.cubicTo(76.8, g - 2, 179.2, g + 2, 256, g + 1);
            p.strokePath(grain, pen(black(0.07), 0.6));
        }
    }
}

void paintSteel(QPainter& p) {
    for (int i = 0; i < 6; ++i) {
        const double y = 128.0 * i / 6;
        p.fillRect(QRectF(0, y, 256, 128.0 / 6 - 1), white(i % 2 == 0 ? 0.025 : 0.055));
        p.setPen(pen(black(0.2), 0.7));
        p.drawLine(QPointF(0, y), QPointF(256, y));
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.2));
        for (int j = 0; j < 24; ++j)
            p.drawEllipse(QRectF(256.0 * j / 24, y + 2, 1.1, 1.1));
        p.setBrush(Qt::NoBrush);
    }
}

void paintCloth(QPainter& p) {
    QLinearGradient gradient(0, 0, 256, 0);
    gradient.setColorAt(0, white(0.1));
    gradient.setColorAt(0.45, Qt::transparent);
    gradient.setColorAt(1, black(0.12));
    p.fillRect(QRectF(0, 0, 256, 192), gradient);
    constexpr double width = 0.8;
    for (int i = 1; i <= 7; ++i) {
        const double x = 256.0 * i / 8;
        p.setPen(pen(black(0.16), width));
        p.drawLine(QPointF(x, 0), QPointF(x, 192));
        // Qt measures dashes in pen widths; these are 2 and 3 pixels.
        QPen dashed = pen(white(0.22), width);
        dashed.setDashPattern({2 / width, 3 / width});
        p.setPen(dashed);
        p.drawLine(QPointF(x + 2, 0), QPointF(x + 2, 192));
    }
    p.setPen(pen(black(0.22), width));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2, 2, 252, 188));
}

void paintPlanks(QPainter& p) {
    for (int i = 0; i < 8; ++i) {
        const double y = 16.0 * i;
        p.fillRect(QRectF(0, y, 256, 16), grey(i % 3 == 0 ? 1 : 0, 0.055));
        p.setPen(pen(grey(0.12, 0.28), 0.85));
        p.drawLine(QPointF(0, y), QPointF(256, y));
        for (const double x :
             i % 2 == 0 ? std::initializer_list<double>{28, 146} : std::initializer_list<double>{87, 205})
            p.drawLine(QPointF(x, y), QPointF(x, y + 16));
    }
    const QPen grain = pen(grey(0.1, 0.13), 0.35);
    for (int n = 0; n < 48; ++n) {
        const double y = 2.7 * n;
        QPainterPath curve;
        curve.moveTo(0, y);
        curve.cubicTo(85, y + 1.8 * std::sin(double(n)), 175, y - 1.5, 256, y + 0.8);
        p.strokePath(curve, grain);
    }
}

// Without a picture the material keeps the plain colour.
std::shared_ptr<Material> texturedOrPlain(const QImage& image, double roughness, const QString& hex) {
    auto material = textured(image, roughness);
    if (image.isNull())
        material->diffuseColor = color(hex);
    return material;
}

std::shared_ptr<Material> detailMaterial(const QString& prefix, const QString& hex, int width, int height,
                                         double roughness, void (*paint)(QPainter&)) {
    const QString key = prefix + hex;
    ShipPictureCache& cache = detailPictures();
    QImage image;
    if (const std::optional<QImage> cached = cache.find(key)) {
        image = *cached;
    } else {
        image = paintPicture(width, height, hex, paint);
        if (!image.isNull())
            cache.insert(key, image, qint64(width) * height * 4);
    }
    return texturedOrPlain(image, roughness, hex);
}

} // namespace

QColor color(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u'#')
        ++begin;
    while (end > begin && text[end - 1] == u'#')
        --end;
    QStringView digits = text.sliced(begin, end - begin);
    bool negative = false;
    if (!digits.isEmpty() && (digits[0] == u'+' || digits[0] == u'-')) {
        negative = digits[0] == u'-';
        digits = digits.sliced(1);
    }
    quint64 value = 0;
    bool readable = !digits.isEmpty();
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0) {
            readable = false;
            break;
        }
        value = value * 16 + quint64(digit);
        if (value > 0xffffffffULL) {
            readable = false;
            break;
        }
    }
    // An unsigned number: "-0" is zero and any other negative is unreadable, black either way.
    if (!readable || negative)
        value = 0;
    return QColor::fromRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

std::shared_ptr<Material> textured(const QImage& image, double roughness) {
    auto material = std::make_shared<Material>();
    material->lightingModel = Material::LightingModel::physicallyBased;
    material->diffuseColor = Qt::white;
    material->diffuseImage = image;
    material->roughness = roughness;
    material->metalness = 0;
    material->doubleSided = true;
    return material;
}

QPainterPath path(const QList<QPointF>& points) {
    QPainterPath outline;
    if (points.isEmpty())
        return outline;
    outline.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        outline.lineTo(points[i]);
    outline.closeSubpath();
    return outline;
}

std::shared_ptr<Material> woodMaterial(const QString& hex) {
    return detailMaterial(QStringLiteral("wood-"), hex, 256, 128, 0.72, paintWood);
}

std::shared_ptr<Material> metalHullMaterial(const QString& hex) {
    auto material = detailMaterial(QStringLiteral("steel-"), hex, 256, 128, 0.5, paintSteel);
    material->metalness = 0.15;
    return material;
}

std::shared_ptr<Material> sailCloth(const QString& hex) {
    return detailMaterial(QStringLiteral("cloth-"), hex, 256, 192, 0.9, paintCloth);
}

std::shared_ptr<Material> plankedWood(const QString& hex) {
    std::map<QString, QImage>& pictures = plankPictures();
    QImage image;
    if (const auto found = pictures.find(hex); found != pictures.end()) {
        image = found->second;
    } else {
        image = paintPicture(256, 128, hex, paintPlanks);
        if (!image.isNull()) {
            if (int(pictures.size()) >= ShipPictureCaches::plankCountLimit)
                pictures.erase(pictures.begin());
            pictures.emplace(hex, image);
        }
    }
    auto material = texturedOrPlain(image, 0.76, hex);
    material->wrapS = Material::Wrap::repeat;
    material->wrapT = Material::Wrap::repeat;
    return material;
}

namespace ShipPictureCaches {

QStringList detailKeys() {
    return detailPictures().keys();
}

QStringList plankKeys() {
    QStringList keys;
    for (const auto& [key, image] : plankPictures())
        keys.append(key);
    return keys;
}

void clear() {
    detailPictures().clear();
    plankPictures().clear();
}

} // namespace ShipPictureCaches

} // namespace tallix::PaperweightShipFactory
