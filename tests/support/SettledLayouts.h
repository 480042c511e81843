#pragma once
// Turns of the event loop until no widget has a layout left to do. A new size climbs to the
// scroll area one layout a turn (each posts the request of the one holding it), so a set count
// of turns falls short when the change comes at once: a fold's last frame, on a loaded machine
// whose animation timer skipped the frames before it, or a fold under Reduce Motion.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

namespace tallix::test {

// The layout requests delivered to any object of the main thread while it is installed.
class LayoutRequestCount : public QObject {
  public:
    LayoutRequestCount() { QCoreApplication::instance()->installEventFilter(this); }
    ~LayoutRequestCount() override { QCoreApplication::instance()->removeEventFilter(this); }
    LayoutRequestCount(const LayoutRequestCount&) = delete;
    LayoutRequestCount& operator=(const LayoutRequestCount&) = delete;

    int delivered = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest)
            ++delivered;
        return false;
    }
};

// At least `turns` turns (for what waits one: a queued call, a zero timer), then on until a
// turn, and the layout requests still queued after it, lay nothing out. The bound only stops a
// view that asks for a layout at every turn; it fails the test, naming it.
inline bool settleLayouts(int turns = 3, int boundTurns = 1000) {
    LayoutRequestCount count;
    for (int turn = 0; turn < boundTurns; ++turn) {
        const int before = count.delivered;
        QCoreApplication::processEvents();
        // What the turn's timers posted after its own requests were delivered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (turn + 1 >= turns && count.delivered == before)
            return true;
    }
    ADD_FAILURE() << "widgets still asked for layouts after " << boundTurns << " turns of the event loop";
    return false;
}

} // namespace tallix::test
