#include "ui/hudview/LiveWorkTile.h"
#include "core/livework/LiveWorkMonitor.h"
#include "core/livework/PhysicalMemory.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/cards/RailResourcePaperweight.h"
#include "ui/cards/ResourceTileModel.h"
#include "ui/drawing/PlainToolTip.h"

#include <QSettings>

namespace tallix {

LiveWorkTile::LiveWorkTile(LiveWorkMonitor* monitor, Actions actions, QWidget* parent,
                           AppearanceSource* appearance)
    : RailTile(std::move(actions), parent), m_monitor(monitor), m_physicalMemory(physicalMemoryBytes()),
      m_label(new RailResourcePaperweight(appearance, this)) {
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_monitor)
        connect(m_monitor, &LiveWorkMonitor::summaryChanged, this, &LiveWorkTile::refresh);
    refresh();
}

void LiveWorkTile::setShipDefaults(std::shared_ptr<QSettings> defaults) {
    m_defaults = std::move(defaults);
    refresh();
}

void LiveWorkTile::setPreviewsHover(bool previewsHover) {
    m_previewsHover = previewsHover;
    refresh();
}

void LiveWorkTile::refresh() {
    const QString sailboat = QStringLiteral("sailboat");
    const QString ship =
        m_defaults ? m_defaults->value(QLatin1String(shipDefaultsKey), sailboat).toString() : sailboat;
    const ResourceTileModel model =
        ResourceTileModel::memory(m_monitor ? m_monitor->summary() : LiveWorkSummary{}, m_physicalMemory,
                                  ship, isHovered() || m_previewsHover);
    m_label->setContent(model.label);
    setToolTip(PlainToolTip::markup(model.help));
    CardAccessibility::describe(this, QAccessible::Button, model.accessibleName, model.accessibleValue,
                                model.accessibleHint);
}

void LiveWorkTile::enterEvent(QEnterEvent* event) {
    RailTile::enterEvent(event);
    refresh();
}

void LiveWorkTile::leaveEvent(QEvent* event) {
    RailTile::leaveEvent(event);
    refresh();
}

void LiveWorkTile::hideEvent(QHideEvent* event) {
    RailTile::hideEvent(event);
    refresh();
}

} // namespace tallix
