#pragma once
// Blocking work that may never come back: a look into a folder on a file system that can stop
// answering for good (a FUSE daemon stopped, a lost network server), where the system call
// waits until it answers. It runs on threads of its own, which nothing waits for: not a bound
// (given a token, the awaiter goes on at its cancel), not the quit (the global pool's wait at
// exit would hold it up for each such look). Work that always ends belongs on runOnPool.
#include "core/async/RunOnPool.h"
#include "core/async/UntilCancelled.h"

namespace tallix {

// Made once and never destroyed, as a pool's destructor waits for its jobs; its threads come
// as needed and go when idle.
QThreadPool* asidePool();

// As runOnPool, on those threads.
template <class F> auto runAside(F f) -> QCoro::Task<std::invoke_result_t<F>> {
    return detail::runIn(asidePool(), std::move(f));
}

// Nothing once token is cancelled: the work runs on and what it gives is dropped.
template <class F>
auto runAside(F f, CancelToken token) -> QCoro::Task<UntilCancelled<std::invoke_result_t<F>>> {
    if (token.isCancelled())
        co_return std::nullopt;
    co_return co_await untilCancelled(runAside(std::move(f)), std::move(token));
}

} // namespace tallix
