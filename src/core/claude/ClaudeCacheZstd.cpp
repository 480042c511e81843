#include "core/claude/ClaudeCacheZstd.h"

#include "core/claude/TallixZstdDecode.h"

namespace tallix::ClaudeCacheZstd {

std::optional<QByteArray> decode(const QByteArray& data, qint64 maximumOutputBytes) {
    if (data.isEmpty() || data.size() > 2097152 || maximumOutputBytes < 1 || maximumOutputBytes > 1048576)
        return std::nullopt;
    QByteArray output(maximumOutputBytes, Qt::Uninitialized);
    size_t length = 0;
    if (tallix_zstd_decode(data.constData(), static_cast<size_t>(data.size()), output.data(),
                           static_cast<size_t>(output.size()), &length) != 1 ||
        length > static_cast<size_t>(maximumOutputBytes))
        return std::nullopt;
    output.truncate(static_cast<qsizetype>(length));
    return output;
}

} // namespace tallix::ClaudeCacheZstd
