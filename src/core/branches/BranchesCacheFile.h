#pragma once
// The branches scanner's cache file: what earlier scans learned, so that the next one only
// redoes what may have changed. Losing it costs only time.
#include "core/git/FolderSize.h"
#include "core/git/SessionLogEntry.h"
#include "core/git/ToolStorageEntry.h"
#include "core/git/merging/MainBranchIndex.h"
#include "core/git/merging/TipFacts.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

namespace tallix {

struct BranchesCacheFile {
    // The main-branch index build that ran out of time, so it is not tried again at once.
    struct IndexTimeout {
        QString baseCommit;
        QDateTime at;

        friend bool operator==(const IndexTimeout&, const IndexTimeout&) = default;
    };

    struct Repository {
        std::optional<MainBranchIndex> index;
        QHash<QString, TipFacts> tips;                   // by tip commit
        std::optional<QHash<QString, QString>> subjects; // by tip commit
        std::optional<IndexTimeout> indexTimeout;

        // Absent optionals are left out.
        QJsonObject toJson() const;
        // Nothing when "tips" is missing or any member has the wrong type.
        static std::optional<Repository> fromJson(const QJsonObject& object);

        friend bool operator==(const Repository&, const Repository&) = default;
    };

    static constexpr qint64 currentVersion = 1;
    // Session entries of another format are dropped at load.
    static constexpr qint64 currentSessionFormat = 2;
    // A bigger file is not read at all.
    static constexpr qint64 maximumFileBytes = 64 * 1024 * 1024;

    qint64 version = currentVersion;
    std::optional<qint64> sessionFormat;
    QHash<QString, SessionLogEntry> sessions; // by the session log's path, or "cursor:" and an id
    QHash<QString, Repository> repositories;  // by git common directory
    QHash<QString, FolderSize> sizes;         // by worktree path
    QList<ToolStorageEntry> toolStorage;      // in display order
    std::optional<QDateTime> toolStorageMeasuredAt;

    // Compact JSON; dates as seconds since 2001-01-01 UTC.
    QByteArray encoded() const;
    // Nothing unless the bytes are one JSON object of version 1 with every required member
    // of the right type. Session entries are decoded only when their format is current.
    static std::optional<BranchesCacheFile> decoded(const QByteArray& bytes);

    friend bool operator==(const BranchesCacheFile&, const BranchesCacheFile&) = default;

    // Blocking. What saves cut short (a kill, a power cut) left beside file goes, once per process,
    // under the lock every save holds; at the first read of a run.
    static void removeLeftovers(const QString& file);

    // One scanner's saves of the cache, landing in the order they were asked for whichever pool
    // thread runs them: a save older than one on disk is dropped. A save that failed is not on
    // disk, so it holds back none asked before it, and its reason stays until a save works.
    class Writes {
      public:
        // Main thread: the order of a save about to be made.
        quint64 ask() { return ++m_asked; }
        // Blocking. Replaces file whole with bytes (mode 0600; missing folders made 0700; a link at
        // the path replaced, never followed) unless a later save is on disk already, under a lock
        // every Tallix process shares (FileLock::besideFile(file)). Nothing when written or
        // dropped, else the reason.
        std::optional<QString> write(quint64 order, const QByteArray& bytes, const QString& file);
        // Why the last save that was made failed; nothing once one works.
        std::optional<QString> failure() const;

      private:
        mutable std::mutex m_lock;
        quint64 m_asked = 0;   // main thread
        quint64 m_written = 0; // under m_lock, as the rest
        std::optional<QString> m_failure;
    };
};

} // namespace tallix
