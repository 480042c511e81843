#include "ui/branches/CardSurface.h"
#include "ui/cards/CardLinkButton.h"
#include "ui/drawing/FoldAnimation.h"
#include "ui/drawing/SystemColors.h"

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
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    if (expanded && !m_fold) {
        auto* fold = new QWidget(this);
        auto* column = new QVBoxLayout(fold);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(makeDivider(m_appearance));
        m_details = makeDetails();
        column->addWidget(m_details);
        m_fold = fold;
        FoldAnimation::startFolded(fold);
        m_layout->addWidget(fold);
    }
    if (!m_fold)
        return;
    m_animation = FoldAnimation::run(this, m_fold, expanded, animated ? m_appearance : nullptr, [this] {
        if (m_isExpanded || !m_fold)
            return;
        delete m_fold;
        detailsDropped();
    });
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
