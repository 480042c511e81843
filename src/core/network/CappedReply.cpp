#include "core/network/CappedReply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>

namespace tallix {

namespace {

constexpr qint64 readWindow = 1024 * 1024;

// True when the reply's error only describes the HTTP status of a complete answer: Qt
// reports 4xx and 5xx as errors, 400, 418 and other unlisted codes as
// ProtocolInvalidOperationError, and a 407 as a proxy error even when no proxy is involved.
bool isStatusError(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::ProxyAuthenticationRequiredError)
        return true;
    return error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError &&
           error != QNetworkReply::ProtocolUnknownError && error != QNetworkReply::ProtocolFailure;
}

bool isHeadRequest(const QNetworkReply& reply) {
    return reply.operation() == QNetworkAccessManager::HeadOperation ||
           (reply.operation() == QNetworkAccessManager::CustomOperation &&
            reply.request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "HEAD");
}

// True when the answer's Content-Length says how long its body is: after a HEAD and with a
// 1xx, 204 or 304 no body comes whatever it says, and a transfer coding overrides it.
bool bodyLengthIsAnnounced(const QNetworkReply& reply, std::optional<int> status) {
    if (isHeadRequest(reply))
        return false;
    if (status && (*status / 100 == 1 || *status == 204 || *status == 304))
        return false;
    return !reply.hasRawHeader("Transfer-Encoding");
}

} // namespace

std::shared_ptr<QNetworkAccessManager> makeNetworkAccessManager() {
    return std::shared_ptr<QNetworkAccessManager>(
        new QNetworkAccessManager, [](QNetworkAccessManager* manager) { manager->deleteLater(); });
}

struct CappedReply::Transfer {
    qint64 cap = 0;
    Sink sink;
    QByteArray body;
    qint64 received = 0;
    bool tooLarge = false;
    bool sinkFailed = false;
    bool cancelled = false;
    bool pastDeadline = false;
};

void CappedReply::DeleteLater::operator()(QNetworkReply* reply) const {
    reply->deleteLater();
}

CappedReply::CappedReply(QNetworkReply* reply, qint64 cap, CancelToken token, Sink sink,
                         std::optional<std::chrono::milliseconds> deadline)
    : m_reply(reply), m_transfer(std::make_shared<Transfer>()), m_listener(std::make_unique<QObject>()) {
    m_transfer->cap = cap;
    m_transfer->sink = std::move(sink);
    // Qt's HTTP thread otherwise reads on while this thread is busy, and a reply whose data
    // keeps coming holds back its readyRead (it waits for the queue to empty): the cap is
    // never seen and the body grows without bound.
    if (reply->readBufferSize() == 0)
        reply->setReadBufferSize(std::min<qint64>(cap + 1, readWindow));
    const auto transfer = m_transfer;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, m_listener.get(), [reply, transfer] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > transfer->cap) {
            transfer->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, m_listener.get(), [this] { readRest(); });
    token.onCancel(m_listener.get(), [reply, transfer] {
        if (reply->isFinished())
            return;
        transfer->cancelled = true;
        reply->abort();
    });
    if (deadline)
        QTimer::singleShot(*deadline, m_listener.get(), [reply, transfer] {
            if (reply->isFinished())
                return;
            transfer->pastDeadline = true;
            reply->abort();
        });
}

CappedReply::~CappedReply() {
    // Ends our connections alone: the reply's own carry its abort to the thread that holds its
    // connection, and the awaiting coroutine, resumed by the finished signal an abort raises,
    // may end and delete this before the abort goes out. Cut, that connection stays open and
    // keeps one of the few a manager has per host.
    m_listener.reset();
}

bool CappedReply::isFinished() const {
    return m_reply->isFinished();
}

void CappedReply::resumeWhenFinished(std::coroutine_handle<> h) {
    QObject::connect(
        m_reply.get(), &QNetworkReply::finished, m_listener.get(), [h] { h.resume(); },
        Qt::SingleShotConnection);
}

void CappedReply::readRest() {
    Transfer& transfer = *m_transfer;
    if (transfer.tooLarge || transfer.sinkFailed || transfer.cancelled || !m_reply->isOpen())
        return;
    const QByteArray data = m_reply->readAll();
    transfer.received += data.size();
    if (transfer.received > transfer.cap) {
        transfer.tooLarge = true;
    } else if (!transfer.sink) {
        transfer.body += data;
    } else if (!transfer.sink(data)) {
        transfer.sinkFailed = true;
    }
    if ((transfer.tooLarge || transfer.sinkFailed) && !m_reply->isFinished())
        m_reply->abort();
}

bool CappedReply::isCancelled() const {
    return m_transfer->cancelled;
}

bool CappedReply::isTooLarge() const {
    return m_transfer->tooLarge;
}

bool CappedReply::sinkFailed() const {
    return m_transfer->sinkFailed;
}

qint64 CappedReply::received() const {
    return m_transfer->received;
}

QByteArray CappedReply::takeBody() {
    return std::exchange(m_transfer->body, QByteArray());
}

CappedReply::Ending CappedReply::ending() const {
    if (m_transfer->pastDeadline)
        return Ending::timedOut;
    const QNetworkReply::NetworkError error = m_reply->error();
    if (error != QNetworkReply::NoError && (!status() || !isStatusError(error))) {
        // Besides our own cancel and deadline, only the transfer time-out aborts a reply.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            return Ending::timedOut;
        return Ending::failed;
    }
    // Qt can report a body the server cut short as a whole answer, or as its error status
    // alone; the announced length tells (Qt drops it for bodies it decompresses).
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && bodyLengthIsAnnounced(*m_reply, status()) &&
        length.toLongLong() != m_transfer->received)
        return Ending::cutShort;
    return Ending::complete;
}

std::optional<int> CappedReply::status() const {
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
}

QString CappedReply::errorString() const {
    return m_reply->errorString();
}

} // namespace tallix
