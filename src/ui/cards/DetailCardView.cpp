#include "ui/cards/DetailCardView.h"
#include "ui/cards/CardStyle.h"
#include "ui/drawing/GaussianBlur.h"
#include "ui/drawing/GlowImageCache.h"
#include "ui/drawing/SystemColors.h"
#include "ui/rail/RailDetailCardSurface.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tallix {

namespace {

constexpr int arrowStrip = int(QuotaDetailCardShape::arrowDepth);
constexpr double shadowRadius = 12;
constexpr double shadowDrop = 4;

} // namespace

DetailCardView::DetailCardView(int cardWidth, bool showsCriticalGlow, AppearanceSource* appearance,
                               QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()),
      m_content(new QVBoxLayout(this)), m_showsCriticalGlow(showsCriticalGlow) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(CardStyle::caption());
    const int inset = outerMargin + padding;
    m_content->setContentsMargins(inset, inset, inset, inset);
    m_content->setSpacing(spacing);
    m_content->setSizeConstraint(QLayout::SetNoConstraint);
    setFixedWidth(cardWidth + 2 * outerMargin);
    connect(m_appearance, &AppearanceSource::changed, this, [this] {
        invalidateBackground();
        update();
    });
}

void DetailCardView::setArrow(ArrowEdge edge, double offset) {
    if (edge == m_arrowEdge && offset == m_arrowOffset)
        return;
    m_arrowEdge = edge;
    m_arrowOffset = offset;
    invalidateBackground();
    update();
}

void DetailCardView::setOpaque(bool opaque) {
    if (opaque == m_isOpaque)
        return;
    m_isOpaque = opaque;
    invalidateBackground();
    update();
}

QRect DetailCardView::cardRect() const {
    return rect().adjusted(outerMargin, outerMargin, -outerMargin, -outerMargin);
}

QRectF DetailCardView::surfaceRect() const {
    return QRectF(cardRect()).adjusted(-arrowStrip, 0, arrowStrip, 0);
}

void DetailCardView::fitHeight() {
    m_content->activate();
    const int height = m_content->hasHeightForWidth() ? m_content->totalHeightForWidth(width())
                                                      : m_content->totalSizeHint().height();
    setFixedHeight(height);
    m_content->activate();
}

void DetailCardView::paintStill(QPainter&, ColorScheme) {}

void DetailCardView::invalidateBackground() {
    m_background = QImage();
}

void DetailCardView::renderBackground(qreal ratio) {
    const ColorScheme scheme = m_appearance->colorScheme();
    m_background = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_background.setDevicePixelRatio(ratio);
    m_background.fill(Qt::transparent);
    QPainter painter(&m_background);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_isOpaque) {
        painter.fillRect(cardRect(), SystemColors::windowBackground(scheme));
        painter.setPen(CardStyle::divider(scheme));
        painter.drawRect(QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        const QRectF surface = surfaceRect();
        const QuotaDetailCardShape shape(m_arrowEdge, m_arrowOffset);
        const QString key = QStringLiteral("cardshadow|%1x%2|%3|%4")
                                .arg(surface.width())
                                .arg(surface.height())
                                .arg(m_arrowEdge == ArrowEdge::leading ? 'l' : 't')
                                .arg(m_arrowOffset);
        GlowImage shadow = GlowImageCache::shared().layers(
            key, [&] { return shape.path(QRectF(QPointF(0, 0), surface.size())); },
            {GlowLayer{GaussianBlur::shadowSigma(shadowRadius), QColor(0, 0, 0, 46)}}, ratio);
        shadow.origin += surface.topLeft() + QPointF(0, shadowDrop);
        shadow.draw(painter);
        RailDetailCardSurface(m_showsCriticalGlow, m_arrowEdge, m_arrowOffset)
            .paint(painter, surface, scheme);
    }
    paintStill(painter, scheme);
}

void DetailCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = painter.device()->devicePixelRatioF();
    if (m_background.isNull() || m_background.devicePixelRatio() != ratio ||
        m_background.size() != size() * ratio)
        renderBackground(ratio);
    painter.drawImage(QPointF(0, 0), m_background);
}

} // namespace tallix
