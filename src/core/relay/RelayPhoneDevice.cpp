#include "core/relay/RelayPhoneDevice.h"

#include "core/relay/RelayDate.h"
#include "core/relay/RelayJSONReader.h"

namespace tallix {

QJsonObject RelayPhoneDevice::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("created_at"), RelayDate::format(createdAt)},
                       {QStringLiteral("last_seen_at"), RelayDate::format(lastSeenAt)}};
}

std::optional<RelayPhoneDevice> RelayPhoneDevice::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    RelayPhoneDevice device;
    device.id = r.requiredString(QStringLiteral("id"));
    device.name = r.requiredString(QStringLiteral("name"));
    device.createdAt = r.requiredDate(QStringLiteral("created_at"));
    device.lastSeenAt = r.requiredDate(QStringLiteral("last_seen_at"));
    if (!r.ok())
        return std::nullopt;
    return device;
}

} // namespace tallix
