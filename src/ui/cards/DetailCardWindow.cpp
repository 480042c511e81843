#include "ui/cards/DetailCardWindow.h"
#include "ui/cards/DetailCardView.h"
#include "ui/cards/X11InputRegion.h"
#include "ui/hud/X11TopmostKeeper.h"

#include <QEvent>
#include <QWindow>

namespace tallix {

DetailCardWindow::DetailCardWindow() : QWidget(nullptr) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint | Qt::BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Tallix"));
    create();
    // Kept after the HUD panel, so the keeper raises it above the panel.
    if (QWindow* window = windowHandle())
        X11TopmostKeeper::keep(window);
}

void DetailCardWindow::setCard(DetailCardView* card) {
    if (card == m_card)
        return;
    if (m_card) {
        m_card->hide();
        m_card->deleteLater();
    }
    m_card = card;
    if (!m_card)
        return;
    m_card->setParent(this);
    m_card->move(0, 0);
    m_card->setOpaque(!m_isCompositing);
    m_card->show();
    applyShape();
}

void DetailCardWindow::setInputRect(const QRect& rect) {
    m_inputRect = rect;
    applyShape();
}

void DetailCardWindow::setCompositing(bool isCompositing) {
    if (isCompositing == m_isCompositing)
        return;
    m_isCompositing = isCompositing;
    if (m_card)
        m_card->setOpaque(!m_isCompositing);
    applyShape();
}

void DetailCardWindow::applyShape() {
    // Without a compositor the margin would show black: only the card is drawn.
    if (m_isCompositing || m_inputRect.isEmpty())
        clearMask();
    else
        setMask(QRegion(m_inputRect));
    X11InputRegion::set(windowHandle(), m_inputRect);
}

bool DetailCardWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        emit pointerEntered();
        break;
    case QEvent::Leave:
        emit pointerLeft();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace tallix
