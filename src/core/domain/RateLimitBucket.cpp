#include "core/domain/RateLimitBucket.h"

#include "core/domain/RecordCoding.h"

namespace tallix {

QJsonObject RateLimitBucket::toJson() const {
    using namespace RecordCoding;
    QJsonObject o;
    o.insert(QStringLiteral("limitID"), limitID);
    putString(o, QStringLiteral("limitName"), limitName);
    o.insert(QStringLiteral("usedPercent"), usedPercent);
    putInt(o, QStringLiteral("windowDurationMins"), windowDurationMinutes);
    putDouble(o, QStringLiteral("resetsAt"), resetsAt);
    putString(o, QStringLiteral("planType"), planType);
    putDouble(o, QStringLiteral("secondaryUsedPercent"), secondaryUsedPercent);
    putInt(o, QStringLiteral("secondaryWindowDurationMinutes"), secondaryWindowDurationMinutes);
    putDouble(o, QStringLiteral("secondaryResetsAt"), secondaryResetsAt);
    return o;
}

std::optional<RateLimitBucket> RateLimitBucket::fromJson(const QJsonObject& o) {
    RecordCoding::Reader r(o);
    RateLimitBucket b;
    b.limitID = r.requiredString(QStringLiteral("limitID"));
    b.limitName = r.optionalString(QStringLiteral("limitName"));
    b.usedPercent = r.requiredDouble(QStringLiteral("usedPercent"));
    b.windowDurationMinutes = r.optionalInt(QStringLiteral("windowDurationMins"));
    b.resetsAt = r.optionalDouble(QStringLiteral("resetsAt"));
    b.planType = r.optionalString(QStringLiteral("planType"));
    b.secondaryUsedPercent = r.optionalDouble(QStringLiteral("secondaryUsedPercent"));
    b.secondaryWindowDurationMinutes = r.optionalInt(QStringLiteral("secondaryWindowDurationMinutes"));
    b.secondaryResetsAt = r.optionalDouble(QStringLiteral("secondaryResetsAt"));
    if (!r.ok())
        return std::nullopt;
    return b;
}

} // namespace tallix
