#include "core/tools/LocalToolStatus.h"

#include "core/async/AppError.h"
#include "core/tools/LocalToolUsageError.h"

namespace tallix {

LocalToolStatus LocalToolStatus::fromError(const std::exception& error) {
    if (const auto* toolError = dynamic_cast<const LocalToolUsageError*>(&error)) {
        using E = LocalToolUsageError::Case;
        switch (toolError->errorCase()) {
        case E::notInstalled:
            return Case::notInstalled;
        case E::notSignedIn:
            return Case::signedOut;
        case E::credentialExpired:
            return Case::credentialExpired;
        case E::missingScope:
            return Case::missingScope;
        case E::rateLimited:
            return Case::rateLimited;
        case E::keychainAccessDenied:
            return Case::keychainAccessDenied;
        case E::http:
        case E::keychain:
        case E::invalidResponse:
        case E::timedOut:
            break;
        }
    }
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return failed(appError->message());
    return failed(QString::fromUtf8(error.what()));
}

LocalToolStatus LocalToolStatus::fromError(const std::exception_ptr& error) {
    return readError<std::exception>(error, [](const std::exception& e) { return fromError(e); })
        .value_or(failed(QString()));
}

} // namespace tallix
