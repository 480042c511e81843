#include "core/files/FileStamp.h"

#include "core/files/LookWatch.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tallix {

FileStamp FileStamp::of(const QString& path, bool followLinks) {
    detail::noteLook(path);
    struct statx entry{};
    const QByteArray name = QFile::encodeName(path);
    if (::statx(AT_FDCWD, name.constData(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW,
                STATX_BASIC_STATS | STATX_BTIME, &entry) != 0)
        return {};
    constexpr qint64 billion = 1000000000;
    const auto ns = [](const struct statx_timestamp& time) {
        return qint64(time.tv_sec) * billion + time.tv_nsec;
    };
    return {true,
            quint32(entry.stx_mode),
            quint64(makedev(entry.stx_dev_major, entry.stx_dev_minor)),
            quint64(entry.stx_ino),
            qint64(entry.stx_size),
            ns(entry.stx_mtime),
            ns(entry.stx_ctime),
            (entry.stx_mask & STATX_BTIME) ? ns(entry.stx_btime) : 0,
            quint32(entry.stx_uid)};
}

} // namespace tallix
