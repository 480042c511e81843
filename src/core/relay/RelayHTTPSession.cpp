#include "core/relay/RelayHTTPSession.h"

#include "core/relay/RelaySyncError.h"
#include "core/relay/RelayTransportError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <coroutine>

namespace tallix {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

struct Transfer {
    QByteArray body;
    bool tooLarge = false;
    bool cancelled = false;
};

// Resumes the awaiting coroutine when the reply has finished.
struct Finished {
    QNetworkReply* reply;
    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> h) {
        QObject::connect(
            reply, &QNetworkReply::finished, reply, [h] { h.resume(); }, Qt::SingleShotConnection);
    }
    void await_resume() const {}
};

// True when the reply's error only describes the HTTP status of a complete answer: Qt
// reports 4xx and 5xx as errors, 400 and unlisted codes as ProtocolInvalidOperationError.
bool isStatusError(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::ProxyAuthenticationRequiredError)
        return true;
    return error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError &&
           error != QNetworkReply::ProtocolUnknownError && error != QNetworkReply::ProtocolFailure;
}

QString mimeTypeOf(const QNetworkReply* reply) {
    const QByteArray contentType = reply->rawHeader("Content-Type");
    const qsizetype semicolon = contentType.indexOf(';');
    return QString::fromLatin1(semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

} // namespace

RelayHTTPSession::RelayHTTPSession(std::shared_ptr<QNetworkAccessManager> manager)
    : m_manager(manager ? std::move(manager)
                        : std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager, DeleteLater{})) {}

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

    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        manager->sendCustomRequest(networkRequest, request.method, request.body));
    QNetworkReply* raw = reply.get();
    auto transfer = std::make_shared<Transfer>();

    const auto refuse = [transfer, raw] {
        transfer->tooLarge = true;
        raw->abort();
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, refuse] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumBodyBytes)
            refuse();
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, transfer, refuse] {
        if (transfer->tooLarge)
            return;
        transfer->body += raw->readAll();
        if (transfer->body.size() > maximumBodyBytes)
            refuse();
    });
    token.onCancel(raw, [raw, transfer] {
        if (raw->isFinished())
            return;
        transfer->cancelled = true;
        raw->abort();
    });

    co_await Finished{raw};

    if (!transfer->tooLarge && !transfer->cancelled && raw->isOpen()) {
        transfer->body += raw->readAll();
        transfer->tooLarge = transfer->body.size() > maximumBodyBytes;
    }
    if (transfer->cancelled)
        throw RelayTransportError::cancelled();
    if (transfer->tooLarge)
        throw RelaySyncError::requestFailed();

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    if (error != QNetworkReply::NoError && !(status.isValid() && isStatusError(error))) {
        // Besides our own cancel, only the transfer time-out aborts a reply.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw RelayTransportError::timedOut();
        throw RelayTransportError::failed(raw->errorString());
    }
    if (error != QNetworkReply::NoError) {
        // Qt can report an error status for a body the server cut short; the announced
        // length tells (Qt drops it for bodies it decompresses).
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() != transfer->body.size())
            throw RelayTransportError::failed(QStringLiteral("The network connection was lost."));
    }
    co_return RelayHTTPReply{status.isValid(), status.isValid() ? status.toInt() : 0, mimeTypeOf(raw),
                             std::move(transfer->body)};
}

} // namespace tallix
