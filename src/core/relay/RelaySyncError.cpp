#include "core/relay/RelaySyncError.h"

namespace tallix {

QString RelaySyncError::fallbackMessage() {
    return QStringLiteral("The sync service is unavailable. Try again later.");
}

QString RelaySyncError::message() const {
    switch (m_kind) {
    case Kind::missingCredential:
        return QStringLiteral(
            "This computer\u2019s connection key is missing. Restart Tallix and connect again.");
    case Kind::requestFailed:
        return fallbackMessage();
    case Kind::channelMissing:
        return QStringLiteral("This computer\u2019s previous connection is no longer available. Reconnect to "
                              "create a new connection.");
    case Kind::server:
        return m_serverMessage;
    }
    return fallbackMessage();
}

} // namespace tallix
