#include "core/async/Clock.h"

#include <QTimer>

#include <algorithm>

namespace tallix {

namespace {

using std::chrono::milliseconds;
using SteadyTime = std::chrono::steady_clock::time_point;

// Qt timers count in int milliseconds (about 24 days); longer waits go in steps of this.
constexpr milliseconds kLongestStep = std::chrono::hours(24);

// A coarse timer may fire up to 5% early, and the rest of the wait then costs the thread a
// second wake-up: every step is precise, so a wait wakes it once.
void makeStep(QTimer& timer) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
}

milliseconds timeLeft(SteadyTime due) {
    const auto left = std::chrono::ceil<milliseconds>(due - std::chrono::steady_clock::now());
    return std::max(left, milliseconds(0));
}

class LiveTimer final : public ClockTimer {
  public:
    LiveTimer(milliseconds interval, bool repeating, QObject* context, std::function<void()> onFire)
        : m_interval(std::max(interval, milliseconds(0))), m_repeating(repeating),
          m_onFire(std::move(onFire)), m_due(std::chrono::steady_clock::now() + m_interval) {
        makeStep(m_timer);
        QObject::connect(&m_timer, &QTimer::timeout, context ? context : &m_timer, [this] { step(); });
        if (context)
            QObject::connect(context, &QObject::destroyed, &m_timer, [this] { stop(); });
        arm();
    }
    void stop() override {
        m_active = false;
        m_timer.stop();
    }
    bool isActive() const override { return m_active; }

  private:
    void arm() { m_timer.start(std::min(timeLeft(m_due), kLongestStep)); }

    void step() {
        if (timeLeft(m_due).count() > 0) {
            arm(); // a step of a long wait
            return;
        }
        if (m_repeating) {
            // Missed periods are skipped, not caught up.
            m_due = std::max(m_due + m_interval, std::chrono::steady_clock::now());
            arm();
        } else {
            m_active = false;
        }
        m_onFire(); // last: it may destroy this timer
    }

    milliseconds m_interval;
    bool m_repeating;
    std::function<void()> m_onFire;
    SteadyTime m_due;
    bool m_active = true;
    QTimer m_timer;
};

// Resumes the sleeping coroutine on the timer or on cancellation, whichever is first.
// Both connections use the timer (a local of the sleep's body) as context, so neither
// can fire once the step has ended.
struct LiveSleep {
    QTimer& timer;
    CancelToken token;

    bool await_ready() const noexcept { return token.isCancelled(); }
    void await_suspend(std::coroutine_handle<> h) {
        QTimer* t = &timer;
        QObject::connect(t, &QTimer::timeout, t, [h] { h.resume(); });
        t->start();
        // Last: onCancel may resume (and so end) the coroutine right here.
        token.onCancel(t, [t, h] {
            if (!t->isActive())
                return;
            t->stop();
            h.resume();
        });
    }
    void await_resume() const noexcept {}
};

class LiveClock final : public Clock {
  public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    QCoro::Task<void> sleep(milliseconds d, CancelToken token) override {
        if (d.count() <= 0 || token.isCancelled())
            co_return;
        const SteadyTime due = std::chrono::steady_clock::now() + d;
        for (milliseconds left = d; left.count() > 0 && !token.isCancelled(); left = timeLeft(due)) {
            QTimer timer; // one per step, so no step's connections reach the next
            makeStep(timer);
            timer.setInterval(std::min(left, kLongestStep));
            co_await LiveSleep{timer, token};
        }
    }

    std::unique_ptr<ClockTimer> startTimer(milliseconds interval, bool repeating, QObject* context,
                                           std::function<void()> onFire) override {
        return std::make_unique<LiveTimer>(interval, repeating, context, std::move(onFire));
    }
};

} // namespace

std::shared_ptr<Clock> Clock::live() {
    // Never destroyed: work on another thread may still ask for it while the process exits.
    static const std::shared_ptr<Clock>* const clock =
        new std::shared_ptr<Clock>(std::make_shared<LiveClock>());
    return *clock;
}

QCoro::Task<void> sleepFor(std::chrono::milliseconds d, CancelToken token) {
    return Clock::live()->sleep(d, std::move(token));
}

} // namespace tallix
