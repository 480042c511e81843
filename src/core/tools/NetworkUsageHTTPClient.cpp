#include "core/tools/NetworkUsageHTTPClient.h"

#include "core/tools/LocalToolUsageError.h"
#include "core/tools/ResumeOnce.h"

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

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

struct Transfer {
    QByteArray body;
    bool tooLarge = false;
    bool resourceTimedOut = false;
    bool cancelled = false;
};

// True when the reply's error only describes the HTTP status of a complete answer.
// Qt reports 400, 418 and other unlisted 4xx answers as ProtocolInvalidOperationError,
// and a 407 as a proxy error even when no proxy is involved.
bool isStatusError(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::ProxyAuthenticationRequiredError)
        return true;
    return error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError &&
           error != QNetworkReply::ProtocolUnknownError && error != QNetworkReply::ProtocolFailure;
}

} // namespace

QString HTTPTransportError::message() const {
    if (m_case == Case::timedOut)
        return QStringLiteral("The request timed out.");
    if (m_case == Case::cancelled)
        return QStringLiteral("The request was cancelled.");
    return m_detail.isEmpty() ? QStringLiteral("The request failed.") : m_detail;
}

NetworkUsageHTTPClient::NetworkUsageHTTPClient(Timeouts timeouts)
    : m_timeouts(timeouts), m_manager(new QNetworkAccessManager, DeleteLater{}) {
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
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        request.method == "GET" && request.body.isEmpty()
            ? manager->get(networkRequest)
            : manager->sendCustomRequest(networkRequest, request.method, request.body));
    auto transfer = std::make_shared<Transfer>();
    QNetworkReply* rawReply = reply.get();

    auto refuse = [transfer, rawReply] {
        transfer->tooLarge = true;
        rawReply->abort();
    };
    QObject::connect(rawReply, &QNetworkReply::metaDataChanged, rawReply, [rawReply, refuse] {
        const QVariant length = rawReply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumBodyBytes)
            refuse();
    });
    QObject::connect(rawReply, &QNetworkReply::readyRead, rawReply, [rawReply, transfer, refuse] {
        if (transfer->tooLarge)
            return;
        transfer->body += rawReply->readAll();
        if (transfer->body.size() > maximumBodyBytes)
            refuse();
    });
    QTimer::singleShot(timeouts.resource, rawReply, [rawReply, transfer] {
        transfer->resourceTimedOut = true;
        rawReply->abort();
    });
    token.onCancel(rawReply, [rawReply, transfer] {
        if (rawReply->isFinished())
            return;
        transfer->cancelled = true;
        rawReply->abort();
    });

    if (!rawReply->isFinished()) {
        const auto finished = ResumeOnce<bool>::make();
        QObject::connect(rawReply, &QNetworkReply::finished, rawReply,
                         [finished] { finished->resume(true); });
        co_await finished->wait();
    }

    if (!transfer->tooLarge && rawReply->isOpen()) {
        transfer->body += rawReply->readAll();
        if (transfer->body.size() > maximumBodyBytes)
            transfer->tooLarge = true;
    }
    if (transfer->cancelled)
        throw HTTPTransportError::cancelled();
    if (transfer->tooLarge)
        throw LocalToolUsageError(LocalToolUsageError::Case::invalidResponse);
    if (transfer->resourceTimedOut)
        throw HTTPTransportError::timedOut();

    const QVariant statusAttribute = rawReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = rawReply->error();
    // A redirect to another origin, not followed: its status is the answer (Qt keeps no body).
    if (error == QNetworkReply::InsecureRedirectError && statusAttribute.isValid() &&
        statusAttribute.toInt() / 100 == 3)
        co_return HTTPResponse{statusAttribute.toInt(), std::move(transfer->body)};
    if (error != QNetworkReply::NoError && !(statusAttribute.isValid() && isStatusError(error))) {
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw HTTPTransportError::timedOut(); // only the transfer time-out aborts besides us
        throw HTTPTransportError::failed(rawReply->errorString());
    }
    if (error != QNetworkReply::NoError && request.method != "HEAD") {
        // Qt can report an error status for a body the server cut short; the announced
        // length tells (Qt drops it for bodies it decompresses).
        const QVariant length = rawReply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() != transfer->body.size())
            throw HTTPTransportError::failed(QStringLiteral("The network connection was lost."));
    }
    co_return HTTPResponse{statusAttribute.isValid() ? statusAttribute.toInt() : 0,
                           std::move(transfer->body)};
}

} // namespace tallix
