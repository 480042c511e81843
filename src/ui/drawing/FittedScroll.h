#pragma once
// A scroll area as tall as its content at the width it has, up to a cap: taller content scrolls
// inside it, shorter content leaves no empty band under it. Its height follows the content's
// text and font, as the content's layout asks again. Its vertical bar shows only while it
// scrolls: it keeps the bar's policy itself.
#include <QScrollArea>

namespace tallix {

class FittedScroll : public QScrollArea {
  public:
    explicit FittedScroll(int cap, QWidget* parent = nullptr);

    int cap() const { return m_cap; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // At the width the area has; before a layout gives it one, at its own hint's.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;

  private:
    // The content's height at the area's full width, without a bar beside it.
    int contentHeight(int width) const;
    int shownHeight() const;
    void fitBar();

    int m_cap;
};

} // namespace tallix
