#pragma once
// Where the agent sources read their files. The store polls every source once a second, all
// at once: on the shared pool each read woke a thread of its own, and the threads that found
// their read already taken went back to sleep, so an idle Tallix woke several threads a
// second. The reads are small, so the ones asked for in one turn of the main loop run
// together on one thread, which wakes once for them and hands their results back to the
// main thread in one go, so that wakes once too.
// Like runOnPool: the work must not touch main-thread QObjects, exceptions reach the awaiter.
#include "core/async/RunOnPool.h"

#include <QPromise>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace tallix::AgentReadThread {

// One thread at most. Never destroyed: quitting never waits on a read stuck in a file system.
QThreadPool* pool();

// Runs on the agent thread; returns what hands its result back, which runs on the main thread
// once its turn's reads are done.
using Job = std::function<std::function<void()>()>;
// Joins this turn's reads (the first of a turn sends them off once the turn ends).
void enqueue(Job job);

template <class F> auto run(F f) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    using Result = detail::PoolResult<R>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    // Shared, so a job stays copyable whatever its work holds.
    auto work = std::make_shared<F>(std::move(f));
    enqueue([promise, work]() -> std::function<void()> {
        auto result = std::make_shared<Result>();
        try {
            if constexpr (std::is_void_v<R>) {
                std::invoke(*work);
                result->value.emplace();
            } else {
                result->value.emplace(std::invoke(*work));
            }
        } catch (...) {
            result->error = std::current_exception();
        }
        return [promise, result] {
            promise->addResult(std::move(*result));
            promise->finish();
        };
    });
    Result result = co_await detail::PoolAwait<Result>(std::move(future));
    if (result.error)
        std::rethrow_exception(result.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*result.value);
}

} // namespace tallix::AgentReadThread
