#pragma once
// A phone paired with this computer's relay channel. Its JSON keys are snake case.
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tallix {

struct RelayPhoneDevice {
    QString id; // its identity in lists
    QString name;
    QDateTime createdAt;  // "created_at"
    QDateTime lastSeenAt; // "last_seen_at"

    QJsonObject toJson() const;
    static std::optional<RelayPhoneDevice> fromJson(const QJsonObject& object);

    friend bool operator==(const RelayPhoneDevice&, const RelayPhoneDevice&) = default;
};

} // namespace tallix
