#pragma once
// One network reply read under a cap (main thread): bytes are counted after decompression as
// they arrive, an announced length above the cap refuses at once, and the reply is aborted
// when the cap is passed, the token is cancelled, the sink cannot keep what came or the
// deadline passed. The caller awaits finished() and then asks how the reply ended; judging
// the answer is its own.
#include "core/async/CancelToken.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace tallix {

// A manager of its own, deleted from the event loop like the replies it made.
std::shared_ptr<QNetworkAccessManager> makeNetworkAccessManager();

class CappedReply {
  public:
    // Where the bytes go instead of body(): false when they could not be kept.
    using Sink = std::function<bool(const QByteArray& data)>;

    // How a reply that was neither cancelled, too large nor refused by its sink ended; asked
    // once finished() has resumed (the rest of the body read).
    enum class Ending {
        complete, // a whole answer, whatever its HTTP status
        timedOut, // silent for longer than the request's transfer time-out, or past the deadline
        failed,   // no connection, TLS failure, protocol error (errorString() says which)
        cutShort, // an answer, whatever its status, whose body stopped before its announced length
    };

    // Owns the reply from now on; it is deleted later. The deadline bounds the whole exchange
    // (the transfer time-out only a silence, which a server sending a byte now and then never
    // lets pass); none leaves it to the transfer time-out.
    CappedReply(QNetworkReply* reply, qint64 cap, CancelToken token, Sink sink = {},
                std::optional<std::chrono::milliseconds> deadline = std::nullopt);
    ~CappedReply();
    CappedReply(const CappedReply&) = delete;
    CappedReply& operator=(const CappedReply&) = delete;

    QNetworkReply* reply() const { return m_reply.get(); }

    // Resumes once the reply has finished, with the rest of its body read.
    auto finished() {
        struct Awaiter {
            CappedReply* capped;
            bool await_ready() const { return capped->isFinished(); }
            void await_suspend(std::coroutine_handle<> h) { capped->resumeWhenFinished(h); }
            void await_resume() const { capped->readRest(); }
        };
        return Awaiter{this};
    }

    bool isCancelled() const;
    bool isTooLarge() const;
    bool sinkFailed() const;
    qint64 received() const;
    QByteArray takeBody();

    Ending ending() const;
    // The HTTP status when an answer came.
    std::optional<int> status() const;
    QString errorString() const;

  private:
    struct DeleteLater {
        void operator()(QNetworkReply* reply) const;
    };
    struct Transfer;

    bool isFinished() const;
    void resumeWhenFinished(std::coroutine_handle<> h);
    void readRest();

    std::unique_ptr<QNetworkReply, DeleteLater> m_reply;
    std::shared_ptr<Transfer> m_transfer;
    // The context of every connection made here, so they end with this object.
    std::unique_ptr<QObject> m_listener;
};

} // namespace tallix
