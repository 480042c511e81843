#pragma once
// Clock changes from the kernel: a realtime timerfd armed with
// TFD_TIMER_CANCEL_ON_SET is cancelled (read fails with ECANCELED) whenever the
// realtime clock is set discontinuously.
#include "core/system/ClockChangeSource.h"

class QSocketNotifier;

namespace tallix {

class TimerfdClockChangeSource : public ClockChangeSource {
    Q_OBJECT
  public:
    explicit TimerfdClockChangeSource(QObject* parent = nullptr);
    ~TimerfdClockChangeSource() override;

    bool isWatching() const { return m_fd >= 0; }

  private:
    bool arm();
    void onReadable();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace tallix
