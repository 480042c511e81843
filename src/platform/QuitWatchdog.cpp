#include "platform/QuitWatchdog.h"
#include "platform/ChildProcessSweep.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace tallix::QuitWatchdog {

namespace {

struct State {
    std::mutex guard;
    std::condition_variable changed;
    bool armed = false;
    bool answered = false;
};

// Never destroyed: the thread may still wait on it while the process ends through main.
State& state() {
    static State* const shared = new State;
    return *shared;
}

} // namespace

void arm(std::chrono::milliseconds time) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.guard);
    if (s.armed || s.answered)
        return;
    s.armed = true;
    std::thread([time, &s] {
        {
            std::unique_lock<std::mutex> lock(s.guard);
            if (s.changed.wait_for(lock, time, [&s] { return s.answered; }))
                return;
        }
        ChildProcessSweep::killAll();
        ::_exit(0);
    }).detach();
}

void answered() {
    State& s = state();
    {
        const std::lock_guard<std::mutex> lock(s.guard);
        s.answered = true;
    }
    s.changed.notify_all();
}

} // namespace tallix::QuitWatchdog
