#pragma once
// A measured worktree folder: its size without the worktrees nested in it, how much of
// it is rebuildable build caches, and how much other ignored content.
#include "core/files/FileStamp.h"
#include "core/git/IgnoredEntries.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix {

struct FolderSize {
    // The folder a size was measured in, as it was just before: the size holds for that very
    // folder (device, inode and, where kept, birth time) while nothing was added, removed or
    // renamed in it since (its change time moves with each).
    struct Folder {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 changedNs = 0;
        qint64 bornNs = 0; // 0 where unknown, and in sizes of earlier builds

        // Nothing when the stamp is not a folder's.
        static std::optional<Folder> of(const FileStamp& stamp);

        friend bool operator==(const Folder&, const Folder&) = default;
    };

    qint64 totalBytes = 0;
    qint64 cacheBytes = 0;
    QMap<QString, qint64> cacheBytesByName;
    QStringList ignored; // the ignored entries the measurement used, as git lists them
    qint64 otherIgnoredBytes = 0;
    QDateTime measuredAt;
    // du could not read everything (an unreadable subfolder): the numbers are at least
    // this much, never an exact total.
    bool isPartial = false;
    // None in sizes of earlier builds, which hold for no folder.
    std::optional<Folder> folder;
    IgnoredLook ignoredLook; // what was measured of the ignored entries

    // Whether this size is the folder's now, as stamp finds it.
    bool holdsFor(const FileStamp& stamp) const {
        return isOf(stamp) && stamp.changedNs == folder->changedNs;
    }
    // Whether the folder stamp finds is the very one this size was measured in, whatever was
    // added, removed or renamed in it since.
    bool isOf(const FileStamp& stamp) const {
        const std::optional<Folder> now = Folder::of(stamp);
        return folder && now && now->device == folder->device && now->inode == folder->inode &&
               FileStamp::sameBirth(now->bornNs, folder->bornNs);
    }

    // Six keys, plus "partial" and "folder" (its "bornNs" where known) only when set, and
    // "ignoredLook" and "ignoredAsListed", so caches without them still read and earlier builds read
    // these. A size of an earlier build, which measured none of its ignored entries or listed its
    // folders without their "/", holds for no folder where an entry may be judged by its contents:
    // measured again.
    QJsonObject toJson() const;
    static std::optional<FolderSize> fromJson(const QJsonObject& object);

    friend bool operator==(const FolderSize&, const FolderSize&) = default;
};

} // namespace tallix
