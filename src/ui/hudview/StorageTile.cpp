#include "ui/hudview/StorageTile.h"
#include "core/livework/LiveWorkMonitor.h"

namespace tallix {

StorageTile::StorageTile(LiveWorkMonitor* monitor, Actions actions, QWidget* parent,
                         AppearanceSource* appearance)
    : ResourceTile(monitor, std::move(actions), shipDefaultsKey, QStringLiteral("galleon"), parent,
                   appearance) {
    if (monitor)
        connect(monitor, &LiveWorkMonitor::diskSpaceChanged, this, &StorageTile::refresh);
    refresh();
}

ResourceTileModel StorageTile::model(const QString& ship, bool isMoving) const {
    return ResourceTileModel::storage(monitor() ? monitor()->diskSpace() : std::nullopt, ship, isMoving);
}

} // namespace tallix
