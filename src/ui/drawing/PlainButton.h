#pragma once
// A button without a bezel whose label is a layout of other widgets: the whole rectangle
// takes the click (the label's widgets let the pointer through), and keyboard focus shows
// as the focus ring.
#include "core/appearance/AppearanceSource.h"

#include <QAbstractButton>

namespace tallix {

class PlainButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PlainButton(AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    // The label's widgets go in this layout's place; they stop taking the pointer.
    void setLabel(QLayout* layout);
    void addLabelWidget(QWidget* widget);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;

  private:
    AppearanceSource* m_appearance;
};

} // namespace tallix
