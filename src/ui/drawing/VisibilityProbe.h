#pragma once
// Tells whether a widget is really on screen: it is visible (so are its ancestors), its window
// is exposed and not minimized, the application is not hidden, and some of it is not clipped
// away. Watches the widget, its top-level window and the application state, and delivers each
// change one event-loop turn later: quick flips within one turn deliver only the last value,
// and a value is never delivered twice in a row. Animations use it to run only while seen.
// Main thread.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace tallix {

class VisibilityProbe : public QObject {
    Q_OBJECT
  public:
    // Watches widget for as long as both live; a child of widget.
    explicit VisibilityProbe(QWidget* widget);
    ~VisibilityProbe() override;

    // The last value delivered; false before the first delivery.
    bool isVisible() const { return m_delivered.value_or(false); }
    // What the widget's state says right now, before any delivery.
    bool isVisibleNow() const;
    // Checks again; a change is delivered on a later turn.
    void refresh();
    // Stops watching for good and delivers false.
    void stop();

  signals:
    void visibilityChanged(bool visible);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watchWindow();
    void publish(bool visible);

    QPointer<QWidget> m_widget;
    QPointer<QWidget> m_topLevel;
    QPointer<QWindow> m_window;
    std::optional<bool> m_pending;
    std::optional<bool> m_delivered;
    quint64 m_deliveryGeneration = 0;
    bool m_stopped = false;
};

} // namespace tallix
