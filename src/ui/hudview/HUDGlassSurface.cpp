#include "ui/hudview/HUDGlassSurface.h"
#include "ui/drawing/SystemColors.h"
#include "ui/rail/SeverityStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace tallix {

HUDGlassSurface::HUDGlassSurface(AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

void HUDGlassSurface::setSeverity(QuotaSeverity severity) {
    if (severity == m_severity)
        return;
    m_severity = severity;
    update();
}

void HUDGlassSurface::setVisibility(double visibility) {
    if (visibility == m_visibility)
        return;
    m_visibility = visibility;
    update();
}

void HUDGlassSurface::paintEvent(QPaintEvent*) {
    if (m_visibility <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_visibility);
    const ColorScheme scheme = m_appearance->colorScheme();
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(outline, SystemColors::ultraThinMaterial(scheme));
    // Mixed 45 % toward white, then nearly clear: a hint of the limit's colour.
    const QColor base = SeverityStyle::severityColor(m_severity, scheme);
    const QColor lightened =
        QColor::fromRgbF(base.redF() + (1 - base.redF()) * 0.45f, base.greenF() + (1 - base.greenF()) * 0.45f,
                         base.blueF() + (1 - base.blueF()) * 0.45f, 0.02f);
    painter.fillPath(outline, lightened);
}

} // namespace tallix
