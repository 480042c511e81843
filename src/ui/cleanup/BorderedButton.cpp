#include "ui/cleanup/BorderedButton.h"
#include "ui/drawing/SystemColors.h"

#include <QPainter>

namespace tallix {

BorderedButton::BorderedButton(AppearanceSource* appearance, QWidget* parent)
    : PlainButton(appearance, parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

void BorderedButton::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("Selected") : QString());
    update();
}

void BorderedButton::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = m_appearance->colorScheme();
        const QColor tint = m_selected ? SystemColors::blue(scheme) : SystemColors::secondary(scheme);
        const double pressed = isDown() ? 1.5 : 1.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::withOpacity(tint, (m_selected ? 0.2 : 0.12) * pressed));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    PlainButton::paintEvent(event);
}

} // namespace tallix
