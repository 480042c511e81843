#pragma once
// The default HTTP client of the local-tool usage sources: its own network access
// manager per client (nothing shared between providers), no cookies, no cache, and a
// hard cap on the body size.
#include "core/async/AppError.h"
#include "core/async/CancelToken.h"
#include "core/domain/UsageHTTPClient.h"

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace tallix {

// A request that got no complete answer: no connection, a broken transfer, a time-out, or
// its token was cancelled.
class HTTPTransportError : public AppError {
  public:
    enum class Case { timedOut, failed, cancelled };

    static HTTPTransportError timedOut() { return HTTPTransportError(Case::timedOut, {}); }
    static HTTPTransportError cancelled() { return HTTPTransportError(Case::cancelled, {}); }
    static HTTPTransportError failed(QString detail) {
        return HTTPTransportError(Case::failed, std::move(detail));
    }

    Case errorCase() const { return m_case; }
    QString message() const override;

  private:
    HTTPTransportError(Case c, QString detail) : m_case(c), m_detail(std::move(detail)) {}

    Case m_case;
    QString m_detail;
};

class NetworkUsageHTTPClient : public UsageHTTPClient {
  public:
    static constexpr qint64 maximumBodyBytes = 2 * 1024 * 1024;

    struct Timeouts {
        // Longest silence while waiting for data (a request's own time-out overrides it).
        std::chrono::milliseconds request{20'000};
        // Longest time for the whole exchange.
        std::chrono::milliseconds resource{40'000};
    };

    NetworkUsageHTTPClient() : NetworkUsageHTTPClient(Timeouts{}) {}
    explicit NetworkUsageHTTPClient(Timeouts timeouts);
    ~NetworkUsageHTTPClient() override;

    // Throws LocalToolUsageError::invalidResponse for a body above maximumBodyBytes
    // (a larger announced length is refused before the body is read) and
    // HTTPTransportError when no complete answer arrived. Redirects are followed only
    // within the request's origin (scheme, host and port): a redirect elsewhere comes back
    // as its own status and body, so credentials in the headers never leave that origin.
    QCoro::Task<HTTPResponse> send(HTTPRequest request) override { return send(std::move(request), {}); }
    // Cancelling token aborts the reply (HTTPTransportError::cancelled).
    QCoro::Task<HTTPResponse> send(HTTPRequest request, CancelToken token);

  private:
    Timeouts m_timeouts;
    // Shared with running requests, so a request outlives a client released meanwhile.
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

} // namespace tallix
