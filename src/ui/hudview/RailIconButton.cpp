#include "ui/hudview/RailIconButton.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/icons/SymbolIcon.h"

#include <QPainter>

namespace tallix {

RailIconButton::RailIconButton(QString symbol, AppearanceSource* appearance, std::shared_ptr<Clock> clock,
                               QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    m_spinner = new ProgressSpinner(10, m_appearance, std::move(clock), this);
    m_spinner->move((side - m_spinner->width()) / 2, (side - m_spinner->height()) / 2);
    m_spinner->hide();
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

void RailIconButton::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_spinner->setVisible(busy);
    update();
}

void RailIconButton::setShowsDot(bool shows) {
    if (shows == m_showsDot)
        return;
    m_showsDot = shows;
    update();
}

void RailIconButton::setPaintOpacity(double opacity) {
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    m_spinner->setPaintOpacity(opacity);
    update();
}

void RailIconButton::setHelp(const QString& text) {
    m_help = text;
    PlainToolTip::set(this, text);
}

void RailIconButton::setAccessibleValue(const QString& value) {
    m_accessibleValue = value;
}

void RailIconButton::paintEvent(QPaintEvent*) {
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity * (isEnabled() ? 1.0 : 0.45));
    const ColorScheme scheme = m_appearance->colorScheme();
    if (!m_busy) {
        const QColor colour = isDown() ? SystemColors::secondary(scheme) : SystemColors::primary(scheme);
        SymbolIcon::paint(painter, QRectF(3, 3, side - 6, side - 6), m_symbol, colour);
    }
    if (m_showsDot) {
        // 6 × 6 at the top-right corner, moved 2 left and 1 down.
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::red(scheme));
        painter.drawEllipse(QRectF(side - 6 - 2, 1, 6, 6));
    }
}

} // namespace tallix
