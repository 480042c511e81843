#include "core/files/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace tallix {

FileStamp FileStamp::of(const QString& path, bool followLinks) {
    struct stat entry{};
    const QByteArray name = QFile::encodeName(path);
    if ((followLinks ? ::stat(name.constData(), &entry) : ::lstat(name.constData(), &entry)) != 0)
        return {};
    constexpr qint64 billion = 1000000000;
    return {true,
            quint32(entry.st_mode),
            quint64(entry.st_dev),
            quint64(entry.st_ino),
            qint64(entry.st_size),
            qint64(entry.st_mtim.tv_sec) * billion + entry.st_mtim.tv_nsec,
            qint64(entry.st_ctim.tv_sec) * billion + entry.st_ctim.tv_nsec};
}

} // namespace tallix
