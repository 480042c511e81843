#pragma once
// The chevron that shows whether a fold-out row is open: "chevron.down" on a faint disc,
// turned half a turn (pointing up) while open, springing between the two.
#include "core/appearance/AppearanceSource.h"

#include <QPointer>
#include <QWidget>

#include <QVariantAnimation>

namespace tallix {

class FoldChevron : public QWidget {
    Q_OBJECT
  public:
    static constexpr int side = 22;

    explicit FoldChevron(bool isExpanded = false, AppearanceSource* appearance = nullptr,
                         QWidget* parent = nullptr);

    bool isExpanded() const { return m_isExpanded; }
    // Springs to the new state; at once without animated or under Reduce Motion.
    void setExpanded(bool expanded, bool animated = true);
    // 0 folded, 1 open; between the two while turning.
    double turn() const { return m_turn; }

    // The chevron in its square at a turn of 0...1 (and past it while springing).
    static void paint(QPainter& painter, const QRectF& square, double turn, ColorScheme scheme);

    QSize sizeHint() const override { return QSize(side, side); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppearanceSource* m_appearance;
    bool m_isExpanded;
    double m_turn;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace tallix
