#include "core/usage/RemoteUsageError.h"

namespace tallix {

QString RemoteUsageError::message() const {
    switch (m_kind) {
    case Kind::noSources:
        return QStringLiteral("No remote AI tools paired");
    case Kind::invalidResponse:
        return QStringLiteral("The remote tool returned an invalid response");
    case Kind::requestTimedOut:
        return QStringLiteral("The remote tool did not respond in time");
    }
    return {};
}

} // namespace tallix
