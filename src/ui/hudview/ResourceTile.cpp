#include "ui/hudview/ResourceTile.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/cards/RailResourcePaperweight.h"
#include "ui/drawing/PlainToolTip.h"

#include <QSettings>

namespace tallix {

ResourceTile::ResourceTile(LiveWorkMonitor* monitor, Actions actions, const char* shipDefaultsKey,
                           QString defaultShip, QWidget* parent, AppearanceSource* appearance)
    : RailTile(std::move(actions), parent), m_monitor(monitor), m_shipDefaultsKey(shipDefaultsKey),
      m_defaultShip(std::move(defaultShip)), m_label(new RailResourcePaperweight(appearance, this)) {
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ResourceTile::setShipDefaults(std::shared_ptr<QSettings> defaults) {
    m_defaults = std::move(defaults);
    refresh();
}

void ResourceTile::setPreviewsHover(bool previewsHover) {
    m_previewsHover = previewsHover;
    refresh();
}

void ResourceTile::refresh() {
    const QString ship = m_defaults
                             ? m_defaults->value(QLatin1String(m_shipDefaultsKey), m_defaultShip).toString()
                             : m_defaultShip;
    const ResourceTileModel shown = model(ship, isHovered() || m_previewsHover);
    m_label->setContent(shown.label);
    PlainToolTip::set(this, shown.help);
    CardAccessibility::describe(this, QAccessible::Button, shown.accessibleName, shown.accessibleValue,
                                shown.accessibleHint);
}

void ResourceTile::enterEvent(QEnterEvent* event) {
    RailTile::enterEvent(event);
    refresh();
}

void ResourceTile::leaveEvent(QEvent* event) {
    RailTile::leaveEvent(event);
    refresh();
}

void ResourceTile::hideEvent(QHideEvent* event) {
    RailTile::hideEvent(event);
    refresh();
}

} // namespace tallix
