#pragma once
// A ship picture from the image cache, drawn into a box: the picture when there is one, nothing
// while the key's first picture is on its way, and the flat sailboat in 78 % of the text colour
// when there is no renderer or the picture failed. As a widget, it repaints when the cache has
// news; the rail paperweight paints it inside its own tile.
#include "core/appearance/AppearanceSource.h"
#include "core/paperweights/PaperweightShipKind.h"
#include "ships/sprites/PaperweightShipImageCache.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QPainter;

namespace tallix {

class RailPaperweightShipImage : public QWidget {
    Q_OBJECT
  public:
    // The shared cache when none is given (and the fallback when there is none at all).
    explicit RailPaperweightShipImage(PaperweightShipImageCache* cache = nullptr,
                                      AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    // animationTime: seconds into the motion loop; none for a still.
    void setShip(PaperweightShipKind kind, std::optional<double> animationTime = std::nullopt);

    // Draws into box with the painter's current transform; scale is pixels per point.
    static void paint(QPainter& painter, const QRectF& box, PaperweightShipImageCache* cache,
                      PaperweightShipKind kind, std::optional<double> animationTime, double scale,
                      const QColor& textColour);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<PaperweightShipImageCache> m_cache;
    AppearanceSource* m_appearance;
    PaperweightShipKind m_kind = PaperweightShipKind::galleon;
    std::optional<double> m_animationTime;
};

} // namespace tallix
