#include "ui/drawing/ScrollingPage.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollBar>

namespace tallix::ScrollingPage {

namespace {

// Set on the viewport of each area installed.
constexpr const char* pageProperty = "tallixScrollingPage";

bool isChooser(const QObject* object) {
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
           (qobject_cast<const QAbstractSlider*>(object) && !qobject_cast<const QScrollBar*>(object));
}

bool onScrollingPage(const QWidget* widget) {
    for (const QWidget* above = widget->parentWidget(); above; above = above->parentWidget())
        if (above->property(pageProperty).toBool())
            return true;
    return false;
}

// One for the application: it sees a chooser's events before the chooser does, also those of a
// chooser added to a page at any time.
class WheelGuard : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Wheel && type != QEvent::Show && type != QEvent::FocusIn &&
             type != QEvent::FocusOut) ||
            !isChooser(watched))
            return false;
        auto* chooser = static_cast<QWidget*>(watched);
        if (!onScrollingPage(chooser))
            return false;
        switch (type) {
        case QEvent::Show:
            // The wheel would otherwise give the focus first (before any filter sees it), and
            // then be taken.
            if (chooser->focusPolicy() == Qt::WheelFocus)
                chooser->setFocusPolicy(Qt::StrongFocus);
            return false;
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // The focus a window hands its first control as it opens is not the user's, nor
            // does a window left or a popup opened take the user's focus away.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                return false;
            if (type == QEvent::FocusIn)
                m_focused = chooser;
            else if (m_focused == chooser)
                m_focused = nullptr;
            return false;
        }
        default:
            break;
        }
        if (chooser->hasFocus() && m_focused == chooser)
            return false;
        // Ignored, the wheel goes on to the widgets beneath, and in the end to the page.
        event->ignore();
        return true;
    }

  private:
    // The chooser the user gave the focus (Tab, a click, a shortcut).
    QPointer<QWidget> m_focused;
};

} // namespace

void install(QAbstractScrollArea* area) {
    area->setFocusPolicy(Qt::NoFocus);
    area->viewport()->setProperty(pageProperty, true);
    static QPointer<WheelGuard> guard;
    if (!guard) {
        guard = new WheelGuard(QApplication::instance());
        QApplication::instance()->installEventFilter(guard);
    }
}

} // namespace tallix::ScrollingPage
