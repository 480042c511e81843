#include "ui/atmosphere/UsageAtmosphereBackground.h"

namespace tallix {

UsageAtmosphereBackground::UsageAtmosphereBackground(AppearanceSource* appearance, QWidget* parent,
                                                     Dependencies dependencies)
    : UsageAtmosphereView(std::move(dependencies), parent),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setClipRadius(m_configuration.cornerRadius);
    connect(m_appearance, &AppearanceSource::changed, this, &UsageAtmosphereBackground::apply);
    apply();
}

UsageAtmosphereBackground::~UsageAtmosphereBackground() {
    shutDown();
}

void UsageAtmosphereBackground::setConfiguration(const Configuration& configuration) {
    m_configuration = configuration;
    apply();
}

void UsageAtmosphereBackground::setDrawnElsewhere(std::function<void()> repaint) {
    m_repaintElsewhere = std::move(repaint);
    update();
    repaintScene();
}

void UsageAtmosphereBackground::paintEvent(QPaintEvent* event) {
    if (!m_repaintElsewhere)
        UsageAtmosphereView::paintEvent(event);
}

void UsageAtmosphereBackground::repaintScene() {
    if (m_repaintElsewhere)
        m_repaintElsewhere();
    else
        UsageAtmosphereView::repaintScene();
}

void UsageAtmosphereBackground::apply() {
    setClipRadius(m_configuration.cornerRadius);
    Host host;
    host.active = m_configuration.isActive;
    host.compact = m_configuration.compact;
    host.weather = m_configuration.weather;
    host.ship =
        PaperweightShipKindCoding::fromRawValue(m_configuration.ship).value_or(PaperweightShipKind::galleon);
    host.showsShip = m_configuration.showsShip;
    host.command = m_configuration.command;
    host.dark = m_appearance->colorScheme() == ColorScheme::dark;
    host.reduceMotion = m_appearance->reduceMotion();
    host.frozen = m_configuration.frozen;
    host.outOfSight = m_configuration.outOfSight;
    configure(host);
}

} // namespace tallix
