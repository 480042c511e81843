#include "platform/QuitWatchdog.h"
#include "platform/ChildProcessSweep.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace tallix::QuitWatchdog {

namespace {

using Clock = std::chrono::steady_clock;

struct State {
    std::mutex guard;
    std::condition_variable changed;
    bool armed = false;
    bool disarmed = false;
    Clock::time_point due;
};

// Never destroyed: the thread may still wait on it while the process ends through main.
State& state() {
    static State* const shared = new State;
    return *shared;
}

} // namespace

std::chrono::milliseconds stretched(std::chrono::milliseconds bound) {
    static const long factor = [] {
        const char* given = std::getenv("TALLIX_TEST_QUIT_STRETCH");
        const long read = given ? std::strtol(given, nullptr, 10) : 1;
        return std::clamp(read, 1L, 1000L);
    }();
    return bound * factor;
}

void arm() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.guard);
    if (s.armed || s.disarmed)
        return;
    s.armed = true;
    s.due = Clock::now() + stretched(deadline);
    std::thread([&s] {
        // Woken at the deadline ahead of every busy thread of the machine where the system lets it
        // (the round-robin real-time class: root, or a real-time limit such as audio groups set);
        // elsewhere the deadline leaves room for a late wake-up.
        sched_param realtime{};
        realtime.sched_priority = sched_get_priority_min(SCHED_RR);
        pthread_setschedparam(pthread_self(), SCHED_RR, &realtime);
        {
            std::unique_lock<std::mutex> lock(s.guard);
            if (s.changed.wait_until(lock, s.due, [&s] { return s.disarmed; }))
                return;
        }
        ChildProcessSweep::killAll();
        ::_exit(0);
    }).detach();
}

std::optional<std::chrono::milliseconds> left() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.guard);
    if (!s.armed || s.disarmed)
        return std::nullopt;
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(s.due - Clock::now()));
}

void disarm() {
    State& s = state();
    {
        const std::lock_guard<std::mutex> lock(s.guard);
        s.disarmed = true;
    }
    s.changed.notify_all();
}

} // namespace tallix::QuitWatchdog
