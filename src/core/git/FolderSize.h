#pragma once
// A measured worktree folder: its size without the worktrees nested in it, how much of
// it is rebuildable build caches, and how much other ignored content.
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix {

struct FolderSize {
    qint64 totalBytes = 0;
    qint64 cacheBytes = 0;
    QMap<QString, qint64> cacheBytesByName;
    QStringList ignored; // the ignored entries the measurement used
    qint64 otherIgnoredBytes = 0;
    QDateTime measuredAt;
    // du could not read everything (an unreadable subfolder): the numbers are at least
    // this much, never an exact total.
    bool isPartial = false;

    // Six keys, plus "partial" only when set, so caches without it still read.
    QJsonObject toJson() const;
    static std::optional<FolderSize> fromJson(const QJsonObject& object);

    friend bool operator==(const FolderSize&, const FolderSize&) = default;
};

} // namespace tallix
