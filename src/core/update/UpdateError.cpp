#include "core/update/UpdateError.h"

namespace tallix {

QString UpdateError::message() const {
    switch (m_case) {
    case Case::commandFailed:
        // QString::trimmed drops every Unicode space and line break.
        return m_output.trimmed();
    case Case::invalidManifest:
        return QStringLiteral("The update information is invalid.");
    case Case::feedUnavailable:
        return QStringLiteral("Couldn’t check for updates.");
    case Case::downloadFailed:
        return QStringLiteral("The update couldn’t be downloaded.");
    case Case::checksumMismatch:
        return QStringLiteral("The downloaded update failed its security check.");
    case Case::notPackagedApplication:
        return QStringLiteral("Software updates require the packaged app.");
    case Case::applicationNotWritable:
        return QStringLiteral(
            "Tallix can’t replace the installed app. Move it to a writable Applications folder.");
    case Case::mountFailed:
        return QStringLiteral("The downloaded update couldn’t be opened.");
    case Case::invalidApplication:
        return QStringLiteral("The downloaded app isn’t a valid Tallix update.");
    case Case::unsignedManifest:
        return QStringLiteral("The update information isn’t signed by the Tallix release key.");
    case Case::untrustedSigner:
        return QStringLiteral("The downloaded app isn’t signed by the Tallix developer.");
    }
    return {};
}

QString UpdateError::userFacingMessage(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.message();
    } catch (...) {
    }
    return QStringLiteral("The update couldn’t be completed.");
}

} // namespace tallix
