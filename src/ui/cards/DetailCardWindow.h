#pragma once
// The window that carries the hover card beside the rail: frameless, never focused, above
// the rail, and transparent to the pointer outside the card, so the margin around the card
// (room for its shadow) leaves the windows beneath it reachable. Like the HUD panel it
// bypasses the window manager on X11, which would otherwise move it and give it focus.
#include "ui/cards/DetailCardView.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace tallix {

class DetailCardWindow : public QWidget {
    Q_OBJECT
  public:
    DetailCardWindow();

    DetailCardView* card() const { return m_card; }
    // Shows this card from now on; the one before is deleted once control returns to the
    // event loop (it may be the sender of the click that replaced it).
    void setCard(DetailCardView* card);

    // The part that takes the pointer, in this window's coordinates.
    QRect inputRect() const { return m_inputRect; }
    void setInputRect(const QRect& rect);

    bool isCompositing() const { return m_isCompositing; }
    void setCompositing(bool isCompositing);

  signals:
    // The pointer entered or left the card.
    void pointerEntered();
    void pointerLeft();

  protected:
    bool event(QEvent* event) override;

  private:
    void applyShape();

    QPointer<DetailCardView> m_card;
    QRect m_inputRect;
    bool m_isCompositing = true;
};

} // namespace tallix
