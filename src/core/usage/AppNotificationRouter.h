#pragma once
// Where a click on one of the program's notifications should take the user.
#include <QString>
#include <optional>

namespace tallix {

enum class AppNotificationDestination { settings, limits, whatsNew };

struct AppNotificationRouter {
    // actionIdentifier is DesktopNotificationPosting::defaultActionIdentifier for a click
    // on the notification's body. Unknown pairs go nowhere.
    static std::optional<AppNotificationDestination> destination(const QString& categoryIdentifier,
                                                                 const QString& actionIdentifier);
};

} // namespace tallix
