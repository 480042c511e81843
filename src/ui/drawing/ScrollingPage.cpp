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

// Set on a chooser the user chose (a press on it, Tab, a shortcut): each chooser keeps its own,
// so one the window focused as it opened takes the wheel once clicked, and a chooser keeps it
// while the user works in another window.
constexpr const char* chosenProperty = "tallixChosenByUser";

QWidget* chooserAt(QWidget* widget) {
    for (; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget())
        if (isChooser(widget))
            return widget;
    return nullptr;
}

// One for the application: it sees a chooser's events before the chooser does, also those of a
// chooser added to a page at any time.
class WheelGuard : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress) {
            // A press on a chooser that has the focus already brings no focus event; a press
            // on its editor is one on it.
            if (QWidget* chooser =
                    watched->isWidgetType() ? chooserAt(static_cast<QWidget*>(watched)) : nullptr;
                chooser && onScrollingPage(chooser))
                chooser->setProperty(chosenProperty, true);
            return false;
        }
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
            chooser->setProperty(chosenProperty, type == QEvent::FocusIn ? QVariant(true) : QVariant());
            return false;
        }
        default:
            break;
        }
        if (chooser->hasFocus() && chooser->property(chosenProperty).toBool())
            return false;
        // Ignored, the wheel goes on to the widgets beneath, and in the end to the page.
        event->ignore();
        return true;
    }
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
