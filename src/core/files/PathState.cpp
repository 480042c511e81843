#include "core/files/PathState.h"

#include "core/files/LookWatch.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace tallix {

PathState PathState::of(const QString& path) {
    detail::noteLook(path);
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        return {PathKind::other, 0, qt_error_string(errno)};
    }
    return {S_ISDIR(info.st_mode) ? PathKind::folder : PathKind::other, quint64(info.st_ino), {}};
}

} // namespace tallix
