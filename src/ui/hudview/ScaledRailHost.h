#pragma once
// Shows a rail laid out at its own size, scaled by the user's rail scale and drawn at the
// rail's opacity. Widgets cannot scale their children, so the rail is embedded in a scene
// whose proxy carries the scale; pointer, hover, wheel and tooltip events reach the rail's
// widgets through it. The host's own size is the scaled rail's.
#include <QGraphicsView>
#include <QPointer>
#include <QSizeF>

#include <functional>

class QGraphicsOpacityEffect;
class QGraphicsProxyWidget;

namespace tallix {

class ScaledRailHost : public QGraphicsView {
    Q_OBJECT
  public:
    explicit ScaledRailHost(QWidget* rail, QWidget* parent = nullptr);
    ~ScaledRailHost() override;

    QWidget* rail() const { return m_rail; }
    // The rail's size before scale.
    void setRailSize(QSizeF size, double scale);
    // Sizes the rail to whole pixels and, when its size or scale changed, the host with it;
    // true when the host changed.
    bool fitRail(QSizeF size, double scale);
    // Centred in whatever the parent gives.
    void centreInParent();
    QSizeF railSize() const { return m_railSize; }
    double railScale() const { return m_scale; }
    void setRailOpacity(double opacity);
    double railOpacity() const;

    // A widget of the rail that paints nothing itself: the host draws its picture beneath the
    // rail's other widgets, which are kept as a picture of their own, so a change to the
    // backdrop repaints only the backdrop (updateBackdrop). None: no backdrop.
    void setBackdrop(QWidget* backdrop, std::function<void(QPainter&)> paint);
    void updateBackdrop();

    // A rectangle in the rail's coordinates, in this widget's.
    QRect mapFromRail(const QRect& rect) const;

    QSize sizeHint() const override;

  protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;

  private:
    QRectF backdropInScene() const;

    QWidget* m_rail;
    QGraphicsProxyWidget* m_proxy;
    QGraphicsOpacityEffect* m_opacity;
    QPointer<QWidget> m_backdrop;
    std::function<void(QPainter&)> m_paintBackdrop;
    QSizeF m_railSize;
    double m_scale = 1;
};

} // namespace tallix
