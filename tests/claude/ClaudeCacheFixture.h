#pragma once
// Writes Claude app HTTP cache folders byte by byte, as Chromium's simple cache lays them
// out: an index of entry hashes and one file per entry. Its CRC-32 is zlib's and it leans
// on nothing of the reader, so a misreading of the format cannot hide in both.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>

#include <zlib.h>

namespace tallix::test {

inline constexpr char organization[] = "5a0c7f7e-1d2b-4c3d-9e8f-0123456789ab";
inline constexpr char otherOrganization[] = "0f0e0d0c-0b0a-4908-8706-050403020100";
// The tests' present moment and the two organizations as text.
inline const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
inline const QString orgA = QString::fromLatin1(organization);
inline const QString orgB = QString::fromLatin1(otherOrganization);

// zlib's (reflected 0xEDB88320), not the reader's own table.
inline quint32 fixtureCrc32(QByteArrayView bytes) {
    return quint32(
        ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

inline void putLE(QByteArray& out, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

inline void setLE(QByteArray& out, qsizetype offset, quint64 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The entry hash of a key: SHA-1, first eight bytes little-endian.
inline quint64 keyHash(const QByteArray& key) {
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
    quint64 hash = 0;
    for (int i = 7; i >= 0; --i)
        hash = (hash << 8) | static_cast<quint8>(digest[i]);
    return hash;
}

inline QString hashName(quint64 hash) {
    return QStringLiteral("%1_0").arg(hash, 16, 16, QLatin1Char('0'));
}

// Microseconds since 1601-01-01 UTC.
inline qint64 windowsTime(const QDateTime& date) {
    return (date.toMSecsSinceEpoch() + 11644473600000LL) * 1000;
}

inline QByteArray usageKey(const QString& org = QString::fromLatin1(organization), const QString& query = {},
                           const QString& prefix = QStringLiteral("1/0/")) {
    return (prefix + QStringLiteral("https://claude.ai/api/organizations/") + org + QStringLiteral("/usage") +
            query)
        .toUtf8();
}

// The response information (stream 0) of a cached response.
struct ResponseInfo {
    qint64 responseTime = 0; // microseconds since 1601
    std::optional<qint64> thirdTime;
    quint32 flags = 3;
    QList<QByteArray> headerLines{"HTTP/1.1 200", "content-type: application/json; charset=utf-8"};

    QByteArray bytes() const {
        QByteArray block;
        for (const QByteArray& line : headerLines)
            block += line + '\0';
        QByteArray out;
        putLE(out, 0, 4); // payload length, set below
        const bool extra = thirdTime.has_value();
        putLE(out, flags | (extra ? 0x80000000U : 0U), 4);
        if (extra)
            putLE(out, 4, 4);
        putLE(out, static_cast<quint64>(responseTime - 1000), 8); // request time, not read
        putLE(out, static_cast<quint64>(responseTime), 8);
        if (extra)
            putLE(out, static_cast<quint64>(*thirdTime), 8);
        putLE(out, static_cast<quint64>(block.size()), 4);
        out += block;
        setLE(out, 0, static_cast<quint64>(out.size() - 4), 4);
        return out;
    }
};

struct CacheEntry {
    QByteArray key = usageKey();
    QByteArray body;
    ResponseInfo info;

    QByteArray bytes() const {
        QByteArray out;
        putLE(out, 0xFCFB6D1BA7725C30ULL, 8);
        putLE(out, 5, 4);
        putLE(out, static_cast<quint64>(key.size()), 4);
        putLE(out, 0x12345678, 4); // key hash, not read
        putLE(out, 0, 4);
        out += key;
        out += body;
        putLE(out, 0xF4FA6F45970D41D8ULL, 8);
        putLE(out, 1, 4);
        putLE(out, fixtureCrc32(body), 4);
        putLE(out, 0, 4);
        putLE(out, 0, 4);
        const QByteArray information = info.bytes();
        out += information;
        out += QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        putLE(out, 0xF4FA6F45970D41D8ULL, 8);
        putLE(out, 3, 4);
        putLE(out, fixtureCrc32(information), 4);
        putLE(out, static_cast<quint64>(information.size()), 4);
        putLE(out, 0, 4);
        return out;
    }

    quint64 hash() const { return keyHash(key); }
    QString filename() const { return hashName(hash()); }
};

// An index listing `hashes` in order, each with an entry info word.
inline QByteArray indexBytes(const QList<quint64>& hashes, quint64 infoWord = 0x1234) {
    QByteArray out;
    putLE(out, 0, 4); // payload length
    putLE(out, 0, 4); // CRC
    putLE(out, 0x656E74657220796FULL, 8);
    putLE(out, 9, 4);
    putLE(out, static_cast<quint64>(hashes.size()), 8);
    out += QByteArray(12, '\x07'); // cache size and the like, not read
    for (quint64 hash : hashes) {
        putLE(out, hash, 8);
        putLE(out, 0x0102030405060708ULL, 8); // last used, not read
        putLE(out, infoWord, 8);
    }
    putLE(out, 0x1111111111111111ULL, 8); // not read
    setLE(out, 0, static_cast<quint64>(out.size() - 8), 4);
    setLE(out, 4, fixtureCrc32(QByteArrayView(out).sliced(8)), 4);
    return out;
}

// Fixes the payload length and CRC after an index was edited.
inline void resealIndex(QByteArray& index) {
    setLE(index, 0, static_cast<quint64>(index.size() - 8), 4);
    setLE(index, 4, fixtureCrc32(QByteArrayView(index).sliced(8)), 4);
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A cache folder ("Cache_Data") under a given path.
class CacheFolder {
  public:
    explicit CacheFolder(QString path) : m_path(std::move(path)) { QDir().mkpath(m_path + "/index-dir"); }

    const QString& path() const { return m_path; }
    QString indexPath() const { return m_path + "/index-dir/the-real-index"; }
    QString entryPath(quint64 hash) const { return m_path + u'/' + hashName(hash); }

    bool writeIndex(const QList<quint64>& hashes) const { return writeFile(indexPath(), indexBytes(hashes)); }
    bool writeEntry(const CacheEntry& entry) const {
        return writeFile(entryPath(entry.hash()), entry.bytes());
    }

    // Entries written and listed in the index.
    bool write(const QList<CacheEntry>& entries) const {
        QList<quint64> hashes;
        for (const CacheEntry& entry : entries) {
            if (!writeEntry(entry))
                return false;
            hashes.append(entry.hash());
        }
        return writeIndex(hashes);
    }

  private:
    QString m_path;
};

} // namespace tallix::test
