#pragma once
// Tells when the wall clock was set (by hand, NTP stepping it, a time-zone tool).
// The base class never fires on its own: tests emit clockChanged() by hand;
// TimerfdClockChangeSource is the live one.
#include <QObject>

namespace tallix {

class ClockChangeSource : public QObject {
    Q_OBJECT
  public:
    explicit ClockChangeSource(QObject* parent = nullptr) : QObject(parent) {}

  signals:
    void clockChanged();
};

} // namespace tallix
