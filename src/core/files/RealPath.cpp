#include "core/files/RealPath.h"

#include "core/files/LookWatch.h"
#include "core/files/OwnedFd.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace tallix::RealPath {

QString of(const QString& path) {
    detail::noteLook(path);
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.contains('\0'))
        return {};
    // O_PATH opens nothing for reading: a FIFO or device there does not block.
    const OwnedFd held(::open(name.constData(), O_PATH | O_CLOEXEC));
    if (!held.valid())
        return {};
    char target[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(held.get());
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    const QByteArrayView found(target, length > 0 ? length : 0);
    // The kernel marks an entry removed since the open, and one outside this process's root;
    // there, and without /proc, the walk per component decides.
    if (length <= 0 || length >= qsizetype(sizeof target) || !found.startsWith('/') ||
        found.endsWith(" (deleted)"))
        return QFileInfo(path).canonicalFilePath();
    return QFile::decodeName(found.toByteArray());
}

} // namespace tallix::RealPath
