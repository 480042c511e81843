#include "core/update/UpdateSession.h"

#include "core/network/CappedReply.h"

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
    }

    QNetworkReply* raw = manager->get(request);
    // Keeps memory flat however fast the server sends.
    raw->setReadBufferSize(1024 * 1024);
    CappedReply::Sink sink;
    if (file)
        sink = [file = file.get()](const QByteArray& data) { return file->write(data) == data.size(); };
    CappedReply reply(raw, cap, token, std::move(sink));
    co_await reply.finished();

    const bool flushed = !file || file->flush();
    file.reset();

    if (reply.isCancelled())
        co_return UpdateSessionReply{Outcome::cancelled};
    if (reply.isTooLarge())
        co_return UpdateSessionReply{Outcome::tooLarge};
    if (reply.sinkFailed() || !flushed)
        co_return UpdateSessionReply{Outcome::failed};

    const std::optional<int> status = reply.status();
    if (raw->error() == QNetworkReply::InsecureRedirectError)
        co_return UpdateSessionReply{Outcome::refused, status.value_or(0)};
    if (reply.ending() == CappedReply::Ending::timedOut)
        co_return UpdateSessionReply{Outcome::timedOut};
    if (reply.ending() != CappedReply::Ending::complete || !status)
        co_return UpdateSessionReply{Outcome::failed};
    co_return UpdateSessionReply{Outcome::answered, *status, reply.takeBody()};
}

} // namespace tallix
