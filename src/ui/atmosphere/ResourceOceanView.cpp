#include "ui/atmosphere/ResourceOceanView.h"

namespace tallix {

ResourceOceanView::ResourceOceanView(AppearanceSource* appearance, QWidget* parent, Dependencies dependencies)
    : UsageAtmosphereView(std::move(dependencies), parent),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    connect(m_appearance, &AppearanceSource::changed, this, &ResourceOceanView::apply);
}

ResourceOceanView::~ResourceOceanView() {
    shutDown();
}

void ResourceOceanView::display(const Fields& fields) {
    m_fields = fields;
    m_hasFields = true;
    apply();
}

void ResourceOceanView::apply() {
    if (!m_hasFields)
        return;
    configureOcean(m_fields.configuration, m_fields.selectedLayerID, m_fields.onSelect);
    Host host;
    host.active = m_fields.isActive;
    host.compact = false;
    host.weather = m_fields.weather;
    host.ship = m_fields.ship;
    host.showsShip = true;
    host.command = m_fields.command;
    host.dark = m_appearance->colorScheme() == ColorScheme::dark;
    host.reduceMotion = m_appearance->reduceMotion();
    configure(host);
}

} // namespace tallix
