#pragma once
// The second window of a limit, and the unit the short window tags ("5H", "7D") are made from.
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tallix {

struct QuotaWindowSnapshot {
    double usedPercent = 0;
    double remainingPercent = 100;
    std::optional<QDateTime> resetAt;
    std::optional<int> windowDurationMinutes;

    // "LIMIT" without a usable length, else whole days, hours or minutes ("7D", "5H", "90M").
    QString typeTag() const;

    QJsonObject toJson() const;
    // Fails (nullopt) when a required member is missing or of the wrong kind.
    static std::optional<QuotaWindowSnapshot> fromJson(const QJsonObject& object);

    friend bool operator==(const QuotaWindowSnapshot&, const QuotaWindowSnapshot&) = default;
};

} // namespace tallix
