#pragma once
// One usage-limit notification event: a threshold crossed or a limit reset.
#include "core/domain/AIToolID.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace tallix {

enum class UsageLimitWindowKind { primary, secondary };
enum class UsageLimitNotificationKind { threshold, reset };

// Raw values equal the case names ("primary", "threshold", ...).
QString rawValue(UsageLimitWindowKind kind);
QString rawValue(UsageLimitNotificationKind kind);

struct UsageLimitThresholdEvent {
    AIToolID toolID;
    QString bucketID; // the snapshot's id
    QString displayName;
    UsageLimitWindowKind windowKind = UsageLimitWindowKind::primary;
    QString windowTag; // "LIMIT", "5H", "7D", ...
    UsageLimitNotificationKind notificationKind = UsageLimitNotificationKind::threshold;
    int thresholdPercent = 0;    // 0 for a reset
    double usedPercent = 0;      // clamped to 0...100
    double remainingPercent = 0; // clamped to 0...100
    std::optional<QDateTime> resetAt;

    friend bool operator==(const UsageLimitThresholdEvent&, const UsageLimitThresholdEvent&) = default;
};

} // namespace tallix
