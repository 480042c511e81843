#include "core/tools/NetworkUsageHTTPClient.h"

#include "core/network/CappedReply.h"
#include "core/tools/LocalToolUsageError.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tallix {

namespace {

// Neither stores nor sends cookies; a Cookie header the caller sets still goes out.
class NoCookieJar : public QNetworkCookieJar {
  public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

QString HTTPTransportError::message() const {
    if (m_case == Case::timedOut)
        return QStringLiteral("The request timed out.");
    if (m_case == Case::cancelled)
        return QStringLiteral("The request was cancelled.");
    return m_detail.isEmpty() ? QStringLiteral("The request failed.") : m_detail;
}

NetworkUsageHTTPClient::NetworkUsageHTTPClient(Timeouts timeouts)
    : m_timeouts(timeouts), m_manager(makeNetworkAccessManager()) {
    m_manager->setCookieJar(new NoCookieJar(m_manager.get()));
    m_manager->setCache(nullptr);
}

NetworkUsageHTTPClient::~NetworkUsageHTTPClient() = default;

QCoro::Task<HTTPResponse> NetworkUsageHTTPClient::send(HTTPRequest request, CancelToken token) {
    if (token.isCancelled())
        throw HTTPTransportError::cancelled();
    const auto manager = m_manager; // keeps the manager alive across the awaits
    const auto timeouts = m_timeouts;

    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setTransferTimeout(int(request.timeout.value_or(timeouts.request).count()));
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt would otherwise follow a redirect to any origin with the caller's Authorization and
    // Cookie headers.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::SameOriginRedirectPolicy);

    // Plain GETs go through get(): only the standard operations serve non-HTTP schemes.
    CappedReply reply(request.method == "GET" && request.body.isEmpty()
                          ? manager->get(networkRequest)
                          : manager->sendCustomRequest(networkRequest, request.method, request.body),
                      maximumBodyBytes, token);
    QNetworkReply* rawReply = reply.reply();
    const auto resourceTimedOut = std::make_shared<bool>(false);
    QTimer::singleShot(timeouts.resource, rawReply, [rawReply, resourceTimedOut] {
        *resourceTimedOut = true;
        rawReply->abort();
    });
    co_await reply.finished();

    if (reply.isCancelled())
        throw HTTPTransportError::cancelled();
    if (reply.isTooLarge())
        throw LocalToolUsageError(LocalToolUsageError::Case::invalidResponse);
    if (*resourceTimedOut)
        throw HTTPTransportError::timedOut();

    const std::optional<int> status = reply.status();
    // A redirect to another origin, not followed: its status is the answer (Qt keeps no body).
    if (rawReply->error() == QNetworkReply::InsecureRedirectError && status && *status / 100 == 3)
        co_return HTTPResponse{*status, reply.takeBody()};
    switch (reply.ending()) {
    case CappedReply::Ending::timedOut:
        throw HTTPTransportError::timedOut();
    case CappedReply::Ending::failed:
        throw HTTPTransportError::failed(reply.errorString());
    case CappedReply::Ending::cutShort:
        throw HTTPTransportError::failed(QStringLiteral("The network connection was lost."));
    case CappedReply::Ending::complete:
        break;
    }
    co_return HTTPResponse{status.value_or(0), reply.takeBody()};
}

} // namespace tallix
