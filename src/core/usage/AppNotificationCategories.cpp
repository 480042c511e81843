#include "core/usage/AppNotificationCategories.h"

namespace tallix {

QList<DesktopNotificationCategory> AppNotificationCategories::all() {
    return {
        DesktopNotificationCategory{update, {}},
        DesktopNotificationCategory{
            limit, {DesktopNotificationAction{openLimitsAction, QStringLiteral("View Limits")}}},
    };
}

} // namespace tallix
