#pragma once
// A small indeterminate progress indicator: an arc that turns while the indicator is
// visible, and stands still while hidden or under Reduce Motion.
#include "core/appearance/AppearanceSource.h"

#include <QWidget>

class QVariantAnimation;

namespace tallix {

class BusyIndicator : public QWidget {
    Q_OBJECT
  public:
    explicit BusyIndicator(AppearanceSource* appearance = nullptr, int side = 12, QWidget* parent = nullptr);

    bool isTurning() const;
    QSize sizeHint() const override { return QSize(m_side, m_side); }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void follow();

    AppearanceSource* m_appearance;
    int m_side;
    double m_angle = 0;
    QVariantAnimation* m_turn;
};

} // namespace tallix
