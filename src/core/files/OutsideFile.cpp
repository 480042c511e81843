#include "core/files/OutsideFile.h"

#include "core/files/LookWatch.h"
#include "core/files/Utf8Text.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::OutsideFile {

std::optional<QByteArray> read(const QString& path, qint64 maxBytes, Links links, Owner owner) {
    detail::noteLook(path);
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0)
        return std::nullopt;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes ||
        (owner == Owner::currentUser && info.st_uid != ::geteuid())) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || bytes.size() + n > maxBytes) {
            // The file grew past the bound while being read, or could not be read.
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

std::optional<QString> readText(const QString& path, qint64 maxBytes, Links links) {
    const std::optional<QByteArray> bytes = read(path, maxBytes, links);
    if (!bytes)
        return std::nullopt;
    return Utf8Text::strict(*bytes);
}

} // namespace tallix::OutsideFile
