#pragma once
// The rail's storage tile: a small liquid paperweight of how full the volume holding the
// user's work is, the used share and the free space. It follows the live-work monitor's disk
// reading; a click opens Storage, and the hover opens the storage card.
#include "ui/hudview/ResourceTile.h"

namespace tallix {

class StorageTile : public ResourceTile {
    Q_OBJECT
  public:
    // Where the chosen ship is stored; the galleon without it.
    static constexpr const char* shipDefaultsKey = "tallyrig.branches.storageShip.v1";

    StorageTile(LiveWorkMonitor* monitor, Actions actions, QWidget* parent = nullptr,
                AppearanceSource* appearance = nullptr);

  protected:
    ResourceTileModel model(const QString& ship, bool isMoving) const override;
};

} // namespace tallix
