#include "ui/icons/FoldChevron.h"
#include "ui/drawing/FoldSpring.h"
#include "ui/drawing/SystemColors.h"
#include "ui/icons/SymbolIcon.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tallix {

FoldChevron::FoldChevron(bool isExpanded, AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()),
      m_isExpanded(isExpanded), m_turn(isExpanded ? 1 : 0) {
    setFixedSize(side, side);
    // A picture inside the button it belongs to: clicks and focus go to that button.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

void FoldChevron::setExpanded(bool expanded, bool animated) {
    if (expanded == m_isExpanded)
        return;
    m_isExpanded = expanded;
    if (m_animation) {
        m_animation->stop();
        m_animation->deleteLater();
    }
    m_animation = FoldSpring::animate(this, animated ? m_appearance : nullptr, m_turn, expanded ? 1.0 : 0.0,
                                      [this](const QVariant& value) {
                                          m_turn = value.toDouble();
                                          update();
                                      });
}

void FoldChevron::paint(QPainter& painter, const QRectF& square, double turn, ColorScheme scheme) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::withOpacity(SystemColors::primary(scheme), 0.06));
    painter.drawEllipse(square);
    painter.translate(square.center());
    painter.rotate(180.0 * turn);
    // An 11-point semibold glyph: a little over half the disc.
    const double glyph = square.width() * 0.5;
    SymbolIcon::paint(painter, QRectF(-glyph / 2, -glyph / 2, glyph, glyph), QStringLiteral("chevron.down"),
                      SystemColors::secondary(scheme));
    painter.restore();
}

void FoldChevron::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_turn, m_appearance->colorScheme());
}

} // namespace tallix
