#include "core/claude/TallixZstdDecode.h"

// The advanced frame-header reader is only declared for static linking.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

namespace {

constexpr size_t minimumSourceLength = 4;
constexpr size_t maximumSourceLength = 2097152;
constexpr size_t maximumCapacity = 1048576;
constexpr unsigned long long maximumWindowSize = 8388608;

} // namespace

extern "C" int tallix_zstd_decode(const void* source, size_t sourceLength, void* destination,
                                  size_t destinationCapacity, size_t* decodedLength) {
    if (sourceLength < minimumSourceLength || sourceLength > maximumSourceLength || destinationCapacity < 1 ||
        destinationCapacity > maximumCapacity || !source || !destination || !decodedLength)
        return 0;
    *decodedLength = 0;

    const auto* bytes = static_cast<const unsigned char*>(source);
    if (bytes[0] != 0x28 || bytes[1] != 0xB5 || bytes[2] != 0x2F || bytes[3] != 0xFD)
        return 0;

    ZSTD_frameHeader header{};
    if (ZSTD_getFrameHeader_advanced(&header, source, sourceLength, ZSTD_f_zstd1) != 0)
        return 0;
    if (header.frameType != ZSTD_frame || header.dictID != 0 || header.windowSize > maximumWindowSize)
        return 0;
    if (header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN && header.frameContentSize > destinationCapacity)
        return 0;

    // Exactly one frame and nothing after it.
    const size_t frameLength = ZSTD_findFrameCompressedSize(source, sourceLength);
    if (ZSTD_isError(frameLength) || frameLength != sourceLength)
        return 0;

    const size_t decoded = ZSTD_decompress(destination, destinationCapacity, source, sourceLength);
    if (ZSTD_isError(decoded) || decoded > destinationCapacity)
        return 0;
    *decodedLength = decoded;
    return 1;
}
