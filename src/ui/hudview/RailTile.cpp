#include "ui/hudview/RailTile.h"
#include "ui/drawing/PlainToolTip.h"

#include <QHelpEvent>
#include <QMouseEvent>

namespace tallix {

RailTile::RailTile(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions)) {
    setFixedSize(tileSize);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void RailTile::setHovered(bool hovered) {
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    if (m_actions.onHoverChanged)
        m_actions.onHoverChanged(hovered, m_frame);
}

bool RailTile::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !toolTip().isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        PlainToolTip::showPlaced(toolTip(), help->globalPos(), this, {}, m_actions.placeHelp, m_frame);
        return true;
    }
    return QWidget::event(event);
}

void RailTile::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    frameMaybeChanged();
    setHovered(true);
}

void RailTile::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void RailTile::mousePressEvent(QMouseEvent* event) {
    // Behind a graphics view only the widget that took the press is sent its release.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void RailTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
    QWidget::mouseReleaseEvent(event);
}

void RailTile::press() {
    if (m_actions.open)
        m_actions.open();
}

void RailTile::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    frameMaybeChanged();
}

void RailTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_onScreen = true;
    frameMaybeChanged();
}

void RailTile::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!m_onScreen)
        return;
    m_onScreen = false;
    m_isHovered = false;
    if (m_actions.onHoverChanged)
        m_actions.onHoverChanged(false, m_frame);
}

void RailTile::frameMaybeChanged() {
    const QRect frame(mapTo(window(), QPoint(0, 0)), size());
    if (frame == m_frame)
        return;
    m_frame = frame;
    if (m_isHovered && m_actions.onHoverChanged)
        m_actions.onHoverChanged(true, m_frame);
}

} // namespace tallix
