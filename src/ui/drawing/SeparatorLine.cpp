#include "ui/drawing/SeparatorLine.h"

#include <QPainter>

#include "core/appearance/AppearanceSource.h"
#include "ui/drawing/SystemColors.h"

namespace tallix {

SeparatorLine::SeparatorLine(AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (m_appearance)
        connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

void SeparatorLine::paintEvent(QPaintEvent*) {
    const ColorScheme scheme = m_appearance ? m_appearance->colorScheme() : ColorScheme::light;
    QPainter(this).fillRect(rect(), SystemColors::separator(scheme));
}

} // namespace tallix
