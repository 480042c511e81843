#include "core/usage/AppNotificationRouter.h"

#include "core/usage/AppNotificationCategories.h"
#include "platform/DesktopNotifications.h"

namespace tallix {

std::optional<AppNotificationDestination>
AppNotificationRouter::destination(const QString& categoryIdentifier, const QString& actionIdentifier) {
    const bool isDefault = actionIdentifier == DesktopNotifications::defaultActionIdentifier;
    if (categoryIdentifier == AppNotificationCategories::limit &&
        (isDefault || actionIdentifier == AppNotificationCategories::openLimitsAction))
        return AppNotificationDestination::limits;
    if (categoryIdentifier == AppNotificationCategories::update && isDefault)
        return AppNotificationDestination::whatsNew;
    return std::nullopt;
}

} // namespace tallix
