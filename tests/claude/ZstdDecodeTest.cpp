#include "core/claude/ClaudeCacheZstd.h"
#include "core/claude/TallixZstdDecode.h"

#include <gtest/gtest.h>

#define ZSTD_STATIC_LINKING_ONLY
#include <zdict.h>
#include <zstd.h>

#include <QByteArray>

#include <vector>

using namespace tallix;

namespace {

constexpr size_t capacity = 1048576;

QByteArray sampleText(qsizetype size) {
    QByteArray text;
    for (int i = 0; text.size() < size; ++i)
        text += "{\"five_hour\":{\"utilization\":" + QByteArray::number(i % 100) +
                "},\"n\":" + QByteArray::number(i * 7919 % 104729) + "}\n";
    text.truncate(size);
    return text;
}

QByteArray compressed(const QByteArray& input, int checksum = 0) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum);
    QByteArray out(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(input.size()))), '\0');
    const size_t n = ZSTD_compress2(context, out.data(), static_cast<size_t>(out.size()), input.constData(),
                                    static_cast<size_t>(input.size()));
    ZSTD_freeCCtx(context);
    EXPECT_FALSE(ZSTD_isError(n));
    out.truncate(static_cast<qsizetype>(n));
    return out;
}

// Streaming, with no content size in the header: zstd cannot shrink the window to the input.
QByteArray streamed(const QByteArray& input, int windowLog) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    QByteArray out(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(input.size())) + 1024),
                   '\0');
    ZSTD_outBuffer output{out.data(), static_cast<size_t>(out.size()), 0};
    ZSTD_inBuffer in{input.constData(), static_cast<size_t>(input.size()), 0};
    // Continue first: ending in the first call would tell zstd the whole size.
    EXPECT_FALSE(ZSTD_isError(ZSTD_compressStream2(context, &output, &in, ZSTD_e_continue)));
    ZSTD_inBuffer none{nullptr, 0, 0};
    size_t remaining = 0;
    do {
        remaining = ZSTD_compressStream2(context, &output, &none, ZSTD_e_end);
        EXPECT_FALSE(ZSTD_isError(remaining));
    } while (remaining != 0 && !ZSTD_isError(remaining));
    ZSTD_freeCCtx(context);
    out.truncate(static_cast<qsizetype>(output.pos));
    return out;
}

ZSTD_frameHeader header(const QByteArray& frame) {
    ZSTD_frameHeader h{};
    EXPECT_EQ(ZSTD_getFrameHeader(&h, frame.constData(), static_cast<size_t>(frame.size())), 0U);
    return h;
}

struct Decoded {
    int result = 0;
    size_t length = 0;
    QByteArray output;
};

Decoded decodeRaw(const QByteArray& frame, size_t destinationCapacity = capacity) {
    Decoded d;
    d.output = QByteArray(static_cast<qsizetype>(destinationCapacity), '\x5A');
    d.length = 777;
    d.result = tallix_zstd_decode(frame.constData(), static_cast<size_t>(frame.size()), d.output.data(),
                                  destinationCapacity, &d.length);
    return d;
}

} // namespace

TEST(ZstdDecode, DecodesOneCompleteFrame) {
    const QByteArray text = sampleText(50000);
    for (int checksum : {0, 1}) {
        const QByteArray frame = compressed(text, checksum);
        const Decoded d = decodeRaw(frame);
        ASSERT_EQ(d.result, 1) << "checksum " << checksum;
        EXPECT_EQ(d.output.first(static_cast<qsizetype>(d.length)), text);
        EXPECT_EQ(ClaudeCacheZstd::decode(frame, 1048576), text);
    }
    // Exactly the capacity is enough.
    EXPECT_EQ(ClaudeCacheZstd::decode(compressed(text), text.size()), text);
    EXPECT_EQ(ClaudeCacheZstd::decode(compressed(text), text.size() - 1), std::nullopt);
    const QByteArray full = sampleText(1048576);
    EXPECT_EQ(ClaudeCacheZstd::decode(compressed(full), 1048576), full);
}

TEST(ZstdDecode, RefusesAnythingButOneRegularFrame) {
    const QByteArray text = sampleText(4000);
    const QByteArray frame = compressed(text);
    QByteArray skippable;
    skippable.append("\x50\x2A\x4D\x18", 4);
    skippable.append("\x04\x00\x00\x00", 4);
    skippable.append("abcd");

    EXPECT_EQ(decodeRaw(frame + 'x').result, 0) << "one byte more";
    EXPECT_EQ(decodeRaw(frame + frame).result, 0) << "two frames";
    EXPECT_EQ(decodeRaw(skippable).result, 0) << "a skippable frame alone";
    EXPECT_EQ(decodeRaw(frame + skippable).result, 0) << "a skippable frame after the frame";
    EXPECT_EQ(decodeRaw(frame.first(frame.size() - 1)).result, 0) << "cut short";
}

