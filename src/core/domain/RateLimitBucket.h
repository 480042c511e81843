#pragma once
// The provider-neutral raw limit record every tool reader fills; QuotaSnapshot::make
// turns it into a snapshot so every tool gets the same clamping and naming.
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tallix {

struct RateLimitBucket {
    QString limitID;
    std::optional<QString> limitName;
    double usedPercent = 0; // as reported, not yet clamped
    std::optional<int> windowDurationMinutes;
    std::optional<double> resetsAt; // seconds since 1970-01-01 UTC
    std::optional<QString> planType;
    std::optional<double> secondaryUsedPercent; // its presence decides whether there is a secondary window
    std::optional<int> secondaryWindowDurationMinutes;
    std::optional<double> secondaryResetsAt;

    // Keys: "limitID", "limitName", "usedPercent", "windowDurationMins", "resetsAt", "planType",
    // "secondaryUsedPercent", "secondaryWindowDurationMinutes", "secondaryResetsAt".
    QJsonObject toJson() const;
    static std::optional<RateLimitBucket> fromJson(const QJsonObject& object);

    friend bool operator==(const RateLimitBucket&, const RateLimitBucket&) = default;
};

} // namespace tallix
