#pragma once
// Tells when a widget comes into view: shown, and not clipped away by the scroll areas and
// other parents it sits in. Watched events (show, scroll, moves and resizes of its parents)
// lead to one check on the next turn of the event loop; painting never does. Each time
// the widget goes from out of view to in view, cameIntoView is sent once.
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tallix {

class InViewNotifier : public QObject {
    Q_OBJECT
  public:
    explicit InViewNotifier(QWidget* watched);

    bool isInView() const { return m_inView; }
    // Whether the widget shows at least one pixel right now.
    static bool showsAnyPixel(const QWidget* widget);

  signals:
    void cameIntoView();

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    void watchAncestors();
    void scheduleCheck();
    void check();

    QPointer<QWidget> m_watched;
    QList<QPointer<QWidget>> m_ancestors;
    bool m_inView = false;
    bool m_checkScheduled = false;
};

} // namespace tallix
