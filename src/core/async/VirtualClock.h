#pragma once
// A clock whose time moves only when a test says so.
//
// Sleeps and timers are kept on the clock's own elapsed timeline (like the steady
// timers of the live clock). advance() walks that timeline to each due entry in
// order, firing timers and resuming sleeping coroutines synchronously, including
// entries scheduled by what it fires as long as they fall within the advance.
// setNow() moves now() without firing anything (a wall-clock change): pending
// entries stay due after the same amount of advance as before.
//
// Destroying the clock stops its timers; sleeps still pending then resume only
// through their token (owners cancel their work before dropping the clock).
#include "core/async/Clock.h"

#include <QDateTime>

#include <memory>
#include <optional>

namespace tallix {

class VirtualClock final : public Clock {
  public:
    explicit VirtualClock(QDateTime start);
    ~VirtualClock() override;

    QDateTime now() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds d, CancelToken token = {}) override;
    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds interval, bool repeating,
                                           QObject* context, std::function<void()> onFire) override;

    // Moves time forward by d (negative counts as zero), firing everything due on the way.
    void advance(std::chrono::milliseconds d);
    // Sets now() without firing anything.
    void setNow(QDateTime now);
    // Pending sleeps plus active timers.
    int pendingCount() const;
    // Time from now to the earliest pending entry, if any.
    std::optional<std::chrono::milliseconds> nextDue() const;

    struct Core;

  private:
    std::shared_ptr<Core> m_core;
};

} // namespace tallix