TEST(ZstdDecode, RefusesFramesThatNeedADictionary) {
    std::vector<size_t> sizes;
    QByteArray samples;
    for (int i = 0; i < 400; ++i) {
        const QByteArray sample = sampleText(200 + i % 50) + QByteArray::number(i);
        samples += sample;
        sizes.push_back(static_cast<size_t>(sample.size()));
    }
    const QByteArray content = sampleText(4096);
    QByteArray dictionary(8192, '\0');
    ZDICT_params_t params{};
    params.compressionLevel = 3;
    params.dictID = 4242;
    const size_t dictionarySize = ZDICT_finalizeDictionary(
        dictionary.data(), static_cast<size_t>(dictionary.size()), content.constData(),
        static_cast<size_t>(content.size()), samples.constData(), sizes.data(),
        static_cast<unsigned>(sizes.size()), params);
    ASSERT_FALSE(ZDICT_isError(dictionarySize)) << ZDICT_getErrorName(dictionarySize);

    const QByteArray text = sampleText(3000);
    QByteArray frame(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(text.size()))), '\0');
    ZSTD_CCtx* context = ZSTD_createCCtx();
    const size_t n =
        ZSTD_compress_usingDict(context, frame.data(), static_cast<size_t>(frame.size()), text.constData(),
                                static_cast<size_t>(text.size()), dictionary.constData(), dictionarySize, 3);
    ZSTD_freeCCtx(context);
    ASSERT_FALSE(ZSTD_isError(n));
    frame.truncate(static_cast<qsizetype>(n));
    ASSERT_EQ(header(frame).dictID, 4242U);

    EXPECT_EQ(decodeRaw(frame).result, 0);
}

TEST(ZstdDecode, WindowAndDeclaredSizeLimits) {
    const QByteArray text = sampleText(20000);
    const QByteArray wide = streamed(text, 24);
    ASSERT_EQ(header(wide).windowSize, 16777216ULL);
    ASSERT_EQ(header(wide).frameContentSize, ZSTD_CONTENTSIZE_UNKNOWN);
    EXPECT_EQ(decodeRaw(wide).result, 0) << "16 MiB window";

    const QByteArray eight = streamed(text, 23);
    ASSERT_EQ(header(eight).windowSize, 8388608ULL);
    EXPECT_EQ(ClaudeCacheZstd::decode(eight, 1048576), text) << "8 MiB window";

    const QByteArray declared = compressed(QByteArray(2097152, 'a'));
    ASSERT_EQ(header(declared).frameContentSize, 2097152ULL);
    EXPECT_EQ(decodeRaw(declared).result, 0) << "2 MiB declared";

    const QByteArray overflowing = streamed(sampleText(1048577), 20);
    ASSERT_EQ(header(overflowing).frameContentSize, ZSTD_CONTENTSIZE_UNKNOWN);
    EXPECT_EQ(decodeRaw(overflowing).result, 0) << "unknown size, more than the capacity";
    EXPECT_EQ(ClaudeCacheZstd::decode(streamed(sampleText(1048576), 20), 1048576), sampleText(1048576));
}

TEST(ZstdDecode, BadArgumentsWriteNothing) {
    const QByteArray frame = compressed(sampleText(100));
    char out[16] = {};
    size_t length = 777;
    EXPECT_EQ(tallix_zstd_decode(nullptr, 10, out, sizeof out, &length), 0);
    EXPECT_EQ(tallix_zstd_decode(frame.constData(), static_cast<size_t>(frame.size()), nullptr, 16, &length),
              0);
    EXPECT_EQ(length, 777U);
    EXPECT_EQ(
        tallix_zstd_decode(frame.constData(), static_cast<size_t>(frame.size()), out, sizeof out, nullptr),
        0);
    EXPECT_EQ(tallix_zstd_decode(frame.constData(), 3, out, sizeof out, &length), 0) << "under 4 bytes";
    EXPECT_EQ(tallix_zstd_decode(frame.constData(), 2097153, out, sizeof out, &length), 0) << "over 2 MiB";
    EXPECT_EQ(tallix_zstd_decode(frame.constData(), static_cast<size_t>(frame.size()), out, 0, &length), 0);
    EXPECT_EQ(tallix_zstd_decode(frame.constData(), static_cast<size_t>(frame.size()), out, 1048577, &length),
              0);
    EXPECT_EQ(length, 777U);

    // Not the frame magic: refused after the length is cleared, with the output untouched.
    QByteArray wrong = frame;
    wrong[0] = '\x29';
    const Decoded d = decodeRaw(wrong, 64);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.length, 0U);
    EXPECT_EQ(d.output, QByteArray(64, '\x5A'));

    EXPECT_EQ(ClaudeCacheZstd::decode({}, 10), std::nullopt);
    EXPECT_EQ(ClaudeCacheZstd::decode(QByteArray(2097153, '\0'), 10), std::nullopt);
    EXPECT_EQ(ClaudeCacheZstd::decode(frame, 0), std::nullopt);
    EXPECT_EQ(ClaudeCacheZstd::decode(frame, 1048577), std::nullopt);
}

// Every cut and every single-byte change of a real frame: nothing, or output within the
// capacity; never a crash (the sanitizers watch the rest).
TEST(ZstdDecode, DamagedFramesNeverOverrun) {
    const QByteArray text = sampleText(3000);
    for (const QByteArray& frame : {compressed(text), compressed(text, 1), streamed(text, 20)}) {
        for (qsizetype cut = 0; cut < frame.size(); ++cut) {
            const Decoded d = decodeRaw(frame.first(cut), 4096);
            EXPECT_TRUE(d.result == 0 || d.length <= 4096);
        }
        for (qsizetype i = 0; i < frame.size(); ++i) {
            for (unsigned char flip : {0x01, 0x10, 0x80, 0xFF}) {
                QByteArray damaged = frame;
                damaged[i] = static_cast<char>(static_cast<unsigned char>(damaged[i]) ^ flip);
                const Decoded d = decodeRaw(damaged, 4096);
                ASSERT_TRUE(d.result == 0 || d.length <= 4096) << i;
                const auto decoded = ClaudeCacheZstd::decode(damaged, 4096);
                ASSERT_TRUE(!decoded || decoded->size() <= 4096);
            }
        }
    }
}
