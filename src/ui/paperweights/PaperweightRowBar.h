#pragma once
// A thin bar of a share: a 6-point capsule track in the colour at 12 % opacity, filled
// from the leading edge by a capsule at 75 % opacity as wide as the share (clamped to 0...1;
// a share that is not a number fills nothing) of the track. Hidden from accessibility.
#include <QColor>
#include <QWidget>

namespace tallix {

class PaperweightRowBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int barHeight = 6;

    PaperweightRowBar(double share, QColor colour, QWidget* parent = nullptr);

    double share() const { return m_share; }
    const QColor& colour() const { return m_colour; }
    void set(double share, const QColor& colour);

    // The filled width in a track of the given width.
    static double filledWidth(double share, double width);
    static void paint(QPainter& painter, const QRectF& track, double share, const QColor& colour);

    QSize sizeHint() const override { return QSize(60, barHeight); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double m_share;
    QColor m_colour;
};

} // namespace tallix
