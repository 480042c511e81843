#pragma once
// Where the agent sources read their files. The store polls every source once a second, all
// in one burst: on the shared pool each read woke a thread of its own, and the threads that
// found their read already taken went back to sleep, so an idle Tallix woke several threads
// a second. The reads are small, so they take turns on one thread, which wakes once a burst.
// Like runOnPool: the work must not touch main-thread QObjects, exceptions reach the awaiter.
#include "core/async/RunOnPool.h"

#include <QThreadPool>

namespace tallix::AgentReadThread {

// One thread at most. Never destroyed: quitting never waits on a read stuck in a file system.
QThreadPool* pool();

template <class F> auto run(F f) -> QCoro::Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    using Result = detail::PoolResult<R>;
    QFuture<Result> future = QtConcurrent::run(pool(), [f = std::move(f)]() mutable {
        Result result;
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
    });
    Result result = co_await detail::PoolAwait<Result>(std::move(future));
    if (result.error)
        std::rethrow_exception(result.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*result.value);
}

} // namespace tallix::AgentReadThread
