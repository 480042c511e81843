#include "scene/FirstFrameGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace tallix {

FirstFrameGate& FirstFrameGate::instance() {
    static FirstFrameGate* const gate = [] {
        auto* made = new FirstFrameGate;
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return *gate;
}

bool FirstFrameGate::awaitsFirstFrame() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    bool shown = false;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible())
            continue;
        if (window->isExposed())
            return false;
        shown = true;
    }
    return shown;
}

void FirstFrameGate::afterFirstFrame(QObject* context, std::function<void()> call) {
    // Looked at in the next turn: the windows the application shows while it starts are shown by
    // then.
    QMetaObject::invokeMethod(
        context,
        [context, call = std::move(call)]() mutable {
            if (awaitsFirstFrame())
                instance().wait(context, std::move(call));
            else
                call();
        },
        Qt::QueuedConnection);
}

void FirstFrameGate::wait(QObject* context, std::function<void()> call) {
    m_waiting.push_back({context, std::move(call)});
    if (!std::exchange(m_watching, true))
        QCoreApplication::instance()->installEventFilter(this);
}

bool FirstFrameGate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && m_watching && watched->isWindowType() &&
        static_cast<QWindow*>(watched)->isExposed()) {
        m_watching = false;
        QCoreApplication::instance()->removeEventFilter(this);
        // The exposure paints the window while it is handled: the calls run after that.
        QMetaObject::invokeMethod(this, [this] { open(); }, Qt::QueuedConnection);
    }
    return false;
}

void FirstFrameGate::open() {
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    for (Waiting& entry : waiting) {
        if (entry.context)
            entry.call();
    }
}

} // namespace tallix
