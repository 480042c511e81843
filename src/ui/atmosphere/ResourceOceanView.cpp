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

void ResourceOceanView::showEvent(QShowEvent* event) {
    UsageAtmosphereView::showEvent(event);
    // Before the first paint, so the page never shows the state it had when it was left.
    if (m_pendingApply)
        applyNow();
}

void ResourceOceanView::onScreenChanged(bool onScreen) {
    m_seen = onScreen;
    if (onScreen && m_pendingApply)
        applyNow();
}

void ResourceOceanView::apply() {
    if (!m_hasFields)
        return;
    // Kept only while the probe's last report was out of sight too, so that its report of the
    // way back applies them (a way out and back within one turn is never reported).
    if (!m_seen && !isOnScreen()) {
        m_pendingApply = true;
        return;
    }
    applyNow();
}

void ResourceOceanView::applyNow() {
    m_pendingApply = false;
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
