#pragma once
// The small paperweight of a rail tile, 64 × 35 points: the configuration's layers as coloured
// liquid in a glass tile, a bright top edge and the ship floating on it. While its owner marks it
// as moving, it is really on screen and Reduce Motion is off, the liquid is shaken once, sloshes
// and settles, and the ship plays its strip; otherwise everything rests and no timer runs.
#include "core/appearance/AppearanceSource.h"
#include "core/async/Clock.h"
#include "core/paperweights/PaperweightConfiguration.h"
#include "core/paperweights/PaperweightShipKind.h"
#include "ships/sprites/PaperweightShipImageCache.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace tallix {

class RailPaperweightMotion;
class VisibilityProbe;

class RailPaperweightView : public QWidget {
    Q_OBJECT
  public:
    static constexpr QSize viewSize{64, 35};
    // Model heights to the tile: the simulation's full height fills about 60 % of the liquid box.
    static constexpr double modelHeight = 201.4736842105263;
    static constexpr QSizeF shipSize{18, 12};

    struct Dependencies {
        AppearanceSource* appearance = nullptr;     // the shared one when null
        PaperweightShipImageCache* ships = nullptr; // the shared one when null
        std::shared_ptr<Clock> clock;               // the live one when null
    };

    explicit RailPaperweightView(AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);
    RailPaperweightView(Dependencies dependencies, QWidget* parent);
    ~RailPaperweightView() override;

    // ship: a ship kind's case name (the paperweight's own default for an unknown one);
    // hovered: the owner wants it moving.
    void setContent(const PaperweightConfiguration& configuration, const QString& ship, bool hovered);
    const PaperweightConfiguration& configuration() const { return m_configuration; }
    PaperweightShipKind ship() const { return m_ship; }
    RailPaperweightMotion& motion() const { return *m_motion; }
    // As last reported by its probe.
    bool isOnScreen() const { return m_isVisible; }

    QSize sizeHint() const override { return viewSize; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void updateMotion();
    bool rendersShips();

    AppearanceSource* m_appearance;
    QPointer<PaperweightShipImageCache> m_ships;
    PaperweightConfiguration m_configuration;
    PaperweightShipKind m_ship = PaperweightShipKind::galleon;
    bool m_hovered = false;
    bool m_isVisible = false;
    bool m_reduceMotion = false;
    std::optional<bool> m_sprites;
    RailPaperweightMotion* m_motion;
    VisibilityProbe* m_probe;
};

} // namespace tallix
