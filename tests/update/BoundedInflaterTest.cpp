#include "core/update/BoundedInflater.h"

#include <QList>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace tallix;

namespace {

// bytes deflated into a zlib (windowBits 15) or gzip (31) stream.
QByteArray compressed(const QByteArray& bytes, int windowBits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Feeds data in pieces of `piece` bytes until the inflater refuses.
void feedInPieces(BoundedInflater& inflater, const QByteArray& data, qsizetype piece) {
    for (qsizetype at = 0; at < data.size(); at += piece)
        if (!inflater.feed(data.mid(at, piece)))
            return;
}

} // namespace

TEST(BoundedInflaterTest, InflatesWholeStreamsAndRefusesBrokenOnes) {
    const QByteArray text = QByteArray("{\"version\":\"2.0\"}").repeated(500);
    struct Case {
        const char* name;
        QByteArray data;
        qsizetype piece;
        bool complete;
    };
    const QByteArray zlib = compressed(text, 15);
    const QList<Case> cases = {
        {"zlib at once", zlib, zlib.size(), true},
        {"gzip at once", compressed(text, 31), 1 << 20, true},
        {"gzip a byte at a time", compressed(text, 31), 1, true},
        {"cut short", zlib.left(zlib.size() / 2), 7, false},
        {"bytes after the end", zlib + "tail", 1 << 20, false},
        {"not compressed at all", text, 1 << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundedInflater inflater(1024 * 1024);
        feedInPieces(inflater, c.data, c.piece);
        EXPECT_EQ(inflater.isComplete(), c.complete);
        EXPECT_FALSE(inflater.isTooLarge());
        if (c.complete)
            EXPECT_EQ(inflater.takeOutput(), text);
    }
}

TEST(BoundedInflaterTest, StopsAsSoonAsTheOutputPassesTheCap) {
    const qint64 cap = 1024 * 1024;
    // 64 MiB of zeros in about 64 KB, sent in large pieces.
    const QByteArray bomb = compressed(QByteArray(64 * 1024 * 1024, '\0'), 31);
    BoundedInflater inflater(cap);
    feedInPieces(inflater, bomb, 32 * 1024);
    EXPECT_TRUE(inflater.isTooLarge());
    EXPECT_FALSE(inflater.isComplete());
    EXPECT_LE(inflater.produced(), cap + BoundedInflater::pieceBytes);
    EXPECT_FALSE(inflater.feed(bomb.right(16)));

    // Exactly the cap is within it.
    BoundedInflater exact(cap);
    feedInPieces(exact, compressed(QByteArray(cap, 'x'), 15), 1 << 20);
    EXPECT_TRUE(exact.isComplete());
    EXPECT_EQ(exact.produced(), cap);
}

TEST(BoundedInflaterTest, KnowsTheEncodingsItAskedFor) {
    for (const char* value : {"gzip", "x-gzip", "deflate", " GZIP "}) {
        EXPECT_TRUE(BoundedInflater::needsInflating(value)) << value;
        EXPECT_TRUE(BoundedInflater::isKnownEncoding(value)) << value;
    }
    for (const char* value : {"", "identity"}) {
        EXPECT_FALSE(BoundedInflater::needsInflating(value)) << value;
        EXPECT_TRUE(BoundedInflater::isKnownEncoding(value)) << value;
    }
    for (const char* value : {"br", "zstd", "gzip, br"})
        EXPECT_FALSE(BoundedInflater::isKnownEncoding(value)) << value;
}
