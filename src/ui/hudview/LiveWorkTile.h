#pragma once
// The rail's memory tile: a small liquid paperweight of the AI tools' memory, the share of
// this computer's memory they use and the number of places with a live AI session. It
// follows the live-work monitor; a click opens Memory, and the hover opens the live-work card.
#include "ui/hudview/ResourceTile.h"

namespace tallix {

class LiveWorkTile : public ResourceTile {
    Q_OBJECT
  public:
    // Where the chosen ship is stored; the sailboat without it.
    static constexpr const char* shipDefaultsKey = "tallyrig.branches.memoryShip.v1";

    LiveWorkTile(LiveWorkMonitor* monitor, Actions actions, QWidget* parent = nullptr,
                 AppearanceSource* appearance = nullptr);

  protected:
    ResourceTileModel model(const QString& ship, bool isMoving) const override;

  private:
    quint64 m_physicalMemory;
};

} // namespace tallix
