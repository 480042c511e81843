#pragma once
// Coroutines that nobody awaits (loops, retries, refreshes started by a signal) are handed
// to runDetached, which keeps each one until it ends. An exception one lets escape ends
// only that coroutine and is reported on standard error with what it was doing; without
// this QCoro drops it silently with the task.
//
// Ending them is still their owner's job: pass them a CancelToken the owner cancels at
// stop(), and a QPointer to check after every await.
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace tallix {

void runDetached(QCoro::Task<void> task, const char* what);

// Reports an error that a background loop caught so that it could go on.
void reportBackgroundError(const char* what, const std::exception_ptr& error);

// Runs a callback handed in from outside (a consumer) inside a background loop: its
// exception is reported and goes no further.
template <class F> void runContained(const char* what, F&& f) {
    try {
        std::forward<F>(f)();
    } catch (...) {
        reportBackgroundError(what, std::current_exception());
    }
}

} // namespace tallix
