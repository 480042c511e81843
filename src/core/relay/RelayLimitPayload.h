#pragma once
// One usage limit as it travels through the relay: in our upload, and in the uploads of
// paired remote tools that the relay hands back. Remaining percentages only.
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tallix {

struct RelayWindowPayload {
    double remainingPercent = 100; // as the snapshot holds it, not rounded
    std::optional<QDateTime> resetAt;
    std::optional<int> windowDurationMinutes;

    // Absent optionals are left out.
    QJsonObject toJson() const;
    static std::optional<RelayWindowPayload> fromJson(const QJsonObject& object);

    friend bool operator==(const RelayWindowPayload&, const RelayWindowPayload&) = default;
};

struct RelayLimitPayload {
    QString id;
    QString name;
    std::optional<QString> planType;
    RelayWindowPayload primary;
    std::optional<RelayWindowPayload> secondary;

    QJsonObject toJson() const;
    static std::optional<RelayLimitPayload> fromJson(const QJsonObject& object);

    friend bool operator==(const RelayLimitPayload&, const RelayLimitPayload&) = default;
};

} // namespace tallix
