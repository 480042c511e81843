#include "core/relay/RelaySessionStatusPayload.h"

#include "core/relay/RelayDate.h"
#include "core/relay/RelayJSONReader.h"

namespace tallix {

QJsonObject RelaySessionStatusPayload::toJson() const {
    return QJsonObject{{QStringLiteral("phase"), rawValue(phase)},
                       {QStringLiteral("updatedAt"), RelayDate::format(updatedAt)}};
}

std::optional<RelaySessionStatusPayload> RelaySessionStatusPayload::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    const std::optional<CodexAgentPhase> phase =
        codexAgentPhaseFromRawValue(r.requiredString(QStringLiteral("phase")));
    const QDateTime updatedAt = r.requiredDate(QStringLiteral("updatedAt"));
    if (!r.ok() || !phase)
        return std::nullopt;
    return RelaySessionStatusPayload{*phase, updatedAt};
}

} // namespace tallix
