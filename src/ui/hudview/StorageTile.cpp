#include "ui/hudview/StorageTile.h"
#include "core/livework/LiveWorkMonitor.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/cards/RailResourcePaperweight.h"
#include "ui/cards/ResourceTileModel.h"

#include <QSettings>

namespace tallix {

StorageTile::StorageTile(LiveWorkMonitor* monitor, Actions actions, QWidget* parent,
                         AppearanceSource* appearance)
    : RailTile(std::move(actions), parent), m_monitor(monitor),
      m_label(new RailResourcePaperweight(appearance, this)) {
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_monitor)
        connect(m_monitor, &LiveWorkMonitor::diskSpaceChanged, this, &StorageTile::refresh);
    refresh();
}

void StorageTile::setShipDefaults(std::shared_ptr<QSettings> defaults) {
    m_defaults = std::move(defaults);
    refresh();
}

void StorageTile::setPreviewsHover(bool previewsHover) {
    m_previewsHover = previewsHover;
    refresh();
}

void StorageTile::refresh() {
    const QString galleon = QStringLiteral("galleon");
    const QString ship =
        m_defaults ? m_defaults->value(QLatin1String(shipDefaultsKey), galleon).toString() : galleon;
    const ResourceTileModel model = ResourceTileModel::storage(
        m_monitor ? m_monitor->diskSpace() : std::nullopt, ship, isHovered() || m_previewsHover);
    m_label->setContent(model.label);
    CardAccessibility::describe(this, QAccessible::Button, model.accessibleName, model.accessibleValue,
                                model.accessibleHint);
}

void StorageTile::enterEvent(QEnterEvent* event) {
    RailTile::enterEvent(event);
    refresh();
}

void StorageTile::leaveEvent(QEvent* event) {
    RailTile::leaveEvent(event);
    refresh();
}

void StorageTile::hideEvent(QHideEvent* event) {
    RailTile::hideEvent(event);
    refresh();
}

} // namespace tallix
