#include "ui/branches/CardSurface.h"
#include "ui/cards/CardLinkButton.h"
#include "ui/drawing/FoldSpring.h"
#include "ui/drawing/SystemColors.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tallix {

CardSurface::CardSurface(AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 8, 0, 8);
    m_layout->setSpacing(0);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

CardSurface::~CardSurface() {
    if (m_animation)
        m_animation->stop();
}

QWidget* CardSurface::makeDivider(AppearanceSource* appearance) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 9, 0, 9);
    layout->addWidget(new CardDivider(appearance));
    return holder;
}

void CardSurface::setHeader(QWidget* header) {
    m_header = header;
    m_layout->insertWidget(0, header);
}

void CardSurface::setExpanded(bool expanded, bool animated) {
    if (expanded == m_isExpanded)
        return;
    m_isExpanded = expanded;
    update();
    if (m_animation)
        m_animation->stop();
    if (expanded && !m_fold) {
        auto* fold = new QWidget(this);
        auto* column = new QVBoxLayout(fold);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(makeDivider(m_appearance));
        m_details = makeDetails();
        column->addWidget(m_details);
        m_fold = fold;
        fold->setMaximumHeight(0);
        m_layout->addWidget(fold);
    }
    if (!m_fold)
        return;
    QWidget* fold = m_fold;
    const int from = std::min(fold->height(), fold->maximumHeight());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(fold->graphicsEffect());
    AppearanceSource* motion = animated ? m_appearance : nullptr;
    const bool animates = motion && !motion->reduceMotion();
    if (animates && !effect) {
        effect = new QGraphicsOpacityEffect(fold);
        effect->setOpacity(expanded ? 0 : 1);
        fold->setGraphicsEffect(effect);
    }
    const double fromOpacity = effect ? effect->opacity() : 1;
    m_animation = FoldSpring::animate(
        this, motion, 0.0, 1.0,
        [this, from, fromOpacity, expanded](const QVariant& value) {
            if (!m_fold)
                return;
            const double t = value.toDouble();
            // Measured at every step: the caller fills the details after they are made.
            const int target = expanded ? (m_fold->hasHeightForWidth() ? m_fold->heightForWidth(width())
                                                                       : m_fold->sizeHint().height())
                                        : 0;
            m_fold->setMaximumHeight(std::max(0, int(from + (target - from) * t)));
            if (auto* opacity = qobject_cast<QGraphicsOpacityEffect*>(m_fold->graphicsEffect()))
                opacity->setOpacity(
                    std::clamp(fromOpacity + ((expanded ? 1.0 : 0.0) - fromOpacity) * t, 0.0, 1.0));
        },
        [this] { finishFold(); });
}

void CardSurface::finishFold() {
    if (!m_fold)
        return;
    if (m_isExpanded) {
        m_fold->setGraphicsEffect(nullptr);
        m_fold->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    delete m_fold;
    detailsDropped();
}

void CardSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ColorScheme scheme = m_appearance->colorScheme();
    if (m_isExpanded)
        painter.fillRect(rect(), SystemColors::withOpacity(SystemColors::primary(scheme), 0.025));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, width(), 0.5),
                     SystemColors::withOpacity(SystemColors::primary(scheme), 0.12));
}

} // namespace tallix
