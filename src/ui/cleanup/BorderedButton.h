#pragma once
// A bordered button whose label is a layout of other widgets, tinted with the accent colour
// while it is the selected one and with the secondary colour otherwise.
#include "ui/drawing/PlainButton.h"

namespace tallix {

class BorderedButton : public PlainButton {
    Q_OBJECT
  public:
    explicit BorderedButton(AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    bool isSelected() const { return m_selected; }
    // Also what assistive technologies are told.
    void setSelected(bool selected);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppearanceSource* m_appearance;
    bool m_selected = false;
};

} // namespace tallix
