#pragma once
// What the local tools' web usage requests share: the endpoint address, where a saved
// sign-in may go, how a refused answer reads, and reporting a refresh's outcome.
#include "core/domain/AIToolID.h"
#include "core/domain/AccountUsageResult.h"
#include "core/tools/LocalToolStatusRegistry.h"

#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace tallix::LocalToolRequests {

// baseURL with path in place of its own, without query or fragment.
QUrl endpoint(const QUrl& baseURL, const char* path);

// Throws HTTPTransportError::failed unless a saved sign-in may be sent to url.
void checkSignInDestination(const QUrl& url);

// Throws the error of an answer outside 2xx: 401 and 403 credentialExpired, 429 rateLimited,
// any other the HTTP error with its status.
void checkStatus(int status);

// refresh's result, reported for toolID as connected or signed out; a failure is reported
// with its own status and thrown on. Nothing is reported once registry has gone.
QCoro::Task<AccountUsageResult> reporting(QCoro::Task<AccountUsageResult> refresh,
                                          QPointer<LocalToolStatusRegistry> registry, AIToolID toolID);

} // namespace tallix::LocalToolRequests
