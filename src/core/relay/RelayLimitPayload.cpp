#include "core/relay/RelayLimitPayload.h"

#include "core/relay/RelayDate.h"
#include "core/relay/RelayJSONReader.h"

namespace tallix {

QJsonObject RelayWindowPayload::toJson() const {
    QJsonObject o{{QStringLiteral("remainingPercent"), remainingPercent}};
    if (resetAt)
        o.insert(QStringLiteral("resetAt"), RelayDate::format(*resetAt));
    if (windowDurationMinutes)
        o.insert(QStringLiteral("windowDurationMinutes"), *windowDurationMinutes);
    return o;
}

std::optional<RelayWindowPayload> RelayWindowPayload::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    RelayWindowPayload w;
    w.remainingPercent = r.requiredDouble(QStringLiteral("remainingPercent"));
    w.resetAt = r.optionalDate(QStringLiteral("resetAt"));
    w.windowDurationMinutes = r.optionalInt(QStringLiteral("windowDurationMinutes"));
    if (!r.ok())
        return std::nullopt;
    return w;
}

QJsonObject RelayLimitPayload::toJson() const {
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("primary"), primary.toJson()}};
    if (planType)
        o.insert(QStringLiteral("planType"), *planType);
    if (secondary)
        o.insert(QStringLiteral("secondary"), secondary->toJson());
    return o;
}

std::optional<RelayLimitPayload> RelayLimitPayload::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    RelayLimitPayload limit;
    limit.id = r.requiredString(QStringLiteral("id"));
    limit.name = r.requiredString(QStringLiteral("name"));
    limit.planType = r.optionalString(QStringLiteral("planType"));
    const std::optional<RelayWindowPayload> primary =
        RelayWindowPayload::fromJson(r.requiredObject(QStringLiteral("primary")));
    if (!primary)
        r.fail();
    else
        limit.primary = *primary;
    if (const std::optional<QJsonObject> secondary = r.optionalObject(QStringLiteral("secondary"))) {
        limit.secondary = RelayWindowPayload::fromJson(*secondary);
        if (!limit.secondary)
            r.fail();
    }
    if (!r.ok())
        return std::nullopt;
    return limit;
}

} // namespace tallix
