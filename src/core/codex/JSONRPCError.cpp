#include "core/codex/JSONRPCError.h"

namespace tallix {

QString JSONRPCError::message() const {
    switch (m_kind) {
    case Kind::server:
        return QStringLiteral("The Codex app-server answered with an error: ") + m_serverMessage;
    case Kind::disconnected:
        return QStringLiteral("The Codex app-server is not running.");
    case Kind::invalidResponse:
        return QStringLiteral("The Codex app-server sent an unexpected response.");
    case Kind::timedOut:
        return QStringLiteral("The Codex app-server did not answer in time.");
    case Kind::lineTooLong:
        return QStringLiteral("The Codex app-server sent a message that is too large.");
    }
    return {};
}

} // namespace tallix
