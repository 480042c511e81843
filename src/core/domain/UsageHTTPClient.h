#pragma once
// The seam through which the web-reading providers send their requests.
#include <QByteArray>
#include <QList>
#include <QUrl>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

namespace tallix {

struct HTTPRequest {
    QUrl url;
    QByteArray method = "GET";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Overrides the client's own request time-out when set.
    std::optional<std::chrono::milliseconds> timeout;
};

struct HTTPResponse {
    int status = 0; // 0 when the answer was not an HTTP response
    QByteArray body;

    friend bool operator==(const HTTPResponse&, const HTTPResponse&) = default;
};

class UsageHTTPClient {
  public:
    virtual ~UsageHTTPClient() = default;

    // Sends the request exactly as built and returns status and whole body without judging
    // the status (4xx/5xx are results). Throws only when no complete answer arrived or the
    // body was refused for its size.
    virtual QCoro::Task<HTTPResponse> send(HTTPRequest request) = 0;
};

} // namespace tallix
