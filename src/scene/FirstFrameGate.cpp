#include "scene/FirstFrameGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>

namespace tallix {

namespace {

struct ShownWindows {
    bool any = false;
    bool anyExposed = false;
    bool allExposed = true;
};

ShownWindows shownWindows() {
    ShownWindows shown;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return shown;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible())
            continue;
        shown.any = true;
        if (window->isExposed())
            shown.anyExposed = true;
        else
            shown.allExposed = false;
    }
    return shown;
}

} // namespace

FirstFrameGate::FirstFrameGate() {
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(defaultLongestWait);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        run(m_interface);
        run(m_background);
    });
}

FirstFrameGate& FirstFrameGate::instance() {
    static FirstFrameGate* const gate = [] {
        auto* made = new FirstFrameGate;
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return *gate;
}

void FirstFrameGate::afterFirstFrame(QObject* context, std::function<void()> call) {
    FirstFrameGate& gate = instance();
    gate.add(gate.m_interface, context, std::move(call));
}

void FirstFrameGate::afterStartup(QObject* context, std::function<void()> call) {
    FirstFrameGate& gate = instance();
    gate.add(gate.m_background, context, std::move(call));
}

std::chrono::milliseconds FirstFrameGate::longestWait() {
    return instance().m_deadline.intervalAsDuration();
}

void FirstFrameGate::setLongestWait(std::chrono::milliseconds wait) {
    instance().m_deadline.setInterval(wait);
}

bool FirstFrameGate::isFiltering() {
    return instance().m_watching;
}

void FirstFrameGate::add(std::vector<Waiting>& list, QObject* context, std::function<void()> call) {
    list.push_back({context, std::move(call)});
    if (!m_deadline.isActive())
        m_deadline.start();
    // Looked at in the next turn: the windows the application shows while it starts are shown by
    // then.
    schedule();
}

void FirstFrameGate::schedule() {
    if (std::exchange(m_checkQueued, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_checkQueued = false;
            check();
        },
        Qt::QueuedConnection);
}

void FirstFrameGate::check() {
    const ShownWindows shown = shownWindows();
    if (!m_interface.empty()) {
        if (shown.any && !shown.anyExposed) {
            watch();
            return;
        }
        run(m_interface);
        // What it showed is looked at in the next turn.
        if (!m_background.empty())
            schedule();
        return;
    }
    if (m_background.empty())
        return;
    if (!shown.allExposed) {
        watch();
        return;
    }
    run(m_background);
}

void FirstFrameGate::watch() {
    if (!std::exchange(m_watching, true))
        QCoreApplication::instance()->installEventFilter(this);
}

void FirstFrameGate::unwatch() {
    if (std::exchange(m_watching, false))
        QCoreApplication::instance()->removeEventFilter(this);
}

bool FirstFrameGate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && m_watching && watched->isWindowType() &&
        static_cast<QWindow*>(watched)->isExposed()) {
        unwatch();
        // The exposure paints the window while it is handled: the calls run after that.
        schedule();
    }
    return false;
}

void FirstFrameGate::run(std::vector<Waiting>& list) {
    std::vector<Waiting> waiting;
    waiting.swap(list);
    for (Waiting& entry : waiting) {
        if (entry.context)
            entry.call();
    }
    FirstFrameGate& gate = instance();
    if (gate.m_interface.empty() && gate.m_background.empty()) {
        gate.m_deadline.stop();
        // A window never exposed (shown minimised) would otherwise keep every event of the
        // application passing through the filter.
        gate.unwatch();
    }
}

} // namespace tallix
