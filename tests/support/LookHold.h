#pragma once
// Holds the thread that is about to look at one path (detail::lookWatch) until the test lets it
// go: a point the code waits on, where the test changes what it may meanwhile (a virtual clock's
// time). The first look at the path is held; any other goes on.
#include "core/files/LookWatch.h"

#include <QString>

#include <condition_variable>
#include <mutex>

namespace tallix::test {

struct LookHold {
    static inline std::mutex guard;
    static inline std::condition_variable changed;
    static inline QString at;
    static inline bool reached = false;
    static inline bool released = false;

    static void arm(const QString& path) {
        {
            const std::lock_guard<std::mutex> held(guard);
            at = path;
            reached = false;
            released = false;
        }
        detail::lookWatch = &watch;
    }
    // Lets a held look go, and every later one pass.
    static void disarm() {
        detail::lookWatch = nullptr;
        release();
    }

    static bool arrived() {
        const std::lock_guard<std::mutex> held(guard);
        return reached;
    }
    static void release() {
        const std::lock_guard<std::mutex> held(guard);
        released = true;
        changed.notify_all();
    }

    static void watch(const QString& path) {
        std::unique_lock<std::mutex> held(guard);
        if (path != at || reached)
            return;
        reached = true;
        changed.notify_all();
        changed.wait(held, [] { return released; });
    }
};

} // namespace tallix::test
