#include "ui/drawing/BusyIndicator.h"
#include "ui/drawing/SystemColors.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tallix {

BusyIndicator::BusyIndicator(AppearanceSource* appearance, int side, QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()), m_side(side) {
    setFixedSize(side, side);
    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toDouble();
        update();
    });
    connect(m_appearance, &AppearanceSource::changed, this, [this] {
        follow();
        update();
    });
}

bool BusyIndicator::isTurning() const {
    return m_turn->state() == QAbstractAnimation::Running;
}

void BusyIndicator::follow() {
    const bool turns = isVisible() && !m_appearance->reduceMotion();
    if (turns && !isTurning())
        m_turn->start();
    else if (!turns && isTurning())
        m_turn->stop();
}

void BusyIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    follow();
}

void BusyIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    follow();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = m_appearance->colorScheme();
    const double pen = std::max(1.5, m_side / 8.0);
    const QRectF circle = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(SystemColors::withOpacity(SystemColors::secondary(scheme), 0.35), pen));
    painter.drawEllipse(circle);
    painter.setPen(QPen(SystemColors::secondary(scheme), pen, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(circle, int(-m_angle * 16), 100 * 16);
}

} // namespace tallix
