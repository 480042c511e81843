#pragma once
// A rail tile drawn as a small liquid paperweight from the live-work monitor's readings: the
// ship the user chose for it, the picture moving while hovered or previewed, and the help and
// accessible description of what it shows. Subclasses say what the model is and when it changes.
#include "ui/cards/ResourceTileModel.h"
#include "ui/hudview/RailTile.h"

#include <memory>

class QSettings;

namespace tallix {

class AppearanceSource;
class LiveWorkMonitor;
class RailResourcePaperweight;

class ResourceTile : public RailTile {
    Q_OBJECT
  public:
    // Where the chosen ship is stored; the tile's own ship without it.
    void setShipDefaults(std::shared_ptr<QSettings> defaults);
    // Moves the picture as if the pointer were over the tile.
    void setPreviewsHover(bool previewsHover);

    LiveWorkMonitor* monitor() const { return m_monitor; }
    RailResourcePaperweight* label() const { return m_label; }

  protected:
    ResourceTile(LiveWorkMonitor* monitor, Actions actions, const char* shipDefaultsKey, QString defaultShip,
                 QWidget* parent, AppearanceSource* appearance);

    virtual ResourceTileModel model(const QString& ship, bool isMoving) const = 0;
    void refresh();

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    LiveWorkMonitor* m_monitor;
    const char* m_shipDefaultsKey;
    QString m_defaultShip;
    std::shared_ptr<QSettings> m_defaults;
    bool m_previewsHover = false;
    RailResourcePaperweight* m_label;
};

} // namespace tallix
