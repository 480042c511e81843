#pragma once
// Test helpers for coroutines: run a task to completion, spin the event loop.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace tallix::test {


// Runs the event loop until pred holds or the (generous) bound passes; returns pred().
// The bound only keeps a broken build from hanging; nothing asserts how long it took.
inline bool spinUntil(const std::function<bool()>& pred, int boundMs = 20000) {
    QDeadlineTimer deadline(boundMs);
    while (!pred() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return pred();
}

// Like QCoro::waitFor, but a task that throws rethrows here: QCoro 0.8's waitFor
// never leaves its event loop when the awaited task throws.
template <class T> T awaitOrThrow(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    using Stored = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
    Stored value{};
    auto catching = [](QCoro::Task<T> t, Stored* out, std::exception_ptr* err) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await t;
                *out = true;
            } else {
                out->emplace(co_await t);
            }
        } catch (...) {
            *err = std::current_exception();
        }
    };
    QCoro::waitFor(catching(std::move(task), &value, &error));
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}


template <class T> T await(QCoro::Task<T>&& task) { return awaitOrThrow(std::move(task)); }

} // namespace tallix::test
