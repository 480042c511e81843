#pragma once
// The rail's memory tile. A stand-in until live work is drawn: it shows nothing, but opens
// and reports its hover like the real tile.
#include "ui/hudview/RailTile.h"

namespace tallix {

class LiveWorkMonitor;

class LiveWorkTile : public RailTile {
    Q_OBJECT
  public:
    LiveWorkTile(LiveWorkMonitor* monitor, Actions actions, QWidget* parent = nullptr)
        : RailTile(std::move(actions), parent), m_monitor(monitor) {}

    LiveWorkMonitor* monitor() const { return m_monitor; }

  private:
    LiveWorkMonitor* m_monitor;
};

} // namespace tallix
