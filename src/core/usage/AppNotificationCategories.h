#pragma once
// The notification categories of the whole program and their actions. The delegate
// hands all() to the notification poster, which posts each category's actions.
#include "core/system/DesktopNotificationCategory.h"

#include <QList>
#include <QString>

namespace tallix {

struct AppNotificationCategories {
    static inline const QString limit = QStringLiteral("TALLYRIG_LIMIT");
    static inline const QString openLimitsAction = QStringLiteral("TALLYRIG_OPEN_LIMITS");
    static inline const QString update = QStringLiteral("TALLYRIG_UPDATE");

    // The update category has no actions; the limit category has "View Limits".
    static QList<DesktopNotificationCategory> all();
};

} // namespace tallix
