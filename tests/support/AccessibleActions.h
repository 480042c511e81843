#pragma once
// What an assistive tool does to a control: asks Qt for its accessible interface and sends it
// one of the actions it offers (a screen reader's press or toggle).
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QWidget>

namespace tallix::test {

// Whether the control offers the action; done when it does.
inline bool accessibleAction(QWidget* control, const QString& action) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    return true;
}

inline QAccessible::State accessibleState(QWidget* control) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    return accessible ? accessible->state() : QAccessible::State();
}

} // namespace tallix::test
