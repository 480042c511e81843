#pragma once
// What an entry is now, as the file system describes it without reading it: a write, a
// rename over it, a change of kind or its removal gives another stamp (every write moves
// the change time, which no caller can set back). Blocking; belongs on the pool.
#include <QString>

#include <QtGlobal>

namespace tallix {

struct FileStamp {
    bool exists = false;
    quint32 mode = 0;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    // 0 where the file system keeps no birth time. An inode freed by a removal is often given
    // to the next entry made there, so device and inode alone can't tell a replaced folder.
    qint64 bornNs = 0;
    quint32 owner = 0; // the user id owning it

    // The entry itself, or with followLinks what a link leads to; a missing entry or one that
    // can't be looked at gives the stamp of nothing.
    static FileStamp of(const QString& path, bool followLinks = false);

    // The same entry, whatever was written to it since: for a folder, whose times move with
    // every entry added or removed in it.
    bool sameEntry(const FileStamp& other) const {
        return exists == other.exists && mode == other.mode && device == other.device &&
               inode == other.inode && sameBirth(bornNs, other.bornNs);
    }
    // Birth times tell two entries apart only where both are known.
    static bool sameBirth(qint64 one, qint64 other) { return one == 0 || other == 0 || one == other; }

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

} // namespace tallix
