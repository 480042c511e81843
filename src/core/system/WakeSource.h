#pragma once
// Tells when the computer has woken from sleep. The base class never fires on its
// own: tests emit woke() by hand; LogindWakeSource is the live one.
#include <QObject>

namespace tallix {

class WakeSource : public QObject {
    Q_OBJECT
  public:
    explicit WakeSource(QObject* parent = nullptr) : QObject(parent) {}

  signals:
    void woke();
};

} // namespace tallix
