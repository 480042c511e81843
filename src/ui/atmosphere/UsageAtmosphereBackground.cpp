#include "ui/atmosphere/UsageAtmosphereBackground.h"

#include <QPainter>
#include <QPainterPath>

namespace tallix {

UsageAtmosphereBackground::UsageAtmosphereBackground(AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

void UsageAtmosphereBackground::setConfiguration(const Configuration& configuration) {
    if (configuration == m_configuration)
        return;
    m_configuration = configuration;
    if (m_configuration.command && m_configuration.command->id != m_appliedCommandID)
        m_appliedCommandID = m_configuration.command->id; // a still sea has nothing to shake
    update();
}

void UsageAtmosphereBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = m_appearance->colorScheme() == ColorScheme::dark;
    const QColor fill = dark ? QColor(18, 28, 40, 200) : QColor(214, 228, 240, 200);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), m_configuration.cornerRadius, m_configuration.cornerRadius);
    painter.fillPath(outline, fill);
}

} // namespace tallix
