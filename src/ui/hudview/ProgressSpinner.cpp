#include "ui/hudview/ProgressSpinner.h"
#include "ui/drawing/SystemColors.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace tallix {

namespace {
constexpr int spokes = 12;
// One turn a second, as the system spinner does.
constexpr double turnSeconds = 1;
} // namespace

ProgressSpinner::ProgressSpinner(double diameter, AppearanceSource* appearance, std::shared_ptr<Clock> clock,
                                 QWidget* parent)
    : QWidget(parent), m_diameter(diameter),
      m_appearance(appearance ? appearance : AppearanceSource::shared()), m_clock(std::move(clock)),
      m_timeline(this, m_clock, std::chrono::milliseconds(1000 / spokes), [this] { update(); }) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    const int side = static_cast<int>(std::ceil(diameter));
    setFixedSize(side, side);
    connect(m_appearance, &AppearanceSource::changed, this, [this] {
        updateTimeline();
        update();
    });
}

QSize ProgressSpinner::sizeHint() const {
    const int side = static_cast<int>(std::ceil(m_diameter));
    return QSize(side, side);
}

void ProgressSpinner::setPaintOpacity(double opacity) {
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void ProgressSpinner::updateTimeline() {
    m_timeline.setRunning(m_onScreen && m_opacity > 0 && !m_appearance->reduceMotion());
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_onScreen = true;
    updateTimeline();
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_onScreen = false;
    updateTimeline();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QColor colour = SystemColors::secondary(m_appearance->colorScheme());
    const QPointF centre = QRectF(rect()).center();
    const double outer = m_diameter / 2;
    const double inner = outer * 0.45;
    const double width = std::max(1.0, m_diameter / 9);
    int lead = 0;
    if (!m_appearance->reduceMotion()) {
        const double t = AnimationTimeline::referenceSeconds(m_clock->now());
        lead = static_cast<int>(std::fmod(t, turnSeconds) / turnSeconds * spokes);
    }
    for (int i = 0; i < spokes; ++i) {
        const int age = (lead - i + spokes) % spokes;
        const double angle = 2 * std::numbers::pi * i / spokes - std::numbers::pi / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.setPen(QPen(SystemColors::withOpacity(colour, 1.0 - 0.7 * age / spokes), width, Qt::SolidLine,
                            Qt::RoundCap));
        painter.drawLine(centre + direction * inner, centre + direction * outer);
    }
}

} // namespace tallix
