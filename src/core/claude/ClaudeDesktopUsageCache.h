#pragma once
// Finds the newest usage response of one organization in the Claude app's HTTP disk
// cache (Chromium's simple cache: an index of entry hashes, one file per entry) and
// checks it field by field. It only reads: nothing in the folder is written, locked or
// deleted. Copies share one scan memory, so the index is re-read only when it changes
// and an entry's key is read once per organization.
#include "core/claude/ClaudeDesktopCachedUsage.h"
#include "core/files/OutsideFileHandle.h"
#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

namespace tallix {

class ClaudeDesktopUsageCache {
  public:
    // One version of a file, from a status call that does not follow a final link.
    struct FileStamp {
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;

        // Nothing unless the path is a regular file.
        static std::optional<FileStamp> of(const QString& path);
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    // What earlier scans learned. `lock` is held for a whole scan.
    struct ScanMemory {
        struct Index {
            FileStamp stamp;
            QSet<quint64> hashes;
        };
        std::mutex lock;
        std::optional<Index> index;
        std::optional<QString> organizationID; // the organization the two sets belong to
        QSet<quint64> checkedHashes;           // keys read and matched to their file names
        QSet<quint64> usageHashes;             // the checked keys that are usage requests of the organization

        // Hashes of the current index whose keys could not be checked yet, so a scan over
        // an unchanged index and organization visits only these. Valid while
        // `pendingIndexGeneration` equals `indexGeneration`.
        quint64 indexGeneration = 0;
        std::optional<quint64> pendingIndexGeneration;
        QList<quint64> pendingHashes;
    };

    explicit ClaudeDesktopUsageCache(QString directory);

    const QString& directory() const { return m_directory; }
    const std::shared_ptr<ScanMemory>& memory() const { return m_memory; }

    // The newest valid cached usage response of the organization, or nothing. Blocks on
    // file reads (run it on the pool); concurrent callers sharing the memory take turns.
    std::optional<ClaudeDesktopCachedUsage> latestUsage(const QString& organizationID,
                                                        const QDateTime& now) const;

    // One entry file's bytes, checked completely against its file name, the organization
    // and the time; nothing when any check fails.
    static std::optional<ClaudeDesktopCachedUsage> parseEntry(const QByteArray& bytes,
                                                              const QString& filename,
                                                              const QString& organizationID,
                                                              const QDateTime& now);
    // The entry hashes of a valid index file, or nothing.
    static std::optional<QSet<quint64>> indexHashes(const QByteArray& bytes);
    // The entry file name of a cache key: its SHA-1's first eight bytes, little-endian, in hex.
    static QString entryFilename(const QString& key);
    // CRC-32 as zlib and IEEE 802.3 compute it; 0 for no bytes.
    static quint32 crc32(QByteArrayView bytes);
    // Whether the key requests the usage of the organization (any letter case of its UUID).
    static bool isUsageKey(const QString& key, const QString& organizationID);
    // The time of a response information block with a 200 status and one JSON content type.
    static std::optional<QDateTime> responseDate(QByteArrayView information);

    // The one check of a Claude usage response: what has expired by `now` is removed, and
    // a response with nothing current left gives nothing.
    static std::optional<JSONValue> validatedPayload(const JSONValue& payload, const QDateTime& now);

    // The name of the host whose usage requests the cache holds.
    static constexpr const char* webHost = "claude.ai";

  private:
    std::optional<QSet<quint64>> currentHashes(ScanMemory& memory) const;
    void findUsageEntries(ScanMemory& memory, const QString& organizationID) const;
    // The key of the entry file named after the hash: its UTF-8 bytes, once they are strict UTF-8.
    static std::optional<QByteArray> readKey(const OutsideFileHandle& folder, quint64 hash);
    QString entryPath(quint64 hash) const;

    QString m_directory;
    std::shared_ptr<ScanMemory> m_memory = std::make_shared<ScanMemory>();
};

} // namespace tallix
