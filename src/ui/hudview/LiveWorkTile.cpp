#include "ui/hudview/LiveWorkTile.h"
#include "core/livework/LiveWorkMonitor.h"
#include "core/livework/PhysicalMemory.h"

namespace tallix {

LiveWorkTile::LiveWorkTile(LiveWorkMonitor* monitor, Actions actions, QWidget* parent,
                           AppearanceSource* appearance)
    : ResourceTile(monitor, std::move(actions), shipDefaultsKey, QStringLiteral("sailboat"), parent,
                   appearance),
      m_physicalMemory(physicalMemoryBytes()) {
    if (monitor)
        connect(monitor, &LiveWorkMonitor::summaryChanged, this, &LiveWorkTile::refresh);
    refresh();
}

ResourceTileModel LiveWorkTile::model(const QString& ship, bool isMoving) const {
    return ResourceTileModel::memory(monitor() ? monitor()->summary() : LiveWorkSummary{}, m_physicalMemory,
                                     ship, isMoving);
}

} // namespace tallix
