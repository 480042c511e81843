#pragma once
// The rail's storage tile. A stand-in until disk readings are drawn: it shows nothing, but
// opens and reports its hover like the real tile.
#include "ui/hudview/RailTile.h"

namespace tallix {

class LiveWorkMonitor;

class StorageTile : public RailTile {
    Q_OBJECT
  public:
    StorageTile(LiveWorkMonitor* monitor, Actions actions, QWidget* parent = nullptr)
        : RailTile(std::move(actions), parent), m_monitor(monitor) {}

    LiveWorkMonitor* monitor() const { return m_monitor; }

  private:
    LiveWorkMonitor* m_monitor;
};

} // namespace tallix
