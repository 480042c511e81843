#include "ui/icons/AIToolIcon.h"
#include "core/domain/AIToolLauncher.h"
#include "core/files/OutsideFile.h"
#include "ui/drawing/GaussianBlur.h"
#include "ui/drawing/GlowImageCache.h"
#include "ui/drawing/SystemColors.h"
#include "ui/icons/BrandMark.h"
#include "ui/icons/BundledToolMark.h"
#include "ui/icons/SymbolIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace tallix {

namespace {

QString colourKey(const QColor& colour) {
    return QString::number(colour.rgba(), 16);
}

// The picture's shape in the given colour: its alpha kept, its colours replaced.
QImage tinted(const QImage& picture, const QSize& pixels, const QColor& colour) {
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(colour);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QRect(QPoint(0, 0), pixels), picture);
    return out;
}

// The picture, mark or symbol in its square, rendered once per size and colour.
GlowImage renderedPicture(const QRectF& square, const AIToolDescriptor& tool,
                          const std::optional<QImage>& picture, const QColor& colour, qreal ratio) {
    const int side = std::max(1, static_cast<int>(std::lround(square.width() * ratio)));
    QString key = QStringLiteral("toolicon|%1|%2|").arg(side).arg(colourKey(colour));
    switch (AIToolIcon::source(tool, picture)) {
    case AIToolIcon::Source::picture:
        key += QStringLiteral("picture|") + QString::number(picture->cacheKey());
        break;
    case AIToolIcon::Source::brandMark:
        key += QStringLiteral("mark|") + tool.id.rawValue;
        break;
    case AIToolIcon::Source::symbol:
        key += QStringLiteral("symbol|") + tool.systemImage;
        break;
    }
    GlowImage image = GlowImageCache::shared().image(key, ratio, [&] {
        const double logical = side / ratio;
        QImage out;
        if (AIToolIcon::source(tool, picture) == AIToolIcon::Source::picture) {
            out = tinted(*picture, QSize(side, side), colour);
        } else {
            out = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            out.fill(Qt::transparent);
            QPainter painter(&out);
            painter.scale(ratio, ratio);
            const QRectF box(0, 0, logical, logical);
            if (AIToolIcon::source(tool, picture) == AIToolIcon::Source::brandMark)
                BrandMark::paint(painter,
                                 box.adjusted(logical * 0.1, logical * 0.1, -logical * 0.1, -logical * 0.1),
                                 tool.id, colour);
            else
                SymbolIcon::paint(
                    painter, box.adjusted(logical * 0.22, logical * 0.22, -logical * 0.22, -logical * 0.22),
                    tool.systemImage, colour);
        }
        out.setDevicePixelRatio(ratio);
        return GlowImage{out, QPointF(0, 0)};
    });
    image.origin = QPointF(square.center().x() - image.rect().width() / 2,
                           square.center().y() - image.rect().height() / 2);
    return image;
}

} // namespace

AIToolIcon::AIToolIcon(AIToolDescriptor tool, double size, bool showsContrastHalo,
                       std::optional<QColor> contrastHaloColor, AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_tool(std::move(tool)), m_size(size), m_showsContrastHalo(showsContrastHalo),
      m_contrastHaloColor(contrastHaloColor),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setAttribute(Qt::WA_TranslucentBackground);
    const int side = static_cast<int>(std::ceil(size + 4));
    setFixedSize(side, side);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
    refreshPicture();
}

void AIToolIcon::refreshPicture() {
    m_picture = monochromeImage(m_tool);
    update();
}

QSize AIToolIcon::sizeHint() const {
    return size();
}

void AIToolIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshPicture();
}

void AIToolIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ColorScheme scheme = m_appearance->colorScheme();
    const QRectF square(QPointF(width() / 2.0 - m_size / 2, height() / 2.0 - m_size / 2),
                        QSizeF(m_size, m_size));
    paint(painter, square, m_tool, m_picture,
          Style{SystemColors::primary(scheme), m_showsContrastHalo, m_contrastHaloColor,
                SystemColors::windowBackground(scheme)});
}

QStringList AIToolIcon::applicationPictureNames(const AIToolID& id) {
    if (id == AIToolID::chatGPT())
        return {QStringLiteral("chatgptTemplate@2x.png"), QStringLiteral("chatgptTemplate.png")};
    if (id == AIToolID::claude())
        return {QStringLiteral("TrayIconTemplate@2x.png"), QStringLiteral("TrayIconTemplate.png")};
    return {};
}

std::optional<QString> AIToolIcon::applicationResourcesFolder(const ApplicationLocation& location) {
    if (location.command.isEmpty())
        return std::nullopt;
    // Launchers on PATH are often links into the application's own folder.
    const QString program = QFileInfo(location.command.first()).canonicalFilePath();
    if (program.isEmpty())
        return std::nullopt;
    return QFileInfo(program).dir().filePath(QStringLiteral("resources"));
}

std::optional<QImage> AIToolIcon::monochromeImage(const AIToolDescriptor& tool,
                                                  const ToolPictureLookup& lookup) {
    BundledToolMark& marks = lookup.marks ? *lookup.marks : BundledToolMark::shared();
    if (auto picture = marks.image(tool.id))
        return picture;
    const QStringList names = applicationPictureNames(tool.id);
    if (names.isEmpty())
        return std::nullopt;
    const auto location =
        lookup.application ? lookup.application(tool) : AIToolLauncher{}.applicationURL(tool);
    if (!location)
        return std::nullopt;
    const auto folder = applicationResourcesFolder(*location);
    if (!folder)
        return std::nullopt;
    for (const QString& name : names) {
        // Packaged applications link their files; the target must still be a small regular file.
        const auto bytes =
            OutsideFile::read(QDir(*folder).filePath(name), maxPictureBytes, OutsideFile::Links::follow);
        if (!bytes)
            continue;
        QImage picture = QImage::fromData(*bytes);
        if (!picture.isNull())
            return picture;
    }
    return std::nullopt;
}

AIToolIcon::Source AIToolIcon::source(const AIToolDescriptor& tool, const std::optional<QImage>& picture) {
    if (picture && !picture->isNull())
        return Source::picture;
    if (BrandMark::has(tool.id))
        return Source::brandMark;
    return Source::symbol;
}

void AIToolIcon::paint(QPainter& painter, const QRectF& square, const AIToolDescriptor& tool,
                       const std::optional<QImage>& picture, const Style& style) {
    if (square.width() <= 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (style.showsContrastHalo) {
        const QColor colour = style.contrastHaloColor.value_or(style.windowBackground);
        const double diameter = square.width() + 4;
        GlowImage halo = GlowImageCache::shared().layers(
            QStringLiteral("halo|%1").arg(diameter),
            [&] {
                QPainterPath disc;
                disc.addEllipse(QPointF(0, 0), diameter / 2, diameter / 2);
                return disc;
            },
            {GlowLayer{GaussianBlur::blurSigma(2), SystemColors::withOpacity(colour, 0.38)}}, ratio);
        halo.origin += square.center();
        halo.draw(painter);
    }
    renderedPicture(square, tool, picture, style.foreground, ratio).draw(painter);
}

} // namespace tallix
