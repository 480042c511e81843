#include "core/tools/LocalToolUsageError.h"

namespace tallix {

QString LocalToolUsageError::message() const {
    switch (m_case) {
    case Case::http:
        return QStringLiteral("The provider returned HTTP %1").arg(m_status);
    case Case::keychain:
        return QStringLiteral("Keychain read failed (%1)").arg(m_status);
    case Case::notInstalled:
        return QStringLiteral("The tool is not installed on this computer");
    case Case::notSignedIn:
        return QStringLiteral("The tool is not signed in on this computer");
    case Case::credentialExpired:
        return QStringLiteral("The saved sign-in has expired");
    case Case::missingScope:
        return QStringLiteral("The saved sign-in cannot read usage limits");
    case Case::rateLimited:
        return QStringLiteral("The provider is rate limiting usage checks");
    case Case::invalidResponse:
        return QStringLiteral("The provider returned an unexpected response");
    case Case::keychainAccessDenied:
        return QStringLiteral("Keychain access was denied");
    case Case::timedOut:
        return QStringLiteral("The provider did not respond in time");
    }
    return {};
}

} // namespace tallix
