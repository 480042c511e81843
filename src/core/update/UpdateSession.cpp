#include "core/update/UpdateSession.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <coroutine>

#include <fcntl.h>
#include <unistd.h>

namespace tallix {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

struct Transfer {
    QByteArray body;
    std::unique_ptr<QFile> file;
    qint64 received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    bool cancelled = false;
};

// Resumes the awaiting coroutine once the reply has finished.
struct Finished {
    QNetworkReply* reply;
    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> h) {
        QObject::connect(
            reply, &QNetworkReply::finished, reply, [h] { h.resume(); }, Qt::SingleShotConnection);
    }
    void await_resume() const {}
};

// True when the reply's error only describes the HTTP status of a complete answer.
bool isStatusError(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::ProxyAuthenticationRequiredError)
        return true;
    return error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError &&
           error != QNetworkReply::ProtocolUnknownError && error != QNetworkReply::ProtocolFailure;
}

// A new file only we can read: never an existing file or a link planted at the path.
std::unique_ptr<QFile> createPrivateFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

bool isHTTPS(const QUrl& url) {
    return url.isValid() && url.scheme().toLower() == QStringLiteral("https") && !url.host().isEmpty();
}

} // namespace

UpdateSession::UpdateSession(Limits limits, std::shared_ptr<QNetworkAccessManager> manager)
    : m_limits(limits),
      m_manager(manager ? std::move(manager)
                        : std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager, DeleteLater{})) {}

QCoro::Task<UpdateSessionReply> UpdateSession::fetch(QUrl url, CancelToken token) {
    return get(std::move(url), std::nullopt, std::move(token));
}

QCoro::Task<UpdateSessionReply> UpdateSession::download(QUrl url, QString filePath, CancelToken token) {
    return get(std::move(url), std::move(filePath), std::move(token));
}

QCoro::Task<UpdateSessionReply> UpdateSession::get(QUrl url, std::optional<QString> filePath,
                                                   CancelToken token) {
    using Outcome = UpdateSessionReply::Outcome;
    if (token.isCancelled())
        co_return UpdateSessionReply{Outcome::cancelled};
    if (!isHTTPS(url))
        co_return UpdateSessionReply{Outcome::refused};
    const auto manager = m_manager; // outlives the session across the await
    const bool toFile = filePath.has_value();
    const qint64 cap = toFile ? m_limits.downloadBytes : m_limits.manifestBytes;

    auto transfer = std::make_shared<Transfer>();
    if (toFile) {
        transfer->file = createPrivateFile(*filePath);
        if (!transfer->file)
            co_return UpdateSessionReply{Outcome::failed};
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(int((toFile ? m_limits.downloadTimeout : m_limits.manifestTimeout).count()));
    // From an https address this follows https only; a redirect to http fails the reply.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!toFile) {
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
    }

    std::unique_ptr<QNetworkReply, DeleteLater> reply(manager->get(request));
    QNetworkReply* raw = reply.get();
    // Keeps memory flat however fast the server sends.
    raw->setReadBufferSize(1024 * 1024);

    const auto refuse = [transfer, raw] {
        transfer->tooLarge = true;
        raw->abort();
    };
    const auto take = [transfer, raw, cap, refuse] {
        if (transfer->tooLarge || transfer->writeFailed)
            return;
        const QByteArray data = raw->readAll();
        transfer->received += data.size();
        if (transfer->received > cap) {
            refuse();
            return;
        }
        if (!transfer->file) {
            transfer->body += data;
        } else if (transfer->file->write(data) != data.size()) {
            transfer->writeFailed = true;
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, cap, refuse] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            refuse();
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
    token.onCancel(raw, [raw, transfer] {
        if (raw->isFinished())
            return;
        transfer->cancelled = true;
        raw->abort();
    });

    co_await Finished{raw};

    if (!transfer->cancelled && raw->isOpen())
        take();
    if (transfer->file && !transfer->file->flush())
        transfer->writeFailed = true;
    transfer->file.reset();

    if (transfer->cancelled)
        co_return UpdateSessionReply{Outcome::cancelled};
    if (transfer->tooLarge)
        co_return UpdateSessionReply{Outcome::tooLarge};
    if (transfer->writeFailed)
        co_return UpdateSessionReply{Outcome::failed};

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    if (error == QNetworkReply::InsecureRedirectError)
        co_return UpdateSessionReply{Outcome::refused, status.toInt()};
    if (error != QNetworkReply::NoError && !(status.isValid() && isStatusError(error))) {
        // Besides our own cancel, only the transfer time-out aborts a reply.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            co_return UpdateSessionReply{Outcome::timedOut};
        co_return UpdateSessionReply{Outcome::failed};
    }
    if (error != QNetworkReply::NoError) {
        // An error status can come with a body cut short: the announced length tells.
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() != transfer->received)
            co_return UpdateSessionReply{Outcome::failed};
    }
    if (!status.isValid())
        co_return UpdateSessionReply{Outcome::failed};
    co_return UpdateSessionReply{Outcome::answered, status.toInt(), std::move(transfer->body)};
}

} // namespace tallix
