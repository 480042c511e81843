#pragma once
// The transport of relay requests over one QNetworkAccessManager (main thread): follows no
// redirect (Qt would carry our Authorization header to the new host), caps the body at
// 2 MiB after decompression, and aborts the reply when the request's token is cancelled or
// its deadline passes.
// A 3xx, 4xx or 5xx answer is a reply like any other: judging it is the caller's.
#include "core/async/CancelToken.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <utility>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace tallix {

struct RelayHTTPRequest {
    QUrl url;
    QByteArray method;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The longest silence before the request fails as timed out.
    std::chrono::milliseconds timeout{20'000};
    // The longest the whole exchange may take, however the bytes trickle in; past it the
    // request fails as timed out too, and the requests queued behind it go on.
    std::chrono::milliseconds deadline{60'000};
};

struct RelayHTTPReply {
    bool isHTTP = false;
    int status = 0;
    QString mimeType; // lower case, without parameters
    QByteArray body;
};

class RelayHTTPSession {
  public:
    static constexpr qint64 maximumBodyBytes = 2 * 1024 * 1024;

    // A manager of its own when none is given.
    explicit RelayHTTPSession(std::shared_ptr<QNetworkAccessManager> manager = {});

    // Throws RelayTransportError when no complete answer arrived (cancelled by the token,
    // timed out, failed) and RelaySyncError requestFailed for a body above the cap.
    QCoro::Task<RelayHTTPReply> send(RelayHTTPRequest request, CancelToken token);

  private:
    std::shared_ptr<QNetworkAccessManager> m_manager;
};

} // namespace tallix
