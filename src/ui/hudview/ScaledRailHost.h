#pragma once
// Shows a rail laid out at its own size, scaled by the user's rail scale and drawn at the
// rail's opacity. Widgets cannot scale their children, so the rail is embedded in a scene
// whose proxy carries the scale; pointer, hover, wheel and tooltip events reach the rail's
// widgets through it. The host's own size is the scaled rail's.
#include <QGraphicsView>
#include <QSizeF>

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

    // A rectangle in the rail's coordinates, in this widget's.
    QRect mapFromRail(const QRect& rect) const;

    QSize sizeHint() const override;

  private:
    QWidget* m_rail;
    QGraphicsProxyWidget* m_proxy;
    QSizeF m_railSize;
    double m_scale = 1;
};

} // namespace tallix
