#include "core/relay/RelayHTTPSession.h"

#include "core/network/CappedReply.h"
#include "core/relay/RelaySyncError.h"
#include "core/relay/RelayTransportError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tallix {

namespace {

QString mimeTypeOf(const QNetworkReply* reply) {
    const QByteArray contentType = reply->rawHeader("Content-Type");
    const qsizetype semicolon = contentType.indexOf(';');
    return QString::fromLatin1(semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

} // namespace

RelayHTTPSession::RelayHTTPSession(std::shared_ptr<QNetworkAccessManager> manager)
    : m_manager(manager ? std::move(manager) : makeNetworkAccessManager()) {}

QCoro::Task<RelayHTTPReply> RelayHTTPSession::send(RelayHTTPRequest request, CancelToken token) {
    if (token.isCancelled())
        throw RelayTransportError::cancelled();
    const auto manager = m_manager; // outlives the session across the await

    QNetworkRequest networkRequest(request.url);
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    networkRequest.setTransferTimeout(int(request.timeout.count()));
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    CappedReply reply(manager->sendCustomRequest(networkRequest, request.method, request.body),
                      maximumBodyBytes, token, {}, request.deadline);
    co_await reply.finished();

    if (reply.isCancelled())
        throw RelayTransportError::cancelled();
    if (reply.isTooLarge())
        throw RelaySyncError::requestFailed();
    switch (reply.ending()) {
    case CappedReply::Ending::timedOut:
        throw RelayTransportError::timedOut();
    case CappedReply::Ending::failed:
        throw RelayTransportError::failed(reply.errorString());
    case CappedReply::Ending::cutShort:
        throw RelayTransportError::failed(QStringLiteral("The network connection was lost."));
    case CappedReply::Ending::complete:
        break;
    }
    const std::optional<int> status = reply.status();
    co_return RelayHTTPReply{status.has_value(), status.value_or(0), mimeTypeOf(reply.reply()),
                             reply.takeBody()};
}

} // namespace tallix
