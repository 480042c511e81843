#pragma once
// Runs blocking work (files, hashing, sqlite, big parses) on the global thread pool
// and resumes the awaiting coroutine on its own (main) thread with the result.
// The work must not touch main-thread QObjects. Exceptions thrown by the work reach
// the awaiter as they were thrown. Results may be move-only.
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tallix {

namespace detail {

template <class R> struct PoolResult {
    std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>> value;
    std::exception_ptr error;
};

// Runs f, keeping what it returns or throws as it was thrown.
template <class F, class R = std::invoke_result_t<F>> PoolResult<R> resultOf(F& f) {
    PoolResult<R> result;
    try {
        if constexpr (std::is_void_v<R>) {
            std::invoke(f);
            result.value.emplace();
        } else {
            result.value.emplace(std::invoke(f));
        }
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}

// The watcher lives in the awaiting thread, so its finished signal resumes us there.
template <class Result> struct PoolAwait {
    explicit PoolAwait(QFuture<Result> f) : future(std::move(f)) {}

    QFuture<Result> future;
    QFutureWatcher<Result> watcher;

    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &watcher, [h] { h.resume(); });
        watcher.setFuture(future);
    }
    Result await_resume() { return future.takeResult(); }
};

// Called with the pool each step is handed to, where a benchmark counts the steps; none otherwise.
inline std::atomic<void (*)(QThreadPool*)> stepWatch{nullptr};

// Runs f on pool's threads.
template <class F> auto runIn(QThreadPool* pool, F f) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    using Result = PoolResult<R>;
    if (const auto watch = stepWatch.load(std::memory_order_relaxed))
        watch(pool);
    // Exceptions are carried across as they are (QtConcurrent would wrap them).
    QFuture<Result> future =
        QtConcurrent::run(pool, [f = std::move(f)]() mutable { return detail::resultOf(f); });
    Result result = co_await PoolAwait<Result>(std::move(future));
    if (result.error)
        std::rethrow_exception(result.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*result.value);
}

} // namespace detail

template <class F> auto runOnPool(F f) -> QCoro::Task<std::invoke_result_t<F>> {
    return detail::runIn(QThreadPool::globalInstance(), std::move(f));
}

// One thread, kept, for work that makes what stays in memory for long and drops what it replaces
// (a scan's rows, made again as each is checked). glibc gives each thread an arena of its own and
// takes a freed block back into the arena it came from, which only that arena's threads allocate
// from again: rows made and remade across the pool's threads leave the room of every version
// dropped scattered where nothing fills it; made on one thread, the next version takes it.
QThreadPool* lastingPool();

// Runs f on lastingPool's thread, as runOnPool does on the pool's.
template <class F> auto runOnLastingPool(F f) -> QCoro::Task<std::invoke_result_t<F>> {
    return detail::runIn(lastingPool(), std::move(f));
}

} // namespace tallix
