#include "ui/rail/AnimationTimeline.h"

namespace tallix {

AnimationTimeline::AnimationTimeline(QObject* context, std::shared_ptr<Clock> clock,
                                     std::chrono::milliseconds interval, std::function<void()> onTick)
    : m_context(context), m_clock(std::move(clock)), m_interval(interval), m_onTick(std::move(onTick)) {}

void AnimationTimeline::setRunning(bool running) {
    if (running == isRunning())
        return;
    if (running)
        m_timer = m_clock->startTimer(m_interval, true, m_context, m_onTick);
    else
        m_timer.reset();
}

double AnimationTimeline::referenceSeconds(const QDateTime& date) {
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference.msecsTo(date) / 1000.0;
}

} // namespace tallix
