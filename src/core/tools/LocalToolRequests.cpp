#include "core/tools/LocalToolRequests.h"

#include "core/tools/LocalToolUsageError.h"
#include "core/tools/NetworkUsageHTTPClient.h"
#include "core/tools/TokenDestination.h"

namespace tallix::LocalToolRequests {

QUrl endpoint(const QUrl& baseURL, const char* path) {
    QUrl url = baseURL;
    url.setPath(QString::fromLatin1(path));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

void checkSignInDestination(const QUrl& url) {
    if (!TokenDestination::accepts(url))
        throw HTTPTransportError::failed(QStringLiteral("The sign-in is only sent over HTTPS."));
}

void checkStatus(int status) {
    if (status >= 200 && status <= 299)
        return;
    if (status == 401 || status == 403)
        throw LocalToolUsageError(LocalToolUsageError::Case::credentialExpired);
    if (status == 429)
        throw LocalToolUsageError(LocalToolUsageError::Case::rateLimited);
    throw LocalToolUsageError::http(status);
}

QCoro::Task<AccountUsageResult> reporting(QCoro::Task<AccountUsageResult> refresh,
                                          QPointer<LocalToolStatusRegistry> registry, AIToolID toolID) {
    try {
        AccountUsageResult result = co_await refresh;
        if (registry)
            registry->report(result.isAuthenticated() ? LocalToolStatus::Case::connected
                                                      : LocalToolStatus::Case::signedOut,
                             toolID);
        co_return result;
    } catch (...) {
        if (registry)
            registry->report(LocalToolStatus::fromError(std::current_exception()), toolID);
        throw;
    }
}

} // namespace tallix::LocalToolRequests
