#pragma once
// What every hover card beside the rail has in common: its padded content on the arrowed
// card surface with a soft shadow, inside a 28-point margin that leaves room for the shadow
// and the red glow. The surface reaches 9 points beyond the card on the left and right, so
// the arrow lies outside the content. The surface, shadow and any still drawing of the card
// (its progress bars) are painted once into an image and redrawn from it.
#include "core/appearance/AppearanceSource.h"
#include "ui/rail/QuotaDetailCardShape.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tallix {

class DetailCardView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int outerMargin = 28;
    static constexpr int padding = 14;
    static constexpr int spacing = 10;

    DetailCardView(int cardWidth, bool showsCriticalGlow, AppearanceSource* appearance,
                   QWidget* parent = nullptr);

    ArrowEdge arrowEdge() const { return m_arrowEdge; }
    double arrowOffset() const { return m_arrowOffset; }
    void setArrow(ArrowEdge edge, double offset);
    bool showsCriticalGlow() const { return m_showsCriticalGlow; }

    // Without a compositing manager clear pixels show black: the card is then a plain
    // opaque rectangle without shadow, glow or arrow, and nothing outside it is drawn.
    bool isOpaque() const { return m_isOpaque; }
    void setOpaque(bool opaque);

    // The card itself (padding included, margin excluded), in this view's coordinates.
    QRect cardRect() const;
    QSize cardSize() const { return cardRect().size(); }
    // The card with the arrow strips: what the surface fills.
    QRectF surfaceRect() const;

    // The finished background, for checks.
    const QImage& background() const { return m_background; }

  protected:
    QVBoxLayout* content() const { return m_content; }
    // Fixes the view's height to what the content needs at the card's width. Call after the
    // content is built.
    void fitHeight();
    // Still parts of the card drawn over the surface into the cached background.
    virtual void paintStill(QPainter& painter, ColorScheme scheme);
    void invalidateBackground();
    AppearanceSource* appearance() const { return m_appearance; }

    void paintEvent(QPaintEvent* event) override;

  private:
    void renderBackground(qreal ratio);

    AppearanceSource* m_appearance;
    QVBoxLayout* m_content;
    bool m_showsCriticalGlow;
    ArrowEdge m_arrowEdge = ArrowEdge::leading;
    double m_arrowOffset = 0;
    bool m_isOpaque = false;
    QImage m_background;
};

} // namespace tallix
