#pragma once
// Wake from logind: PrepareForSleep(false) on the system bus follows a resume.
#include "core/system/WakeSource.h"

#include <QDBusConnection>

namespace tallix {

class LogindWakeSource : public WakeSource {
    Q_OBJECT
  public:
    explicit LogindWakeSource(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

  private slots:
    void onPrepareForSleep(bool goingToSleep);
};

} // namespace tallix
