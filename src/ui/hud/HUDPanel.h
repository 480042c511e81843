#pragma once
// The floating HUD window: frameless, above other windows, never focused, on
// every desktop, free to sit partly off screen, and dragged by its content.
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

  signals:
    // True when a content drag begins, false when it ends; once each per drag.
    void dragStateChanged(bool dragging);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Returns true when the event is consumed by a drag.
    bool handleMouse(QEvent* event);
    void markSticky();
    void cancelContentPress();

    QWidget* m_content = nullptr;
    std::optional<QPointF> m_dragStartPointerLocation;
    std::optional<QPoint> m_dragStartWindowOrigin;
    bool m_isDraggingContent = false;
    bool m_cancellingContentPress = false;
};

} // namespace tallix
