#pragma once

#include "core/system/DesktopNotificationAction.h"

#include <QList>
#include <QString>

namespace tallix {

// A kind of notification and the actions every notification of that kind offers.
struct DesktopNotificationCategory {
    QString identifier;
    QList<DesktopNotificationAction> actions;
};

} // namespace tallix
