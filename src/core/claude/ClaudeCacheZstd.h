#pragma once
// Bodies the Claude app keeps compressed in its HTTP cache: one zstd frame, decoded
// into at most a given number of bytes.
#include <QByteArray>

#include <optional>

namespace tallix::ClaudeCacheZstd {

// Nothing unless `data` is one complete frame (at most 2 MiB) decoding to at most
// `maximumOutputBytes` (1 byte to 1 MiB).
std::optional<QByteArray> decode(const QByteArray& data, qint64 maximumOutputBytes);

} // namespace tallix::ClaudeCacheZstd
