#include "core/branches/DiskSpace.h"

#include <QFile>

#include <cerrno>

#include <sys/statvfs.h>

namespace tallix {

namespace {

std::optional<qint64> bytes(quint64 count, quint64 size) {
    qint64 product = 0;
    if (__builtin_mul_overflow(count, size, &product))
        return std::nullopt;
    return product;
}

} // namespace

std::optional<DiskSpace> DiskSpace::fromBlocks(quint64 blocks, quint64 availableBlocks,
                                               quint64 fragmentSize) {
    const std::optional<qint64> total = bytes(blocks, fragmentSize);
    const std::optional<qint64> available = bytes(availableBlocks, fragmentSize);
    if (!total || !available || *total <= 0)
        return std::nullopt;
    return DiskSpace{*total, *available};
}

std::optional<DiskSpace> DiskSpace::read(const QString& folder) {
    if (folder.isEmpty())
        return std::nullopt;
    struct statvfs info{};
    int result = 0;
    do {
        result = ::statvfs(QFile::encodeName(folder).constData(), &info);
    } while (result != 0 && errno == EINTR);
    if (result != 0)
        return std::nullopt;
    return fromBlocks(info.f_blocks, info.f_bavail, info.f_frsize);
}

} // namespace tallix
