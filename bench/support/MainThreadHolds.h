#pragma once
// What awaiting a task costs the main thread: its longest stretch away from the event loop (a
// zero-interval probe timer turns with the loop; the time between two of its turns is one
// stretch), as wall time and as wall time less the thread's wait for a CPU (what a quiet machine
// shows; a busy one inflates only the first), and, in a run without the probe, the CPU it spent.
#include "../tests/support/AwaitTask.h"
#include "SchedTimes.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace tallix::bench {

struct Holds {
    double longestMs = 0;
    double longestUnloadedMs = 0;
};

// Awaits the task the factory makes while the probe turns.
template <class Make> Holds holdsWhileAwaiting(Make make) {
    Holds holds;
    QElapsedTimer wall;
    wall.start();
    double lastWall = 0, lastQueued = schedTimes().queued;
    const auto turn = [&] {
        const double nowWall = double(wall.nsecsElapsed()) / 1e6, nowQueued = schedTimes().queued;
        holds.longestMs = std::max(holds.longestMs, nowWall - lastWall);
        holds.longestUnloadedMs =
            std::max(holds.longestUnloadedMs, (nowWall - lastWall) - (nowQueued - lastQueued));
        lastWall = nowWall;
        lastQueued = nowQueued;
    };
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, &probe, turn);
    probe.start();
    test::await(make());
    turn();
    return holds;
}

// The main thread's CPU while it awaits the task the factory makes, in ms.
template <class Make> double mainThreadCPUWhileAwaiting(Make make) {
    const double start = schedTimes().cpu;
    // Whatever the task made is let go after the count.
    [[maybe_unused]] const auto made = test::await(make());
    return schedTimes().cpu - start;
}

} // namespace tallix::bench
