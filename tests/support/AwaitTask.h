#pragma once
// Test helpers for coroutines: run a task to completion, spin the event loop.
#include "HangGuard.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <variant>

namespace tallix::test {

// Runs the event loop until pred holds or the (generous) bound passes; returns whether it held.
// The bound only keeps a broken build from hanging; nothing asserts how long it took. pred is
// asked no more once it held, so one that acts (opens a gate) acts once.
inline bool spinUntil(const std::function<bool()>& pred, int boundMs = hangGuardMs) {
    QDeadlineTimer deadline(boundMs);
    for (;;) {
        if (pred())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

// Whether every job of the global pool has ended (the wait a quit makes, PoolExit), within the
// bound: nothing of it is left waiting, on a stopped disk or anywhere.
inline bool poolJobsEnded(int boundMs = hangGuardMs) {
    return QThreadPool::globalInstance()->waitForDone(boundMs);
}

// Awaits a task in a test and hands back its value or its exception. (QCoro 0.8's
// waitFor never leaves its event loop when the awaited task throws.)
template <class T> struct Awaited {
    // std::monostate stands for a void task's completion.
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;

    // The thrown error as E, when it is one.
    template <class E> std::optional<E> errorAs() const {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

template <class T> Awaited<T> awaitOutcome(QCoro::Task<T> task) {
    Awaited<T> outcome;
    bool done = false;
    QEventLoop loop;
    auto runner = [](QCoro::Task<T> t, Awaited<T>& out, bool& finished, QEventLoop& l) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out.value.emplace();
            } else {
                out.value = co_await std::move(t);
            }
        } catch (...) {
            out.error = std::current_exception();
        }
        finished = true;
        l.quit();
    }(std::move(task), outcome, done, loop);
    if (!done)
        loop.exec();
    return outcome;
}

// Like QCoro::waitFor, but a task that throws rethrows here.
template <class T> T awaitOrThrow(QCoro::Task<T>&& task) {
    Awaited<T> outcome = awaitOutcome(std::move(task));
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

template <class T> T await(QCoro::Task<T>&& task) {
    return awaitOrThrow(std::move(task));
}

} // namespace tallix::test
