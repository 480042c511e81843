#pragma once
// The floating HUD window: frameless, above other windows, never focused, on
// every desktop, free to sit partly off screen, and dragged by its content.
// On X11 it bypasses the window manager: a managed window is pulled back on screen,
// so a docked panel could never hide.
#include <optional>

#include <QPoint>
#include <QWidget>

namespace tallix {

class HUDPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr QSize initialSize{292, 260};
    // Pointer travel before a press on the content becomes a drag of the panel.
    static constexpr double dragThreshold = 3;

    explicit HUDPanel(QWidget* content = nullptr);

    QWidget* content() const { return m_content; }
    bool isDraggingContent() const { return m_isDraggingContent; }

    // Without a compositing manager clear pixels show black: the surface is then
    // drawn opaque and square.
    bool isCompositing() const { return m_isCompositing; }
    void setCompositing(bool isCompositing);

  signals:
    // True when a content drag begins, false when it ends; once each per drag.
    void dragStateChanged(bool dragging);
    // The pointer entered or left the panel's window.
    void pointerEntered();
    void pointerLeft();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Returns true when the event is consumed by a drag.
    bool handleMouse(QEvent* event);
    void cancelContentPress();

    QWidget* m_content = nullptr;
    std::optional<QPointF> m_dragStartPointerLocation;
    std::optional<QPoint> m_dragStartWindowOrigin;
    bool m_isDraggingContent = false;
    bool m_cancellingContentPress = false;
    bool m_isCompositing = true;
};

} // namespace tallix
