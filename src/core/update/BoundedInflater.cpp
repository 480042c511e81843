#include "core/update/BoundedInflater.h"

#include <zlib.h>

namespace tallix {

struct BoundedInflater::Stream {
    z_stream z{};
    bool ready = false;
};

namespace {

QByteArray normalized(const QByteArray& contentEncoding) {
    return contentEncoding.trimmed().toLower();
}

} // namespace

bool BoundedInflater::isKnownEncoding(const QByteArray& contentEncoding) {
    const QByteArray value = normalized(contentEncoding);
    return value.isEmpty() || value == "identity" || needsInflating(value);
}

bool BoundedInflater::needsInflating(const QByteArray& contentEncoding) {
    const QByteArray value = normalized(contentEncoding);
    return value == "gzip" || value == "x-gzip" || value == "deflate";
}

BoundedInflater::BoundedInflater(qint64 cap) : m_stream(std::make_unique<Stream>()), m_cap(cap) {
    // 32 added to the window bits: a zlib or a gzip header, whichever comes.
    m_stream->ready = inflateInit2(&m_stream->z, MAX_WBITS + 32) == Z_OK;
    m_broken = !m_stream->ready;
}

BoundedInflater::~BoundedInflater() {
    if (m_stream->ready)
        inflateEnd(&m_stream->z);
}

bool BoundedInflater::feed(const QByteArray& data) {
    if (m_broken || m_tooLarge)
        return false;
    if (data.isEmpty())
        return true;
    if (m_ended) {
        // Bytes after the end of the stream are no part of any answer.
        m_broken = true;
        return false;
    }
    z_stream& z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    char piece[pieceBytes];
    while (z.avail_in > 0 && !m_ended) {
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = uInt(sizeof piece);
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            m_broken = true;
            return false;
        }
        const qsizetype made = qsizetype(sizeof piece - z.avail_out);
        m_output.append(piece, made);
        if (m_output.size() > m_cap) {
            m_tooLarge = true;
            return false;
        }
        m_ended = status == Z_STREAM_END;
        if (status == Z_BUF_ERROR && made == 0)
            break;
    }
    if (m_ended && z.avail_in > 0) {
        m_broken = true;
        return false;
    }
    return true;
}

bool BoundedInflater::isComplete() const {
    return m_ended && !m_broken && !m_tooLarge;
}

QByteArray BoundedInflater::takeOutput() {
    return std::exchange(m_output, QByteArray());
}

} // namespace tallix
