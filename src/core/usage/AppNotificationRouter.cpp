#include "core/usage/AppNotificationRouter.h"

#include "core/system/DesktopNotificationPosting.h"
#include "core/usage/AppNotificationCategories.h"

namespace tallix {

std::optional<AppNotificationDestination>
AppNotificationRouter::destination(const QString& categoryIdentifier, const QString& actionIdentifier) {
    const bool isDefault = actionIdentifier == DesktopNotificationPosting::defaultActionIdentifier;
    if (categoryIdentifier == AppNotificationCategories::limit &&
        (isDefault || actionIdentifier == AppNotificationCategories::openLimitsAction))
        return AppNotificationDestination::limits;
    if (categoryIdentifier == AppNotificationCategories::update && isDefault)
        return AppNotificationDestination::whatsNew;
    return std::nullopt;
}

} // namespace tallix
