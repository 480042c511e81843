#pragma once
// The rail's storage tile: a small liquid paperweight of how full the volume holding the
// user's work is, the used share and the free space. It follows the live-work monitor's disk
// reading; a click opens Storage, and the hover opens the storage card.
#include "ui/hudview/RailTile.h"

#include <memory>

class QSettings;

namespace tallix {

class AppearanceSource;
class LiveWorkMonitor;
class RailResourcePaperweight;

class StorageTile : public RailTile {
    Q_OBJECT
  public:
    static constexpr const char* shipDefaultsKey = "tallyrig.branches.storageShip.v1";

    StorageTile(LiveWorkMonitor* monitor, Actions actions, QWidget* parent = nullptr,
                AppearanceSource* appearance = nullptr);

    // Where the chosen ship is stored; the galleon without it.
    void setShipDefaults(std::shared_ptr<QSettings> defaults);
    // Moves the picture as if the pointer were over the tile.
    void setPreviewsHover(bool previewsHover);

    LiveWorkMonitor* monitor() const { return m_monitor; }
    RailResourcePaperweight* label() const { return m_label; }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void refresh();

    LiveWorkMonitor* m_monitor;
    std::shared_ptr<QSettings> m_defaults;
    bool m_previewsHover = false;
    RailResourcePaperweight* m_label;
};

} // namespace tallix
