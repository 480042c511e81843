#pragma once
// Called with each path a look of these files' helpers takes (a stamp, what lstat finds, an outside
// file read, a path's links followed), where a test counts the looks a check takes; none otherwise.
#include <QString>

#include <atomic>

namespace tallix::detail {

inline std::atomic<void (*)(const QString&)> lookWatch{nullptr};

inline void noteLook(const QString& path) {
    if (const auto watch = lookWatch.load(std::memory_order_relaxed))
        watch(path);
}

} // namespace tallix::detail
