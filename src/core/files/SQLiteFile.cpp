#include "core/files/SQLiteFile.h"

#include <QFile>

#include <sqlite3.h>
#include <sys/stat.h>

namespace tallix::SQLiteFile {

Identity inspect(const QString& path) {
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {S_ISREG(info.st_mode) ? Kind::regular : Kind::other, quint64(info.st_dev), quint64(info.st_ino)};
}

int open(const QString& path, const QByteArray& name, int flags, sqlite3** db, Identity* identity) {
    *db = nullptr;
    const Identity found = inspect(path);
    if (identity)
        *identity = found;
    if (found.kind != Kind::regular)
        return SQLITE_CANTOPEN;
    return sqlite3_open_v2(name.constData(), db, flags, nullptr);
}

} // namespace tallix::SQLiteFile
