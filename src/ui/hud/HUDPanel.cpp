#include "ui/hud/HUDPanel.h"

#include <cmath>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/hud/X11TopmostKeeper.h"

namespace tallix {

HUDPanel::HUDPanel(QWidget* content) : QWidget(nullptr), m_content(content) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint | Qt::BypassWindowManagerHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // Qt shows tool-tips only in the active window, which this panel never becomes.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("Tallix"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_content)
        layout->addWidget(m_content);
    resize(initialSize);
    // The window-level filter sees mouse events before any child widget does.
    create();
    if (QWindow* window = windowHandle()) {
        window->installEventFilter(this);
        X11TopmostKeeper::keep(window);
    }
}

void HUDPanel::setCompositing(bool isCompositing) {
    if (isCompositing == m_isCompositing)
        return;
    m_isCompositing = isCompositing;
    update();
}

void HUDPanel::paintEvent(QPaintEvent*) {
    // With a compositor the rail draws its own translucent surface; the window stays clear.
    if (m_isCompositing)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), QColor(24, 26, 30));
    painter.setPen(QColor(70, 72, 76));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool HUDPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle()) {
        // The window's own crossings: moving onto a child widget is neither.
        if (event->type() == QEvent::Enter)
            emit pointerEntered();
        else if (event->type() == QEvent::Leave)
            emit pointerLeft();
        else if (!m_cancellingContentPress && handleMouse(event))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool HUDPanel::handleMouse(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_dragStartPointerLocation = mouse->globalPosition();
        m_dragStartWindowOrigin = pos();
        m_isDraggingContent = false;
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || !m_dragStartPointerLocation || !m_dragStartWindowOrigin)
            return false;
        const QPointF d = mouse->globalPosition() - *m_dragStartPointerLocation;
        if (!m_isDraggingContent && std::hypot(d.x(), d.y()) >= dragThreshold) {
            m_isDraggingContent = true;
            cancelContentPress();
            emit dragStateChanged(true);
        }
        if (!m_isDraggingContent)
            return false;
        move(*m_dragStartWindowOrigin + d.toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const bool wasDragging = m_isDraggingContent;
        m_dragStartPointerLocation.reset();
        m_dragStartWindowOrigin.reset();
        m_isDraggingContent = false;
        if (wasDragging)
            emit dragStateChanged(false);
        return wasDragging;
    }
    default:
        return false;
    }
}

void HUDPanel::cancelContentPress() {
    // The press went to the content, which never sees the drag's release: without
    // one the pressed widget stays down and keeps the pointer grabbed, so nothing
    // else in the panel gets hover. A release far outside ends the press with no click.
    QWindow* window = windowHandle();
    if (!window)
        return;
    const QPointF outside(-100000, -100000);
    QMouseEvent release(QEvent::MouseButtonRelease, outside, outside, window->mapToGlobal(outside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    m_cancellingContentPress = true;
    QCoreApplication::sendEvent(window, &release);
    m_cancellingContentPress = false;
}

} // namespace tallix
