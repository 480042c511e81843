#include "core/usage/UsageLimitNotificationRequest.h"

#include "core/domain/AIToolDescriptor.h"
#include "core/usage/AppNotificationCategories.h"

#include <QStringList>
#include <cmath>

namespace tallix {

DesktopNotificationRequest UsageLimitNotificationRequest::make(const UsageLimitThresholdEvent& event) {
    const QString toolName = AIToolDescriptor::descriptor(event.toolID).name;
    const QString remaining = QString::number(std::lround(event.remainingPercent)); // halves away from zero
    const bool isReset = event.notificationKind == UsageLimitNotificationKind::reset;
    const QString tool = event.toolID.rawValue;

    DesktopNotificationRequest request;
    if (isReset) {
        request.title = toolName + QLatin1Char(' ') + event.displayName + QStringLiteral(": limit reset");
        request.body = event.windowTag + QStringLiteral(" usage has reset. ") + remaining +
                       QStringLiteral("% is available now.");
    } else {
        request.title = toolName + QLatin1Char(' ') + event.displayName + QStringLiteral(": ") + remaining +
                        QStringLiteral("% remaining");
        request.body = event.windowTag + QStringLiteral(" usage reached ") +
                       QString::number(event.thresholdPercent) +
                       QStringLiteral("%. Open Tallix to see the reset time.");
    }
    request.categoryIdentifier = AppNotificationCategories::limit;
    request.playsDefaultSound = true;
    request.threadIdentifier = QStringLiteral("tallix-limit-") + tool + QLatin1Char('-') + event.bucketID;
    request.userInfo = QVariantMap{
        {QStringLiteral("toolID"), tool},
        {QStringLiteral("bucketID"), event.bucketID},
        {QStringLiteral("windowKind"), rawValue(event.windowKind)},
        {QStringLiteral("notificationKind"), rawValue(event.notificationKind)},
        {QStringLiteral("thresholdPercent"), isReset ? 0 : event.thresholdPercent},
    };
    const qint64 resetSeconds =
        event.resetAt && event.resetAt->isValid() ? event.resetAt->toMSecsSinceEpoch() / 1000 : 0;
    request.identifier =
        QStringList{QStringLiteral("tallix-limit"),
                    tool,
                    event.bucketID,
                    rawValue(event.windowKind),
                    isReset ? QStringLiteral("reset-100") : QString::number(event.thresholdPercent),
                    QString::number(resetSeconds)}
            .join(QLatin1Char('-'));
    return request;
}

} // namespace tallix
