#pragma once
// Runs one job per element with at most `limit` running at once, and hands each result to
// `receive` in the order the jobs finish, one at a time. A slot is refilled only after
// `receive` has returned, so a receiver may change its owner's state freely, and while it
// works only the other jobs run. The first jobs start even when the token is already
// cancelled; once it is, nothing more starts, but the results of running jobs are still
// received before the call returns. A job's exception is rethrown once every running job
// has been received, and stops new starts.
//
// Main thread: jobs are coroutines started here; they do their blocking work elsewhere.
#include "core/async/CancelToken.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tallix {

namespace detail {

template <class Result> struct BoundedJobs {
    struct Finished {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    std::deque<Finished> finished;
    std::coroutine_handle<> waiter;

    struct NextFinished {
        BoundedJobs* jobs;
        bool await_ready() const noexcept { return !jobs->finished.empty(); }
        void await_suspend(std::coroutine_handle<> h) noexcept { jobs->waiter = h; }
        void await_resume() const noexcept {}
    };
};

// Nobody awaits this task: it ends by handing its result over, and QCoro frees it then.
template <class Element, class Result>
QCoro::Task<void> boundedJob(std::function<QCoro::Task<Result>(Element)> work, Element element,
                             std::shared_ptr<BoundedJobs<Result>> jobs) {
    typename BoundedJobs<Result>::Finished outcome;
    try {
        outcome.value.emplace(co_await work(std::move(element)));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    jobs->finished.push_back(std::move(outcome));
    if (const std::coroutine_handle<> waiter = std::exchange(jobs->waiter, nullptr))
        waiter.resume();
}

} // namespace detail

template <class Element, class Result>
QCoro::Task<void> forEachBounded(QList<Element> elements, std::function<QCoro::Task<Result>(Element)> work,
                                 std::function<QCoro::Task<void>(Result)> receive, CancelToken token,
                                 int limit = 2) {
    const auto jobs = std::make_shared<detail::BoundedJobs<Result>>();
    qsizetype next = 0;
    int running = 0;
    std::exception_ptr error;
    const auto startNext = [&] {
        ++running;
        detail::boundedJob<Element, Result>(work, elements[next++], jobs);
    };
    while (next < elements.size() && running < limit)
        startNext();
    while (running > 0) {
        co_await typename detail::BoundedJobs<Result>::NextFinished{jobs.get()};
        typename detail::BoundedJobs<Result>::Finished outcome = std::move(jobs->finished.front());
        jobs->finished.pop_front();
        --running;
        if (outcome.error) {
            if (!error)
                error = outcome.error;
        } else {
            co_await receive(std::move(*outcome.value));
        }
        if (!error && !token.isCancelled() && next < elements.size())
            startNext();
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace tallix
