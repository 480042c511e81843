#pragma once
// Awaits several tasks that run at the same time and keeps each one's result or
// error by its index.
#include <qcoro/qcorotask.h>

#include <QList>

#include <exception>
#include <optional>
#include <vector>

namespace tallix {

template <class T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    bool succeeded() const { return error == nullptr; }
};

template <> struct Outcome<void> {
    std::exception_ptr error;

    bool succeeded() const { return error == nullptr; }
};

// Tasks start when their coroutine is called, so they already run side by side here;
// awaiting them in turn only collects the results. Every task must come from a
// coroutine call (not a default-constructed Task).
template <class T> QCoro::Task<QList<Outcome<T>>> whenAll(std::vector<QCoro::Task<T>> tasks) {
    QList<Outcome<T>> outcomes;
    outcomes.reserve(qsizetype(tasks.size()));
    for (auto& task : tasks) {
        Outcome<T> outcome;
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                outcome.value.emplace(co_await task);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        outcomes.push_back(std::move(outcome));
    }
    co_return outcomes;
}

} // namespace tallix
