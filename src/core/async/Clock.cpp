#include "core/async/Clock.h"

#include <QPointer>
#include <QTimer>

namespace tallix {

namespace {

class LiveTimer final : public ClockTimer {
  public:
    LiveTimer(std::chrono::milliseconds interval, bool repeating, QObject* context,
              std::function<void()> onFire) {
        m_timer.setSingleShot(!repeating);
        m_timer.setInterval(std::max(interval, std::chrono::milliseconds(0)));
        QObject::connect(&m_timer, &QTimer::timeout, context ? context : &m_timer, std::move(onFire));
        if (context)
            QObject::connect(context, &QObject::destroyed, &m_timer, &QTimer::stop);
        m_timer.start();
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

  private:
    QTimer m_timer;
};

// Resumes the sleeping coroutine on the timer or on cancellation, whichever is first.
// Both connections use the timer (a local of the sleep's body) as context, so neither
// can fire once the sleep has returned.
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

    QCoro::Task<void> sleep(std::chrono::milliseconds d, CancelToken token) override {
        if (d.count() <= 0 || token.isCancelled())
            co_return;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setInterval(d);
        co_await LiveSleep{timer, token};
    }

    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds interval, bool repeating,
                                           QObject* context, std::function<void()> onFire) override {
        return std::make_unique<LiveTimer>(interval, repeating, context, std::move(onFire));
    }
};

} // namespace

std::shared_ptr<Clock> Clock::live() {
    static const std::shared_ptr<Clock> clock = std::make_shared<LiveClock>();
    return clock;
}

QCoro::Task<void> sleepFor(std::chrono::milliseconds d, CancelToken token) {
    return Clock::live()->sleep(d, std::move(token));
}

} // namespace tallix
