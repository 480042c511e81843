#include "core/relay/RelayTransportError.h"

namespace tallix {

QString RelayTransportError::message() const {
    switch (m_kind) {
    case Kind::cancelled:
        return QStringLiteral("The request was cancelled.");
    case Kind::timedOut:
        return QStringLiteral("The request timed out.");
    case Kind::failed:
        break;
    }
    return m_description.isEmpty() ? QStringLiteral("The network connection was lost.") : m_description;
}

} // namespace tallix
