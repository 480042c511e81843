#pragma once
// A turn of the mouse wheel over a widget as the window system delivers it: to the widget under
// the pointer, spontaneous, so what a widget ignores goes on to the widgets beneath it (a
// wheel event sent by hand reaches one widget only).
#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

namespace tallix::test {

// Positive steps scroll towards the end (the wheel turned towards the user), one notch each.
inline void wheelOver(QWidget* widget, int steps) {
    const QPoint local = widget->rect().center();
    QWidget* window = widget->window();
    const QPoint inWindow = widget->mapTo(window, local);
    QWidget* target = window->childAt(inWindow);
    if (!target)
        target = window;
    QWheelEvent wheel(QPointF(target->mapFrom(window, inWindow)), QPointF(widget->mapToGlobal(local)),
                      QPoint(), QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(target, &wheel);
}

} // namespace tallix::test
