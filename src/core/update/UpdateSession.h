#pragma once
// The update service's transport (main thread): GETs over https only, following redirects
// only to https addresses, with a cap on the bytes received after decompression. Manifests
// are read into memory; archives are written into a new private file as they arrive.
#include "core/async/CancelToken.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace tallix {

struct UpdateSessionReply {
    enum class Outcome {
        answered,  // a whole HTTP answer; status says which
        refused,   // not an https address, or a redirect away from https
        tooLarge,  // more bytes than the cap
        timedOut,  // silent for longer than the time-out, or past the deadline
        failed,    // no connection, TLS failure, broken transfer, file not writable
        cancelled, // the token was cancelled
    };
    Outcome outcome = Outcome::failed;
    int status = 0;
    QByteArray body; // a fetch's body; empty for downloads

    bool isOK() const { return outcome == Outcome::answered && status == 200; }
};

// Caps count bytes after decompression; time-outs are the longest silence, deadlines the
// longest whole exchange (a server that sends a byte now and then never lets a silence pass).
struct UpdateSessionLimits {
    qint64 manifestBytes = 1024 * 1024;
    qint64 downloadBytes = qint64(1024) * 1024 * 1024;
    std::chrono::milliseconds manifestTimeout{30'000};
    std::chrono::milliseconds downloadTimeout{60'000};
    std::chrono::milliseconds manifestDeadline{120'000};
    // A whole archive at about 1 MB/s.
    std::chrono::milliseconds downloadDeadline{std::chrono::minutes(30)};
};

class UpdateSession {
  public:
    using Limits = UpdateSessionLimits;

    // A manager of its own when none is given.
    explicit UpdateSession(Limits limits = {}, std::shared_ptr<QNetworkAccessManager> manager = {});

    const Limits& limits() const { return m_limits; }

    // A manifest: nothing cached is used ("Cache-Control" and "Pragma" ask for "no-cache").
    QCoro::Task<UpdateSessionReply> fetch(QUrl url, CancelToken token = {});
    // An archive into filePath, which must not exist yet; it is created with mode 0600. What
    // arrived stays in the file whatever the outcome; removing it is the caller's.
    QCoro::Task<UpdateSessionReply> download(QUrl url, QString filePath, CancelToken token = {});

  private:
    QCoro::Task<UpdateSessionReply> get(QUrl url, std::optional<QString> filePath, CancelToken token);

    Limits m_limits;
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

} // namespace tallix
