#pragma once

#include <QString>

namespace tallix {

// A button of a notification category.
struct DesktopNotificationAction {
    QString identifier;
    QString title;
};

} // namespace tallix
