#pragma once
// The rail's memory tile: a small liquid paperweight of the AI tools' memory, the share of
// this computer's memory they use and the number of places with a live AI session. It
// follows the live-work monitor; a click opens Memory, and the hover opens the live-work card.
#include "ui/hudview/RailTile.h"

#include <memory>

class QSettings;

namespace tallix {

class AppearanceSource;
class LiveWorkMonitor;
class RailResourcePaperweight;

class LiveWorkTile : public RailTile {
    Q_OBJECT
  public:
    static constexpr const char* shipDefaultsKey = "tallyrig.branches.memoryShip.v1";

    LiveWorkTile(LiveWorkMonitor* monitor, Actions actions, QWidget* parent = nullptr,
                 AppearanceSource* appearance = nullptr);

    // Where the chosen ship is stored; the sailboat without it.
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
    quint64 m_physicalMemory;
    RailResourcePaperweight* m_label;
};

} // namespace tallix
