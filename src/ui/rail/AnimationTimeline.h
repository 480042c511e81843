#pragma once
// A repeating tick on the injected clock that a view turns on only while it is on screen and
// has something to move; a stopped timeline holds no timer at all.
#include "core/async/Clock.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace tallix {

class AnimationTimeline {
  public:
    // Frames of the per-frame animations: at most one per 0.05 s.
    static constexpr std::chrono::milliseconds frameInterval{50};
    // Countdown texts: once a minute.
    static constexpr std::chrono::milliseconds countdownInterval{60000};

    AnimationTimeline(QObject* context, std::shared_ptr<Clock> clock, std::chrono::milliseconds interval,
                      std::function<void()> onTick);

    // Starting a running timeline or stopping a stopped one does nothing.
    void setRunning(bool running);
    bool isRunning() const { return m_timer != nullptr; }

    const std::shared_ptr<Clock>& clock() const { return m_clock; }

    // Seconds since 2001-01-01 00:00 UTC, the time base of the animation curves.
    static double referenceSeconds(const QDateTime& date);

  private:
    QObject* m_context;
    std::shared_ptr<Clock> m_clock;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_onTick;
    std::unique_ptr<ClockTimer> m_timer;
};

} // namespace tallix
