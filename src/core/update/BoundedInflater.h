#pragma once
// Inflates a compressed HTTP body (gzip, or "deflate" as zlib) under a cap on what comes out,
// a piece at a time: it stops the moment the output passes the cap, so a small body that
// would inflate to gigabytes costs the cap and one piece, not what the whole body holds.
#include <QByteArray>

#include <memory>

namespace tallix {

class BoundedInflater {
  public:
    // The most one step adds beyond the cap before the inflation stops.
    static constexpr qint64 pieceBytes = 16 * 1024;

    // Content-Encoding values: "gzip", "x-gzip" and "deflate" need inflating; none and
    // "identity" are bodies as sent; anything else is unknown.
    static bool isKnownEncoding(const QByteArray& contentEncoding);
    static bool needsInflating(const QByteArray& contentEncoding);

    explicit BoundedInflater(qint64 cap);
    ~BoundedInflater();
    BoundedInflater(const BoundedInflater&) = delete;
    BoundedInflater& operator=(const BoundedInflater&) = delete;

    // Inflates data; false once the stream is broken or the output passed the cap.
    bool feed(const QByteArray& data);
    // True when the stream ended whole, with nothing after it, and within the cap.
    bool isComplete() const;
    bool isTooLarge() const { return m_tooLarge; }
    // Everything inflated so far (at most the cap plus one piece).
    qint64 produced() const { return m_output.size(); }
    QByteArray takeOutput();

  private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    qint64 m_cap;
    QByteArray m_output;
    bool m_ended = false;
    bool m_broken = false;
    bool m_tooLarge = false;
};

} // namespace tallix
