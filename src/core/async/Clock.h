#pragma once
// The source of time for everything that waits: now(), cancellable sleeps and timers.
// Code takes a std::shared_ptr<Clock> (live by default) so tests can drive time
// with VirtualClock.
//
// Sleeps and timers are measured on the clock's own steady timeline: a change of the
// wall clock moves now() but neither shortens nor stretches a pending wait. A wait of
// any length (a reset weeks away) lasts all of it.
// A duration of zero or less makes sleep() return at once without suspending.
#include "core/async/CancelToken.h"

#include <QDateTime>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tallix {

// A running timer; it stops when destroyed.
class ClockTimer {
  public:
    virtual ~ClockTimer() = default;
    virtual void stop() = 0;
    // False once stopped, and after a one-shot timer has fired.
    virtual bool isActive() const = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;

    // Returns after d, or earlier (normally, not by throwing) once token is cancelled.
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds d, CancelToken token = {}) = 0;

    // Calls onFire after interval (and every interval after that when repeating) for as
    // long as the returned timer and context live. context may be null (no guard).
    virtual std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds interval, bool repeating,
                                                   QObject* context, std::function<void()> onFire) = 0;

    // The process-wide wall clock (UTC now, Qt timers).
    static std::shared_ptr<Clock> live();
};

// Sleeps on the live clock.
QCoro::Task<void> sleepFor(std::chrono::milliseconds d, CancelToken token = {});

} // namespace tallix
