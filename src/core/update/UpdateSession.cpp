#include "core/update/UpdateSession.h"

#include "core/network/CappedReply.h"
#include "core/update/BoundedInflater.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <fcntl.h>
#include <unistd.h>

namespace tallix {

namespace {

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
    : m_limits(limits), m_manager(manager ? std::move(manager) : makeNetworkAccessManager()) {}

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

    std::unique_ptr<QFile> file;
    if (toFile) {
        file = createPrivateFile(*filePath);
        if (!file)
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
        // Asked for here, so the body comes as sent and is inflated below, stopping at the
        // cap (Qt's own inflation runs well past it before the cap is seen).
        request.setRawHeader("Accept-Encoding", "gzip, deflate");
    }

    QNetworkReply* raw = manager->get(request);
    CappedReply::Sink sink;
    // A manifest's body, inflated as it arrives when it comes compressed.
    struct Body {
        explicit Body(qint64 cap) : inflater(cap) {}
        BoundedInflater inflater;
        QByteArray plain;
        bool inflating = false;
    };
    std::shared_ptr<Body> body;
    if (file) {
        sink = [file = file.get()](const QByteArray& data) { return file->write(data) == data.size(); };
    } else {
        body = std::make_shared<Body>(cap);
        sink = [raw, body](const QByteArray& data) {
            const QByteArray encoding = raw->rawHeader("Content-Encoding");
            if (!BoundedInflater::isKnownEncoding(encoding))
                return false;
            body->inflating = BoundedInflater::needsInflating(encoding);
            if (!body->inflating) {
                body->plain += data;
                return true;
            }
            return body->inflater.feed(data);
        };
    }
    CappedReply reply(raw, cap, token, std::move(sink),
                      toFile ? m_limits.downloadDeadline : m_limits.manifestDeadline);
    co_await reply.finished();

    const bool flushed = !file || file->flush();
    file.reset();

    if (reply.isCancelled())
        co_return UpdateSessionReply{Outcome::cancelled};
    if (reply.isTooLarge() || (body && body->inflater.isTooLarge()))
        co_return UpdateSessionReply{Outcome::tooLarge};
    if (reply.sinkFailed() || !flushed)
        co_return UpdateSessionReply{Outcome::failed};
    // Before the inflater's word: a manifest cut at its deadline is a time-out.
    if (reply.ending() == CappedReply::Ending::timedOut)
        co_return UpdateSessionReply{Outcome::timedOut};
    if (body && body->inflating && !body->inflater.isComplete())
        co_return UpdateSessionReply{Outcome::failed};

    const std::optional<int> status = reply.status();
    if (raw->error() == QNetworkReply::InsecureRedirectError)
        co_return UpdateSessionReply{Outcome::refused, status.value_or(0)};
    if (reply.ending() != CappedReply::Ending::complete || !status)
        co_return UpdateSessionReply{Outcome::failed};
    if (body)
        co_return UpdateSessionReply{Outcome::answered, *status,
                                     body->inflating ? body->inflater.takeOutput() : std::move(body->plain)};
    co_return UpdateSessionReply{Outcome::answered, *status, reply.takeBody()};
}

} // namespace tallix
