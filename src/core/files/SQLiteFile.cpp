#include "core/files/SQLiteFile.h"

#include <QFile>
#include <QList>

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace tallix::SQLiteFile {

Identity inspect(const QString& path) {
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {S_ISREG(info.st_mode) ? Kind::regular : Kind::other, quint64(info.st_dev), quint64(info.st_ino)};
}

// SQLite opens the journal, the write-ahead log and its index beside the database with its
// links resolved; a FIFO there blocks that read just as one in its place.
int checkSideFiles(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    QList<QByteArray> bases{encoded};
    if (char* resolved = ::realpath(encoded.constData(), nullptr)) {
        if (QByteArray(resolved) != encoded)
            bases.append(QByteArray(resolved));
        ::free(resolved);
    }
    for (const QByteArray& base : std::as_const(bases)) {
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            struct stat info{};
            if (::lstat((base + suffix).constData(), &info) == 0 && !S_ISREG(info.st_mode))
                return SQLITE_CANTOPEN;
        }
    }
    return SQLITE_OK;
}

int open(const QString& path, const QByteArray& name, int flags, sqlite3** db, Identity* identity) {
    *db = nullptr;
    const Identity found = inspect(path);
    if (identity)
        *identity = found;
    if (found.kind != Kind::regular)
        return SQLITE_CANTOPEN;
    if (const int sides = checkSideFiles(path); sides != SQLITE_OK)
        return sides;
    return sqlite3_open_v2(name.constData(), db, flags, nullptr);
}

} // namespace tallix::SQLiteFile
