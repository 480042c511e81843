#include "core/files/OutsideFileHandle.h"

#include "core/files/WholeFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tallix {

namespace {

int outsideFileFlags(OutsideFile::Links links) {
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (links == OutsideFile::Links::refuse)
        flags |= O_NOFOLLOW;
    return flags;
}

} // namespace

std::optional<OutsideFileHandle> OutsideFileHandle::open(const QString& path, OutsideFile::Links links) {
    return opened(::open(QFile::encodeName(path).constData(), outsideFileFlags(links)), false);
}

std::optional<OutsideFileHandle> OutsideFileHandle::openFolder(const QString& path) {
    return opened(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC), true);
}

std::optional<OutsideFileHandle> OutsideFileHandle::openIn(const OutsideFileHandle& folder, const char* name,
                                                           OutsideFile::Links links) {
    if (folder.m_fd < 0 || !name || !*name || std::strchr(name, '/'))
        return std::nullopt;
    return opened(::openat(folder.m_fd, name, outsideFileFlags(links)), false);
}

std::optional<OutsideFileHandle> OutsideFileHandle::opened(int fd, bool folder) {
    if (fd < 0)
        return std::nullopt;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))) {
        ::close(fd);
        return std::nullopt;
    }
    const Status status{qint64(info.st_size),
                        qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                        quint64(info.st_dev), quint64(info.st_ino)};
    return OutsideFileHandle(fd, status);
}

OutsideFileHandle::OutsideFileHandle(OutsideFileHandle&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_status(other.m_status) {}

OutsideFileHandle& OutsideFileHandle::operator=(OutsideFileHandle&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_status = other.m_status;
    }
    return *this;
}

OutsideFileHandle::~OutsideFileHandle() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<QByteArray> OutsideFileHandle::read(qint64 offset, qint64 maxBytes) const {
    if (m_fd < 0 || offset < 0 || maxBytes < 0)
        return std::nullopt;
    return WholeFile::readAt(m_fd, offset, maxBytes);
}

} // namespace tallix
