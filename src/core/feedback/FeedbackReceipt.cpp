#include "core/feedback/FeedbackReceipt.h"

#include "core/relay/RelayJSONReader.h"

namespace tallix {

std::optional<FeedbackReceipt> FeedbackReceipt::decode(const QByteArray& json) {
    const std::optional<QJsonObject> object = RelayJSONReader::object(json);
    if (!object)
        return std::nullopt;
    RelayJSONReader reader(*object);
    FeedbackReceipt receipt{reader.requiredString(QStringLiteral("id")),
                            reader.requiredDate(QStringLiteral("receivedAt"))};
    if (!reader.ok())
        return std::nullopt;
    return receipt;
}

} // namespace tallix
