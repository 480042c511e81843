#pragma once
// Tells whether a widget is really on screen: it is visible (so are its ancestors), its window
// is exposed and not minimized, the application is not hidden, and some of it is not clipped
// away. A widget inside a graphics scene counts as on screen through its proxy and the view
// that shows the scene. Watches the widget, its ancestors (a scroll or a resize above it tells
// the widget nothing), its top-level window and the application state, and delivers each change
// one event-loop turn later: quick flips within one turn deliver only the last value, and a
// value is never delivered twice in a row. Animations use it to run only while seen.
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
    // The window that really shows `widget`: its top-level or, for a widget in a graphics
    // scene, the window of the view showing that scene; null while no view shows it.
    static QWidget* hostWindow(QWidget* widget);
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
    void unwatch();
    void publish(bool visible);

    QPointer<QWidget> m_widget;
    // The widget's ancestors up to its top-level and, for a widget in a scene, the views above it
    // with theirs.
    QList<QPointer<QWidget>> m_watched;
    // The window that really shows the widget.
    QPointer<QWidget> m_hostWindow;
    QPointer<QWindow> m_window;
    std::optional<bool> m_pending;
    std::optional<bool> m_delivered;
    quint64 m_deliveryGeneration = 0;
    bool m_stopped = false;
};

} // namespace tallix
